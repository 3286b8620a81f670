#include "Views/QVTouchInsetsButton.h"

bool QVTouchInsetsButton::pointInsideWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &) const {
  const CGRect b = bounds();
  const UIEdgeInsets i = m_touchInsets;
  const CGRect area = CGRectMake(b.origin.x + i.left, b.origin.y + i.top, b.size.width - i.left - i.right,
                                 b.size.height - i.top - i.bottom);
  return CGRectContainsPoint(area, point);
}
