#include "EDLabel.h"

void EDLabel::setEdgeInsets(const UIEdgeInsets &insets) {
  m_edgeInsets = insets;
  setNeedsLayout();
}

void EDLabel::drawTextInRect(const CGRect &rect) {
  const UIEdgeInsets &i = m_edgeInsets;
  UILabel::drawTextInRect(CGRectMake(rect.origin.x + i.left, rect.origin.y + i.top,
                                     rect.size.width - (i.left + i.right), rect.size.height - (i.top + i.bottom)));
}

CGSize EDLabel::sizeThatFits(const CGSize &size) const {
  const CGSize fitting = UILabel::sizeThatFits(size);
  return CGSizeMake(fitting.width + m_edgeInsets.left + m_edgeInsets.right,
                    fitting.height + m_edgeInsets.top + m_edgeInsets.bottom);
}
