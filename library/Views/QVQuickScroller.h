#pragma once
// A thin strip along a table's right edge that jumps the table to a relative position while a
// finger drags along it: a column of dots, with a track behind them while touched, and a value
// from 0 (top) to 1 (bottom), -1 once the touch ends.

#include "UIKit/UIControl.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

class QVQuickScroller;
using QVQuickScrollerPtr = std::shared_ptr<QVQuickScroller>;

class QVQuickScroller : public UIControl {
public:
  // initWithFrame:: clear, flexible, the hidden track and the dots. A view touches its layer only
  // once it is shared, so the setup runs here, not in the bare constructor.
  static QVQuickScrollerPtr quickScrollerWithFrame(const CGRect &frame = CGRectZero);
  explicit QVQuickScroller(const CGRect &frame = CGRectZero) : UIControl(frame) {}

  // The track artwork, stretchable under a top cap of 13 (the size is not used).
  static UIImagePtr backgroundForSize(const CGSize &size);
  // The dots for a size, drawn once per size (and screen scale) for the process; none for the
  // zero size.
  static UIImagePtr foregroundForSize(const CGSize &size);

  float value() const { return m_value; }
  void setValue(float value) { m_value = value; }
  bool userScrolling() const { return m_userScrolling; }
  const UIImageViewPtr &trackView() const { return m_background; }
  const UIImageViewPtr &dotsView() const { return m_foreground; }

  void layoutSubviews() override;
  bool beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event) override;
  // The value for a touch at `y` in the control (20 points of margin at either end); sends
  // value-changed unless the touch lies above the control.
  void updateValueForTouch(const std::shared_ptr<UITouch> &touch);
  void updateValueForLocation(CGFloat y);

private:
  void endTracking();

  float m_value = 0;
  bool m_userScrolling = false;
  UIImageViewPtr m_background;
  UIImageViewPtr m_foreground;
};
