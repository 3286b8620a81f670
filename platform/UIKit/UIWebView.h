#pragma once
// A web view over a rich-text page engine: HTML strings and requests load asynchronously on the
// main run loop, the delegate decides every document load and every tapped link, pictures come
// through the URL-protocol registry (file URLs only inside the data folder); http(s) pictures are
// never fetched here, only drawn when the view's owner hands them over. A handful of scripts are
// answered without a script engine.

#include "UIDataDetectors.h"
#include "UIScrollView.h"

#include "Foundation/NSError.h"
#include "Foundation/NSURLRequest.h"

#include <memory>
#include <vector>

class UIWebView;
class UIWebViewEngine;
class NSURLConnection;
class QImage;
using UIWebViewPtr = std::shared_ptr<UIWebView>;

enum UIWebViewNavigationType : NSInteger {
  UIWebViewNavigationTypeLinkClicked = 0,
  UIWebViewNavigationTypeFormSubmitted = 1,
  UIWebViewNavigationTypeBackForward = 2,
  UIWebViewNavigationTypeReload = 3,
  UIWebViewNavigationTypeFormResubmitted = 4,
  UIWebViewNavigationTypeOther = 5,
};

class UIWebViewDelegate {
public:
  virtual ~UIWebViewDelegate() = default;
  virtual bool shouldStartLoadWithRequest(const UIWebViewPtr &webView, const NSURLRequest &request,
                                          UIWebViewNavigationType navigationType) {
    (void)webView, (void)request, (void)navigationType;
    return true;
  }
  virtual void webViewDidStartLoad(const UIWebViewPtr &webView) { (void)webView; }
  virtual void webViewDidFinishLoad(const UIWebViewPtr &webView) { (void)webView; }
  virtual void didFailLoadWithError(const UIWebViewPtr &webView, const NSErrorPtr &error) {
    (void)webView, (void)error;
  }
};

class UIWebView : public UIView {
public:
  explicit UIWebView(const CGRect &frame = CGRectZero);
  ~UIWebView() override;

  // Made on first use; its content size is the page's once loaded.
  const UIScrollViewPtr &scrollView() const;
  std::shared_ptr<UIWebViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIWebViewDelegate> &delegate) { m_delegate = delegate; }

  void loadHTMLStringBaseURL(const QString &string, const NSURL &baseURL);
  void loadRequest(const NSURLRequest &request);
  const NSURLRequest &request() const { return m_request; }
  void reload();
  void stopLoading();
  bool canGoBack() const { return m_index > 0; }
  bool canGoForward() const { return m_index + 1 < NSInteger(m_history.size()); }
  void goBack();
  void goForward();
  bool isLoading() const { return m_loading; }

  NSUInteger dataDetectorTypes() const { return m_dataDetectorTypes; }
  void setDataDetectorTypes(NSUInteger types) { m_dataDetectorTypes = types; }

  QString stringByEvaluatingJavaScriptFromString(const QString &script);

  // Pages loaded from files and the pictures of every page come only from inside this folder;
  // empty (the default) is the data folder. A folder that is not inside the data folder is refused
  // (logged) and the root stays as it was.
  const QString &fileRoot() const { return m_fileRoot; }
  void setFileRoot(const QString &folder);

  // An http(s) picture of the page (the absolute URL its `<img>` resolves to), fetched by the
  // view's owner; the page is laid out again and redrawn. Kept across loads until removed.
  void setPagePicture(const NSURL &url, const QImage &image);
  void removeAllPagePictures();

  void layoutSubviews() override;

  // A tap at a point of the page (its own coordinates): a link there is asked for and followed;
  // one to an anchor of the page itself scrolls there.
  void tapDocumentAtPoint(CGPoint point);

private:
  struct Entry {
    NSURLRequest request;
    QString html; // for loaded strings
    NSURL baseURL;
    bool isString = false;
  };
  class DocumentView;
  class Loader;

  // What a load does to the history once it has finished: a failed load leaves it as it was.
  enum class Step { None, Push, MoveBack, MoveForward };
  bool startLoad(const Entry &entry, UIWebViewNavigationType type, Step step);
  // An in-page link: the page scrolls to the anchor without loading. NO for any other URL.
  bool followInPageLink(const NSURL &url);
  void cancelInFlight(bool report);
  void finishLoad(unsigned generation, const QString &html, const NSURL &baseURL);
  void failLoad(unsigned generation, const NSErrorPtr &error);
  void relayout();
  UIWebViewPtr selfPtr();

  mutable UIScrollViewPtr m_scrollView;
  std::shared_ptr<DocumentView> m_documentView;
  std::unique_ptr<UIWebViewEngine> m_engine;
  std::weak_ptr<UIWebViewDelegate> m_delegate;
  NSURLRequest m_request;
  std::vector<Entry> m_history;
  NSInteger m_index = -1;
  // The running load's entry and step, for the history when it finishes.
  Entry m_pendingEntry;
  Step m_pendingStep = Step::None;
  bool m_loading = false;
  unsigned m_generation = 0;
  std::shared_ptr<NSURLConnection> m_connection;
  std::shared_ptr<Loader> m_loader;
  NSUInteger m_dataDetectorTypes = UIDataDetectorTypePhoneNumber;
  double m_laidOutWidth = -1;
  QString m_fileRoot;
};
