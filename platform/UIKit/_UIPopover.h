#pragma once
// Platform layer (internal): one popover on screen, shared by UIPopoverController and the popover
// presentation style. It owns the full-window layer that takes taps outside, the popover's frame
// with its background view and the view the content goes in; it places them at the anchor, keeps
// them out of the keyboard's way and places them again when the interface turns. What a tap
// outside or a turn means is left to the owner's hooks.

#include "UIPopoverBackgroundView.h"
#include "UIView.h"

#include "Foundation/NSObjCRuntime.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UIBarButtonItem;
class UIWindow;
class NSNotification;
class UIViewController;

// Takes every touch outside the popover, except on the passthrough views.
class _UIPopoverDimmingView : public UIView {
public:
  using UIView::UIView;
  std::function<void()> onTapOutside;
  std::vector<std::weak_ptr<UIView>> passthroughViews;

  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override;
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

protected:
  // The reader's escape inside the popover closes it as a tap outside does.
  bool ownAccessibilityPerformEscape() override;
};

// The standard background: a rounded panel with its arrow, filled with the popover's colour.
class _UIPopoverStandardBackgroundView : public UIPopoverBackgroundView {
public:
  static constexpr CGFloat kCornerRadius = 8;
  explicit _UIPopoverStandardBackgroundView(const CGRect &frame = CGRectZero);

  static CGFloat arrowHeight() { return 13; }
  static CGFloat arrowBase() { return 26; }
  static UIEdgeInsets contentViewInsets() { return UIEdgeInsetsZero; }
  static bool wantsDefaultContentAppearance() { return true; }

  // Null: no fill and no shadow (the clear style). Set once made, before it is drawn.
  UIColorPtr fillColor() const { return m_fill; }
  void setFillColor(const UIColorPtr &color);

  void setArrowOffset(CGFloat offset) override;
  void setArrowDirection(UIPopoverArrowDirection direction) override;
  void drawRect(const CGRect &rect) override;

private:
  UIColorPtr m_fill;
};

class _UIPopover : public std::enable_shared_from_this<_UIPopover> {
public:
  struct Metrics {
    CGFloat arrowHeight = 0;
    CGFloat arrowBase = 0;
    UIEdgeInsets insets;
    bool defaultContentAppearance = true;
    // How far the arrow keeps from the ends of its edge (the standard look's corners).
    CGFloat arrowEndMargin = 0;
  };
  struct Placement {
    CGRect frame;
    UIPopoverArrowDirection direction = UIPopoverArrowDirectionUnknown;
    CGFloat arrowOffset = 0;
    CGRect contentFrame; // in the frame's coordinates
  };
  // Where a popover of `content` goes for `anchor` inside `area`: the first permitted direction
  // (up, down, left, right) whose side has room for all of it, else the one whose side shows the
  // most of it, shrunk to that side.
  static Placement place(const CGRect &area, const CGRect &anchor, const CGSize &content, NSUInteger permitted,
                         const Metrics &metrics);

  _UIPopover();
  ~_UIPopover();

  // Owner hooks. A tap outside the popover (and off the passthrough views).
  std::function<void()> onTapOutside;
  // The interface turned; the anchor (a rectangle of a view) may be moved.
  std::function<void(CGRect *rect, UIViewPtr *view)> willReposition;

  // The anchor: a rectangle of a view, or a bar item's view.
  void setAnchor(const CGRect &rect, const UIViewPtr &view);
  void setAnchorItem(const std::shared_ptr<UIBarButtonItem> &item);
  void setPermittedArrowDirections(NSUInteger directions) {
    m_permitted = directions ? directions : UIPopoverArrowDirectionAny;
  }
  // Taken on the next show; an empty class is the standard background.
  void setBackgroundViewClass(const UIPopoverBackgroundViewClass &cls);
  void setBackgroundColor(const UIColorPtr &color);
  void setBackgroundStyle(NSInteger style);
  void setPassthroughViews(const std::vector<UIViewPtr> &views);
  // The view shown inside; null leaves the popover empty.
  void setContentView(const UIViewPtr &view);
  // The content's size; a shown popover moves to fit a new one (an equal one changes nothing).
  void setContentSize(const CGSize &size, bool animated);
  CGSize contentSize() const { return m_contentSize; }
  // Takes each new preferred size of `controller` (see preferredSizeOf), animated while shown;
  // `changed` hears it first. Null stops following; the same controller again changes nothing.
  void followPreferredSizeOf(const std::shared_ptr<UIViewController> &controller,
                             std::function<void(CGSize)> changed = {});
  // What a content controller asks for: its preferred size, or for a navigation controller that
  // has none of its own, its top controller's with the bar's height on top. Zero: nothing asked.
  static CGSize preferredSizeOf(const std::shared_ptr<UIViewController> &controller);

  // Puts the layer and the popover into `window` at the anchor (a shown popover just moves). NO,
  // with a log line, when there is no anchor to show at.
  [[nodiscard]] bool show(const std::shared_ptr<UIWindow> &window, bool animated);
  // The popover is taken down at once or after a fade; `done` runs then.
  void hide(bool animated, std::function<void()> done = {});
  // For presentations that run their own fades: the layer and popover put in place without
  // showing them faded in, and taken out.
  [[nodiscard]] bool attach(const std::shared_ptr<UIWindow> &window);
  void detach();
  bool isShown() const { return m_shown; }
  UIPopoverArrowDirection arrowDirection() const {
    return m_shown ? m_placement.direction : UIPopoverArrowDirectionUnknown;
  }

  std::shared_ptr<_UIPopoverDimmingView> dimmingView() const { return m_dimming; }
  UIViewPtr popoverView() const { return m_popoverView; }
  UIViewPtr contentHost() const { return m_contentHost; }
  UIPopoverBackgroundViewPtr backgroundView() const { return m_background; }
  const Placement &placement() const { return m_placement; }

  // Places the popover again (animated over `duration` when positive).
  void relayout(double duration = 0);
  // The window's interface turned: every popover shown in it asks its owner and is placed again.
  static void interfaceDidTurn(const UIWindow &window);
  // The shown popover whose content is `view`, if any.
  static std::shared_ptr<_UIPopover> showingContent(const UIViewPtr &view);

private:
  void makeViews();
  // The layer leaves the window, and the keys go back to what had them.
  void takeDown();
  void applyBackgroundLook();
  Metrics metrics() const;
  CGRect area() const;
  CGRect anchorInLayer();
  void keyboardWillMove(const QVariantMap &userInfo, bool showing);
  void startObserving();
  void stopObserving();

  std::shared_ptr<_UIPopoverDimmingView> m_dimming;
  UIViewPtr m_popoverView;
  UIViewPtr m_contentHost;
  UIPopoverBackgroundViewPtr m_background;
  UIViewPtr m_content;
  std::weak_ptr<UIWindow> m_window;

  UIPopoverBackgroundViewClass m_class;
  bool m_classChanged = true;
  UIColorPtr m_color;
  NSInteger m_style = 0;
  std::vector<UIViewPtr> m_passthrough;
  NSUInteger m_permitted = UIPopoverArrowDirectionAny;
  CGSize m_contentSize{320, 1100};

  std::weak_ptr<UIView> m_anchorView;
  CGRect m_anchorRect = CGRectZero;
  std::weak_ptr<UIBarButtonItem> m_anchorItem;
  bool m_anchoredToItem = false;
  // Where the anchor was last seen in the layer: kept when the anchor leaves.
  std::optional<CGRect> m_lastAnchor;
  // The keyboard's frame in screen coordinates while it is up.
  std::optional<CGRect> m_keyboard;

  bool m_shown = false;
  Placement m_placement;
  bool m_observing = false;
  std::weak_ptr<UIViewController> m_followed;
  std::vector<std::pair<std::weak_ptr<UIViewController>, NSInteger>> m_sizeObservers;
};
