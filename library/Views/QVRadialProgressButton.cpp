#include "Views/QVRadialProgressButton.h"

#include "CoreGraphics/CGContext.h"
#include "UIKit/UIGraphics.h"

#include <cmath>
#include <numbers>

namespace {
constexpr CGFloat kStartAngle = -std::numbers::pi / 2;
// Just short of three o'clock past a full turn, so a full disc's arc never collapses to nothing.
constexpr CGFloat kFullEndAngle = 4.7076764;
} // namespace

NS_READABLE_KEYS(QVRadialProgressButton, {"_progress", [](const QVRadialProgressButton &b) { return b.progress(); }});

QVRadialProgressButtonPtr QVRadialProgressButton::buttonWithFrame(const CGRect &frame) {
  auto button = std::make_shared<QVRadialProgressButton>(frame);
  button->setBackgroundImageForState(UIImage::imageNamed(QStringLiteral("downloadProgressWell")), UIControlStateNormal);
  button->setImageForState(UIImage::imageNamed(QStringLiteral("downloadProgressButton")), UIControlStateNormal);
  button->setImageForState(UIImage::imageNamed(QStringLiteral("downloadProgressButtonPause")), UIControlStateSelected);
  return button;
}

void QVRadialProgressButton::setProgress(float progress) {
  if (progress == m_progress) return;
  m_progress = progress;
  setNeedsDisplay();
}

UIColorPtr QVRadialProgressButton::progressColor() const {
  return m_progressColor ? m_progressColor : UIColor::colorWithRed(32 / 255.0, 143 / 255.0, 254 / 255.0, 1);
}

void QVRadialProgressButton::setProgressColor(const UIColorPtr &color) {
  m_progressColor = color;
  setNeedsDisplay();
}

void QVRadialProgressButton::setEmptyProgressColor(const UIColorPtr &color) {
  m_emptyProgressColor = color;
  setNeedsDisplay();
}

void QVRadialProgressButton::setSelectedProgressColor(const UIColorPtr &color) {
  m_selectedProgressColor = color;
  setNeedsDisplay();
}

CGSize QVRadialProgressButton::sizeThatFits(const CGSize &) const {
  const UIImagePtr well = backgroundImageForState(UIControlStateNormal);
  return well ? well->size() : CGSizeZero;
}

CGRect QVRadialProgressButton::backgroundRectForBounds(const CGRect &bounds) const {
  const UIImagePtr image = currentBackgroundImage();
  const CGSize size = image ? image->size() : CGSizeZero;
  return {{std::floor((bounds.size.width - size.width) / 2), std::ceil((bounds.size.height - size.height) / 2)}, size};
}

CGPoint QVRadialProgressButton::sectorCenter() const {
  const CGRect well = backgroundRectForBounds(bounds());
  return {CGRectGetMidX(well), well.origin.y + (well.size.height - 1) / 2};
}

CGFloat QVRadialProgressButton::sectorRadius() const {
  return std::round(backgroundRectForBounds(bounds()).size.width * 0.95 * 0.5) * 0.99;
}

CGFloat QVRadialProgressButton::sectorEndAngle() const {
  return m_progress >= 1 ? kFullEndAngle : m_progress * 2 * std::numbers::pi + kStartAngle;
}

void QVRadialProgressButton::stateDidChange() {
  UIButton::stateDidChange();
  // The sector's colour follows the selection.
  setNeedsDisplay();
}

void QVRadialProgressButton::drawRect(const CGRect &rect) {
  UIButton::drawRect(rect);
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;
  const CGPoint c = sectorCenter();
  const CGFloat radius = sectorRadius(), end = sectorEndAngle();
  // A y-down context: increasing angles run clockwise on screen, which the context calls
  // counter-clockwise (0).
  const auto sector = [&](CGFloat from, CGFloat to, const UIColorPtr &color) {
    CGContextMoveToPoint(context, c.x, c.y);
    CGContextAddArc(context, c.x, c.y, radius, from, to, 0);
    CGContextClosePath(context);
    CGContextSetFillColorWithColor(context, color->CGColor());
    CGContextFillPath(context);
  };
  sector(kStartAngle, end, isSelected() && m_selectedProgressColor ? m_selectedProgressColor : progressColor());
  if (m_emptyProgressColor) sector(end, kStartAngle, m_emptyProgressColor);
}
