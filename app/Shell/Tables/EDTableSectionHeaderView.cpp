#include "Shell/Tables/EDTableSectionHeaderView.h"

#include "Shell/Categories/UIView+EDAdditions.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDTableSectionHeaderView, {"_label", [](const EDTableSectionHeaderView &v) { return v.label(); }});

namespace {

UIViewPtr EDTableSectionHeaderView_divider(const CGRect &frame) {
  auto divider = std::make_shared<UIView>(frame);
  divider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  divider->setBackgroundColor(UIColor::colorWithWhite(200 / 255.0, 1));
  return divider;
}

} // namespace

EDTableSectionHeaderView::EDTableSectionHeaderView(const CGRect &frame)
    : UIView(frame), m_label(std::make_shared<UILabel>()) {
  const CGFloat pixel = ED::onePixelForMainScreen();
  m_label->setTextColor(UIColor::colorWithWhite(90 / 255.0, 1));
  m_label->setFont(UIFont::systemFontOfSize(14));
  m_label->setOpaque(false);
  m_label->setBackgroundColor(UIColor::clearColor());
  m_topDivider = EDTableSectionHeaderView_divider(CGRectMake(0, 0, frame.size.width, pixel));
  m_bottomDivider =
      EDTableSectionHeaderView_divider(CGRectMake(0, CGRectGetMaxY(frame) - pixel, frame.size.width, pixel));
}

EDTableSectionHeaderViewPtr EDTableSectionHeaderView::make(const CGRect &frame) {
  auto header = std::make_shared<EDTableSectionHeaderView>(frame);
  header->attachSubviews();
  return header;
}

void EDTableSectionHeaderView::attachSubviews() {
  if (m_label->superview().get() == this) return;
  setBackgroundColor(UIColor::colorWithWhite(240 / 255.0, 0.96));
  setOpaque(false);
  addSubview(m_label);
  addSubview(m_topDivider);
  addSubview(m_bottomDivider);
}

void EDTableSectionHeaderView::didMoveToSuperview() {
  attachSubviews();
  UIView::didMoveToSuperview();
}

void EDTableSectionHeaderView::setXOffset(CGFloat xOffset) {
  m_xOffset = xOffset;
  setNeedsLayout();
}

void EDTableSectionHeaderView::setRightPadding(CGFloat rightPadding) {
  m_rightPadding = rightPadding;
  setNeedsLayout();
}

void EDTableSectionHeaderView::layoutSubviews() {
  attachSubviews();
  const CGRect b = bounds();
  m_label->sizeToFit();
  const CGRect l = m_label->bounds();
  const CGFloat room = b.size.width - m_xOffset - m_rightPadding;
  m_label->setFrame(CGRectMake(m_xOffset, std::round((b.size.height - l.size.height) * 0.5),
                               l.size.width < room ? l.size.width : room, l.size.height));
  CGRect top = m_topDivider->frame();
  top.origin.y = 0;
  m_topDivider->setFrame(top);
  CGRect bottom = m_bottomDivider->frame();
  bottom.origin.y = b.size.height - bottom.size.height;
  m_bottomDivider->setFrame(bottom);
}
