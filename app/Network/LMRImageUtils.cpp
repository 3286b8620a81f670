#include "LMRImageUtils.h"

#include "EDImageFetchDownloadOperation.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "Views/UIImage+QVAdditions.h"

#include <cmath>

namespace {
const QString kDownloadKeyMarker = QStringLiteral("?downloadKey=");

std::mutex &instanceLock() {
  static std::mutex lock;
  return lock;
}
LMRImageUtilsPtr &instanceSlot() {
  static LMRImageUtilsPtr instance;
  return instance;
}

QString cutBeforeDownloadKey(const QString &text) {
  const qsizetype at = text.indexOf(kDownloadKeyMarker);
  return at < 0 ? text : text.left(at);
}

// Spaces and tabs only: a line break stays part of the key.
QString trimmedOfBlanks(const QString &text) {
  qsizetype start = 0, end = text.size();
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && blank(text[start]))
    ++start;
  while (end > start && blank(text[end - 1]))
    --end;
  return text.mid(start, end - start);
}

QString sizedKey(const QString &base, long width, long height) {
  return QStringLiteral("%1-%2-%3").arg(base).arg(width).arg(height);
}
} // namespace

LMRImageUtilsPtr LMRImageUtils::sharedInstance() {
  std::lock_guard lock(instanceLock());
  if (!instanceSlot()) instanceSlot() = std::make_shared<LMRImageUtils>();
  return instanceSlot();
}

void LMRImageUtils::setSharedInstance(const LMRImageUtilsPtr &utilities) {
  std::lock_guard lock(instanceLock());
  instanceSlot() = utilities;
}

LMRImageUtils::LMRImageUtils() : m_downloadQueue(std::make_shared<NSOperationQueue>()) {
  m_downloadQueue->setName(QStringLiteral("Image Download Queue"));
  const QString identifier = QStringLiteral("teacherImages-%1-%2")
                                 .arg(UIDevice::currentDevice()->model())
                                 .arg(UIScreen::mainScreen()->scale(), 0, 'f', 6);
  const unsigned long long memory = NSProcessInfo::processInfo()->physicalMemory();
  const uint32_t budget = memory <= 256ull * 1024 * 1024 ? 1048576u : 8388608u;
  m_imageCache = QVImageCache::initWithIdentifier(
      identifier, NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0), budget);
  std::weak_ptr<QVImageCache> weakCache = m_imageCache;
  m_memoryWarningObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery(),
      [weakCache](const NSNotification &) {
        if (const auto cache = weakCache.lock()) cache->flushMemoryCache();
      });
}

LMRImageUtils::~LMRImageUtils() { NSNotificationCenter::defaultCenter()->removeObserver(m_memoryWarningObserver); }

QVImageCachePtr LMRImageUtils::imageCache() { return sharedInstance()->m_imageCache; }

NSOperationPtr LMRImageUtils::imageForURL(const QString &url, ImageHandler handler) {
  return imageForURL(url, CGSizeMake(0, 0), std::move(handler));
}

NSOperationPtr LMRImageUtils::imageForURL(const QString &url, CGSize size, ImageHandler handler) {
  auto operation = std::make_shared<EDImageFetchDownloadOperation>(url, size, std::move(handler));
  sharedInstance()->m_downloadQueue->addOperation(operation);
  return operation;
}

void LMRImageUtils::imageForURLScaleToSize(const QString &url, CGSize size, ImageHandler handler) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [url, size, handler = std::move(handler)] {
                   const auto image = imageForURL(url, int32_t(size.width), int32_t(size.height));
                   if (handler) handler(image);
                 });
}

UIImagePtr LMRImageUtils::downloadImageAtURL(const QString &url) {
  const NSURL address = NSURL::URLWithString(url);
  if (url.isEmpty() || address.absoluteString().isEmpty()) return nullptr;
  NSURLResponsePtr response;
  NSErrorPtr error;
  const QByteArray data = NSURLConnection::sendSynchronousRequest(NSURLRequest(address), &response, &error);
  if (data.isEmpty()) return nullptr;
  return UIImage::imageWithData(data);
}

UIImagePtr LMRImageUtils::imageForURL(const QString &url, int32_t width, int32_t height) {
  const QString fetchURL = url.trimmed();
  if (fetchURL.isEmpty()) return nullptr;
  const bool sized = width > 0 && height > 0;
  const QString baseKey = baseKeyForURL(url);
  const QString key = sized ? sizedKey(baseKey, width, height) : baseKey;
  const auto cache = imageCache();
  if (const auto cached = cache->imageForKey(key)) return cached;

  UIImagePtr source = sized ? cache->imageForKey(baseKey) : nullptr;
  const bool downloaded = !source;
  if (!source) source = downloadImageAtURL(fetchURL);
  if (!source) return nullptr;
  if (!sized) {
    cache->setImage(source, baseKey);
    return source;
  }
  if (downloaded) cache->setImage(source, baseKey);
  const CGFloat screenScale = UIScreen::mainScreen()->scale();
  const CGSize target = CGSizeMake(std::trunc(width * screenScale), std::trunc(height * screenScale));
  const CGSize pixels = source->size();
  UIImagePtr result = source;
  if (pixels.height > target.height && pixels.width > target.width) result = scale(source, target);
  if (!result) return nullptr;
  cache->setImage(result, key);
  return result;
}

UIImagePtr LMRImageUtils::scale(const UIImagePtr &image, CGSize size) {
  if (!image || size.width <= 0 || size.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(size, false, 1);
  image->drawInRect(CGRectMake(0, 0, size.width, size.height));
  auto result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

UIImagePtr LMRImageUtils::scaleWithDeviceScale(const UIImagePtr &image, CGSize size) {
  const CGFloat screenScale = UIScreen::mainScreen()->scale();
  return QV::imageWithSize(image, CGSizeMake(size.width * screenScale, size.height * screenScale), true);
}

UIImagePtr LMRImageUtils::imageFromView(const UIViewPtr &view) {
  if (!view) return nullptr;
  const CGRect frame = view->frame();
  if (frame.size.width <= 0 || frame.size.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(frame.size, false, 1);
  view->renderInContext(UIGraphicsGetCurrentContext());
  auto result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

void LMRImageUtils::precacheMaterialsOnLogin() {
  // The teacher's material library comes with the material service; until it exists there is
  // nothing to pre-load.
  static std::once_flag told;
  std::call_once(told,
                 [] { NSLogString("LMRImageUtils: pre-loading material thumbnails needs the material service"); });
}

bool LMRImageUtils::isImageForURLCached(const QString &url, CGSize size) {
  return isImageForURLCached(url, int32_t(size.width), int32_t(size.height));
}

bool LMRImageUtils::isImageForURLCached(const QString &url, int32_t width, int32_t height) {
  const QString base = cutBeforeDownloadKey(url);
  if (base.isEmpty()) return false;
  return imageCache()->hasImageForKey(width > 0 && height > 0 ? sizedKey(base, width, height) : base);
}

UIImagePtr LMRImageUtils::imageForKey(const QString &urlOrKey) {
  const QString key = cutBeforeDownloadKey(urlOrKey);
  return key.isEmpty() ? nullptr : imageCache()->imageForKey(key);
}

UIImagePtr LMRImageUtils::imageForKey(const QString &url, CGSize size) {
  const QString key = imageCacheKeyForURL(url, size);
  if (key.isEmpty()) return nullptr;
  const auto image = imageCache()->imageForKey(key);
  return image ? QV::imageWithSize(image, size, true) : nullptr;
}

QString LMRImageUtils::imageCacheKeyForURL(const QString &url, CGSize size) {
  const QString base = baseKeyForURL(url);
  if (base.isEmpty()) return {};
  if (size.width > 0 && size.height > 0) return sizedKey(base, long(size.width), long(size.height));
  return base;
}

QString LMRImageUtils::baseKeyForURL(const QString &url) { return cutBeforeDownloadKey(trimmedOfBlanks(url)); }
