#pragma once
// A screen showing one store page: made for a section, restored from a context, or given request
// properties. Once its view loads it fetches the page as a store request (the identity goes only
// where the credential scope allows) and shows, inside itself, the placeholder while it loads,
// what the factory makes for the page once it has come (HTML: a web page; the store's JSON
// document: a structured page), or the lockout when it cannot be shown. Store links of the page
// open as new store pages on its navigation stack. A search section's page has the search field
// above it: a search loads the URL bag's search address (the client's bag key for
// KUURLBagKeySearch) with the term as "term" in the page's place.

#include "StoreUI/KUViewController.h"

#include "Foundation/NSError.h"
#include "Store/KSURLRequestProperties.h"
#include "UIKit/UISearchBar.h"

#include <memory>
#include <optional>

class KUWebPageViewController;
class KSURLConnectionRequest;

class KUStorePageViewController : public KUViewController {
public:
  // The largest page taken; a longer answer shows the lockout.
  static constexpr qsizetype kMaximumPageBytes = 8LL << 20;
  enum class State { Idle, Loading, Shown, Failed };

  KUStorePageViewController();
  // initWithSection: — the section's URL is the page.
  explicit KUStorePageViewController(KUStoreSectionPtr section);
  ~KUStorePageViewController() override;

  const std::optional<KSMutableURLRequestProperties> &URLRequestProperties() const { return m_properties; }
  // setURLRequestProperties: — loads again when the view is loaded.
  void setURLRequestProperties(const KSURLRequestProperties &properties);
  void restoreArchivableContext(const KUArchivableContextPtr &context) override;

  UIInterfaceOrientation pageInterfaceOrientation() const { return m_orientation; }
  virtual void setInterfaceOrientation(UIInterfaceOrientation orientation) { m_orientation = orientation; }

  // The page shown inside (placeholder, what the factory made for the page, or lockout); null
  // before the view loads.
  virtual UIViewControllerPtr activeChildViewController() const { return m_child; }
  std::shared_ptr<KUWebPageViewController> webPage() const;

  State state() const { return m_state; }
  // Why the page failed; null unless Failed.
  const NSErrorPtr &error() const { return m_error; }

  void reloadData();
  // Stops a load in flight; the page stays as it was.
  void cancelLoad();

  // The search field of a search section's page (null for any other page or before the view loads).
  static constexpr CGFloat kSearchBarHeight = 44;
  const UISearchBarPtr &searchBar() const { return m_searchBar; }
  // Loads the results of the term (trimmed; nothing for an empty one) in the page's place.
  void search(const QString &term);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

private:
  void forwardAppearance(bool appearing, bool animated, bool did);
  void showChild(const UIViewControllerPtr &child);
  void pageArrived(unsigned generation, const NSURL &url, const QByteArray &body, const QString &contentType,
                   const NSErrorPtr &error);
  void fail(const NSErrorPtr &error, bool offline);
  void openStoreLink(const NSURL &url);
  void searchAddressArrived(unsigned generation, const QString &term, const QVariant &address);
  // The part of the view the page takes: below the search field when there is one.
  CGRect pageFrame();

  std::optional<KSMutableURLRequestProperties> m_properties;
  UIInterfaceOrientation m_orientation = UIInterfaceOrientationPortrait;
  UIViewControllerPtr m_child;
  std::shared_ptr<KSURLConnectionRequest> m_request;
  unsigned m_generation = 0;
  UISearchBarPtr m_searchBar;
  std::shared_ptr<UISearchBarDelegate> m_searchDelegate;
  State m_state = State::Idle;
  NSErrorPtr m_error;
};
using KUStorePageViewControllerPtr = std::shared_ptr<KUStorePageViewController>;
