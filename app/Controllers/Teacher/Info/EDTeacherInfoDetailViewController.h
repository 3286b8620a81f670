#pragma once
// The Info tab's right pane: exactly one child screen at a time, swapped in place.

#include "UIKit/UIViewController.h"

#include <atomic>
#include <memory>
#include <mutex>

class EDTeacherInfoDetailViewController : public UIViewController {
public:
  EDTeacherInfoDetailViewController() = default;

  UIViewControllerPtr viewControllerCurrentlyViewed() const {
    std::lock_guard lock(m_childLock);
    return m_viewControllerCurrentlyViewed;
  }
  bool loadingViewController() const { return m_loadingViewController; }
  bool transitioningToViewController() const { return m_transitioningToViewController; }
  void setTransitioningToViewController(bool transitioning) { m_transitioningToViewController = transitioning; }
  // Edit and Done wait while the pane swaps its child.
  bool inTransition() const { return m_loadingViewController || m_transitioningToViewController; }
  // The child replaced by c (nothing when c already shows).
  void loadViewController(const UIViewControllerPtr &controller);

  void viewDidLoad() override;

private:
  mutable std::mutex m_childLock;
  UIViewControllerPtr m_viewControllerCurrentlyViewed;
  std::atomic<bool> m_loadingViewController{false};
  std::atomic<bool> m_transitioningToViewController{false};
};
using EDTeacherInfoDetailViewControllerPtr = std::shared_ptr<EDTeacherInfoDetailViewController>;
