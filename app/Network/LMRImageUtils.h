#pragma once
// Remote images of the teacher screens: fetch operations on a download queue, a two-level image
// cache under keys made from the image URL (without its "?downloadKey=" part) and the size asked
// for, and scaling for the screen.

#include "Cache/QVImageCache.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperation.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class UIView;
using UIViewPtr = std::shared_ptr<UIView>;

class LMRImageUtils;
using LMRImageUtilsPtr = std::shared_ptr<LMRImageUtils>;

class LMRImageUtils : public std::enable_shared_from_this<LMRImageUtils> {
public:
  using ImageHandler = std::function<void(const UIImagePtr &image)>;

  static LMRImageUtilsPtr sharedInstance();
  // Tests start from fresh utilities; null makes new ones on the next use.
  static void setSharedInstance(const LMRImageUtilsPtr &utilities);
  LMRImageUtils();
  ~LMRImageUtils();

  const NSOperationQueuePtr &downloadQueue() const { return m_downloadQueue; }
  static QVImageCachePtr imageCache();

  // Queues a fetch operation and returns it (the caller may cancel it).
  static NSOperationPtr imageForURL(const QString &url, ImageHandler handler);
  static NSOperationPtr imageForURL(const QString &url, CGSize size, ImageHandler handler);
  // On a background queue; the handler runs there.
  static void imageForURLScaleToSize(const QString &url, CGSize size, ImageHandler handler);
  // Blocks while it downloads; background threads only.
  static UIImagePtr imageForURL(const QString &url, int32_t width, int32_t height);

  // Stretched to exactly that size, at scale 1.
  static UIImagePtr scale(const UIImagePtr &image, CGSize size);
  // Fitted into size × screen scale, keeping the aspect ratio.
  static UIImagePtr scaleWithDeviceScale(const UIImagePtr &image, CGSize size);
  static UIImagePtr imageFromView(const UIViewPtr &view);
  // Once per process: queues the thumbnails of the teacher's materials.
  static void precacheMaterialsOnLogin();

  static CGSize courseImageRequiredSize() { return CGSizeMake(600, 600); }
  static CGSize teacherImageRequiredSize() { return CGSizeMake(300, 300); }

  static bool isImageForURLCached(const QString &url) { return isImageForURLCached(url, 0, 0); }
  static bool isImageForURLCached(const QString &url, CGSize size);
  static bool isImageForURLCached(const QString &url, int32_t width, int32_t height);
  static UIImagePtr imageForKey(const QString &urlOrKey);
  static UIImagePtr imageForKey(const QString &url, CGSize size);
  // The sized key when both dimensions are above 0, else the base key; null for an empty base.
  static QString imageCacheKeyForURL(const QString &url, CGSize size);
  // The URL trimmed of spaces and tabs and cut before "?downloadKey=".
  static QString baseKeyForURL(const QString &url);
  // The image at the address, loaded synchronously; null when it cannot be loaded or decoded.
  static UIImagePtr downloadImageAtURL(const QString &url);

private:
  NSOperationQueuePtr m_downloadQueue;
  QVImageCachePtr m_imageCache;
  NSNotificationObserverToken m_memoryWarningObserver;
};
