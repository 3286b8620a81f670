#include "Shell/Tables/EDGroupedSectionHeaderView.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

EDGroupedSectionHeaderView::EDGroupedSectionHeaderView(const CGRect &frame)
    : UIView(frame), m_label(std::make_shared<UILabel>()) {
  m_label->setTextColor(UIColor::colorWithRed(77 / 255.0, 77 / 255.0, 77 / 255.0, 1));
  m_label->setFont(UIFont::boldSystemFontOfSize(14));
  m_label->setOpaque(false);
  m_label->setBackgroundColor(UIColor::clearColor());
}

EDGroupedSectionHeaderViewPtr EDGroupedSectionHeaderView::make(const CGRect &frame) {
  auto header = std::make_shared<EDGroupedSectionHeaderView>(frame);
  header->attachSubviews();
  return header;
}

void EDGroupedSectionHeaderView::attachSubviews() {
  if (m_label->superview().get() != this) addSubview(m_label);
}

void EDGroupedSectionHeaderView::didMoveToSuperview() {
  attachSubviews();
  UIView::didMoveToSuperview();
}

void EDGroupedSectionHeaderView::layoutSubviews() {
  attachSubviews();
  UIView::layoutSubviews();
  m_label->sizeToFit();
  const CGSize size = m_label->bounds().size;
  m_label->setFrame(CGRectMake(30, 15, size.width, size.height));
}
