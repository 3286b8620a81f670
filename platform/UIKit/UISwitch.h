#pragma once
// An on/off switch of a fixed size: a rounded track, filled with the on tint while on and framed
// in the tint while off, with a round knob that slides across. A tap toggles it and sends
// value-changed; setting it from code sends nothing.

#include "UIControl.h"

#include <QColor>

#include <utility>

class UISwitch;
using UISwitchPtr = std::shared_ptr<UISwitch>;

class UISwitch : public UIControl {
public:
  // The frame's size is the switch's own whatever is asked.
  explicit UISwitch(const CGRect &frame = CGRectZero);

  bool isOn() const { return m_on; }
  void setOn(bool on) { setOnAnimated(on, false); }
  void setOnAnimated(bool on, bool animated);

  // Null: the defaults (green on, light grey frame, white knob).
  UIColorPtr onTintColor() const { return m_onTintColor; }
  void setOnTintColor(const UIColorPtr &color);
  UIColorPtr thumbTintColor() const { return m_thumbTintColor; }
  void setThumbTintColor(const UIColorPtr &color);

  static constexpr CGSize kSize{51, 31};
  static constexpr double kAnimationDuration = 0.25;

  CGSize sizeThatFits(const CGSize &size) const override;
  CGSize intrinsicContentSize() const override { return kSize; }
  void layoutSubviews() override;
  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override {
    return !isOwnTap(recognizer);
  }
  void drawRect(const CGRect &rect) override;
  // Switches that look alike share one picture of the track.
  void displayLayer(CALayer &layer, bool *handled) override;
  void tintColorDidChange() override { setNeedsDisplay(); }
  void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;

  // The knob (a view of its own, so that its move animates).
  UIViewPtr thumbView() const;

protected:
  void stateDidChange() override;

protected:
  // A button whose value is "1" when on, "0" when off.
  bool ownIsAccessibilityElement() const override { return accessibilityElementUnlessSet(); }
  UIAccessibilityTraits ownAccessibilityTraits() const override;
  QString ownAccessibilityValue() const override;

private:
  CGRect knobFrame() const;
  // The track's fill and frame as they are drawn now.
  std::pair<QColor, QColor> trackColours() const;

  bool m_on = false;
  UIColorPtr m_onTintColor;
  UIColorPtr m_thumbTintColor;
  mutable UIViewPtr m_knob;
};
