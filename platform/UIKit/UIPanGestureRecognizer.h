#pragma once
// Recognises fingers dragged: it begins once they have moved a few points, changes with each move
// and ends when fewer than the minimum remain.

#include "UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
  // Points the fingers move before the pan begins.
  static constexpr CGFloat kHysteresis = 10;

  using UIGestureRecognizer::UIGestureRecognizer;

  NSUInteger minimumNumberOfTouches() const { return m_minimumTouches; }
  void setMinimumNumberOfTouches(NSUInteger touches) { m_minimumTouches = std::max<NSUInteger>(1, touches); }
  NSUInteger maximumNumberOfTouches() const { return m_maximumTouches; }
  void setMaximumNumberOfTouches(NSUInteger touches) { m_maximumTouches = touches; }

  // How far the fingers' centre has moved since it came down (or since the translation was set),
  // in `view`'s space (null: the window).
  CGPoint translationInView(const std::shared_ptr<UIView> &view) const;
  void setTranslationInView(CGPoint translation, const std::shared_ptr<UIView> &view);
  // Points a second, in `view`'s space: the least-squares slope of the fingers' centre over the
  // last kVelocityWindow of samples (by the touches' own time stamps), at most kMaximumVelocity.
  CGPoint velocityInView(const std::shared_ptr<UIView> &view) const;
  static constexpr NSTimeInterval kVelocityWindow = 0.1;
  static constexpr CGFloat kMaximumVelocity = 8000;

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void reset() override;

private:
  NSUInteger liveTouches() const;
  // Notes the centre at the touches' latest time stamp and estimates the velocity again.
  void sample(const UITouchSet &touches);

  NSUInteger m_minimumTouches = 1;
  NSUInteger m_maximumTouches = NSUInteger(-1);
  CGPoint m_anchor;   // window coordinates: where the translation is zero
  CGPoint m_velocity; // window points a second
  struct Sample {
    NSTimeInterval time;
    CGPoint location; // window coordinates
  };
  std::vector<Sample> m_samples; // oldest first, only those that may still count
};
