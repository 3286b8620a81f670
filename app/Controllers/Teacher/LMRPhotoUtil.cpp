#include "Controllers/Teacher/LMRPhotoUtil.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<LMRPhotoUtilPtr()> &LMRPhotoUtil_maker() {
  static QVRegisteredHook<LMRPhotoUtilPtr()> hook(
      QStringLiteral("Photo flow: no media picking registered; no photo flow"));
  return hook;
}
} // namespace

LMRPhotoUtilPtr LMRPhotoUtil::make() {
  const Maker maker = LMRPhotoUtil_maker().get();
  return maker ? maker() : nullptr;
}

void LMRPhotoUtil::setMaker(Maker maker) { LMRPhotoUtil_maker().set(std::move(maker)); }
