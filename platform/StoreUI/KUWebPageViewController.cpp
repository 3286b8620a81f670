#include "StoreUI/KUWebPageViewController.h"

#include "StoreUI/KUElementLinks.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Store/KSCredentialScope.h"
#include "Store/KSStoreSettings.h"
#include "Store/KSURLConnectionRequest.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIWebViewEngine.h"

#include <QBuffer>
#include <QImageReader>

#include <set>

namespace {

bool KUWebPageViewController_isWebURL(const NSURL &url) {
  if (url.isNil()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

NSErrorPtr KUWebPageViewController_tooLarge() {
  return NSError::errorWithDomain(
      NSURLErrorDomain, NSURLErrorDataLengthExceedsMaximum,
      {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("The picture is larger than 4 MiB.")}});
}

// The picture, or null with the reason logged: pictures past the pixel bound are not decoded.
QImage KUWebPageViewController_decode(const QByteArray &data, const QString &shownURL) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  QImage image;
  if (size.isValid() && (size.width() > KUWebPageViewController::kMaximumPictureSide ||
                         size.height() > KUWebPageViewController::kMaximumPictureSide)) {
    NSLog(QStringLiteral("Store page: the picture %@ is %d by %d pixels, more than %d a side, and was not shown"),
          shownURL, size.width(), size.height(), KUWebPageViewController::kMaximumPictureSide);
    return image;
  }
  if (size.isValid()) image = reader.read();
  if (image.isNull()) NSLog(QStringLiteral("Store page: the picture %@ could not be read"), shownURL);
  return image;
}

} // namespace

KUWebPageViewController::KUWebPageViewController(std::shared_ptr<KUScriptInterface> interface)
    : m_engine(std::make_unique<KUPageScriptEngine>(std::move(interface))) {}

KUWebPageViewController::~KUWebPageViewController() {
  if (m_webView) m_webView->setDelegate({});
  for (const auto &[key, request] : m_pictureRequests)
    request->cancel();
}

const UIWebViewPtr &KUWebPageViewController::webView() {
  view();
  return m_webView;
}

void KUWebPageViewController::loadView() {
  m_webView = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
  m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_webView->setBackgroundColor(UIColor::whiteColor());
  m_webView->setDataDetectorTypes(0);
  m_webView->setDelegate(std::dynamic_pointer_cast<KUWebPageViewController>(shared_from_this()));
  setView(m_webView);
  for (const auto &[key, image] : m_pictures)
    m_webView->setPagePicture(NSURL::URLWithString(key), image);
  if (m_pageWaiting) {
    m_pageWaiting = false;
    m_webView->loadHTMLStringBaseURL(m_linkedPage, m_baseURL);
  }
}

void KUWebPageViewController::loadPage(const QByteArray &html, const NSURL &baseURL) {
  m_linkedPage = KUElementLinks::linkedPage(html);
  m_baseURL = baseURL;
  ++m_pageGeneration;
  for (const auto &[key, request] : std::exchange(m_pictureRequests, {}))
    request->cancel();
  m_pictures.clear();
  if (m_webView) m_webView->removeAllPagePictures();
  m_scripted = isScriptedPageURL(baseURL);
  if (!m_scripted)
    NSLog(QStringLiteral("Store page: %@ is not a store page over https; shown without scripts"),
          KSURLRequestProperties::redactedURLString(baseURL));
  m_engine->loadPage(html, m_scripted);
  if (m_engine->failed() && m_scriptFailureHandler) {
    m_scriptFailureHandler();
    return;
  }
  if (!m_engine->title().isEmpty()) setTitle(m_engine->title());
  if (m_webView)
    m_webView->loadHTMLStringBaseURL(m_linkedPage, m_baseURL);
  else
    m_pageWaiting = true;
  fetchPictures();
}

void KUWebPageViewController::fetchPictures() {
  std::set<QString> refused;
  const std::weak_ptr<KUWebPageViewController> weak =
      std::static_pointer_cast<KUWebPageViewController>(shared_from_this());
  const unsigned generation = m_pageGeneration;
  for (const QString &source : m_engine->pictureSources()) {
    const NSURL url = UIWebViewPictureURL(source, m_baseURL);
    if (url.isNil()) continue;
    const QString key = url.absoluteString();
    if (m_pictureRequests.count(key) || m_pictures.count(key)) continue;
    const QString shown = KSURLRequestProperties::redactedURLString(url);
    if (!isPictureURL(url)) {
      if (refused.insert(key).second)
        NSLog(QStringLiteral("Store page: the picture %@ is not from a store or media host and was not fetched"),
              shown);
      continue;
    }
    KSMutableURLRequestProperties properties(url);
    properties.setTimeoutInterval(15);
    // The request keeps the identity inside the scope; a page outside it asks for none.
    properties.setCorvaneStoreRequest(m_scripted);
    auto request = std::make_shared<KSURLConnectionRequest>(properties);
    // Held on the store thread while the answer comes in; cut off past the bound.
    auto body = std::make_shared<QByteArray>();
    request->setBodyConsumer(
        {[](const KSURLConnectionResponse &head) -> NSErrorPtr {
           bool known = false;
           const qint64 length = head.valueForHeaderField(QStringLiteral("Content-Length")).toLongLong(&known);
           return known && length > kMaximumPictureBytes ? KUWebPageViewController_tooLarge() : nullptr;
         },
         [body](const QByteArray &chunk) -> NSErrorPtr {
           if (body->size() + chunk.size() > kMaximumPictureBytes) return KUWebPageViewController_tooLarge();
           body->append(chunk);
           return nullptr;
         },
         {}});
    const auto arrived = [weak, generation, key](const QImage &image) {
      dispatch_async(dispatch_get_main_queue(), [weak, generation, key, image] {
        if (const auto self = weak.lock()) self->pictureArrived(generation, key, image);
      });
    };
    m_pictureRequests.emplace(key, request);
    const bool started = request->startWithConnectionResponseBlock(
        [body, shown, arrived](const KSURLConnectionResponsePtr &, const NSErrorPtr &error) {
          if (error) {
            if (error->code() != NSURLErrorCancelled || error->domain() != NSURLErrorDomain)
              NSLog(QStringLiteral("Store page: the picture %@ was not shown: %@"), shown,
                    error->localizedDescription());
            arrived(QImage());
            return;
          }
          dispatch_async(
              dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
              [data = std::move(*body), shown, arrived] { arrived(KUWebPageViewController_decode(data, shown)); });
        });
    if (!started) m_pictureRequests.erase(key);
  }
}

void KUWebPageViewController::pictureArrived(unsigned generation, const QString &key, const QImage &image) {
  if (generation != m_pageGeneration) return;
  m_pictureRequests.erase(key);
  if (image.isNull()) return;
  m_pictures[key] = image;
  if (m_webView) m_webView->setPagePicture(NSURL::URLWithString(key), image);
}

bool KUWebPageViewController::isStoreURL(const NSURL &url) {
  return KUWebPageViewController_isWebURL(url) && KSCredentialScope().isTrustedHost(url.host());
}

bool KUWebPageViewController::isScriptedPageURL(const NSURL &url) {
  return !url.isNil() && KSCredentialScope().mayCarryCredentials(url);
}

bool KUWebPageViewController::isPictureURL(const NSURL &url) {
  return isStoreURL(url) || (KUWebPageViewController_isWebURL(url) &&
                             KSCredentialScope(KSStoreSettings::current().mediaHostPatterns).isTrustedHost(url.host()));
}

bool KUWebPageViewController::shouldStartLoadWithRequest(const UIWebViewPtr &, const NSURLRequest &request,
                                                         UIWebViewNavigationType navigationType) {
  const NSURL url = request.URL();
  if (navigationType != UIWebViewNavigationTypeLinkClicked && navigationType != UIWebViewNavigationTypeFormSubmitted)
    return true; // the page's own string load
  // An anchor of the page itself scrolls there.
  const auto withoutFragment = [](const QString &text) { return text.left(text.indexOf(u'#')); };
  if (!url.fragment().isNull() && !m_baseURL.isNil() &&
      withoutFragment(url.absoluteString()) == withoutFragment(m_baseURL.absoluteString() + u'#'))
    return true;
  // A tap: the one moment the page may open something outside.
  const KUScriptInterface::UserTap tap(m_engine->scriptInterface().get());
  if (const auto index = KUElementLinks::elementIndexOfLink(url.absoluteString())) {
    const auto elements = m_engine->clickableElements();
    if (std::size_t(*index) < elements.size()) m_engine->click(elements[std::size_t(*index)]);
    // The page goes away after the web view's call, not inside it.
    if (m_engine->failed() && m_scriptFailureHandler) {
      const std::weak_ptr<KUWebPageViewController> weak =
          std::static_pointer_cast<KUWebPageViewController>(shared_from_this());
      const unsigned generation = m_pageGeneration;
      dispatch_async(dispatch_get_main_queue(), [weak, generation] {
        const auto page = weak.lock();
        if (page && page->m_pageGeneration == generation && page->m_scriptFailureHandler)
          page->m_scriptFailureHandler();
      });
    }
    return false;
  }
  if (isStoreURL(url)) {
    if (m_storeLinkHandler) m_storeLinkHandler(url);
    return false;
  }
  const auto &interface = m_engine->scriptInterface();
  if (!url.isNil() && (!interface || interface->takeOutsideOpen(KSURLRequestProperties::redactedURLString(url))))
    (void)platform::openURLUnderPolicy(url);
  return false;
}
