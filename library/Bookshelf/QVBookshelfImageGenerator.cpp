#include "QVBookshelfImageGenerator.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<QVBookshelfImageGeneratorPtr()> &QVBookshelfImageGenerator_makerHook() {
  static QVRegisteredHook<QVBookshelfImageGeneratorPtr()> hook(
      QStringLiteral("Bookshelf image generator: no renderer registered; no shelf art"));
  return hook;
}
} // namespace

QVBookshelfImageGeneratorPtr QVBookshelfImageGenerator::make() {
  const Maker maker = QVBookshelfImageGenerator_makerHook().get();
  return maker ? maker() : nullptr;
}

void QVBookshelfImageGenerator::setMaker(Maker maker) { QVBookshelfImageGenerator_makerHook().set(std::move(maker)); }
