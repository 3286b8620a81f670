#pragma once
// An image view that shows a material's thumbnail, or a picture from the network, without
// blocking the screen: while the enclosing scroll view moves it never reads the cache
// synchronously, and a late answer for an older material or URL is dropped.

#include "Cache/QVImageCache.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImageView.h"

#include <QByteArray>

#include <memory>

class NSURLConnection;
class EDAsyncImageView;
using EDAsyncImageViewPtr = std::shared_ptr<EDAsyncImageView>;

class EDAsyncImageViewDelegate {
public:
  virtual ~EDAsyncImageViewDelegate() = default;
  // After each attempt, with or without a new image.
  virtual void imageViewDidUpdate(const EDAsyncImageViewPtr &view) = 0;
};

// A superview that wants to hear each loading step.
class EDAsyncImageViewLoadObserver {
public:
  virtual ~EDAsyncImageViewLoadObserver() = default;
  virtual void imageLoaded() = 0;
};

class EDAsyncImageView : public UIImageView {
public:
  // The most a picture from the network may weigh, and its longer side once decoded.
  static constexpr long long kMaximumBodyBytes = 8LL << 20;
  static constexpr int kMaximumPixelSide = 2048;
  static constexpr double kURLTimeout = 30;

  // initWithFrame:: the maximum size is the frame's.
  explicit EDAsyncImageView(const CGRect &frame = CGRectZero);
  ~EDAsyncImageView() override;
  static EDAsyncImageViewPtr viewWithURL(const NSURL &url);
  static EDAsyncImageViewPtr viewWithURL(const NSURL &url, CGSize loadingFrameSize, const UIImagePtr &placeholder);
  static EDAsyncImageViewPtr viewWithMaterialID(const NSManagedObjectIDPtr &materialID, CGSize loadingFrameSize,
                                                const UIImagePtr &placeholder);

  // When set, taken before the material.
  const NSURL &url() const { return m_url; }
  void setURL(const NSURL &url) { m_url = url; }
  const QVImageCachePtr &imageCache() const { return m_imageCache; }
  void setImageCache(const QVImageCachePtr &cache) { m_imageCache = cache; }
  const NSManagedObjectIDPtr &materialID() const { return m_materialID; }
  // Observes the material manager's thumbnail news while a material is set, and loads at once
  // when in a window; nil removes the image.
  void setMaterialID(const NSManagedObjectIDPtr &materialID);
  // What a reused cell calls: the placeholder at once, then the material, then the URL.
  void setMaterialIDUrlPlaceholderImage(const NSManagedObjectIDPtr &materialID, const NSURL &url,
                                        const UIImagePtr &placeholder);
  std::shared_ptr<EDAsyncImageViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAsyncImageViewDelegate> &delegate) { m_delegate = delegate; }
  bool loadRequested() const { return m_loadRequested; }
  CGSize maximumSize() const { return m_maximumSize; }

  // Loads on the first call only.
  void requestLoad();
  // Loading follows visibility: nothing.
  void loadImage() {}
  void loadImageBasedOnVisibility();
  bool enclosingScrollviewIsMoving() const;
  void unloadImage() { setImage(nullptr); }

  void willMoveToWindow(const std::shared_ptr<UIWindow> &newWindow) override;

  // The material manager's thumbnail news: only the news of this view's material counts.
  void _materialDisplayChangedNotification(const NSNotification &notification);

private:
  class Loader;
  friend class Loader;

  EDAsyncImageViewPtr self() { return std::static_pointer_cast<EDAsyncImageView>(shared_from_this()); }
  QString materialKey() const;
  void tellDelegate();
  void startURLLoad();
  void finishURLLoad();
  void failURLLoad();
  void dropURLLoad();

  NSURL m_url;
  QVImageCachePtr m_imageCache;
  NSManagedObjectIDPtr m_materialID;
  std::weak_ptr<EDAsyncImageViewDelegate> m_delegate;
  bool m_loadRequested = false;
  CGSize m_maximumSize = CGSizeZero;
  NSNotificationObserverToken m_materialObserver;
  NSNotificationCenterPtr m_center;
  QByteArray m_receivedData;
  std::shared_ptr<NSURLConnection> m_connection;
  std::shared_ptr<Loader> m_loader;
};
