#pragma once
// Shows one controller's view as a modal pop-up over a parent controller's view, with a dimming
// mask over a chosen view; a tap on the mask dismisses it. The presenter sends the pop-up its own
// appearance calls, and presents with no animation of the pop-up, a cross-fade, or an animation
// the delegate makes.

#include "UIKit/UIButton.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class QVPopupController;
using QVPopupControllerPtr = std::shared_ptr<QVPopupController>;

// Every method is optional; the defaults do nothing.
class QVPopupControllerDelegate {
public:
  virtual ~QVPopupControllerDelegate() = default;
  virtual void popupControllerWillDismissPopup(QVPopupController &presenter) { (void)presenter; }
  virtual void popupControllerDidDismissPopup(QVPopupController &presenter) { (void)presenter; }
  // Inside the animation block: set the view's end state.
  virtual void animatePresent(QVPopupController &presenter, const UIViewPtr &view) { (void)presenter, (void)view; }
  virtual void animateDismiss(QVPopupController &presenter, const UIViewPtr &view) { (void)presenter, (void)view; }
  // Replacing a shown pop-up: the incoming view and the outgoing one.
  virtual void animatePresentDismiss(QVPopupController &presenter, const UIViewPtr &incoming,
                                     const UIViewPtr &outgoing) {
    (void)presenter, (void)incoming, (void)outgoing;
  }
};

class QVPopupController : public NSObject, public std::enable_shared_from_this<QVPopupController> {
public:
  // None, cross-fade and delegate-driven; any other value behaves as none.
  enum TransitionStyle : int { TransitionStyleNone = 0, TransitionStyleCrossFade = 1, TransitionStyleDelegate = 3 };

  // init: a call site, as are the steps below that say so.
  QVPopupController();
  ~QVPopupController();

  std::shared_ptr<QVPopupControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVPopupControllerDelegate> &delegate) { m_delegate = delegate; }
  int transitionStyle() const { return m_transitionStyle; }
  void setTransitionStyle(int style) { m_transitionStyle = style; }
  double animationDuration() const { return m_animationDuration; }
  void setAnimationDuration(double duration) { m_animationDuration = duration; }
  const UIViewControllerPtr &popup() const { return m_popup; }
  const UIViewControllerPtr &parent() const { return m_parent; }
  // The mask shown now (null when none).
  const UIButtonPtr &mask() const { return m_mask; }

  // A nil pop-up or parent raises "InvalidArgumentException". The dimmed view must not change
  // while a pop-up is shown.
  void presentPopupViewControllerParentDimmedViewAnimated(const UIViewControllerPtr &popup,
                                                          const UIViewControllerPtr &parent,
                                                          const UIViewPtr &dimmedView, bool animated);
  void dismissPopupViewControllerAnimated(bool animated) { dismissPopupViewControllerAnimated(animated, nullptr); }
  // Nothing (and no handler) without a shown pop-up.
  void dismissPopupViewControllerAnimated(bool animated, std::function<void()> completionHandler);
  void onMaskTap();
  void ownPresentPopup(const UIViewControllerPtr &popup, const UIViewControllerPtr &parent, const UIViewPtr &dimmedView,
                       bool animated);
  void ownDismissPopup(bool animated, std::function<void()> completionHandler);

private:
  void dropMask();

  std::weak_ptr<QVPopupControllerDelegate> m_delegate;
  int m_transitionStyle = TransitionStyleNone;
  double m_animationDuration = 0.3;
  UIViewControllerPtr m_popup;
  UIViewControllerPtr m_parent;
  UIViewPtr m_dimmedView;
  UIButtonPtr m_mask;
};
