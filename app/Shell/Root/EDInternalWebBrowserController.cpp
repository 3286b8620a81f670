#include "Shell/Root/EDInternalWebBrowserController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSURLError.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScreen.h"

namespace {

std::shared_ptr<UIButton> EDInternalWebBrowserController_barButton() {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
  return button;
}

std::shared_ptr<UILabel> EDInternalWebBrowserController_label(CGFloat size, const UIColorPtr &colour) {
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(size));
  label->setTextColor(colour);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(QString());
  return label;
}

CGRect EDInternalWebBrowserController_withOrigin(const UIViewPtr &view, CGFloat x, CGFloat y) {
  CGRect frame = view->frame();
  frame.origin = CGPointMake(x, y);
  return frame;
}

} // namespace

void EDInternalWebBrowserController::loadView() {
  UIViewController::loadView();
  const UIViewPtr &root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  const auto self = std::static_pointer_cast<EDInternalWebBrowserController>(shared_from_this());

  m_fakeToolbar = std::make_shared<UIView>(CGRectMake(0, 0, root->bounds().size.width, kBarHeight));
  m_fakeToolbar->setBackgroundColor(UIColor::whiteColor());
  m_fakeToolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_barLine = std::make_shared<UIView>();
  m_barLine->setBackgroundColor(EDThemeNotebook::sharedTheme()->topBorderColor());
  m_fakeToolbar->addSubview(m_barLine);
  root->addSubview(m_fakeToolbar);

  m_doneButton = EDInternalWebBrowserController_barButton();
  m_doneButton->setTitleForState(NSLocalizedString(QStringLiteral("Done")), UIControlStateNormal);
  m_doneButton->sizeToFit();
  m_doneButton->addTargetActionForControlEvents(self, QStringLiteral("dismissWebViewController:"),
                                                &EDInternalWebBrowserController::dismissWebViewController,
                                                UIControlEventTouchUpInside);
  m_fakeToolbar->addSubview(m_doneButton);

  m_URLLabel = EDInternalWebBrowserController_label(12, UIColor::colorWithWhite(0.5, 1));
  m_fakeToolbar->addSubview(m_URLLabel);

  const UIImagePtr chevron = UIImage::imageNamed(QStringLiteral("chevron_back"));
  m_backButton = EDInternalWebBrowserController_barButton();
  m_backButton->setImageForState(chevron, UIControlStateNormal);
  m_backButton->sizeToFit();
  m_backButton->setEnabled(false);
  m_backButton->addTargetActionForControlEvents(self, QStringLiteral("goBack:"), &EDInternalWebBrowserController::goBack,
                                                UIControlEventTouchUpInside);
  m_forwardButton = EDInternalWebBrowserController_barButton();
  if (chevron)
    m_forwardButton->setImageForState(
        UIImage::imageWithCGImage(chevron->CGImage(), chevron->scale(), UIImageOrientationUpMirrored), UIControlStateNormal);
  m_forwardButton->sizeToFit();
  m_forwardButton->setEnabled(false);
  m_forwardButton->addTargetActionForControlEvents(self, QStringLiteral("goForward:"),
                                                   &EDInternalWebBrowserController::goForward,
                                                   UIControlEventTouchUpInside);
  m_fakeToolbar->addSubview(m_backButton);
  m_fakeToolbar->addSubview(m_forwardButton);

  m_spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_spinner->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  m_fakeToolbar->addSubview(m_spinner);

  m_titleLabel = EDInternalWebBrowserController_label(14, UIColor::blackColor());
  m_fakeToolbar->addSubview(m_titleLabel);

  m_webView = std::make_shared<UIWebView>();
  m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_webView->setDelegate(std::static_pointer_cast<UIWebViewDelegate>(self));
  m_refreshControl = std::make_shared<UIRefreshControl>();
  m_refreshControl->addTargetActionForControlEvents(self, QStringLiteral("handleRefresh:"),
                                                    &EDInternalWebBrowserController::handleRefresh,
                                                    UIControlEventValueChanged);
  m_webView->scrollView()->addSubview(m_refreshControl);
  root->addSubview(m_webView);
  layoutBar();
}

void EDInternalWebBrowserController::viewDidLoad() {
  UIViewController::viewDidLoad();
  m_spinner->setHidesWhenStopped(true);
  m_spinner->startAnimating();
}

void EDInternalWebBrowserController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  layoutBar();
}

void EDInternalWebBrowserController::layoutBar() {
  const CGRect b = view()->bounds();
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat w = b.size.width, barHeight = kBarHeight;
  m_fakeToolbar->setFrame(CGRectMake(0, 0, w, barHeight));
  const CGFloat pixel = 1 / UIScreen::mainScreen()->scale();
  m_barLine->setFrame(CGRectMake(0, barHeight - pixel, std::max(b.size.width, b.size.height), pixel));

  const CGRect done = m_doneButton->frame();
  m_doneButton->setFrame(EDInternalWebBrowserController_withOrigin(m_doneButton, 15, barHeight - 3 - done.size.height));
  if (pad) {
    m_backButton->setFrame(EDInternalWebBrowserController_withOrigin(
        m_backButton, CGRectGetMaxX(m_doneButton->frame()) + 25, barHeight - 12 - m_backButton->frame().size.height));
    m_forwardButton->setFrame(
        EDInternalWebBrowserController_withOrigin(m_forwardButton, CGRectGetMaxX(m_backButton->frame()) + 33,
                                                  barHeight - 12 - m_forwardButton->frame().size.height));
  } else {
    const CGSize fwd = m_forwardButton->frame().size;
    m_forwardButton->setFrame(
        EDInternalWebBrowserController_withOrigin(m_forwardButton, w - 15 - fwd.width, barHeight - 10 - fwd.height));
    const CGSize back = m_backButton->frame().size;
    m_backButton->setFrame(EDInternalWebBrowserController_withOrigin(
        m_backButton, CGRectGetMinX(m_forwardButton->frame()) - 13 - back.width, barHeight - 10 - back.height));
  }

  const CGFloat addressWidth = w / 2 + (pad ? 50 : 10);
  const CGFloat addressY = pad ? 22 : 20;
  m_URLLabel->setFrame(CGRectMake(std::round((w - addressWidth) / 2), addressY, addressWidth, 13));
  const CGFloat titleY = CGRectGetMaxY(m_URLLabel->frame()) + (pad ? 1 : 3);
  if (pad) {
    m_titleLabel->setFrame(CGRectMake(m_URLLabel->frame().origin.x, titleY, addressWidth, 19));
  } else {
    const CGFloat left = CGRectGetMaxX(m_doneButton->frame()) + 10;
    const CGFloat right = CGRectGetMinX(m_backButton->frame()) - 10;
    CGFloat width = std::max<CGFloat>(0, right - left);
    if (m_titleNarrowed) width = std::max<CGFloat>(0, width - m_spinner->frame().size.width);
    m_titleLabel->setFrame(CGRectMake(left, titleY, width, 19));
  }

  const CGSize spin = m_spinner->frame().size;
  const CGFloat backTop = m_backButton->frame().origin.y;
  if (pad)
    m_spinner->setFrame(CGRectMake(w - 15 - spin.width, backTop + 4, spin.width, spin.height));
  else
    m_spinner->setFrame(
        CGRectMake(CGRectGetMinX(m_backButton->frame()) - 10 - spin.width, backTop + 2, spin.width, spin.height));

  m_webView->setFrame(CGRectMake(0, barHeight, w, std::max<CGFloat>(0, b.size.height - barHeight)));
}

void EDInternalWebBrowserController::loadRequest(const NSURLRequest &request) {
  view();
  m_webView->loadRequest(request);
  setCurrentURL(request.URL());
}

void EDInternalWebBrowserController::setCurrentURL(const NSURL &url) {
  m_currentURL = url;
  if (m_URLLabel) m_URLLabel->setText(url.isNil() ? QString() : url.absoluteString());
}

void EDInternalWebBrowserController::goBack(const UIViewPtr &) { m_webView->goBack(); }
void EDInternalWebBrowserController::goForward(const UIViewPtr &) { m_webView->goForward(); }

void EDInternalWebBrowserController::dismissWebViewController(const UIViewPtr &) {
  dismissViewControllerAnimatedCompletion(true);
}

void EDInternalWebBrowserController::handleRefresh(const std::shared_ptr<UIRefreshControl> &refreshControl) {
  if (!m_currentURL.isNil()) m_webView->loadRequest(NSURLRequest(m_currentURL));
  if (refreshControl) refreshControl->endRefreshing();
}

void EDInternalWebBrowserController::updateHistoryButtons() {
  m_backButton->setEnabled(m_webView->canGoBack());
  m_forwardButton->setEnabled(m_webView->canGoForward());
}

void EDInternalWebBrowserController::setTitleNarrowed(bool narrowed) {
  if (QVDeviceIsPadIdiom() || m_titleNarrowed == narrowed) return;
  m_titleNarrowed = narrowed;
  layoutBar();
}

bool EDInternalWebBrowserController::shouldStartLoadWithRequest(const UIWebViewPtr &, const NSURLRequest &request,
                                                                UIWebViewNavigationType) {
  setCurrentURL(request.URL());
  return true;
}

void EDInternalWebBrowserController::webViewDidStartLoad(const UIWebViewPtr &webView) {
  updateHistoryButtons();
  m_spinner->startAnimating();
  setTitleNarrowed(true);
  setCurrentURL(webView->request().URL());
}

void EDInternalWebBrowserController::webViewDidFinishLoad(const UIWebViewPtr &webView) {
  updateHistoryButtons();
  m_titleLabel->setText(webView->stringByEvaluatingJavaScriptFromString(QStringLiteral("document.title")));
  m_spinner->stopAnimating();
  setTitleNarrowed(false);
  setCurrentURL(webView->request().URL());
}

void EDInternalWebBrowserController::didFailLoadWithError(const UIWebViewPtr &, const NSErrorPtr &error) {
  if (error && error->code() == NSURLErrorCancelled) return;
  const NSURL url = m_currentURL;
  dismissViewControllerAnimatedCompletion(true);
  // The system opens only what its open-URL list allows (a refused open is logged there).
  if (!url.isNil())
    if (const auto application = UIApplication::sharedApplication()) application->openURL(url);
}
