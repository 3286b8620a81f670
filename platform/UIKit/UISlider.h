#pragma once
// A slider: a value between a minimum and a maximum shown by a thumb on a track, the part before
// the thumb in the minimum track's look and the rest in the maximum track's. Only a touch that
// lands on the thumb tracks; dragging moves the value, sending value-changed on every move while
// continuous, else once at the end. Track and thumb rectangles are overridable.

#include "UIControl.h"
#include "UIImage.h"

#include <map>

class UISlider;
using UISliderPtr = std::shared_ptr<UISlider>;

class UISlider : public UIControl {
public:
  explicit UISlider(const CGRect &frame = CGRectZero);

  float value() const { return m_value; }
  // Clamped to the range; sends nothing. An animated change is shown at once (logged once).
  void setValue(float value) { setValueAnimated(value, false); }
  void setValueAnimated(float value, bool animated);
  float minimumValue() const { return m_minimumValue; }
  // The value is brought into the new range.
  void setMinimumValue(float value);
  float maximumValue() const { return m_maximumValue; }
  void setMaximumValue(float value);
  bool isContinuous() const { return m_continuous; }
  void setContinuous(bool continuous) { m_continuous = continuous; }

  // Images by state (a state without one uses the normal state's).
  void setThumbImageForState(const UIImagePtr &image, UIControlState state);
  UIImagePtr thumbImageForState(UIControlState state) const;
  void setMinimumTrackImageForState(const UIImagePtr &image, UIControlState state);
  UIImagePtr minimumTrackImageForState(UIControlState state) const;
  void setMaximumTrackImageForState(const UIImagePtr &image, UIControlState state);
  UIImagePtr maximumTrackImageForState(UIControlState state) const;
  // For the current state; the highlighted look only while the thumb is being dragged.
  UIImagePtr currentThumbImage() const;
  UIImagePtr currentMinimumTrackImage() const;
  UIImagePtr currentMaximumTrackImage() const;

  // Null: the defaults (the tint before the thumb, light grey after it, a white thumb).
  UIColorPtr minimumTrackTintColor() const { return m_minimumTrackTint; }
  void setMinimumTrackTintColor(const UIColorPtr &color);
  UIColorPtr maximumTrackTintColor() const { return m_maximumTrackTint; }
  void setMaximumTrackTintColor(const UIColorPtr &color);

  // The track: the bounds' width, its image's height (2 points without one), centred vertically.
  virtual CGRect trackRectForBounds(const CGRect &bounds) const;
  // The thumb at `value` along the track: at the track's left end at the minimum, its right end
  // at the maximum, centred on the track vertically.
  virtual CGRect thumbRectForBoundsTrackRectValue(const CGRect &bounds, const CGRect &trackRect, float value) const;

  bool beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event) override;

  // A sideways swipe of another view over the thumb is the thumb's drag: it does not begin.
  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override;
  CGSize sizeThatFits(const CGSize &size) const override;
  void drawRect(const CGRect &rect) override;
  void tintColorDidChange() override { setNeedsDisplay(); }

  static constexpr CGFloat kThumbSide = 28;
  static constexpr CGFloat kTrackHeight = 2;

protected:
  void stateDidChange() override { setNeedsDisplay(); }

protected:
  // Adjustable: the value as a percentage of the range; a step is a tenth of the range.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  UIAccessibilityTraits ownAccessibilityTraits() const override;
  QString ownAccessibilityValue() const override;
  void ownAccessibilityIncrement() override;
  void ownAccessibilityDecrement() override;

private:
  void stepAccessibilityValue(float delta);

private:
  struct Images {
    UIImagePtr thumb, minimumTrack, maximumTrack;
  };
  UIImagePtr imageFor(UIImagePtr Images::*field, UIControlState state) const;
  UIImagePtr currentImage(UIImagePtr Images::*field) const;
  void setImage(UIImagePtr Images::*field, const UIImagePtr &image, UIControlState state);
  float valueAtX(CGFloat x) const;
  CGSize thumbSize() const;

  float m_value = 0;
  float m_minimumValue = 0;
  float m_maximumValue = 1;
  bool m_continuous = true;
  std::map<UIControlState, Images> m_images;
  UIColorPtr m_minimumTrackTint, m_maximumTrackTint;
  CGFloat m_grabOffset = 0; // the touch's distance from the thumb's centre when it began
  float m_valueAtBegin = 0;
};
