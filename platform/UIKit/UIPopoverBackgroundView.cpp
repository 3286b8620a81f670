#include "UIPopoverBackgroundView.h"

UIPopoverBackgroundView::UIPopoverBackgroundView(const CGRect &frame) : UIView(frame) {}

UIPopoverBackgroundView::~UIPopoverBackgroundView() = default;

void UIPopoverBackgroundView::setArrowOffset(CGFloat offset) {
  m_arrowOffset = offset;
  setNeedsLayout();
}

void UIPopoverBackgroundView::setArrowDirection(UIPopoverArrowDirection direction) {
  m_arrowDirection = direction;
  setNeedsLayout();
}
