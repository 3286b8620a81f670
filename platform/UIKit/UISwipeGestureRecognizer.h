#pragma once
// Recognises a quick stroke of the required number of fingers in one of the allowed directions.

#include "UIGestureRecognizer.h"

enum UISwipeGestureRecognizerDirection : NSUInteger {
  UISwipeGestureRecognizerDirectionRight = 1 << 0,
  UISwipeGestureRecognizerDirectionLeft = 1 << 1,
  UISwipeGestureRecognizerDirectionUp = 1 << 2,
  UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
  // The stroke covers this many points within this many seconds of the first finger coming down,
  // and strays from its axis by at most half its length.
  static constexpr CGFloat kMinimumDistance = 30;
  static constexpr NSTimeInterval kMaximumDuration = 0.5;

  using UIGestureRecognizer::UIGestureRecognizer;

  NSUInteger direction() const { return m_direction; }
  void setDirection(NSUInteger direction) { m_direction = direction; }
  NSUInteger numberOfTouchesRequired() const { return m_touchesRequired; }
  void setNumberOfTouchesRequired(NSUInteger touches) { m_touchesRequired = std::max<NSUInteger>(1, touches); }

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

private:
  NSUInteger m_direction = UISwipeGestureRecognizerDirectionRight;
  NSUInteger m_touchesRequired = 1;
  CGPoint m_start;
  NSTimeInterval m_startTime = 0;
};
