#include "EDAsyncImageView.h"

#include "CoreGraphics/CGImageProperties.h"
#include "CoreGraphics/CGImageSource.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLResponse.h"
#include "Foundation/dispatch.h"
#include "Sync/EDMaterialManager.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"

namespace {

const QString EDAsyncImageView_storedType = QStringLiteral("image/png");
// A picture with more pixels than this is refused before it is decoded.
constexpr long long EDAsyncImageView_maximumSourcePixels = 4096LL * 4096LL;

// The picture the bytes hold, decoded no larger than the longest side allowed; null for bytes that
// are no picture or one too large to decode.
UIImagePtr EDAsyncImageView_decodeBounded(const QByteArray &data) {
  const CGImageSourceRef source = CGImageSourceCreateWithData(data, {});
  if (!source || CGImageSourceGetCount(source) < 1) return nullptr;
  const QVariantMap properties = CGImageSourceCopyPropertiesAtIndex(source, 0, {});
  const long long width = properties.value(kCGImagePropertyPixelWidth).toLongLong();
  const long long height = properties.value(kCGImagePropertyPixelHeight).toLongLong();
  if (width <= 0 || height <= 0 || width * height > EDAsyncImageView_maximumSourcePixels) return nullptr;
  const QVariantMap options{{kCGImageSourceCreateThumbnailFromImageAlways, true},
                            {kCGImageSourceCreateThumbnailWithTransform, true},
                            {kCGImageSourceShouldCache, false},
                            {kCGImageSourceThumbnailMaxPixelSize, EDAsyncImageView::kMaximumPixelSide}};
  const CGImageRef image = CGImageSourceCreateThumbnailAtIndex(source, 0, options);
  return image ? UIImage::imageWithCGImage(image) : nullptr;
}

} // namespace

// The URL load's events, passed to the view while it lives and while the load is its current one.
class EDAsyncImageView::Loader final : public NSURLConnectionDelegate {
public:
  explicit Loader(std::weak_ptr<EDAsyncImageView> view) : m_view(std::move(view)) {}

  void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) override {
    const auto view = current(connection);
    if (!view) return;
    const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    // An error page is no picture, whatever its type says.
    if (http && (http->statusCode() < 200 || http->statusCode() > 299)) view->failURLLoad();
  }
  void didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &data) override {
    const auto view = current(connection);
    if (!view) return;
    if (view->m_receivedData.isNull()) view->m_receivedData.reserve(2048);
    if (view->m_receivedData.size() + data.size() > kMaximumBodyBytes) {
      view->failURLLoad();
      return;
    }
    view->m_receivedData.append(data);
  }
  void connectionDidFinishLoading(const NSURLConnectionPtr &connection) override {
    if (const auto view = current(connection)) view->finishURLLoad();
  }
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &) override {
    if (const auto view = current(connection)) view->failURLLoad();
  }

private:
  std::shared_ptr<EDAsyncImageView> current(const NSURLConnectionPtr &connection) const {
    const auto view = m_view.lock();
    return view && view->m_connection == connection ? view : nullptr;
  }
  std::weak_ptr<EDAsyncImageView> m_view;
};

EDAsyncImageView::EDAsyncImageView(const CGRect &frame) : UIImageView(frame), m_maximumSize(frame.size) {}

EDAsyncImageView::~EDAsyncImageView() {
  if (m_materialObserver) m_center->removeObserver(m_materialObserver);
  if (m_connection) m_connection->cancel();
}

EDAsyncImageViewPtr EDAsyncImageView::viewWithURL(const NSURL &url) {
  auto view = std::make_shared<EDAsyncImageView>();
  view->m_maximumSize = CGSizeZero;
  view->setURL(url);
  return view;
}

EDAsyncImageViewPtr EDAsyncImageView::viewWithURL(const NSURL &url, CGSize loadingFrameSize,
                                                  const UIImagePtr &placeholder) {
  auto view = std::make_shared<EDAsyncImageView>();
  view->setURL(url);
  view->setImage(placeholder);
  view->m_maximumSize = loadingFrameSize;
  return view;
}

EDAsyncImageViewPtr EDAsyncImageView::viewWithMaterialID(const NSManagedObjectIDPtr &materialID,
                                                         CGSize loadingFrameSize, const UIImagePtr &placeholder) {
  auto view = std::make_shared<EDAsyncImageView>();
  view->setImage(placeholder);
  view->setMaterialID(materialID);
  view->m_maximumSize = loadingFrameSize;
  return view;
}

QString EDAsyncImageView::materialKey() const { return EDMaterialManager::imageKeyForMaterialObjectID(m_materialID); }

void EDAsyncImageView::tellDelegate() {
  if (const auto d = delegate()) d->imageViewDidUpdate(self());
}

void EDAsyncImageView::setMaterialIDUrlPlaceholderImage(const NSManagedObjectIDPtr &materialID, const NSURL &url,
                                                        const UIImagePtr &placeholder) {
  setImage(placeholder);
  setMaterialID(materialID);
  setURL(url);
}

void EDAsyncImageView::setMaterialID(const NSManagedObjectIDPtr &materialID) {
  if (m_materialObserver) {
    m_center->removeObserver(m_materialObserver);
    m_materialObserver.reset();
  }
  m_materialID = materialID;
  if (!materialID) {
    unloadImage();
    return;
  }
  if (!m_center) m_center = NSNotificationCenter::defaultCenter();
  m_materialObserver = m_center->addObserverForName(
      kEDMaterialManagerMaterialDisplayChangedNotification, {}, NSNotificationDelivery(),
      [weak = std::weak_ptr<EDAsyncImageView>(self())](const NSNotification &notification) {
        if (const auto view = weak.lock()) view->_materialDisplayChangedNotification(notification);
      });
  if (window()) loadImageBasedOnVisibility();
}

void EDAsyncImageView::requestLoad() {
  if (m_loadRequested) return;
  m_loadRequested = true;
  loadImageBasedOnVisibility();
}

bool EDAsyncImageView::enclosingScrollviewIsMoving() const {
  for (UIViewPtr view = superview(); view; view = view->superview())
    if (const auto scroll = std::dynamic_pointer_cast<UIScrollView>(view))
      return scroll->isTracking() || scroll->isDragging() || scroll->isDecelerating();
  return false;
}

void EDAsyncImageView::loadImageBasedOnVisibility() {
  const std::weak_ptr<EDAsyncImageView> weak = self();
  if (!m_url.isNil()) {
    const QString key = m_url.absoluteString();
    if (m_imageCache) {
      m_imageCache->imageForKey(
          key,
          [weak, key](const UIImagePtr &image, const QString &) {
            dispatch_async(dispatch_get_main_queue(), [weak, key, image] {
              const auto view = weak.lock();
              if (!view || view->m_url.absoluteString() != key) return;
              if (!image) {
                view->startURLLoad();
                return;
              }
              view->setImage(image);
              view->tellDelegate();
            });
          },
          dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
    } else {
      startURLLoad();
    }
  } else if (m_materialID) {
    const QString key = materialKey();
    const NSManagedObjectIDPtr id = m_materialID;
    const QVImageCachePtr cache = m_imageCache;
    if (enclosingScrollviewIsMoving() && cache) {
      // No disk read on the main thread while the list moves.
      cache->imageForKey(
          key,
          [weak, key, id, cache](const UIImagePtr &image, const QString &) {
            if (!image) {
              EDMaterialManager::sharedInstance()->fetchAndNotifyImageForMaterialObjectID(id, cache);
              return;
            }
            dispatch_async(dispatch_get_main_queue(), [weak, key, image] {
              const auto view = weak.lock();
              if (!view || view->materialKey() != key) return;
              view->setImage(image);
              view->tellDelegate();
            });
          },
          dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    } else if (const UIImagePtr image = cache ? cache->imageForKey(key) : nullptr) {
      setImage(image);
      tellDelegate();
    } else {
      EDMaterialManager::sharedInstance()->fetchAndNotifyImageForMaterialObjectID(id, cache);
    }
  }
  if (const auto observer = std::dynamic_pointer_cast<EDAsyncImageViewLoadObserver>(superview()))
    observer->imageLoaded();
}

void EDAsyncImageView::willMoveToWindow(const std::shared_ptr<UIWindow> &newWindow) {
  UIImageView::willMoveToWindow(newWindow);
  if (newWindow) loadImageBasedOnVisibility();
}

void EDAsyncImageView::_materialDisplayChangedNotification(const NSNotification &notification) {
  if (!m_materialID || !(notification.object() == NSNotificationObject(materialKey()))) return;
  UIImagePtr image = notification.userInfo().value(QStringLiteral("image")).value<UIImagePtr>();
  if (image && (m_maximumSize.width > 0 || m_maximumSize.height > 0) &&
      (image->size().width > m_maximumSize.width || image->size().height > m_maximumSize.height))
    image = UIImage::imageWithCGImage(image->CGImage(), UIScreen::mainScreen()->scale(), image->imageOrientation());
  if (image) setImage(image);
  tellDelegate();
}

// ---- the URL load

void EDAsyncImageView::dropURLLoad() {
  if (m_connection) m_connection->cancel();
  m_connection.reset();
  m_receivedData = QByteArray();
}

void EDAsyncImageView::startURLLoad() {
  dropURLLoad();
  if (!m_loader) m_loader = std::make_shared<Loader>(self());
  const NSURLRequest request(m_url, NSURLRequestReturnCacheDataElseLoad, kURLTimeout);
  m_connection = std::make_shared<NSURLConnection>(request, m_loader);
  m_connection->start();
}

void EDAsyncImageView::finishURLLoad() {
  const QByteArray data = m_receivedData;
  dropURLLoad();
  const UIImagePtr image = data.isEmpty() ? nullptr : EDAsyncImageView_decodeBounded(data);
  if (image) {
    setImage(image);
    if (m_imageCache) m_imageCache->setImage(image, m_url.absoluteString(), EDAsyncImageView_storedType);
  }
  tellDelegate();
}

void EDAsyncImageView::failURLLoad() {
  dropURLLoad();
  tellDelegate();
}
