#pragma once
// An info page of a course without native page data, shown as HTML. Pictures come from the
// course's cache while offline. Nothing navigates inside the page: a tapped mail link opens the
// composer, a tapped web link goes to the system's open-URL list, and every other load (frames,
// redirects, refreshes, other schemes) is refused, so the page stays as it is.

#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"

#include "Services/Mail/MFMailComposeViewController.h"
#include "Shell/Views/EDHighlightWebView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWebView.h"

#include <memory>

class EDWebViewController : public UIViewController,
                            public UIWebViewDelegate,
                            public MFMailComposeViewControllerDelegate,
                            public EDInfoPageViewControllerProtocol {
public:
  EDWebViewController() = default;
  ~EDWebViewController() override;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  void setMoc(const NSManagedObjectContextPtr &moc) override { m_moc = moc; }
  QString infoPageID() const override { return m_infoPageID; }
  // A different identifier reloads at once when the view is loaded.
  void setInfoPageID(const QString &pageID) override;
  void reloadInfoPageData() override;

  EDHighlightWebViewPtr webView();
  // The base the last load used: "vivoridu:///" online, the course's cache folder offline.
  const NSURL &loadedBaseURL() const { return m_baseURL; }

  void loadView() override;
  void viewDidLoad() override;

  bool shouldStartLoadWithRequest(const UIWebViewPtr &webView, const NSURLRequest &request,
                                  UIWebViewNavigationType navigationType) override;
  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;

private:
  void composeMailForURL(const NSURL &url);

  NSManagedObjectContextPtr m_moc;
  QString m_infoPageID;
  NSURL m_baseURL;
  // The document of the running load is let through once.
  bool m_documentLoadPending = false;
};
using EDWebViewControllerPtr = std::shared_ptr<EDWebViewController>;
