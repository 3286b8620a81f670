#pragma once
// A small modal web browser: a white 64-point bar with Done, back and forward buttons, the page's
// address and title and a spinner, above a web view with pull-to-refresh. Done closes it; a page
// that fails to load (other than a cancelled load) closes it and is handed to the system to open
// outside the application, as far as the system's open-URL list allows.

#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWebView.h"

#include <memory>

class UIActivityIndicatorView;
class UIButton;
class UILabel;
class UIRefreshControl;

class EDInternalWebBrowserController : public UIViewController, public UIWebViewDelegate {
public:
  static constexpr CGFloat kBarHeight = 64;

  void loadRequest(const NSURLRequest &request);
  const NSURL &currentURL() const { return m_currentURL; }
  void setCurrentURL(const NSURL &url);
  void goBack(const UIViewPtr &sender);
  void goForward(const UIViewPtr &sender);
  void dismissWebViewController(const UIViewPtr &sender);
  void handleRefresh(const std::shared_ptr<UIRefreshControl> &refreshControl);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  bool shouldStartLoadWithRequest(const UIWebViewPtr &webView, const NSURLRequest &request,
                                  UIWebViewNavigationType navigationType) override;
  void webViewDidStartLoad(const UIWebViewPtr &webView) override;
  void webViewDidFinishLoad(const UIWebViewPtr &webView) override;
  void didFailLoadWithError(const UIWebViewPtr &webView, const NSErrorPtr &error) override;

  const UIViewPtr &fakeToolbar() const { return m_fakeToolbar; }
  const UIWebViewPtr &webView() const { return m_webView; }
  const std::shared_ptr<UIButton> &backButton() const { return m_backButton; }
  const std::shared_ptr<UIButton> &forwardButton() const { return m_forwardButton; }
  const std::shared_ptr<UIButton> &doneButton() const { return m_doneButton; }
  const std::shared_ptr<UIActivityIndicatorView> &spinner() const { return m_spinner; }
  const std::shared_ptr<UILabel> &titleLabel() const { return m_titleLabel; }
  const std::shared_ptr<UILabel> &URLLabel() const { return m_URLLabel; }

private:
  void layoutBar();
  void updateHistoryButtons();
  void setTitleNarrowed(bool narrowed);

  NSURL m_currentURL;
  UIViewPtr m_fakeToolbar;
  UIViewPtr m_barLine;
  UIWebViewPtr m_webView;
  std::shared_ptr<UIButton> m_forwardButton, m_backButton, m_doneButton;
  std::shared_ptr<UIActivityIndicatorView> m_spinner;
  std::shared_ptr<UILabel> m_titleLabel;
  std::shared_ptr<UILabel> m_URLLabel;
  std::shared_ptr<UIRefreshControl> m_refreshControl;
  bool m_titleNarrowed = false;
};
