#include "Shell/Categories/UIFont+EDAdditions.h"

#include "UIKit/NSStringDrawing.h"

namespace ED {
UIFontPtr systemFontFittingText(const QString &text, CGFloat maxWidth, CGFloat maxFontSize, CGFloat minFontSize) {
  CGFloat size = maxFontSize;
  for (;;) {
    UIFontPtr font = UIFont::systemFontOfSize(size);
    const CGFloat width = boundingRectWithSize(text, CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX), 0,
                                               {{NSFontAttributeName, QVariant::fromValue(font)}})
                              .size.width;
    if (!(width > maxWidth && size >= minFontSize)) return font;
    size -= 1;
  }
}
} // namespace ED
