#include "QVCalloutBar.h"

#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

#include <algorithm>

#include <cmath>

namespace {

UIImagePtr art(const char *name) { return UIImage::imageNamed(QString::fromLatin1(name)); }

CGSize sizeOf(const UIImagePtr &image) { return image ? image->size() : CGSizeZero; }

} // namespace

// Button

QVCalloutButtonPtr QVCalloutButton::make(const CGRect &frame) {
  auto button = std::make_shared<QVCalloutButton>(frame);
  button->setAdjustsImageWhenHighlighted(false);
  button->setShowsTouchWhenHighlighted(false);
  return button;
}

void QVCalloutButton::setPosition(NSInteger position) {
  if (position == m_position) return;
  m_position = position;
  UIImagePtr image;
  if (position == 0) {
    if (const UIImagePtr left = art("UICalloutBarLeftHi")) image = left->stretchableImageWithLeftCapWidth(20, 0);
  } else if (position == 2) {
    if (const UIImagePtr right = art("UICalloutBarRightHi")) image = right->stretchableImageWithLeftCapWidth(1, 0);
  } else if (const UIImagePtr middle = art("UICalloutBarMiddleHi")) {
    image = middle->stretchableImageWithLeftCapWidth(0, 0);
  }
  setBackgroundImageForState(image, UIControlStateHighlighted);
}

CGRect QVCalloutButton::backgroundRectForBounds(const CGRect &bounds) const {
  const CGRect c = contentRectForBounds(bounds);
  CGRect r = CGRectMake(c.origin.x - std::floor((m_highlightWidth - c.size.width) / 2), c.origin.y - 1,
                        m_highlightWidth, c.size.height);
  if (m_position == 0) {
    r.origin.x -= 1;
  } else if (m_position == 2) {
    if (UIScreen::mainScreen()->scale() == 1)
      r.size.width += 2;
    else
      r.origin.x += 1;
  }
  return r;
}

// Bar

// Transparent (no background colour, a layer that is not opaque) by default.
NS_READABLE_KEYS(QVCalloutBar, {"controls", [](const QVCalloutBar &b) { return b.controls(); }});

QVCalloutBar::QVCalloutBar(const CGRect &frame) : UIView(frame) { setContentMode(UIViewContentModeRedraw); }

void QVCalloutBar::setArrowX(CGFloat x) {
  m_arrowX = x;
  setNeedsDisplay();
}

void QVCalloutBar::setUp(bool up) {
  if (up == m_up) return;
  m_up = up;
  setNeedsLayout();
  setNeedsDisplay();
}

void QVCalloutBar::setControls(const std::vector<UIViewPtr> &controls) {
  if (controls == m_controls) return;
  for (const UIViewPtr &control : m_controls)
    if (control->superview().get() == this) control->removeFromSuperview();
  m_controls = controls;
  for (size_t i = 0; i < m_controls.size(); ++i) {
    if (const auto button = std::dynamic_pointer_cast<QVCalloutButton>(m_controls[i]))
      button->setPosition(i == 0 ? 0 : i + 1 == m_controls.size() ? 2 : 1);
    addSubview(m_controls[i]);
  }
  setNeedsLayout();
  setNeedsDisplay();
}

CGSize QVCalloutBar::sizeThatFitsControls(const std::vector<UIViewPtr> &controls) {
  CGFloat width = 18;
  for (const UIViewPtr &control : controls)
    width += control->frame().size.width;
  if (!controls.empty()) width += 14 * CGFloat(controls.size() - 1);
  return CGSizeMake(width, kHeight);
}

CGSize QVCalloutBar::sizeThatFits(const CGSize &) const { return sizeThatFitsControls(m_controls); }

std::vector<CGFloat> QVCalloutBar::separatorPositions() const {
  std::vector<CGFloat> positions;
  for (size_t i = 1; i < m_controls.size(); ++i)
    positions.push_back(
        std::round((m_controls[i]->frame().origin.x + CGRectGetMaxX(m_controls[i - 1]->frame()) - 2) / 2));
  return positions;
}

void QVCalloutBar::layoutSubviews() {
  const size_t n = m_controls.size();
  if (n == 0) return;
  const CGFloat W = bounds().size.width;
  const CGFloat S = sizeThatFitsControls(m_controls).width;
  const CGFloat e = (W - S) / (2 * CGFloat(n));
  CGFloat cursor = e + 9;
  for (const UIViewPtr &control : m_controls) {
    const CGRect f = control->frame();
    control->setFrame(CGRectMake(std::round(cursor), m_up ? 11 : 1, f.size.width, 38));
    cursor += f.size.width + 2 * e + 14;
  }
  // Each button owns the stretch from the separator before it to the one after it.
  const std::vector<CGFloat> separators = separatorPositions();
  for (size_t i = 0; i < n; ++i) {
    const auto button = std::dynamic_pointer_cast<QVCalloutButton>(m_controls[i]);
    if (!button) continue;
    const CGFloat before = i == 0 ? -1 : separators[i - 1];
    const CGFloat after =
        i + 1 < n ? separators[i] : std::round((CGRectGetMaxX(button->frame()) + std::round(cursor) - 2) / 2);
    button->setHighlightWidth(after - before);
  }
}

void QVCalloutBar::drawRect(const CGRect &rect) {
  const CGFloat W = bounds().size.width;
  const UIImagePtr arrow = art(m_up ? "UICalloutBarArrowTop" : "UICalloutBarArrowBottom");
  const UIImagePtr left = art("UICalloutBarLeft"), middle = art("UICalloutBarMiddle"), right = art("UICalloutBarRight");
  const UIImagePtr cut = art("UICalloutBarCut");
  const UIImagePtr shadowLeft = art("UICalloutBarShadowLeft"), shadowMiddle = art("UICalloutBarShadowMiddle"),
                   shadowRight = art("UICalloutBarShadowRight");
  const CGSize a = sizeOf(arrow), l = sizeOf(left), m = sizeOf(middle);
  const CGFloat top = m_up ? a.height - 2 : 0;
  if (left) left->drawInRect(CGRectMake(0, top, l.width, l.height));
  if (right) right->drawInRect(CGRectMake(W - l.width, top, l.width, l.height));
  if (middle) middle->drawInRect(CGRectMake(l.width, top, W - 2 * l.width, m.height));
  if (cut)
    for (const CGFloat x : separatorPositions())
      cut->drawInRect(CGRectMake(x, top, 2, sizeOf(cut).height));
  const CGSize sl = sizeOf(shadowLeft), sr = sizeOf(shadowRight), sm = sizeOf(shadowMiddle);
  m_arrowX = std::clamp(m_arrowX, sl.width + a.width / 2, std::max(sl.width + a.width / 2, W - sr.width - a.width / 2));
  const CGFloat shadowY = top + l.height;
  if (shadowLeft) shadowLeft->drawInRect(CGRectMake(0, shadowY, sl.width, sl.height));
  if (shadowRight) shadowRight->drawInRect(CGRectMake(W - sr.width, shadowY, sr.width, sr.height));
  const CGFloat arrowLeft = std::round(m_arrowX - a.width / 2);
  if (shadowMiddle) {
    if (m_up) {
      shadowMiddle->drawInRect(CGRectMake(sl.width, shadowY, W - sl.width - sr.width, sm.height));
    } else {
      shadowMiddle->drawInRect(CGRectMake(sl.width, shadowY, arrowLeft - sl.width, sm.height));
      shadowMiddle->drawInRect(CGRectMake(arrowLeft + a.width, shadowY, W - sr.width - arrowLeft - a.width, sm.height));
    }
  }
  if (arrow) arrow->drawInRect(CGRectMake(arrowLeft, m_up ? 0 : shadowY, a.width, a.height));
  UIView::drawRect(rect);
}
