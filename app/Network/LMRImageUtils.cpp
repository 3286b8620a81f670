#include "LMRImageUtils.h"

// Bodies follow with the image fetch operation.
const LMRImageUtilsPtr &LMRImageUtils::sharedInstance() {
  static const LMRImageUtilsPtr instance = std::make_shared<LMRImageUtils>();
  return instance;
}
LMRImageUtils::LMRImageUtils() = default;
LMRImageUtils::~LMRImageUtils() = default;
QVImageCachePtr LMRImageUtils::imageCache() { return sharedInstance()->m_imageCache; }
NSOperationPtr LMRImageUtils::imageForURL(const QString &, ImageHandler) { return nullptr; }
NSOperationPtr LMRImageUtils::imageForURL(const QString &, CGSize, ImageHandler) { return nullptr; }
void LMRImageUtils::imageForURLScaleToSize(const QString &, CGSize, ImageHandler) {}
UIImagePtr LMRImageUtils::imageForURL(const QString &, int32_t, int32_t) { return nullptr; }
UIImagePtr LMRImageUtils::scale(const UIImagePtr &, CGSize) { return nullptr; }
UIImagePtr LMRImageUtils::scaleWithDeviceScale(const UIImagePtr &, CGSize) { return nullptr; }
UIImagePtr LMRImageUtils::imageFromView(const UIViewPtr &) { return nullptr; }
void LMRImageUtils::precacheMaterialsOnLogin() {}
bool LMRImageUtils::isImageForURLCached(const QString &, CGSize) { return false; }
bool LMRImageUtils::isImageForURLCached(const QString &, int32_t, int32_t) { return false; }
UIImagePtr LMRImageUtils::imageForKey(const QString &) { return nullptr; }
UIImagePtr LMRImageUtils::imageForKey(const QString &, CGSize) { return nullptr; }
QString LMRImageUtils::imageCacheKeyForURL(const QString &, CGSize) { return {}; }
QString LMRImageUtils::baseKeyForURL(const QString &) { return {}; }
