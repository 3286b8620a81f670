#pragma once
// The drawn frame of a popover, arrow included. The popover sizes it to cover the whole popover,
// tells it where the arrow goes (direction, and offset from the centre along that edge), and
// places the content inside the class-level insets and arrow height. Subclasses answer the
// class-level values as static members of the same names; UIPopoverBackgroundViewClass reads them.

#include "UIGeometry.h"
#include "UIView.h"

#include "Foundation/NSObjCRuntime.h"

#include <functional>
#include <memory>
#include <type_traits>

class UIPopoverBackgroundView;
using UIPopoverBackgroundViewPtr = std::shared_ptr<UIPopoverBackgroundView>;

enum UIPopoverArrowDirection : NSUInteger {
  UIPopoverArrowDirectionUp = 1 << 0,
  UIPopoverArrowDirectionDown = 1 << 1,
  UIPopoverArrowDirectionLeft = 1 << 2,
  UIPopoverArrowDirectionRight = 1 << 3,
  UIPopoverArrowDirectionAny = 0xF,
  UIPopoverArrowDirectionUnknown = ~NSUInteger(0),
};

class UIPopoverBackgroundView : public UIView {
public:
  explicit UIPopoverBackgroundView(const CGRect &frame = CGRectZero);
  ~UIPopoverBackgroundView() override;

  // Along the arrow's edge, from that edge's centre (x for up and down, y for left and right).
  virtual CGFloat arrowOffset() const { return m_arrowOffset; }
  virtual void setArrowOffset(CGFloat offset);
  // Where the arrow points; Unknown before the first placement.
  virtual UIPopoverArrowDirection arrowDirection() const { return m_arrowDirection; }
  virtual void setArrowDirection(UIPopoverArrowDirection direction);

  // Class-level answers (a subclass declares its own with the same names).
  static CGFloat arrowHeight() { return 0; }
  static CGFloat arrowBase() { return 0; }
  static UIEdgeInsets contentViewInsets() { return UIEdgeInsetsZero; }
  // YES: the popover rounds and tints the content itself; NO: the background is all there is.
  static bool wantsDefaultContentAppearance() { return true; }

private:
  CGFloat m_arrowOffset = 0;
  UIPopoverArrowDirection m_arrowDirection = UIPopoverArrowDirectionUnknown;
};

// What +popoverBackgroundViewClass names: how to make one and the class's answers.
struct UIPopoverBackgroundViewClass {
  std::function<UIPopoverBackgroundViewPtr(const CGRect &frame)> make;
  CGFloat (*arrowHeight)() = nullptr;
  CGFloat (*arrowBase)() = nullptr;
  UIEdgeInsets (*contentViewInsets)() = nullptr;
  bool (*wantsDefaultContentAppearance)() = nullptr;

  template <class View> static UIPopoverBackgroundViewClass of() {
    static_assert(std::is_base_of_v<UIPopoverBackgroundView, View>);
    return {[](const CGRect &frame) -> UIPopoverBackgroundViewPtr { return std::make_shared<View>(frame); },
            &View::arrowHeight, &View::arrowBase, &View::contentViewInsets, &View::wantsDefaultContentAppearance};
  }
  explicit operator bool() const { return bool(make); }
};
