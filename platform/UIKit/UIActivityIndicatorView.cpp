#include "UIActivityIndicatorView.h"

#include "UIGraphics.h"

#include "QuartzCore/CABasicAnimation.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
constexpr int kSpokes = 12;

UIColorPtr styleColor(UIActivityIndicatorViewStyle style) {
  return style == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor();
}

CGRect centred(const CGRect &bounds, CGSize size) {
  return {{bounds.origin.x + (bounds.size.width - size.width) / 2,
           bounds.origin.y + (bounds.size.height - size.height) / 2},
          size};
}
} // namespace

UIActivityIndicatorView::UIActivityIndicatorView(const CGRect &frame)
    : UIView(frame), m_color(styleColor(UIActivityIndicatorViewStyleWhite)) {}

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView({CGPointZero, sizeForStyle(style)}), m_style(style), m_color(styleColor(style)) {}

CALayerPtr UIActivityIndicatorView::makeLayer() const {
  CALayerPtr l = UIView::makeLayer();
  l->setHidden(m_hidesWhenStopped && !m_animating);
  return l;
}

CGSize UIActivityIndicatorView::sizeForStyle(UIActivityIndicatorViewStyle style) {
  return style == UIActivityIndicatorViewStyleWhiteLarge ? CGSize{37, 37} : CGSize{20, 20};
}

CGSize UIActivityIndicatorView::sizeThatFits(const CGSize &) const { return sizeForStyle(m_style); }

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
  if (style < UIActivityIndicatorViewStyleWhiteLarge || style > UIActivityIndicatorViewStyleGray) return;
  m_style = style;
  m_color = styleColor(style);
  setNeedsDisplay();
}

void UIActivityIndicatorView::setColor(const UIColorPtr &color) {
  m_color = color ? color : styleColor(m_style);
  setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
  m_hidesWhenStopped = hides;
  if (!m_animating) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
  if (m_animating) return;
  m_animating = true;
  setHidden(false);
  addSpin();
}

void UIActivityIndicatorView::stopAnimating() {
  if (!m_animating) return;
  m_animating = false;
  layer()->removeAnimationForKey(kSpinAnimationKey);
  if (m_hidesWhenStopped) setHidden(true);
}

void UIActivityIndicatorView::addSpin() {
  if (layer()->animationForKey(kSpinAnimationKey)) return;
  auto spin = CABasicAnimation::animationWithKeyPath(QStringLiteral("transform.rotation.z"));
  spin->setFromValue(0.0);
  spin->setToValue(2 * std::numbers::pi);
  spin->setDuration(1.0);
  spin->setRepeatCount(HUGE_VALF);
  spin->setRemovedOnCompletion(false);
  layer()->addAnimationForKey(spin, kSpinAnimationKey);
}

void UIActivityIndicatorView::didMoveToWindow() {
  // Leaving the tree ended the spin; it turns again where it is shown.
  if (m_animating && window()) addSpin();
}

void UIActivityIndicatorView::drawRect(const CGRect &) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect box = centred(bounds(), sizeForStyle(m_style));
  const CGFloat side = box.size.width;
  const CGFloat width = m_style == UIActivityIndicatorViewStyleWhiteLarge ? 4 : 2;
  const CGFloat outer = side / 2 - width / 2, inner = side * 0.26;
  const QColor colour = m_color->toQColor();
  const QPointF centre(box.origin.x + side / 2, box.origin.y + side / 2);
  c->draw([&](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kSpokes; ++i) {
      // Spoke 0 points up and leads; the ones behind it (anticlockwise) fade.
      const double angle = -i * 2 * std::numbers::pi / kSpokes;
      QColor spoke = colour;
      spoke.setAlphaF(colour.alphaF() * (1.0 - 0.8 * i / kSpokes));
      p.setPen(QPen(spoke, width, Qt::SolidLine, Qt::RoundCap));
      const QPointF dir(std::sin(angle), -std::cos(angle));
      p.drawLine(centre + dir * inner, centre + dir * outer);
    }
  });
}
