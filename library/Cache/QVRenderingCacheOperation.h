#pragma once
// A render operation of the rendering cache: produces the image of a storage key at a desired size
// (directly, or scaled down from a master rendition), stores it, and hands it to a target on the
// main thread. Subclasses say how an image is made (generateImage) and how the target is called
// (callbackInvocationWithImage).

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSOperation.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QVRenderingCache;

// What a callback hands back, compared by identity.
using QVRenderingCacheContext = std::shared_ptr<void>;

// The two callbacks a target may implement.
enum class QVRenderingCacheSelector {
  none,
  renderingCacheCallbackImageContext,           // renderingCacheCallbackImage(image, context)
  renderingCacheCallbackImageContextPageNumber, // renderingCacheCallbackImage(image, context, pageNumber)
};

// The receiver of rendered images; called on the main thread.
class QVRenderingCacheTarget {
public:
  virtual ~QVRenderingCacheTarget() = default;
  virtual bool respondsToSelector(QVRenderingCacheSelector selector) const = 0;
  virtual void renderingCacheCallbackImage(const UIImagePtr &, const QVRenderingCacheContext &) {}
  virtual void renderingCacheCallbackImage(const UIImagePtr &, const QVRenderingCacheContext &, NSUInteger) {}
};
using QVRenderingCacheTargetPtr = std::shared_ptr<QVRenderingCacheTarget>;

class QVRenderingCacheOperation : public NSOperation {
public:
  using Invocation = std::function<void()>;

  QVRenderingCacheOperation();

  // Clears the callback state first: a callback already past its check may still run.
  void cancel() override;
  void main() override;
  virtual void performOperation();
  // The image at the size; none here.
  virtual UIImagePtr generateImage(CGSize size);
  // The call of the target with the image; none here.
  virtual Invocation callbackInvocationWithImage(const UIImagePtr &image);
  Invocation renderingCacheCallbackInvocationWithImage(const UIImagePtr &image, NSUInteger pageNumber);
  Invocation renderingCacheCallbackInvocationWithImage(const UIImagePtr &image) {
    return renderingCacheCallbackInvocationWithImage(image, 1);
  }
  // On the main thread; a render thread waits until it has run.
  void performCallbackWithImage(const UIImagePtr &image);
  void storeImage(const UIImagePtr &image, const QString &key, CGSize size);
  void clearCallbackState();

  std::shared_ptr<QVRenderingCacheTarget> target() const;
  void setTarget(const std::shared_ptr<QVRenderingCacheTarget> &target);
  QVRenderingCacheSelector selector() const;
  void setSelector(QVRenderingCacheSelector selector);
  QVRenderingCacheContext context() const;
  void setContext(const QVRenderingCacheContext &context);
  CGSize desiredSize() const { return m_desiredSize; }
  void setDesiredSize(CGSize size) { m_desiredSize = size; }
  QString storageKey() const { return m_storageKey; }
  void setStorageKey(const QString &key) { m_storageKey = key; }
  QString masterImageKey() const { return m_masterImageKey; }
  void setMasterImageKey(const QString &key) { m_masterImageKey = key; }
  QString assetID() const { return m_assetID; }
  void setAssetID(const QString &assetID) { m_assetID = assetID; }
  std::shared_ptr<QVRenderingCache> imageCache() const;
  void setImageCache(const std::weak_ptr<QVRenderingCache> &cache);
  int32_t options() const { return m_options; }
  void setOptions(int32_t options) { m_options = options; }
  int32_t serializeFormat() const { return m_serializeFormat; }
  void setSerializeFormat(int32_t format) { m_serializeFormat = format; }

  QString description() const;

  // Whether the target, selector and context are these (by identity).
  bool matches(const QVRenderingCacheTarget *target, QVRenderingCacheSelector selector,
               const QVRenderingCacheContext &context) const;

protected:
  virtual QString className() const { return QStringLiteral("QVRenderingCacheOperation"); }

private:
  mutable std::mutex m_lock; // target, selector, context and cache
  std::weak_ptr<QVRenderingCacheTarget> m_target;
  QVRenderingCacheSelector m_selector = QVRenderingCacheSelector::none;
  QVRenderingCacheContext m_context;
  std::weak_ptr<QVRenderingCache> m_imageCache;
  CGSize m_desiredSize;
  QString m_storageKey;
  QString m_masterImageKey;
  QString m_assetID;
  int32_t m_options = 0;
  int32_t m_serializeFormat = 1;
};
using QVRenderingCacheOperationPtr = std::shared_ptr<QVRenderingCacheOperation>;
