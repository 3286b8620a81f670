#pragma once
// Recognises fingers held still: it begins once they have been down for the minimum duration
// without moving further than allowed, changes as they move and ends as they lift.

#include "UIGestureRecognizer.h"

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
  using UIGestureRecognizer::UIGestureRecognizer;

  NSTimeInterval minimumPressDuration() const { return m_minimumPressDuration; }
  void setMinimumPressDuration(NSTimeInterval seconds) { m_minimumPressDuration = std::max(0.0, seconds); }
  // Points a finger may move before the press begins.
  CGFloat allowableMovement() const { return m_allowableMovement; }
  void setAllowableMovement(CGFloat points) { m_allowableMovement = points; }
  NSUInteger numberOfTouchesRequired() const { return m_touchesRequired; }
  void setNumberOfTouchesRequired(NSUInteger touches) { m_touchesRequired = std::max<NSUInteger>(1, touches); }

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void reset() override;

private:
  NSTimeInterval m_minimumPressDuration = 0.5;
  CGFloat m_allowableMovement = 10;
  NSUInteger m_touchesRequired = 1;
  std::vector<std::pair<const UITouch *, CGPoint>> m_starts; // window coordinates
};
