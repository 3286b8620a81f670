#pragma once
// Puts a search bar above a content controller's scroll view: hidden above the content at first,
// revealed by pulling the content down far enough and hidden again by a drag that ends near the
// top; the navigation bar steps aside while the user searches.

#include "UIKit/UIScrollView.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <optional>

class QVSearchContainerViewController;

// What the container asks of its content controller (a view controller).
class QVSearchContentController {
public:
  using WillEndBlock = std::function<void(const UIScrollViewPtr &scrollView, CGPoint velocity, CGPoint *target)>;
  virtual ~QVSearchContentController() = default;
  virtual UIScrollViewPtr contentScrollView() const = 0;
  // Called when the user ends a drag of the scroll view; an empty block removes it.
  virtual void setContentScrollViewWillEndBlock(WillEndBlock block) = 0;
  // Once the container's view has loaded.
  virtual void
  configureSearchContainerViewController(const std::shared_ptr<QVSearchContainerViewController> &container) = 0;
  // Nothing: the controller does not say.
  virtual std::optional<bool> hasHeaderView() const { return std::nullopt; }
};

class QVSearchContainerViewController : public UIViewController, public UISearchBarDelegate {
public:
  // The content controller must be a view controller taking on QVSearchContentController; anything
  // else fails the parameter assertion.
  static std::shared_ptr<QVSearchContainerViewController>
  initWithContentViewController(const UIViewControllerPtr &contentViewController);
  ~QVSearchContainerViewController() override;

  UIViewControllerPtr contentViewController() const { return m_contentViewController; }
  UISearchBarPtr searchBar() const { return m_searchBar; }

  bool insetsAdjusted() const { return m_insetsAdjusted; }
  void setInsetsAdjusted(bool adjusted) { setInsetsAdjusted(adjusted, false); }
  void setInsetsAdjusted(bool adjusted, bool force);
  bool observesContentOffset() const { return m_observesContentOffset; }
  void setObservesContentOffset(bool observes);
  // For the content controller to call when its scroll view changed.
  void contentScrollViewDidChange();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  bool searchBarShouldBeginEditing(const UISearchBarPtr &searchBar) override;
  bool searchBarShouldEndEditing(const UISearchBarPtr &searchBar) override;
  void searchBarCancelButtonClicked(const UISearchBarPtr &searchBar) override;

  static constexpr double kRevealDuration = 0.2;

  QVSearchContainerViewController() = default; // through initWithContentViewController

private:
  void contentScrollViewWillEndDragging(const UIScrollViewPtr &scrollView, CGPoint velocity, CGPoint *target);
  void startObserving();
  void stopObserving();
  void contentOffsetDidChange(CGPoint offset);
  std::shared_ptr<QVSearchContainerViewController> self();

  UIViewControllerPtr m_contentViewController;
  std::shared_ptr<QVSearchContentController> m_content; // the same object
  bool m_insetsAdjusted = false;
  bool m_observesContentOffset = false;
  UIViewPtr m_containerView;
  UISearchBarPtr m_searchBar;
  UIScrollViewPtr m_contentScrollView;
  std::optional<NSInteger> m_offsetToken;
  bool m_usesLayoutGuide = true;
};

using QVSearchContainerViewControllerPtr = std::shared_ptr<QVSearchContainerViewController>;
