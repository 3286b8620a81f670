#include "Views/QVCustomSlider.h"

#include "Accessibility/QVAccessibilityUtilities.h"
#include "Device/QVDevice.h"
#include "Text/NSString+QVAdditions.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UITouch.h"

#include <algorithm>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(QVCustomSlider, {"fineScrubbing", [](const QVCustomSlider &o) { return o.fineScrubbing(); }});

QVCustomSlider::QVCustomSlider(const CGRect &frame) : UISlider(frame) {}

QVCustomSlider::~QVCustomSlider() = default;

void QVCustomSlider::setThumb(const UIImagePtr &image) {
  if (image == m_thumb) return;
  m_thumb = image;
  setThumbImageForState(image, UIControlStateNormal);
  setThumbImageForState(image, UIControlStateHighlighted);
}

CGRect QVCustomSlider::thumbRectForBoundsTrackRectValue(const CGRect &bounds, const CGRect &trackRect,
                                                        float value) const {
  CGRect r = UISlider::thumbRectForBoundsTrackRectValue(bounds, trackRect, value);
  if (m_offset.x != 0) {
    const double half = maximumValue() * 0.5;
    if (half == 0)
      r.origin.x = m_offset.x;
    else if (value > half)
      r.origin.x += m_offset.x * (value - half) / half;
    else
      r.origin.x -= m_offset.x * (1 - value / half);
  }
  r.origin.y += m_offset.y;
  return r;
}

CGFloat QVCustomSlider::verticalDistance(CGFloat y) const {
  return std::min<CGFloat>(std::fabs(y - m_beginLocation.y), 220);
}

float QVCustomSlider::scaleForVerticalPosition(CGFloat y) const {
  CGFloat d = verticalDistance(y);
  CGFloat divisor = 220;
  if (QVDeviceIsPadIdiom()) {
    d = std::max<CGFloat>(d, 20) - 20;
    divisor = 200;
  }
  return float(std::max<CGFloat>(0.09, 1 - d / divisor));
}

double QVCustomSlider::scaleForIdealValueForVerticalPosition(CGFloat y) const {
  const double d = verticalDistance(y);
  const double s = d > 20 ? (d - 20) / 200 : 0;
  const double p = s > 0.15 ? std::pow(s, 0.025) : std::cbrt(s / 0.15);
  const double g = p > 0 ? 1 - p : 1;
  return std::clamp(g, 0.0, 1.0);
}

void QVCustomSlider::updateFactor(float factor) {
  m_factor = factor;
  int step = FullSpeed;
  if (double(factor) <= 0.1)
    step = FineSpeed;
  else if (double(factor) <= 0.35)
    step = QuarterSpeed;
  else if (factor <= 0.75f)
    step = HalfSpeed;
  if (step == m_speed) return;
  m_speed = step;
  if (const auto d = delegate()) d->fineScrubSpeedChanged(this);
}

bool QVCustomSlider::beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                            const std::shared_ptr<UIEvent> &event) {
  const bool began = UISlider::beginTrackingWithTouch(touch, event);
  const CGPoint location = touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
  if (!began) {
    if (const auto d = delegate()) d->tappedAtLocation(this, location);
    return false;
  }
  if (m_highlightedThumb) {
    setThumbImageForState(m_highlightedThumb, UIControlStateNormal);
    setThumbImageForState(m_highlightedThumb, UIControlStateHighlighted);
  }
  if (m_fineScrubbing) {
    m_previousLocation = m_beginLocation = location;
    updateFactor(1.0f);
  }
  if (const auto d = delegate()) d->beginTracking(this);
  return true;
}

// Overlay call sites: the accessibility overlay announces the value while fine scrubbing.
bool QVCustomSlider::continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                               const std::shared_ptr<UIEvent> &event) {
  return NSOverlayDispatch<bool()>(*this, NS_SELECTOR("continueTrackingWithTouch:withEvent:"),
                                   [&] { return continueTracking(touch, event); });
}

void QVCustomSlider::endTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                          const std::shared_ptr<UIEvent> &event) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("endTrackingWithTouch:withEvent:"), [&] { endTracking(touch, event); });
}

bool QVCustomSlider::continueTracking(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) {
  if (!m_fineScrubbing) return UISlider::continueTrackingWithTouch(touch, event);
  if (!isTracking()) return false;
  const CGPoint l = touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
  const float f = scaleForVerticalPosition(l.y);
  updateFactor(f);
  const double dx = l.x - m_previousLocation.x;
  const double dy = l.y - m_previousLocation.y;
  const double lo = minimumValue(), hi = maximumValue();
  const double range = hi - lo;
  const double width = CGRectGetWidth(trackRectForBounds(bounds()));
  const double v = value();
  double next = width > 0 ? v + double(f) * dx * (range / width) : v;
  if (dy > 0) {
    const CGRect t = CGRectInset(trackRectForBounds(bounds()), -2, 0);
    const UIImagePtr image = currentThumbImage();
    const double thumbWidth = image ? image->size().width : 0;
    const double span = t.size.width - thumbWidth;
    const double ideal =
        span > 0 ? std::clamp(lo + (l.x - t.origin.x - thumbWidth * 0.5) * range / span, lo, hi) : lo;
    next += (ideal - v) * scaleForIdealValueForVerticalPosition(l.y);
  }
  setValue(float(std::clamp(next, lo, hi)));
  sendActionsForControlEvents(UIControlEventValueChanged);
  m_previousLocation = l;
  return isTracking();
}

void QVCustomSlider::restoreThumb() {
  if (!m_highlightedThumb) return;
  setThumbImageForState(m_thumb, UIControlStateNormal);
  setThumbImageForState(m_thumb, UIControlStateHighlighted);
}

void QVCustomSlider::endTracking(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) {
  restoreThumb();
  if (isTracking())
    if (const auto d = delegate()) d->endTracking(this);
  if (!m_fineScrubbing) UISlider::endTrackingWithTouch(touch, event);
}

void QVCustomSlider::cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event) {
  restoreThumb();
  if (isTracking())
    if (const auto d = delegate()) d->endTracking(this);
  if (!m_fineScrubbing) UISlider::cancelTrackingWithEvent(event);
}

QString QVCustomSlider::ownAccessibilityValue() const {
  if (m_type == 1) return QVAccessibilityDurationString(value());
  return UISlider::ownAccessibilityValue();
}
