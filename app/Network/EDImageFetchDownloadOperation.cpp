#include "EDImageFetchDownloadOperation.h"

#include "LMRImageUtils.h"

#include "Views/UIImage+QVAdditions.h"

namespace {
bool positive(CGSize size) { return size.width > 0 && size.height > 0; }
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
  const QString trimmed = url().trimmed();
  const QString parent = LMRImageUtils::baseKeyForURL(trimmed).trimmed();
  const QString sized = LMRImageUtils::imageCacheKeyForURL(trimmed, m_scale);
  {
    std::lock_guard lock(m_lock);
    m_parentCacheKey = parent;
    m_cacheKey = sized;
  }
  const auto cache = LMRImageUtils::imageCache();
  return cache && !sized.isEmpty() ? cache->imageForKey(sized) : nullptr;
}

UIImagePtr EDImageFetchDownloadOperation::imageFromCachedParentImage() {
  const auto cache = LMRImageUtils::imageCache();
  const QString key = url().trimmed();
  if (!cache || key.isEmpty() || !positive(m_scale)) return nullptr;
  const auto parent = cache->imageForKey(key);
  if (!parent) return nullptr;
  const auto scaled = QV::imageWithSize(parent, m_scale, true);
  if (scaled && !cacheKey().isEmpty()) cache->setImage(scaled, cacheKey());
  return scaled;
}

UIImagePtr EDImageFetchDownloadOperation::downloadImage() const {
  return LMRImageUtils::downloadImageAtURL(downloadUrl());
}

void EDImageFetchDownloadOperation::returnData(const UIImagePtr &image) const {
  if (m_handler) m_handler(image);
}
