#pragma once
// The page host: one store page's HTML drawn by the web view and its scripts run by the page's
// script engine. A tap on an element with an `onclick` handler runs the handler; a link to a store
// host (http(s), a trusted store host) goes to the store link handler (the page's stack), any
// other link to the open-URL policy. The web view itself never loads a document from the network.
// Only a page from a trusted store host over https (the credential scope's rule, on the address
// the page came from after its redirects) gets the script interface; any other page is plain
// content: shown, its scripts never run. An outside open happens only while a tap is handled.
//
// Pictures: the page's `<img>` of the store and media hosts (http(s)) are fetched here through the
// store's URL loading (the identity only where the credential scope allows), at most
// kMaximumPictureBytes and kMaximumPictureSide pixels a side, decoded off the main thread and then
// handed to the web view, which lays the page out again. Any other picture is not fetched (logged).

#include "StoreUI/KUPageScriptEngine.h"

#include "UIKit/UIViewController.h"
#include "UIKit/UIWebView.h"

#include <QImage>

#include <functional>
#include <map>

class KSURLConnectionRequest;

class KUWebPageViewController : public UIViewController, public UIWebViewDelegate {
public:
  using StoreLinkHandler = std::function<void(const NSURL &url)>;
  // The page's scripts were ended (past their budget or memory, or their helper gone).
  using ScriptFailureHandler = std::function<void()>;
  static constexpr qint64 kMaximumPictureBytes = 4LL << 20;
  static constexpr int kMaximumPictureSide = 4096;

  explicit KUWebPageViewController(std::shared_ptr<KUScriptInterface> interface);
  ~KUWebPageViewController() override;

  // Shows the page and runs its scripts; may be called before the view is loaded.
  void loadPage(const QByteArray &html, const NSURL &baseURL);
  const UIWebViewPtr &webView();
  KUPageScriptEngine &scriptEngine() { return *m_engine; }
  void setStoreLinkHandler(StoreLinkHandler handler) { m_storeLinkHandler = std::move(handler); }
  // Told once per page, at once when the load ends them, from the main queue after a tap.
  void setScriptFailureHandler(ScriptFailureHandler handler) { m_scriptFailureHandler = std::move(handler); }

  // http(s) on a trusted store host.
  static bool isStoreURL(const NSURL &url);
  // https on a trusted store host: a page there gets the script interface.
  static bool isScriptedPageURL(const NSURL &url);
  // http(s) on a store or media host: a picture the page may show.
  static bool isPictureURL(const NSURL &url);
  // Pictures of the current page still being fetched or decoded.
  std::size_t picturesInFlight() const { return m_pictureRequests.size(); }

  void loadView() override;
  bool shouldStartLoadWithRequest(const UIWebViewPtr &webView, const NSURLRequest &request,
                                  UIWebViewNavigationType navigationType) override;

private:
  void fetchPictures();
  void pictureArrived(unsigned generation, const QString &key, const QImage &image);

  std::unique_ptr<KUPageScriptEngine> m_engine;
  UIWebViewPtr m_webView;
  StoreLinkHandler m_storeLinkHandler;
  ScriptFailureHandler m_scriptFailureHandler;
  QString m_linkedPage;
  NSURL m_baseURL;
  bool m_pageWaiting = false;
  bool m_scripted = false;
  unsigned m_pageGeneration = 0;
  // By the picture's absolute URL: the fetches under way, and what came for the current page.
  std::map<QString, std::shared_ptr<KSURLConnectionRequest>> m_pictureRequests;
  std::map<QString, QImage> m_pictures;
};
