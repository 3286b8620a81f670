#include "EDImageFetchDownloadOperation.h"

#include "LMRImageUtils.h"

#include "Device/QVDevice.h"
#include "Views/UIImage+QVAdditions.h"

namespace {
bool positive(CGSize size) { return size.width > 0 && size.height > 0; }

// "%@-%ld-%ld" of the key and the whole points of the size when both are above 0, else the key.
QString sizedKey(const QString &key, CGSize size) {
  if (key.isEmpty() || !positive(size)) return key;
  return QStringLiteral("%1-%2-%3").arg(key).arg(long(size.width)).arg(long(size.height));
}
} // namespace

EDImageFetchDownloadOperation::EDImageFetchDownloadOperation(const QString &url, CGSize scale,
                                                             DownloadedHandler handler)
    : m_url(url), m_scale(scale), m_handler(std::move(handler)) {}

QString EDImageFetchDownloadOperation::url() const {
  std::lock_guard lock(m_lock);
  return m_url;
}
QString EDImageFetchDownloadOperation::downloadUrl() const {
  std::lock_guard lock(m_lock);
  return m_downloadUrl;
}
QString EDImageFetchDownloadOperation::parentCacheKey() const {
  std::lock_guard lock(m_lock);
  return m_parentCacheKey;
}
QString EDImageFetchDownloadOperation::cacheKey() const {
  std::lock_guard lock(m_lock);
  return m_cacheKey;
}

void EDImageFetchDownloadOperation::main() {
  const QString trimmed = url().trimmed();
  {
    std::lock_guard lock(m_lock);
    m_url = trimmed;
    m_downloadUrl = trimmed;
  }
  if (trimmed.isEmpty()) return;
  if (const auto image = cachedImage()) return returnData(image);
  if (isCancelled()) return returnData(nullptr);
  if (positive(m_scale))
    if (const auto image = imageFromCachedParentImage()) return returnData(image);
  if (isCancelled()) return returnData(nullptr);

  const auto cache = LMRImageUtils::imageCache();
  UIImagePtr image = downloadImage();
  if (image && cache) {
    if (!positive(m_scale)) {
      cache->setImage(image, parentCacheKey());
    } else {
      image = QV::imageWithSize(image, m_scale, true);
      if (image) cache->setImage(image, cacheKey());
    }
  }
  if (positive(m_scale) && isCancelled()) return returnData(nullptr);
  returnData(image);
}

UIImagePtr EDImageFetchDownloadOperation::cachedImage() {
  const QString parent = LMRImageUtils::baseKeyForURL(url().trimmed()).trimmed();
  const QString sized = sizedKey(parent, m_scale);
  {
    std::lock_guard lock(m_lock);
    m_parentCacheKey = parent;
    m_cacheKey = sized;
  }
  return cachedImageForKey(sized);
}

QString EDImageFetchDownloadOperation::imageCacheKeyForURL(const QString &url, CGSize size) {
  const QString key = sizedKey(LMRImageUtils::baseKeyForURL(url.trimmed()), size);
  std::lock_guard lock(m_lock);
  m_cacheKey = key;
  return key;
}

UIImagePtr EDImageFetchDownloadOperation::cachedImageForKey(const QString &key) const {
  const auto cache = LMRImageUtils::imageCache();
  return cache && !key.isEmpty() ? cache->imageForKey(key) : nullptr;
}

UIImagePtr EDImageFetchDownloadOperation::imageFromCachedParentImage() {
  const QString key = url().trimmed();
  if (!positive(m_scale)) return nullptr;
  const auto parent = cachedImageForKey(key);
  if (!parent) return nullptr;
  // Older systems fit the image at the screen's scale.
  const auto scaled = QVSystemVersionAtLeast8_0() ? QV::imageWithSize(parent, m_scale, true)
                                                  : LMRImageUtils::scaleWithDeviceScale(parent, m_scale);
  const auto cache = LMRImageUtils::imageCache();
  if (scaled && cache && !cacheKey().isEmpty()) cache->setImage(scaled, cacheKey());
  return scaled;
}

UIImagePtr EDImageFetchDownloadOperation::downloadImage() const {
  return LMRImageUtils::downloadImageAtURL(downloadUrl());
}

void EDImageFetchDownloadOperation::returnData(const UIImagePtr &image) const {
  if (m_handler) m_handler(image);
}
