#include "Views/QVSearchTableHeader.h"

#include <cmath>

namespace {

UIViewPtr hairline(const CGRect &frame) {
  auto line = std::make_shared<UIView>(frame);
  line->setBackgroundColor(UIColor::colorWithWhite(183.0 / 255.0, 1));
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return line;
}

} // namespace

QVSearchTableHeader::QVSearchTableHeader(const CGRect &frame)
    : UIView(frame), m_searchField(std::make_shared<QVSearchField>(CGRectMake(0, 0, 1, 1))),
      m_topLineView(hairline(CGRectMake(0, 0, frame.size.width, 1))),
      m_bottomLineView(hairline(CGRectMake(0, frame.size.height - 1, frame.size.width, 1))) {}

// Views take subviews only once they are shared: the three join when the header is placed or first
// laid out.
void QVSearchTableHeader::attachSubviews() {
  if (m_searchField->superview().get() == this) return;
  addSubview(m_searchField);
  addSubview(m_topLineView);
  addSubview(m_bottomLineView);
}

void QVSearchTableHeader::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  attachSubviews();
}

void QVSearchTableHeader::layoutSubviews() {
  attachSubviews();
  const CGRect b = bounds();
  CGRect f = m_searchField->frame();
  const CGRect fb = m_searchField->bounds();
  f.origin = {std::round(CGRectGetMidX(b) - CGRectGetMidX(fb)), std::round(CGRectGetMidY(b) - CGRectGetMidY(fb))};
  m_searchField->setFrame(f);
  CGRect top = m_topLineView->frame();
  top.origin = {0, 0};
  m_topLineView->setFrame(top);
  CGRect bottom = m_bottomLineView->frame();
  bottom.origin = {0, std::round(CGRectGetMaxY(b) - bottom.size.height)};
  m_bottomLineView->setFrame(bottom);
}
