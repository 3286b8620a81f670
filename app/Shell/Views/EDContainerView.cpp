#include "EDContainerView.h"

EDContainerViewPtr EDContainerView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDContainerView>(frame);
  view->setBackgroundColor(UIColor::whiteColor());
  view->layer()->setCornerRadius(kEDFormCornerRadius);
  view->setClipsToBounds(true);
  return view;
}

void EDContainerView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  CGFloat y = 0;
  for (const UIViewPtr &view : std::vector<UIViewPtr>(subviews())) {
    const CGFloat height = view->frame().size.height;
    view->setFrame(CGRectMake(0, y, width, height));
    y += height;
  }
}

CGSize EDContainerView::intrinsicContentSize() const {
  CGFloat height = 0;
  for (const UIViewPtr &view : subviews())
    height += view->frame().size.height;
  return CGSizeMake(UIViewNoIntrinsicMetric, height);
}

bool EDContainerView::isFirstResponder() const {
  if (UIView::isFirstResponder()) return true;
  for (const UIViewPtr &view : subviews())
    if (view->isFirstResponder()) return true;
  return false;
}

bool EDContainerView::resignFirstResponder() {
  bool resigned = UIView::resignFirstResponder();
  for (const UIViewPtr &view : std::vector<UIViewPtr>(subviews()))
    if (view->isFirstResponder() && view->resignFirstResponder()) resigned = true;
  return resigned;
}
