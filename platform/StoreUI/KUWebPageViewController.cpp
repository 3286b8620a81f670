#include "StoreUI/KUWebPageViewController.h"

#include "StoreUI/KUElementLinks.h"

#include "Foundation/NSLog.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Store/KSCredentialScope.h"
#include "UIKit/UIColor.h"

KUWebPageViewController::KUWebPageViewController(std::shared_ptr<KUScriptInterface> interface)
    : m_engine(std::make_unique<KUPageScriptEngine>(std::move(interface))) {}

KUWebPageViewController::~KUWebPageViewController() {
  if (m_webView) m_webView->setDelegate({});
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
  if (m_pageWaiting) {
    m_pageWaiting = false;
    m_webView->loadHTMLStringBaseURL(m_linkedPage, m_baseURL);
  }
}

void KUWebPageViewController::loadPage(const QByteArray &html, const NSURL &baseURL) {
  m_linkedPage = KUElementLinks::linkedPage(html);
  m_baseURL = baseURL;
  m_engine->loadPage(html);
  if (!m_engine->title().isEmpty()) setTitle(m_engine->title());
  if (m_webView)
    m_webView->loadHTMLStringBaseURL(m_linkedPage, m_baseURL);
  else
    m_pageWaiting = true;
}

bool KUWebPageViewController::isStoreURL(const NSURL &url) {
  if (url.isNil()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return false;
  return KSCredentialScope().isTrustedHost(url.host());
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
  if (const auto index = KUElementLinks::elementIndexOfLink(url.absoluteString())) {
    const auto elements = m_engine->clickableElements();
    if (std::size_t(*index) < elements.size()) m_engine->click(elements[std::size_t(*index)]);
    return false;
  }
  if (isStoreURL(url)) {
    if (m_storeLinkHandler) m_storeLinkHandler(url);
    return false;
  }
  if (!url.isNil()) (void)platform::openURLUnderPolicy(url);
  return false;
}
