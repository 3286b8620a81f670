#include "QVBookshelfImageGenerator.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
struct MakerSlot {
  std::mutex mutex;
  QVBookshelfImageGenerator::Maker maker;
  bool missingLogged = false;
};
MakerSlot &makerSlot() {
  static MakerSlot slot;
  return slot;
}
} // namespace

QVBookshelfImageGeneratorPtr QVBookshelfImageGenerator::make() {
  auto &slot = makerSlot();
  Maker maker;
  {
    std::lock_guard lock(slot.mutex);
    maker = slot.maker;
    if (!maker) {
      if (!slot.missingLogged) NSLog(QStringLiteral("Bookshelf image generator: no renderer registered; no shelf art"));
      slot.missingLogged = true;
      return nullptr;
    }
  }
  return maker();
}

void QVBookshelfImageGenerator::setMaker(Maker maker) {
  auto &slot = makerSlot();
  std::lock_guard lock(slot.mutex);
  slot.maker = std::move(maker);
}
