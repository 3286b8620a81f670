#include "Shell/Categories/UILabel+EDAdditions.h"

#include <cmath>

namespace ED {
CGRect ed_textRectForBounds(const UILabelPtr &label, CGRect bounds) {
  if (!label) return CGRectZero;
  const CGSize unlimited = CGSizeMake(bounds.size.width, CGFLOAT_MAX);
  CGSize size = label->sizeThatFits(unlimited);
  const NSInteger lines = label->numberOfLines();
  if (lines > 0) {
    label->setNumberOfLines(1);
    const CGFloat lineHeight = label->sizeThatFits(unlimited).height;
    label->setNumberOfLines(lines);
    if (size.height > lineHeight * lines) size.height = lineHeight * lines;
  }
  return CGRectMake(bounds.origin.x, bounds.origin.y, std::ceil(size.width), std::ceil(size.height));
}
} // namespace ED
