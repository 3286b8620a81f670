#include "UISlider.h"

#include <cmath>

#include "UIGraphics.h"
#include "UISwipeGestureRecognizer.h"
#include "UITouch.h"

#include "Foundation/NSLog.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <mutex>

NS_READABLE_KEYS(UISlider, {"maximumValue", [](const UISlider &s) { return s.maximumValue(); }},
                 {"value", [](const UISlider &s) { return s.value(); }});

UISlider::UISlider(const CGRect &frame) : UIControl(frame) {}

void UISlider::setValueAnimated(float value, bool animated) {
  if (animated) {
    static std::once_flag once;
    std::call_once(once, [] { NSLog(QStringLiteral("UISlider: animated value changes are shown at once")); });
  }
  value = std::clamp(value, m_minimumValue, std::max(m_minimumValue, m_maximumValue));
  if (value == m_value) return;
  m_value = value;
  setNeedsDisplay();
}

void UISlider::setMinimumValue(float value) {
  m_minimumValue = value;
  if (m_maximumValue < value) m_maximumValue = value;
  setValue(m_value);
  setNeedsDisplay();
}

void UISlider::setMaximumValue(float value) {
  m_maximumValue = value;
  if (m_minimumValue > value) m_minimumValue = value;
  setValue(m_value);
  setNeedsDisplay();
}

UIImagePtr UISlider::imageFor(UIImagePtr Images::*field, UIControlState state) const {
  const auto it = m_images.find(state);
  return it == m_images.end() ? nullptr : it->second.*field;
}

UIImagePtr UISlider::currentImage(UIImagePtr Images::*field) const {
  UIControlState s = state();
  if (!isTracking()) s &= ~UIControlStateHighlighted;
  if (UIImagePtr image = imageFor(field, s)) return image;
  return imageFor(field, UIControlStateNormal);
}

void UISlider::setImage(UIImagePtr Images::*field, const UIImagePtr &image, UIControlState state) {
  m_images[state].*field = image;
  setNeedsDisplay();
}

void UISlider::setThumbImageForState(const UIImagePtr &image, UIControlState state) {
  setImage(&Images::thumb, image, state);
}
UIImagePtr UISlider::thumbImageForState(UIControlState state) const { return imageFor(&Images::thumb, state); }
void UISlider::setMinimumTrackImageForState(const UIImagePtr &image, UIControlState state) {
  setImage(&Images::minimumTrack, image, state);
}
UIImagePtr UISlider::minimumTrackImageForState(UIControlState state) const {
  return imageFor(&Images::minimumTrack, state);
}
void UISlider::setMaximumTrackImageForState(const UIImagePtr &image, UIControlState state) {
  setImage(&Images::maximumTrack, image, state);
}
UIImagePtr UISlider::maximumTrackImageForState(UIControlState state) const {
  return imageFor(&Images::maximumTrack, state);
}
UIImagePtr UISlider::currentThumbImage() const { return currentImage(&Images::thumb); }
UIImagePtr UISlider::currentMinimumTrackImage() const { return currentImage(&Images::minimumTrack); }
UIImagePtr UISlider::currentMaximumTrackImage() const { return currentImage(&Images::maximumTrack); }

void UISlider::setMinimumTrackTintColor(const UIColorPtr &color) {
  m_minimumTrackTint = color;
  setNeedsDisplay();
}
void UISlider::setMaximumTrackTintColor(const UIColorPtr &color) {
  m_maximumTrackTint = color;
  setNeedsDisplay();
}

CGSize UISlider::thumbSize() const {
  const UIImagePtr thumb = currentThumbImage();
  return thumb ? thumb->size() : CGSize{kThumbSide, kThumbSide};
}

CGRect UISlider::trackRectForBounds(const CGRect &bounds) const {
  const UIImagePtr track = currentMinimumTrackImage();
  const CGFloat h = track ? track->size().height : kTrackHeight;
  return {{bounds.origin.x, bounds.origin.y + (bounds.size.height - h) / 2}, {bounds.size.width, h}};
}

CGRect UISlider::thumbRectForBoundsTrackRectValue(const CGRect &, const CGRect &track, float value) const {
  const CGSize t = thumbSize();
  const float range = m_maximumValue - m_minimumValue;
  const CGFloat fraction = range > 0 ? std::clamp((value - m_minimumValue) / range, 0.0f, 1.0f) : 0;
  return {{track.origin.x + (track.size.width - t.width) * fraction, CGRectGetMidY(track) - t.height / 2}, t};
}

float UISlider::valueAtX(CGFloat x) const {
  const CGRect track = trackRectForBounds(bounds());
  const CGFloat span = track.size.width - thumbSize().width;
  if (span <= 0) return m_minimumValue;
  const CGFloat fraction = std::clamp((x - track.origin.x - thumbSize().width / 2) / span, 0.0, 1.0);
  return m_minimumValue + float(fraction) * (m_maximumValue - m_minimumValue);
}

bool UISlider::beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &) {
  const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
  const CGPoint p = touch->locationInView(self);
  const CGRect b = bounds();
  const CGRect thumb = thumbRectForBoundsTrackRectValue(b, trackRectForBounds(b), m_value);
  if (!CGRectContainsPoint(thumb, p)) return false;
  m_grabOffset = p.x - CGRectGetMidX(thumb);
  m_valueAtBegin = m_value;
  setNeedsDisplay();
  return true;
}

bool UISlider::continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &) {
  const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
  const float before = m_value;
  setValue(valueAtX(touch->locationInView(self).x - m_grabOffset));
  if (m_continuous && m_value != before) sendActionsForControlEvents(UIControlEventValueChanged);
  return true;
}

void UISlider::endTrackingWithTouch(const std::shared_ptr<UITouch> &, const std::shared_ptr<UIEvent> &) {
  if (!m_continuous && m_value != m_valueAtBegin) sendActionsForControlEvents(UIControlEventValueChanged);
  setNeedsDisplay();
}

void UISlider::cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &) { setNeedsDisplay(); }

CGSize UISlider::sizeThatFits(const CGSize &size) const {
  return {size.width, std::max(thumbSize().height, trackRectForBounds(bounds()).size.height)};
}

void UISlider::drawRect(const CGRect &) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect b = bounds();
  const CGRect track = trackRectForBounds(b);
  const CGRect thumb = thumbRectForBoundsTrackRectValue(b, track, m_value);
  const CGFloat split = CGRectGetMidX(thumb);
  const CGRect before{track.origin, {std::max<CGFloat>(0, split - track.origin.x), track.size.height}};
  const CGRect after{{split, track.origin.y}, {std::max<CGFloat>(0, CGRectGetMaxX(track) - split), track.size.height}};
  const CGFloat alpha = isEnabled() ? 1 : 0.5;
  const auto drawTrack = [&](const UIImagePtr &image, const CGRect &r, const UIColorPtr &colour) {
    if (r.size.width <= 0) return;
    if (image) {
      image->drawInRect(r, kCGBlendModeNormal, alpha);
      return;
    }
    QColor q = colour->toQColor();
    q.setAlphaF(q.alphaF() * alpha);
    c->draw([&](QPainter &p) { p.fillRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), q); });
  };
  drawTrack(currentMinimumTrackImage(), before, m_minimumTrackTint ? m_minimumTrackTint : tintColor());
  drawTrack(currentMaximumTrackImage(), after,
            m_maximumTrackTint ? m_maximumTrackTint : UIColor::colorWithWhite(183 / 255.0, 1));
  // The thumb stays solid when disabled: the track never shows through it.
  if (const UIImagePtr image = currentThumbImage()) {
    image->drawInRect(thumb);
    return;
  }
  c->draw([&](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(thumb.origin.x + 0.5, thumb.origin.y + 0.5, thumb.size.width - 1, thumb.size.height - 1);
    p.setPen(QPen(QColor(0, 0, 0, int(40 * alpha)), 1));
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(r);
  });
}

bool UISlider::gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  const auto *swipe = dynamic_cast<const UISwipeGestureRecognizer *>(recognizer.get());
  if (!swipe || swipe->view().get() == this) return true;
  if (!(swipe->direction() & (UISwipeGestureRecognizerDirectionLeft | UISwipeGestureRecognizerDirectionRight)))
    return true;
  const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
  const CGRect b = bounds();
  return !CGRectContainsPoint(thumbRectForBoundsTrackRectValue(b, trackRectForBounds(b), m_value),
                              recognizer->locationInView(self));
}

UIAccessibilityTraits UISlider::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(UIAccessibilityTraitAdjustable | accessibilityStateTraits());
}

QString UISlider::ownAccessibilityValue() const {
  if (const auto &value = accessibilitySettings().value) return *value;
  const float range = m_maximumValue - m_minimumValue;
  const double fraction = range > 0 ? double(m_value - m_minimumValue) / range : 0;
  return QStringLiteral("%1%").arg(std::lround(fraction * 100));
}

void UISlider::stepAccessibilityValue(float delta) {
  if (!isEnabled()) return;
  const float before = m_value;
  setValue(m_value + delta);
  if (m_value != before) sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::ownAccessibilityIncrement() { stepAccessibilityValue((m_maximumValue - m_minimumValue) / 10); }

void UISlider::ownAccessibilityDecrement() { stepAccessibilityValue(-(m_maximumValue - m_minimumValue) / 10); }
