#include "StoreUI/KUStorePageViewController.h"

#include "StoreUI/KUClientApplicationController.h"
#include "StoreUI/KUClientController.h"
#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUWebPageViewController.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"
#include "Store/KSURLBag.h"
#include "Store/KSURLConnectionRequest.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationController.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {
const QString KUStorePageViewController_domain = QStringLiteral("KUErrorDomain");

NSErrorPtr KUStorePageViewController_error(NSInteger code, const QString &text) {
  return NSError::errorWithDomain(KUStorePageViewController_domain, code,
                                  {{QStringLiteral("NSLocalizedDescription"), text}});
}

KSMutableURLRequestProperties KUStorePageViewController_propertiesFor(const NSURL &url) {
  KSMutableURLRequestProperties properties(url);
  properties.setTimeoutInterval(15);
  return properties;
}

bool KUStorePageViewController_isHTML(const QString &contentType, const QByteArray &body) {
  if (!contentType.trimmed().startsWith(QLatin1String("text/html"), Qt::CaseInsensitive)) return false;
  // A page begins with markup; JSON or bare text served as HTML is not one.
  for (const char c : body) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '<';
  }
  return false;
}

// The running client's factory, or the framework's own.
KUViewControllerFactoryPtr KUStorePageViewController_factory() {
  const auto client = KUClientController::sharedController();
  return client ? client->viewControllerFactory() : std::make_shared<KUViewControllerFactory>();
}

// Its search button searches the page.
class KUStorePageViewController_SearchDelegate : public UISearchBarDelegate {
public:
  explicit KUStorePageViewController_SearchDelegate(std::weak_ptr<KUStorePageViewController> page)
      : m_page(std::move(page)) {}
  void searchBarSearchButtonClicked(const UISearchBarPtr &searchBar) override {
    searchBar->resignFirstResponder();
    if (const auto page = m_page.lock()) page->search(searchBar->text());
  }

private:
  std::weak_ptr<KUStorePageViewController> m_page;
};

bool KUStorePageViewController_isJSON(const QString &contentType) {
  const QString type = contentType.section(u';', 0, 0).trimmed();
  return type.compare(QLatin1String("application/json"), Qt::CaseInsensitive) == 0;
}
} // namespace

// The page lies below the bars, not under them.
KUStorePageViewController::KUStorePageViewController() { setEdgesForExtendedLayout(UIRectEdgeNone); }

KUStorePageViewController::KUStorePageViewController(KUStoreSectionPtr section) : KUViewController(std::move(section)) {
  setEdgesForExtendedLayout(UIRectEdgeNone);
  if (this->section() && !this->section()->URL().isNil())
    m_properties = KUStorePageViewController_propertiesFor(this->section()->URL());
}

KUStorePageViewController::~KUStorePageViewController() {
  if (m_request) m_request->cancel();
}

void KUStorePageViewController::setURLRequestProperties(const KSURLRequestProperties &properties) {
  m_properties = KSMutableURLRequestProperties(properties.URLRequest());
  m_properties->setUserAgentComponents(properties.userAgentComponents());
  m_properties->setAllowedRetryCount(properties.allowedRetryCount());
  m_properties->setClientIdentifier(properties.clientIdentifier());
  m_properties->setCorvaneStoreRequest(properties.isCorvaneStoreRequest());
  if (isViewLoaded()) reloadData();
}

void KUStorePageViewController::restoreArchivableContext(const KUArchivableContextPtr &context) {
  KUViewController::restoreArchivableContext(context);
  if (context && !context->URL().isNil())
    setURLRequestProperties(KUStorePageViewController_propertiesFor(context->URL()));
}

std::shared_ptr<KUWebPageViewController> KUStorePageViewController::webPage() const {
  return std::dynamic_pointer_cast<KUWebPageViewController>(m_child);
}

void KUStorePageViewController::loadView() {
  KUViewController::loadView();
  view()->setBackgroundColor(UIColor::whiteColor());
  if (!section() || section()->type() != KUStoreSectionTypeSearch) return;
  m_searchBar = std::make_shared<UISearchBar>(CGRectMake(0, 0, view()->bounds().size.width, kSearchBarHeight));
  m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_searchBar->setPlaceholder(QStringLiteral("Search the Store"));
  m_searchDelegate = std::make_shared<KUStorePageViewController_SearchDelegate>(
      std::static_pointer_cast<KUStorePageViewController>(shared_from_this()));
  m_searchBar->setDelegate(m_searchDelegate);
  view()->addSubview(m_searchBar);
}

CGRect KUStorePageViewController::pageFrame() {
  CGRect frame = view()->bounds();
  if (!m_searchBar) return frame;
  frame.origin.y += kSearchBarHeight;
  frame.size.height = std::max(CGFloat(0), frame.size.height - kSearchBarHeight);
  return frame;
}

void KUStorePageViewController::search(const QString &text) {
  const QString term = text.trimmed();
  if (term.isEmpty()) return;
  cancelLoad();
  const auto client = std::dynamic_pointer_cast<KUClientApplicationController>(KUClientController::sharedController());
  const QString key = client ? client->URLBagKeyForIdentifier(KUURLBagKeySearch) : KUURLBagKeySearch;
  const auto bag = KSURLBag::URLBagForContext(KSURLBagContext::contextWithBagType(0));
  if (!bag) {
    searchAddressArrived(m_generation, term, {});
    return;
  }
  m_state = State::Loading;
  showChild(KUStorePageViewController_factory()->newPlaceholderViewController());
  const unsigned generation = m_generation;
  const std::weak_ptr<KUStorePageViewController> weak =
      std::static_pointer_cast<KUStorePageViewController>(shared_from_this());
  bag->loadValueForKey(key, [weak, generation, term](const QVariant &value, const NSErrorPtr &) {
    dispatch_async(dispatch_get_main_queue(), [weak, generation, term, value] {
      if (const auto page = weak.lock()) page->searchAddressArrived(generation, term, value);
    });
  });
}

void KUStorePageViewController::searchAddressArrived(unsigned generation, const QString &term,
                                                     const QVariant &address) {
  if (generation != m_generation) return;
  QUrl url(address.typeId() == QMetaType::QString ? address.toString() : QString());
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    NSLog(QStringLiteral("Store page: the store's URL bag gives no search address"));
    fail(KUStorePageViewController_error(NSURLErrorBadURL, QStringLiteral("The store's search is not available.")),
         false);
    return;
  }
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("term"));
  query.addQueryItem(QStringLiteral("term"), QString::fromLatin1(QUrl::toPercentEncoding(term)));
  url.setQuery(query);
  KSMutableURLRequestProperties properties =
      KUStorePageViewController_propertiesFor(NSURL::URLWithString(url.toString(QUrl::FullyEncoded)));
  if (m_properties) properties.setClientIdentifier(m_properties->clientIdentifier());
  m_state = State::Idle;
  setURLRequestProperties(properties);
}

void KUStorePageViewController::viewDidLoad() {
  KUViewController::viewDidLoad();
  reloadData();
}

void KUStorePageViewController::viewWillLayoutSubviews() {
  KUViewController::viewWillLayoutSubviews();
  if (m_child && m_child->isViewLoaded()) m_child->view()->setFrame(pageFrame());
}

void KUStorePageViewController::showChild(const UIViewControllerPtr &child) {
  if (child == m_child) return;
  // Where the store's controllers do not forward appearance themselves, the page tells its child.
  const bool byHand = !shouldAutomaticallyForwardAppearanceMethods() && view()->window() != nullptr;
  if (m_child) {
    m_child->willMoveToParentViewController(nullptr);
    if (byHand) m_child->beginAppearanceTransitionAnimated(false, false);
    if (m_child->isViewLoaded()) m_child->view()->removeFromSuperview();
    if (byHand) m_child->endAppearanceTransition();
    m_child->removeFromParentViewController();
  }
  m_child = child;
  if (!child) return;
  addChildViewController(child);
  child->view()->setFrame(pageFrame());
  child->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (byHand) child->beginAppearanceTransitionAnimated(true, false);
  if (m_searchBar)
    view()->insertSubviewBelowSubview(child->view(), m_searchBar);
  else
    view()->addSubview(child->view());
  if (byHand) child->endAppearanceTransition();
  child->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
}

void KUStorePageViewController::forwardAppearance(bool appearing, bool animated, bool did) {
  if (shouldAutomaticallyForwardAppearanceMethods() || !m_child || !m_child->isViewLoaded()) return;
  if (m_child->view()->superview() != view()) return;
  if (did)
    m_child->endAppearanceTransition();
  else
    m_child->beginAppearanceTransitionAnimated(appearing, animated);
}

void KUStorePageViewController::viewWillAppear(bool animated) {
  KUViewController::viewWillAppear(animated);
  forwardAppearance(true, animated, false);
}

void KUStorePageViewController::viewDidAppear(bool animated) {
  KUViewController::viewDidAppear(animated);
  forwardAppearance(true, animated, true);
}

void KUStorePageViewController::viewWillDisappear(bool animated) {
  KUViewController::viewWillDisappear(animated);
  forwardAppearance(false, animated, false);
}

void KUStorePageViewController::viewDidDisappear(bool animated) {
  KUViewController::viewDidDisappear(animated);
  forwardAppearance(false, animated, true);
}

void KUStorePageViewController::cancelLoad() {
  ++m_generation;
  if (const auto request = std::exchange(m_request, nullptr)) request->cancel();
  if (m_state == State::Loading) m_state = State::Idle;
}

void KUStorePageViewController::reloadData() {
  cancelLoad();
  m_error.reset();
  if (!isViewLoaded()) return;
  const auto factory = KUStorePageViewController_factory();
  const NSURL url = m_properties ? m_properties->URL() : NSURL();
  const QString scheme = url.isNil() ? QString() : url.scheme().toLower();
  if (url.isNil() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty()) {
    fail(KUStorePageViewController_error(NSURLErrorBadURL, QStringLiteral("The page has no store address.")), false);
    return;
  }
  if (platform::currentNetworkStatus() == 0) {
    fail(NSError::errorWithDomain(
             NSURLErrorDomain, NSURLErrorNotConnectedToInternet,
             {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("The store needs a network connection.")}}),
         true);
    return;
  }
  m_state = State::Loading;
  showChild(factory->newPlaceholderViewController());
  KSMutableURLRequestProperties properties = *m_properties;
  properties.setCorvaneStoreRequest(true);
  auto request = std::make_shared<KSURLConnectionRequest>(properties);
  const unsigned generation = ++m_generation;
  const std::weak_ptr<KUStorePageViewController> weak =
      std::static_pointer_cast<KUStorePageViewController>(shared_from_this());
  m_request = request;
  const bool started = request->startWithConnectionResponseBlock(
      [weak, generation, url](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
        QByteArray body;
        QString contentType;
        NSURL answered = url;
        if (response) {
          body = response->bodyData();
          contentType = response->valueForHeaderField(QStringLiteral("Content-Type"));
          if (!response->URL().isNil()) answered = response->URL();
        }
        dispatch_async(dispatch_get_main_queue(), [weak, generation, answered, body, contentType, error] {
          if (const auto page = weak.lock()) page->pageArrived(generation, answered, body, contentType, error);
        });
      });
  if (!started) {
    m_request.reset();
    fail(KUStorePageViewController_error(NSURLErrorBadURL, QStringLiteral("The page has no store address.")), false);
  }
}

void KUStorePageViewController::pageArrived(unsigned generation, const NSURL &url, const QByteArray &body,
                                            const QString &contentType, const NSErrorPtr &error) {
  if (generation != m_generation || m_state != State::Loading) return;
  m_request.reset();
  if (error) {
    if (error->code() != NSURLErrorCancelled || error->domain() != NSURLErrorDomain)
      NSLog(QStringLiteral("Store page: %@ did not load: %@"), KSURLRequestProperties::redactedURLString(url),
            error->localizedDescription());
    const bool offline = error->domain() == NSURLErrorDomain && error->code() == NSURLErrorNotConnectedToInternet;
    fail(error, offline);
    return;
  }
  KUStorePagePtr storePage;
  QString why;
  if (body.size() <= kMaximumPageBytes) {
    if (KUStorePageViewController_isHTML(contentType, body))
      storePage = KUStorePage::webPage(body, url);
    else if (KUStorePageViewController_isJSON(contentType))
      storePage = KUStorePage::structuredPageFromDocument(body, url, &why);
  }
  const auto controller =
      storePage ? KUStorePageViewController_factory()->newViewControllerForPage(storePage, storePage->pageType())
                : nullptr;
  const auto content = std::dynamic_pointer_cast<KUStorePageContent>(controller);
  if (!content) {
    NSLog(QStringLiteral("Store page: the answer of %@ is not a page that can be shown%@"),
          KSURLRequestProperties::redactedURLString(url), why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    fail(KUStorePageViewController_error(NSURLErrorBadServerResponse,
                                         QStringLiteral("The store's answer is not a page.")),
         false);
    return;
  }
  const std::weak_ptr<KUStorePageViewController> weak =
      std::static_pointer_cast<KUStorePageViewController>(shared_from_this());
  content->setStoreLinkHandler([weak](const NSURL &link) {
    if (const auto self = weak.lock()) self->openStoreLink(link);
  });
  content->setPageFailureHandler([weak, generation] {
    const auto self = weak.lock();
    if (!self || generation != self->m_generation || self->m_state != State::Shown) return;
    self->fail(KUStorePageViewController_error(NSURLErrorBadServerResponse,
                                               QStringLiteral("The page's scripts were stopped.")),
               false);
  });
  m_state = State::Shown;
  showChild(controller);
  content->showStorePage(storePage);
  if (title().isEmpty()) setTitle(controller->title());
}

void KUStorePageViewController::fail(const NSErrorPtr &error, bool offline) {
  m_state = State::Failed;
  m_error = error;
  const auto lockout = KUStorePageViewController_factory()->newNetworkLockoutViewControllerWithSection(section());
  lockout->setOffline(offline);
  lockout->setMessage(error ? error->localizedDescription() : QString());
  showChild(lockout);
}

void KUStorePageViewController::openStoreLink(const NSURL &url) {
  KSMutableURLRequestProperties properties = KUStorePageViewController_propertiesFor(url);
  if (m_properties) properties.setClientIdentifier(m_properties->clientIdentifier());
  const auto navigation = navigationController();
  if (!navigation) {
    setURLRequestProperties(properties);
    return;
  }
  auto next = std::make_shared<KUStorePageViewController>();
  next->setURLRequestProperties(properties);
  next->setInterfaceOrientation(m_orientation);
  navigation->pushViewControllerAnimated(next, true);
}
