#pragma once
// The popover of a controller presented in the popover style (OS 8): where it is anchored (a bar
// item, or a rectangle of a source view), which arrows it may use, what stays touchable, and the
// delegate asked and told about taps outside and about turns of the interface. Made by the
// presented controller on first use of popoverPresentationController(). On a tablet the popover
// shows as such; a phone presents the controller full screen.

#include "UIPopoverBackgroundView.h"
#include "UIViewController.h"

#include "Foundation/NSObjCRuntime.h"

#include <functional>
#include <memory>
#include <vector>

class UIBarButtonItem;
class UIPopoverPresentationController;
class _UIPopover;
using UIPopoverPresentationControllerPtr = std::shared_ptr<UIPopoverPresentationController>;

class UIPopoverPresentationControllerDelegate {
public:
  virtual ~UIPopoverPresentationControllerDelegate() = default;
  // Just before the popover is placed.
  virtual void prepareForPopoverPresentation(const UIPopoverPresentationControllerPtr &popoverPresentationController) {
    (void)popoverPresentationController;
  }
  // Asked on a tap outside; NO keeps the popover up.
  virtual bool popoverPresentationControllerShouldDismissPopover(
      const UIPopoverPresentationControllerPtr &popoverPresentationController) {
    (void)popoverPresentationController;
    return true;
  }
  // After a tap outside has dismissed the presented controller; never after a dismissal by code.
  virtual void popoverPresentationControllerDidDismissPopover(
      const UIPopoverPresentationControllerPtr &popoverPresentationController) {
    (void)popoverPresentationController;
  }
  // The interface turned: `rect` (in `view`) is where the anchor was; either may be changed.
  virtual void
  willRepositionPopoverToRectInView(const UIPopoverPresentationControllerPtr &popoverPresentationController,
                                    CGRect *rect, UIViewPtr *view) {
    (void)popoverPresentationController, (void)rect, (void)view;
  }
};

class UIPopoverPresentationController : public std::enable_shared_from_this<UIPopoverPresentationController> {
public:
  explicit UIPopoverPresentationController(const UIViewControllerPtr &presentedViewController);
  virtual ~UIPopoverPresentationController();

  UIViewControllerPtr presentedViewController() const { return m_presented.lock(); }
  UIViewControllerPtr presentingViewController() const;

  std::shared_ptr<UIPopoverPresentationControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIPopoverPresentationControllerDelegate> &delegate) { m_delegate = delegate; }

  // The anchor: a bar item, else `sourceRect` of `sourceView`.
  std::shared_ptr<UIBarButtonItem> barButtonItem() const { return m_barButtonItem.lock(); }
  void setBarButtonItem(const std::shared_ptr<UIBarButtonItem> &item);
  UIViewPtr sourceView() const { return m_sourceView.lock(); }
  void setSourceView(const UIViewPtr &view);
  CGRect sourceRect() const { return m_sourceRect; }
  void setSourceRect(const CGRect &rect);
  NSUInteger permittedArrowDirections() const { return m_permittedArrowDirections; }
  void setPermittedArrowDirections(NSUInteger directions) { m_permittedArrowDirections = directions; }
  // Where the arrow of the shown popover points; Unknown before it shows.
  UIPopoverArrowDirection arrowDirection() const;

  // Views that stay touchable while the popover is up. Takes effect at once on a shown popover.
  const std::vector<UIViewPtr> &passthroughViews() const { return m_passthroughViews; }
  void setPassthroughViews(const std::vector<UIViewPtr> &views);
  UIColorPtr backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const UIColorPtr &color);
  const UIPopoverBackgroundViewClass &popoverBackgroundViewClass() const { return m_backgroundViewClass; }
  void setPopoverBackgroundViewClass(const UIPopoverBackgroundViewClass &cls) { m_backgroundViewClass = cls; }

  // Platform layer.
  // Runs after a tap outside has dismissed the presented controller (after the delegate's call);
  // a presented controller that answers taps outside itself (an alert's cancel action) sets it.
  void setUserDismissalHandler(std::function<void()> handler) { m_userDismissalHandler = std::move(handler); }
  // The full-window layer, the popover frame and the background view while shown (else null).
  UIViewPtr dimmingView() const;
  UIViewPtr popoverView() const;
  UIPopoverBackgroundViewPtr backgroundView() const;
  // The popover set up for a presentation about to run (UIPresentation shows and hides it).
  std::shared_ptr<_UIPopover> popoverForPresentation();

private:
  void userTappedOutside();
  void observeContentSize(const UIViewControllerPtr &presented);

  std::weak_ptr<UIViewController> m_presented;
  std::weak_ptr<UIPopoverPresentationControllerDelegate> m_delegate;
  std::weak_ptr<UIBarButtonItem> m_barButtonItem;
  std::weak_ptr<UIView> m_sourceView;
  CGRect m_sourceRect = CGRectZero;
  NSUInteger m_permittedArrowDirections = UIPopoverArrowDirectionAny;
  std::vector<UIViewPtr> m_passthroughViews;
  UIColorPtr m_backgroundColor;
  UIPopoverBackgroundViewClass m_backgroundViewClass;
  std::function<void()> m_userDismissalHandler;
  std::shared_ptr<_UIPopover> m_popover;
  NSInteger m_sizeObserver = 0;
};
