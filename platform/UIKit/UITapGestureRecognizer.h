#pragma once
// Recognises quick taps: the required number of fingers down and up without moving far, the
// required number of times, each tap soon after the last.

#include "UIGestureRecognizer.h"

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
  // A finger may wander this far (points) from where it came down; later taps must land this
  // close to the first, and come this soon after the last lifted.
  static constexpr CGFloat kAllowableMovement = 10;
  static constexpr CGFloat kTapDistance = 45;
  static constexpr NSTimeInterval kTapInterval = 0.35;

  using UIGestureRecognizer::UIGestureRecognizer;

  NSUInteger numberOfTapsRequired() const { return m_tapsRequired; }
  void setNumberOfTapsRequired(NSUInteger taps) { m_tapsRequired = std::max<NSUInteger>(1, taps); }
  NSUInteger numberOfTouchesRequired() const { return m_touchesRequired; }
  void setNumberOfTouchesRequired(NSUInteger touches) { m_touchesRequired = std::max<NSUInteger>(1, touches); }

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void reset() override;

private:
  NSUInteger m_tapsRequired = 1;
  NSUInteger m_touchesRequired = 1;
  NSUInteger m_taps = 0;
  NSUInteger m_fingersThisTap = 0;
  std::vector<std::pair<const UITouch *, CGPoint>> m_starts; // window coordinates
  std::optional<CGPoint> m_firstTap;
};
