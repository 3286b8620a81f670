#include "Controllers/Courses/EDWebViewController.h"

#include "Controllers/Courses/EDComposeMailData.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDWebPage.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Sync/EDWebViewCache.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationItem.h"

#include <QDir>

EDWebViewController::~EDWebViewController() {
  if (isViewLoaded()) webView()->setDelegate({});
}

EDHighlightWebViewPtr EDWebViewController::webView() { return std::static_pointer_cast<EDHighlightWebView>(view()); }

void EDWebViewController::loadView() {
  auto web = std::make_shared<EDHighlightWebView>();
  web->setBackgroundColor(UIColor::whiteColor());
  web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  web->setDelegate(std::weak_ptr<UIWebViewDelegate>(std::static_pointer_cast<EDWebViewController>(shared_from_this())));
  setView(web);
}

void EDWebViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  reloadInfoPageData();
}

void EDWebViewController::setInfoPageID(const QString &pageID) {
  if (pageID == m_infoPageID) return;
  m_infoPageID = pageID;
  if (isViewLoaded()) reloadInfoPageData();
}

void EDWebViewController::reloadInfoPageData() {
  const auto page = fetchInfoPage(m_moc, m_infoPageID);
  if (!page) return;
  const auto web = webView();
  // Numbers in an outline are never telephone links.
  if (page->pageType() == QLatin1String("outline")) web->setDataDetectorTypes(UIDataDetectorTypeNone);
  const QString body = page->body();
  const auto course = page->course();
  const QString html = EDWebViewCache::replaceAndCacheImagesInHTML(body, course);
  if (html == body) {
    // Relative references resolve to a scheme answered with nothing.
    m_baseURL = NSURL::URLWithString(QStringLiteral("vivoridu:///"));
  } else {
    // Offline: the cached pictures are files of the course's cache folder, and nothing else is.
    const QString folder = EDCourseLibrary::cacheDirectoryForCourse(course);
    web->setFileRoot(folder);
    m_baseURL = NSURL::fileURLWithPath(folder, true);
  }
  m_documentLoadPending = true;
  if (QVDeviceIsPhoneIdiom()) {
    const QString wrapped = ED::styledHTMLBodyWithProperties(
        html, {{QStringLiteral("headerExtra"), QStringLiteral("<body style = '-webkit-text-size-adjust: none;'>")}});
    web->loadHTMLStringBaseURL(wrapped, m_baseURL);
    navigationItem()->setTitle(page->title());
  } else {
    web->loadHTMLStringBaseURL(html, m_baseURL);
  }
}

bool EDWebViewController::shouldStartLoadWithRequest(const UIWebViewPtr &, const NSURLRequest &request,
                                                     UIWebViewNavigationType navigationType) {
  const NSURL &url = request.URL();
  const QString scheme = url.scheme().toLower();
  if (scheme.startsWith(QLatin1String("mailto"))) {
    if (MFMailComposeViewController::canSendMail())
      composeMailForURL(url);
    else
      EDComposeMailData::showNoMailAccountAlert();
    return false;
  }
  // The page's own document, once per load.
  if (m_documentLoadPending && url == m_baseURL) {
    m_documentLoadPending = false;
    return true;
  }
  if (navigationType == UIWebViewNavigationTypeLinkClicked &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
    UIApplication::sharedApplication()->openURL(url);
    return false;
  }
  NSLogString(QStringLiteral("info page: refused a load of ") + url.absoluteString());
  return false;
}

void EDWebViewController::composeMailForURL(const NSURL &url) {
  const auto data = EDComposeMailData::composeMailDataWithMailtoURL(url);
  if (!data || data->toRecipients().isEmpty()) return;
  auto composer = std::make_shared<MFMailComposeViewController>();
  composer->setMailComposeDelegate(
      std::weak_ptr<MFMailComposeViewControllerDelegate>(std::static_pointer_cast<EDWebViewController>(shared_from_this())));
  composer->setToRecipients(data->toRecipients());
  composer->setSubject(data->subject());
  presentViewControllerAnimatedCompletion(composer, true);
}

void EDWebViewController::didFinishWithResult(MFMailComposeViewController *, MFMailComposeResult, const NSErrorPtr &) {
  dismissViewControllerAnimatedCompletion(true);
}
