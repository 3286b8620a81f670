#include "EDMoreView.h"

#include "Foundation/NSLocalizedString.h"

#include <algorithm>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDMoreView, {"_moreLabel", [](const EDMoreView &v) { return v.moreLabel(); }});

namespace {
constexpr CGFloat EDMoreView_gap = 5;
}

EDMoreViewPtr EDMoreView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDMoreView>(frame);
  view->finishInit();
  return view;
}

void EDMoreView::finishInit() {
  m_moreLabel = std::make_shared<UILabel>();
  m_moreLabel->setText(NSLocalizedString(QStringLiteral("More")));
  m_moreLabel->setFont(UIFont::boldSystemFontOfSize(13));
  m_moreLabel->setTextColor(UIColor::colorWithRed(122.0 / 255, 122.0 / 255, 122.0 / 255, 1));
  m_moreLabel->setBackgroundColor(UIColor::clearColor());
  m_moreLabel->sizeToFit();
  m_moreImage = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("iconTriangle")));
  m_moreImage->sizeToFit();
  addSubview(m_moreLabel);
  addSubview(m_moreImage);
}

void EDMoreView::setHidden(bool hidden) {
  UIView::setHidden(hidden);
  m_moreImage->setHidden(hidden);
  m_moreLabel->setHidden(hidden);
  setNeedsDisplay();
}

CGSize EDMoreView::sizeThatFits(const CGSize &) const {
  const CGSize label = m_moreLabel->frame().size, image = m_moreImage->frame().size;
  return CGSizeMake(label.width + EDMoreView_gap + image.width, std::max(label.height, image.height));
}

void EDMoreView::layoutSubviews() {
  const CGFloat height = bounds().size.height;
  CGRect label = m_moreLabel->frame();
  label.origin = CGPointMake(0, std::round((height - label.size.height) / 2));
  m_moreLabel->setFrame(label);
  CGRect image = m_moreImage->frame();
  image.origin = CGPointMake(CGRectGetMaxX(label) + EDMoreView_gap, std::round((height - image.size.height) / 2));
  m_moreImage->setFrame(image);
}
