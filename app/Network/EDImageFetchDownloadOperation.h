#pragma once
// Fetches one image for the teacher screens: the teacher image cache at the target size first, then
// the unscaled cached image scaled down, else a download (cached afterwards). The handler runs on
// the operation's thread, once, except for a blank URL.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSOperation.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class EDImageFetchDownloadOperation;
using EDImageFetchDownloadOperationPtr = std::shared_ptr<EDImageFetchDownloadOperation>;

class EDImageFetchDownloadOperation : public NSOperation {
public:
  using DownloadedHandler = std::function<void(const UIImagePtr &image)>;

  EDImageFetchDownloadOperation(const QString &url, CGSize scale, DownloadedHandler handler);

  void main() override;

  QString url() const;
  CGSize scale() const { return m_scale; }
  QString downloadUrl() const;
  QString parentCacheKey() const;
  QString cacheKey() const;

  // The cached image at the target size; sets both keys.
  UIImagePtr cachedImage();
  // The URL trimmed, cut before "?downloadKey=" and sized as cacheKey is; stored as cacheKey.
  QString imageCacheKeyForURL(const QString &url, CGSize size);
  // The cache's image for the key; null for an empty key.
  UIImagePtr cachedImageForKey(const QString &key) const;
  // The unscaled image cached under the URL itself, fitted into the target size and cached.
  UIImagePtr imageFromCachedParentImage();
  UIImagePtr downloadImage() const;

private:
  void returnData(const UIImagePtr &image) const;

  mutable std::mutex m_lock;
  QString m_url;
  const CGSize m_scale;
  const DownloadedHandler m_handler;
  QString m_downloadUrl;
  QString m_parentCacheKey;
  QString m_cacheKey;
};
