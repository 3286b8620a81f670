#pragma once
// The page host: one store page's HTML drawn by the web view and its scripts run by the page's
// script engine. A tap on an element with an `onclick` handler runs the handler; a link to a store
// host (http(s), a trusted store host) goes to the store link handler (the page's stack), any
// other link to the open-URL policy. The web view itself never loads a document from the network.

#include "StoreUI/KUPageScriptEngine.h"

#include "UIKit/UIViewController.h"
#include "UIKit/UIWebView.h"

#include <functional>

class KUWebPageViewController : public UIViewController, public UIWebViewDelegate {
public:
  using StoreLinkHandler = std::function<void(const NSURL &url)>;

  explicit KUWebPageViewController(std::shared_ptr<KUScriptInterface> interface);
  ~KUWebPageViewController() override;

  // Shows the page and runs its scripts; may be called before the view is loaded.
  void loadPage(const QByteArray &html, const NSURL &baseURL);
  const UIWebViewPtr &webView();
  KUPageScriptEngine &scriptEngine() { return *m_engine; }
  void setStoreLinkHandler(StoreLinkHandler handler) { m_storeLinkHandler = std::move(handler); }

  // http(s) on a trusted store host.
  static bool isStoreURL(const NSURL &url);

  void loadView() override;
  bool shouldStartLoadWithRequest(const UIWebViewPtr &webView, const NSURLRequest &request,
                                  UIWebViewNavigationType navigationType) override;

private:
  std::unique_ptr<KUPageScriptEngine> m_engine;
  UIWebViewPtr m_webView;
  StoreLinkHandler m_storeLinkHandler;
  QString m_linkedPage;
  NSURL m_baseURL;
  bool m_pageWaiting = false;
};
