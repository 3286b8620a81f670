#include "QVRenderingCache.h"

#include "Cache/QVPersistentCacheManager.h"
#include "Cache/QVRenderingCacheWriteOperation.h"
#include "Cache/SurfaceBackedUIImage.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSThread.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

#include <cmath>

namespace {

constexpr double kQueuedThreadPriority = 0.2;

NSOperationQueuePtr serialQueue(const QString &name) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  queue->setName(name);
  return queue;
}

void dropPendingWrites(const NSOperationQueuePtr &writes, const std::shared_ptr<QVMemoryCache<UIImage>> &memory) {
  writes->cancelAllOperations();
  if (memory) memory->removeAllObjects();
}

} // namespace

QVRenderingCache::QVRenderingCache(const QString &identifier, int32_t memorySize)
    : QVRenderingCache(QStringLiteral("QVRenderingCache"), identifier, memorySize) {}

QVRenderingCache::QVRenderingCache(const QString &cachePrefix, const QString &identifier, int32_t memorySize)
    : m_cachePrefix(cachePrefix), m_identifier(identifier),
      m_writeQueue(serialQueue(QStringLiteral("QVRenderingCache write queue"))) {
  QVRequireCacheFileIdentifier(identifier);

  const QString directory = cacheDirectory();
  NSErrorPtr error;
  if (!NSFileManager::defaultManager()->createDirectoryAtPath(directory, true, {}, &error))
    NSException::raise(NSInternalInconsistencyException,
                       QStringLiteral("Could not create cacheDirectory %1 [Error: %2]")
                           .arg(directory, error ? error->localizedDescription() : QStringLiteral("(null)")));
  m_persistentCachePath = directory + QLatin1Char('/') + persistentCacheFileName();
  m_persistentCache = QVPersistentCacheManager::sharedInstance().cacheForPath(m_persistentCachePath, 0);

  if (memorySize >= 1) {
    m_memoryCache = std::make_shared<QVMemoryCache<UIImage>>();
    m_memoryCache->setTotalCostLimit(uint32_t(memorySize));
  }
  const CGFloat scale = UIScreen::mainScreen()->scale();
  m_scale = scale > 0 ? scale : 1;
  m_scaleNeeded = m_scale != 1;

  // The observer holds what it empties, never the cache itself.
  m_memoryWarningObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery(),
      [writes = m_writeQueue, memory = m_memoryCache](const NSNotification &) { dropPendingWrites(writes, memory); });
}

QVRenderingCache::~QVRenderingCache() {
  NSNotificationCenter::defaultCenter()->removeObserver(m_memoryWarningObserver);
  cancelRenderingCacheOperations();
  m_persistentCache.reset();
  QVPersistentCacheManager::sharedInstance().purgeFromCache(persistentCachePath());
}

void QVRenderingCache::qvRenderingCacheDidReceiveMemoryWarning(const NSNotification &) {
  dropPendingWrites(m_writeQueue, m_memoryCache);
}

QString QVRenderingCache::cacheDirectory() const {
  return NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0) + QLatin1Char('/') +
         m_cachePrefix;
}

QString QVRenderingCache::persistentCacheFileName() const {
  return QStringLiteral("ic-%1.%2.cache").arg(m_identifier).arg(kCacheVersion);
}

QString QVRenderingCache::persistentCachePath() const {
  std::lock_guard lock(m_mutex);
  return m_persistentCachePath;
}

void QVRenderingCache::setPersistentCachePath(const QString &path) {
  std::lock_guard lock(m_mutex);
  m_persistentCachePath = path;
}

CGSize QVRenderingCache::masterImageSize() const {
  std::lock_guard lock(m_mutex);
  return m_masterImageSize;
}

void QVRenderingCache::setMasterImageSize(CGSize size) {
  std::lock_guard lock(m_mutex);
  m_masterImageSize = size;
}

NSOperationQueuePtr QVRenderingCache::masterRenderQueue() {
  std::lock_guard lock(m_mutex);
  if (!m_masterRenderQueue) m_masterRenderQueue = serialQueue(QStringLiteral("QVRenderingCache master render queue"));
  return m_masterRenderQueue;
}

NSOperationQueuePtr QVRenderingCache::smallerRenderQueue() {
  std::lock_guard lock(m_mutex);
  if (!m_smallerRenderQueue)
    m_smallerRenderQueue = serialQueue(QStringLiteral("QVRenderingCache smaller render queue"));
  return m_smallerRenderQueue;
}

std::vector<NSOperationQueuePtr> QVRenderingCache::existingRenderQueues() const {
  std::lock_guard lock(m_mutex);
  std::vector<NSOperationQueuePtr> queues;
  for (const auto &queue : {m_masterRenderQueue, m_smallerRenderQueue})
    if (queue) queues.push_back(queue);
  return queues;
}

void QVRenderingCache::enqueueRenderingCacheOperation(const QVRenderingCacheOperationPtr &operation) {
  if (!operation) return;
  operation->setThreadPriority(kQueuedThreadPriority);
  const bool master = operation->desiredSize().width >= masterImageSize().width;
  (master ? masterRenderQueue() : smallerRenderQueue())->addOperation(operation);
}

void QVRenderingCache::cancelMatching(const NSOperationQueuePtr &queue, const Match &match, bool clearCache) {
  if (!queue) return;
  for (const auto &operation : queue->operations()) {
    auto render = std::dynamic_pointer_cast<QVRenderingCacheOperation>(operation);
    if (!render || !match(*render)) continue;
    render->cancel(); // clears the target and context first
    if (clearCache) render->setImageCache({});
  }
}

void QVRenderingCache::cancelRenderingCacheOperationsInQueue(const NSOperationQueuePtr &queue) {
  cancelMatching(
      queue, [](const QVRenderingCacheOperation &) { return true; }, true);
}

void QVRenderingCache::cancelRenderingCacheOperationsInQueue(const NSOperationQueuePtr &queue,
                                                             const QVRenderingCacheTarget *target) {
  cancelMatching(
      queue, [target](const QVRenderingCacheOperation &op) { return op.target().get() == target; }, false);
}

void QVRenderingCache::cancelRenderingCacheOperationsInQueue(const NSOperationQueuePtr &queue,
                                                             const QVRenderingCacheTarget *target,
                                                             const QVRenderingCacheContext &context) {
  cancelMatching(
      queue,
      [target, &context](const QVRenderingCacheOperation &op) {
        return op.target().get() == target && op.context() == context;
      },
      false);
}

void QVRenderingCache::cancelRenderingCacheOperations() {
  for (const auto &queue : existingRenderQueues())
    cancelRenderingCacheOperationsInQueue(queue);
}

void QVRenderingCache::cancelRenderingCacheOperationsForTarget(const QVRenderingCacheTarget *target) {
  for (const auto &queue : existingRenderQueues())
    cancelRenderingCacheOperationsInQueue(queue, target);
}

void QVRenderingCache::cancelRenderingCacheOperationsForTarget(const QVRenderingCacheTarget *target,
                                                               const QVRenderingCacheContext &context) {
  for (const auto &queue : existingRenderQueues())
    cancelRenderingCacheOperationsInQueue(queue, target, context);
}

QVRenderingCacheOperationPtr QVRenderingCache::findRenderingCacheOperationInQueue(
    const NSOperationQueuePtr &queue, const QString &key, const QVRenderingCacheTarget *target,
    QVRenderingCacheSelector selector, const QVRenderingCacheContext &context) {
  if (!queue) return nullptr;
  for (const auto &operation : queue->operations()) {
    auto render = std::dynamic_pointer_cast<QVRenderingCacheOperation>(operation);
    if (render && render->matches(target, selector, context) && render->storageKey() == key && !render->isCancelled())
      return render;
  }
  return nullptr;
}

QVRenderingCacheOperationPtr
QVRenderingCache::findRenderingCacheOperationWithStorageKey(const QString &key, const QVRenderingCacheTarget *target,
                                                            QVRenderingCacheSelector selector,
                                                            const QVRenderingCacheContext &context) {
  for (const auto &queue : existingRenderQueues())
    if (auto found = findRenderingCacheOperationInQueue(queue, key, target, selector, context)) return found;
  return nullptr;
}

std::vector<QVRenderingCacheOperationPtr> QVRenderingCache::renderingCacheOperationsForSize(CGSize size) {
  const NSOperationQueuePtr queue = size.width >= masterImageSize().width ? masterRenderQueue() : smallerRenderQueue();
  std::vector<QVRenderingCacheOperationPtr> found;
  for (const auto &operation : queue->operations()) {
    auto render = std::dynamic_pointer_cast<QVRenderingCacheOperation>(operation);
    if (render && !render->isCancelled() && CGSizeEqualToSize(render->desiredSize(), size)) found.push_back(render);
  }
  return found;
}

QVRenderingCacheSelector QVRenderingCache::selectorForTarget(const QVRenderingCacheTarget *target) {
  if (!target) return QVRenderingCacheSelector::none;
  if (target->respondsToSelector(QVRenderingCacheSelector::renderingCacheCallbackImageContextPageNumber))
    return QVRenderingCacheSelector::renderingCacheCallbackImageContextPageNumber;
  if (!target->respondsToSelector(QVRenderingCacheSelector::renderingCacheCallbackImageContext))
    QVLog("Invalid parameter not satisfying: %s",
          "([target respondsToSelector:@selector(renderingCacheCallbackImage:context:)])");
  return QVRenderingCacheSelector::renderingCacheCallbackImageContext;
}

QString QVRenderingCache::keyPrefixForPage(NSUInteger page) {
  return QString::asprintf("p%08llu", static_cast<unsigned long long>(page));
}

QString QVRenderingCache::keyForAssetID(const QString &assetID, const QString &prefix, CGSize size) {
  const QString head = prefix.isNull() ? QString(QLatin1String("")) : prefix;
  if (!CGSizeEqualToSize(size, CGSizeZero))
    return head + QLatin1Char(';') + assetID +
           QString::asprintf(";%06dx%06d", int(std::trunc(size.width)), int(std::trunc(size.height)));
  if (head.isEmpty()) QVLog("Invalid parameter not satisfying: %s", "[prefix length]");
  return head + QLatin1Char(';') + assetID;
}

void QVRenderingCache::storeImage(const UIImagePtr &image, const QString &key, CGSize, int32_t format) {
  if (!image || key.isEmpty()) return;
  if (m_memoryCache) {
    const CGSize points = image->size();
    m_memoryCache->setObject(image, key, uint32_t(points.width * points.height * 2));
  }
  const QString path = persistentCachePath();
  if (format == QVRenderingCacheWriteOperation::kFormatMemoryOnly || path.isEmpty()) return;
  auto write = std::make_shared<QVRenderingCacheWriteOperation>(image, key, format, path);
  if (NSThread::isMainThread()) {
    write->setThreadPriority(kQueuedThreadPriority);
    m_writeQueue->addOperation(write);
  } else {
    write->start();
  }
}

bool QVRenderingCache::hasImageForKey(const QString &key) {
  try {
    return m_persistentCache && m_persistentCache->hasItemForKey(key);
  } catch (const NSException &exception) {
    QVLog("Could not look up %@: %@", key, exception.reason());
    return false;
  }
}

UIImagePtr QVRenderingCache::fetchImageForKey(const QString &key, bool canAcceptSurfaceBacked) {
  if (m_memoryCache) {
    UIImagePtr image = m_memoryCache->objectForKey(key);
    if (image && (canAcceptSurfaceBacked || !SurfaceBackedUIImage::isSurfaceBacked(image.get()))) return image;
  }
  if (!m_persistentCache) return nullptr;
  try {
    NSInteger size = 0;
    const CGImageRef bitmap = m_persistentCache->copyCGImageForKey(key, &size);
    if (!bitmap) return nullptr;
    UIImagePtr image = UIImage::imageWithCGImage(bitmap, 1);
    if (m_memoryCache) m_memoryCache->setObject(image, key, uint32_t(std::max<NSInteger>(size, 0)));
    return image;
  } catch (const NSException &exception) {
    QVLog("Could not read the image of %@: %@", key, exception.reason());
    return nullptr;
  }
}

UIImagePtr QVRenderingCache::fetchImageForAssetID(const QString &assetID, const QString &prefix, CGSize size) {
  return fetchImageForKey(keyForAssetID(assetID, prefix, size), true);
}

void QVRenderingCache::clear() {
  cancelRenderingCacheOperations();
  if (m_memoryCache) m_memoryCache->removeAllObjects();
  if (m_persistentCache && !m_persistentCache->clear()) QVLog("Could not clear %@", persistentCachePath());
}

CGSize QVRenderingCache::scaleAdjustedImageSize(CGSize size) const {
  return m_scaleNeeded ? CGSize{size.width * m_scale, size.height * m_scale} : size;
}
