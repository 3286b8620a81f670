#include "QVRenderingCacheOperation.h"

#include "Cache/QVRenderingCache.h"
#include "Cache/QVThumbnailUtilities.h"
#include "Foundation/NSThread.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIGeometry.h"

QVRenderingCacheOperation::QVRenderingCacheOperation() = default;

std::shared_ptr<QVRenderingCacheTarget> QVRenderingCacheOperation::target() const {
  std::lock_guard lock(m_lock);
  return m_target.lock();
}

void QVRenderingCacheOperation::setTarget(const std::shared_ptr<QVRenderingCacheTarget> &target) {
  std::lock_guard lock(m_lock);
  m_target = target;
}

QVRenderingCacheSelector QVRenderingCacheOperation::selector() const {
  std::lock_guard lock(m_lock);
  return m_selector;
}

void QVRenderingCacheOperation::setSelector(QVRenderingCacheSelector selector) {
  std::lock_guard lock(m_lock);
  m_selector = selector;
}

QVRenderingCacheContext QVRenderingCacheOperation::context() const {
  std::lock_guard lock(m_lock);
  return m_context;
}

void QVRenderingCacheOperation::setContext(const QVRenderingCacheContext &context) {
  std::lock_guard lock(m_lock);
  m_context = context;
}

std::shared_ptr<QVRenderingCache> QVRenderingCacheOperation::imageCache() const {
  std::lock_guard lock(m_lock);
  return m_imageCache.lock();
}

void QVRenderingCacheOperation::setImageCache(const std::weak_ptr<QVRenderingCache> &cache) {
  std::lock_guard lock(m_lock);
  m_imageCache = cache;
}

bool QVRenderingCacheOperation::matches(const QVRenderingCacheTarget *target, QVRenderingCacheSelector selector,
                                        const QVRenderingCacheContext &context) const {
  std::lock_guard lock(m_lock);
  return m_target.lock().get() == target && m_selector == selector && m_context == context;
}

void QVRenderingCacheOperation::clearCallbackState() {
  QVRenderingCacheContext released;
  {
    std::lock_guard lock(m_lock);
    m_target.reset();
    m_selector = QVRenderingCacheSelector::none;
    released = std::move(m_context);
  }
}

void QVRenderingCacheOperation::cancel() {
  clearCallbackState();
  NSOperation::cancel();
}

void QVRenderingCacheOperation::main() {
  if (isCancelled()) return;
  // A failed render ends only this operation.
  try {
    performOperation();
  } catch (...) {
  }
}

UIImagePtr QVRenderingCacheOperation::generateImage(CGSize) { return nullptr; }

QVRenderingCacheOperation::Invocation QVRenderingCacheOperation::callbackInvocationWithImage(const UIImagePtr &) {
  return {};
}

void QVRenderingCacheOperation::storeImage(const UIImagePtr &image, const QString &key, CGSize size) {
  if (auto cache = imageCache()) cache->storeImage(image, key, size, m_serializeFormat);
}

void QVRenderingCacheOperation::performOperation() {
  if (isCancelled()) return;
  const auto cache = imageCache();
  UIImagePtr image;
  if (target()) {
    if (cache) image = cache->fetchImageForKey(m_storageKey, true);
  } else if (cache && cache->hasImageForKey(m_storageKey)) {
    return; // nobody waits and the file has it: nothing to pre-render
  }

  if (!image) {
    const CGSize master = cache ? cache->masterImageSize() : CGSizeZero;
    const bool direct = CGSizeEqualToSize(master, CGSizeZero) || CGSizeEqualToSize(m_desiredSize, master) ||
                        m_masterImageKey.isEmpty() || m_desiredSize.width > master.width ||
                        m_desiredSize.height > master.height;
    if (direct) {
      image = generateImage(m_desiredSize);
      storeImage(image, m_storageKey, m_desiredSize);
    } else {
      UIImagePtr masterImage = cache->fetchImageForKey(m_masterImageKey, false);
      if (!masterImage) {
        masterImage = generateImage(master);
        storeImage(masterImage, m_masterImageKey, master);
      }
      image = QVThumbnailUtilities::scaleImage(masterImage, m_desiredSize, m_options);
      storeImage(image, m_storageKey, m_desiredSize);
    }
  }
  if (!isCancelled()) performCallbackWithImage(image);
}

void QVRenderingCacheOperation::performCallbackWithImage(const UIImagePtr &image) {
  {
    std::lock_guard lock(m_lock);
    if (m_target.expired() || m_selector == QVRenderingCacheSelector::none) return;
  }
  if (isCancelled()) return;
  const Invocation invocation = callbackInvocationWithImage(image);
  if (!invocation) return;
  NSThread::performOnMainThread(invocation, true);
}

QVRenderingCacheOperation::Invocation
QVRenderingCacheOperation::renderingCacheCallbackInvocationWithImage(const UIImagePtr &image, NSUInteger pageNumber) {
  std::lock_guard lock(m_lock);
  auto target = m_target.lock();
  if (!target || m_selector == QVRenderingCacheSelector::none) return {};
  return [target, selector = m_selector, context = m_context, image, pageNumber] {
    if (selector == QVRenderingCacheSelector::renderingCacheCallbackImageContextPageNumber)
      target->renderingCacheCallbackImage(image, context, pageNumber);
    else
      target->renderingCacheCallbackImage(image, context);
  };
}

QString QVRenderingCacheOperation::description() const {
  std::lock_guard lock(m_lock);
  return QStringLiteral("<%1: %2> [AssetID: %3] [Key: %4] [Target: %5; %6] [Size: %7]")
      .arg(className(), QVLogAddress(this), m_assetID.isNull() ? QStringLiteral("(null)") : m_assetID,
           m_storageKey.isNull() ? QStringLiteral("(null)") : m_storageKey, QVLogAddress(m_target.lock().get()),
           QVLogAddress(m_context.get()), NSStringFromCGSize(m_desiredSize));
}
