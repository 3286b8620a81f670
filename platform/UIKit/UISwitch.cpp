#include "UISwitch.h"

#include "UIGraphics.h"
#include "UIScreen.h"
#include "UITouch.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {
constexpr CGFloat kKnobInset = 2;

UIColorPtr defaultOnTint() { return UIColor::colorWithRed(76 / 255.0, 217 / 255.0, 100 / 255.0, 1); }
UIColorPtr offFrame() { return UIColor::colorWithWhite(0.9, 1); }

// Track pictures drawn lately, by all that they are drawn from: the switches of a form or of a
// table's rows look alike, and each would fill and stroke the same path into a bitmap of its own.
struct UISwitch_Track {
  CGRect bounds;
  CGFloat scale;
  bool opaque;
  QRgb fill, frame;
  CGImageRef picture;
};
constexpr std::size_t kKeptTracks = 8;

std::vector<UISwitch_Track> &UISwitch_tracks() {
  thread_local std::vector<UISwitch_Track> kept;
  return kept;
}
} // namespace

UISwitch::UISwitch(const CGRect &frame) : UIControl({frame.origin, kSize}) {}

CGSize UISwitch::sizeThatFits(const CGSize &) const { return kSize; }

UIViewPtr UISwitch::thumbView() const {
  if (!m_knob) {
    m_knob = std::make_shared<UIView>(knobFrame());
    m_knob->setUserInteractionEnabled(false);
    const CGFloat side = kSize.height - 2 * kKnobInset;
    m_knob->layer()->setCornerRadius(side / 2);
    m_knob->layer()->setBorderWidth(0.5);
    m_knob->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.15)->CGColor());
    // The knob stands off the track on a soft shadow.
    m_knob->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    m_knob->layer()->setShadowOpacity(0.25f);
    m_knob->layer()->setShadowOffset({0, 2});
    m_knob->layer()->setShadowRadius(1.5);
    m_knob->layer()->setShadowPath(CGPathCreateWithEllipseInRect(CGRectMake(0, 0, side, side), nullptr));
    m_knob->setBackgroundColor(m_thumbTintColor ? m_thumbTintColor : UIColor::whiteColor());
    const_cast<UISwitch *>(this)->addSubview(m_knob);
  }
  return m_knob;
}

CGRect UISwitch::knobFrame() const {
  const CGRect b = bounds();
  const CGFloat side = kSize.height - 2 * kKnobInset;
  const CGFloat x = m_on ? b.origin.x + kSize.width - kKnobInset - side : b.origin.x + kKnobInset;
  return {{x, b.origin.y + kKnobInset}, {side, side}};
}

void UISwitch::setOnAnimated(bool on, bool animated) {
  if (on == m_on) return;
  m_on = on;
  setNeedsDisplay();
  const UIViewPtr knob = thumbView();
  if (animated)
    UIView::animateWithDuration(kAnimationDuration, [&] { knob->setFrame(knobFrame()); });
  else
    knob->setFrame(knobFrame());
}

void UISwitch::setOnTintColor(const UIColorPtr &color) {
  m_onTintColor = color;
  setNeedsDisplay();
}

void UISwitch::setThumbTintColor(const UIColorPtr &color) {
  m_thumbTintColor = color;
  thumbView()->setBackgroundColor(color ? color : UIColor::whiteColor());
}

void UISwitch::layoutSubviews() { thumbView()->setFrame(knobFrame()); }

void UISwitch::stateDidChange() {
  thumbView()->setAlpha(isEnabled() ? 1 : 0.5);
  setNeedsDisplay();
}

void UISwitch::endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) {
  UIControl::endTrackingWithTouch(touch, event);
  if (!isTouchInside()) return;
  setOnAnimated(!m_on, true);
  sendActionsForControlEvents(UIControlEventValueChanged);
}

std::pair<QColor, QColor> UISwitch::trackColours() const {
  QColor fill = m_on ? (m_onTintColor ? m_onTintColor : defaultOnTint())->toQColor() : QColor(Qt::white);
  // The frame off is the tint the callers give, else a light grey.
  QColor frame = m_on ? fill : (hasOwnTintColor() ? tintColor() : offFrame())->toQColor();
  if (!isEnabled()) {
    fill.setAlphaF(fill.alphaF() * 0.5);
    frame.setAlphaF(frame.alphaF() * 0.5);
  }
  return {fill, frame};
}

void UISwitch::drawRect(const CGRect &) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect b = bounds();
  const QRectF track(b.origin.x + 0.75, b.origin.y + 0.75, kSize.width - 1.5, kSize.height - 1.5);
  const qreal radius = track.height() / 2;
  const std::pair<QColor, QColor> colours = trackColours();
  const QColor &fill = colours.first, &frame = colours.second;
  c->draw([&](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(frame, 1.5));
    p.drawPath(shape);
  });
}

void UISwitch::displayLayer(CALayer &layer, bool *handled) {
  // A subclass may draw its own way; drawing over the old picture depends on that picture.
  if (typeid(*this) != typeid(UISwitch) || !clearsContextBeforeDrawing()) {
    UIControl::displayLayer(layer, handled);
    return;
  }
  const CGRect b = bounds();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const bool opaque = isOpaque();
  const auto [fill, frame] = trackColours();
  const QRgb fillRgba = fill.rgba(), frameRgba = frame.rgba();
  auto &kept = UISwitch_tracks();
  const auto same = std::find_if(kept.begin(), kept.end(), [&](const UISwitch_Track &t) {
    return CGRectEqualToRect(t.bounds, b) && t.scale == scale && t.opaque == opaque && t.fill == fillRgba &&
           t.frame == frameRgba;
  });
  if (same != kept.end()) {
    *handled = true;
    layer.setContentsScale(scale);
    layer.setContents(same->picture);
    return;
  }
  UIControl::displayLayer(layer, handled);
  const CGImageRef drawn = layer.contents();
  if (!drawn || layer.contentsScale() != scale) return;
  if (kept.size() >= kKeptTracks) kept.erase(kept.begin());
  kept.push_back({b, scale, opaque, fillRgba, frameRgba, drawn});
}

UIAccessibilityTraits UISwitch::ownAccessibilityTraits() const {
  return accessibilitySettings().traits.value_or(UIAccessibilityTraitButton | accessibilityStateTraits());
}

QString UISwitch::ownAccessibilityValue() const {
  return accessibilitySettings().value.value_or(m_on ? QStringLiteral("1") : QStringLiteral("0"));
}
