#pragma once
// A popover: a content controller's view in a small frame with an arrow at an anchor, over a
// full-window layer that takes the taps outside it (the passthrough views excepted). A tap
// outside asks the delegate whether to close, closes, then tells it; closing by code tells
// nobody. The popover follows the content's preferred size, moves out of the keyboard's way and,
// when the interface turns, asks the delegate where its anchor went.

#include "Foundation/NSObject.h"
#include "UIPopoverBackgroundView.h"
#include "UIViewController.h"

#include "Foundation/NSObjCRuntime.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class UIBarButtonItem;
class UIPopoverController;
class _UIPopover;
using UIPopoverControllerPtr = std::shared_ptr<UIPopoverController>;

class UIPopoverControllerDelegate {
public:
  virtual ~UIPopoverControllerDelegate() = default;
  // Asked on a tap outside; NO keeps the popover up.
  virtual bool popoverControllerShouldDismissPopover(const UIPopoverControllerPtr &popoverController) {
    (void)popoverController;
    return true;
  }
  // After a tap outside has closed it (once the fade is over); never after dismissPopoverAnimated.
  virtual void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) {
    (void)popoverController;
  }
  // The interface turned: `rect` (in `view`) is where the anchor was; either may be changed. Not
  // asked of a popover shown from a bar item, which follows the item.
  virtual void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popoverController, CGRect *rect,
                                                 UIViewPtr *view) {
    (void)popoverController, (void)rect, (void)view;
  }
};

// The background looks the popover offers besides the standard one.
enum UIPopoverBackgroundStyle : NSInteger {
  UIPopoverBackgroundStyleDefault = 0,
  UIPopoverBackgroundStyleClear = 1,
  UIPopoverBackgroundStyleCream = 2,
};

// An object the runtime knows, so that code outside the class can overlay its steps.
class UIPopoverController : public NSObject, public std::enable_shared_from_this<UIPopoverController> {
public:
  // How wide the content is when its controller prefers no size; it is then as tall as fits.
  static constexpr CGSize kDefaultContentSize{320, 1100};
  // The least room kept between a popover and the edges of the interface (and the status bar).
  static constexpr CGFloat kScreenMargin = 10;
  static constexpr double kFadeDuration = 0.2;
  static constexpr double kResizeDuration = 0.25;

  // initWithContentViewController:
  explicit UIPopoverController(const UIViewControllerPtr &contentViewController);
  virtual ~UIPopoverController();

  std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIPopoverControllerDelegate> &delegate) { m_delegate = delegate; }

  UIViewControllerPtr contentViewController() const { return m_content; }
  virtual void setContentViewController(const UIViewControllerPtr &controller) {
    setContentViewControllerAnimated(controller, false);
  }
  // A shown popover swaps the content in place and takes the new content's size.
  virtual void setContentViewControllerAnimated(const UIViewControllerPtr &controller, bool animated);

  // The content's size (without the frame and arrow). Follows the content's preferred size (with
  // a navigation controller's bar); a shown popover resizes to a new value, an equal one changes
  // nothing.
  CGSize popoverContentSize() const;
  void setPopoverContentSize(const CGSize &size) { setPopoverContentSizeAnimated(size, false); }
  virtual void setPopoverContentSizeAnimated(const CGSize &size, bool animated);

  // Shows the popover with its arrow at `rect` of `view`, in the first permitted direction that
  // fits (up, down, left, right), else in the roomiest with the content shrunk. Presenting a shown
  // popover again moves it.
  virtual void presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const CGRect &rect, const UIViewPtr &view,
                                                                            NSUInteger arrowDirections, bool animated);
  // Anchored at the item's view on its bar; an item on no bar logs and shows nothing.
  virtual void
  presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(const std::shared_ptr<UIBarButtonItem> &item,
                                                                  NSUInteger arrowDirections, bool animated);
  // No delegate call.
  virtual void dismissPopoverAnimated(bool animated);

  bool isPopoverVisible() const;
  // Where the arrow of the shown popover points; Unknown when not shown.
  UIPopoverArrowDirection popoverArrowDirection() const;

  // Views that stay touchable while the popover is up (a tap on them does not close it).
  const std::vector<UIViewPtr> &passthroughViews() const { return m_passthroughViews; }
  virtual void setPassthroughViews(const std::vector<UIViewPtr> &views);

  // The standard background's fill (null: the style's); a custom background class draws itself.
  UIColorPtr backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const UIColorPtr &color);
  // The background view's class for the next presentation; empty: the standard background.
  const UIPopoverBackgroundViewClass &popoverBackgroundViewClass() const { return m_backgroundViewClass; }
  void setPopoverBackgroundViewClass(const UIPopoverBackgroundViewClass &cls);
  // Cream and clear looks of the standard background.
  UIPopoverBackgroundStyle popoverBackgroundStyle() const { return m_backgroundStyle; }
  void setPopoverBackgroundStyle(UIPopoverBackgroundStyle style);

  // Platform layer.
  // The full-window layer that takes taps outside, the popover's frame in it, and the
  // background view (null while not shown).
  UIViewPtr dimmingView() const;
  UIViewPtr popoverView() const;
  UIPopoverBackgroundViewPtr backgroundView() const;

private:
  // Hands the settings to the popover before it shows.
  void prepare();
  void followContent();
  void userTappedOutside();

  std::weak_ptr<UIPopoverControllerDelegate> m_delegate;
  UIViewControllerPtr m_content;
  std::optional<CGSize> m_contentSize;
  std::vector<UIViewPtr> m_passthroughViews;
  UIColorPtr m_backgroundColor;
  UIPopoverBackgroundViewClass m_backgroundViewClass;
  UIPopoverBackgroundStyle m_backgroundStyle = UIPopoverBackgroundStyleDefault;
  std::shared_ptr<_UIPopover> m_popover;
};
