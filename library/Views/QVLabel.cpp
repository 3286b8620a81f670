#include "Views/QVLabel.h"

#include "CoreGraphics/CGContext.h"
#include "UIKit/UIGraphics.h"

void QVLabel::drawTextInRect(const CGRect &rect) {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, m_offset.horizontal, m_offset.vertical);
  UILabel::drawTextInRect(rect);
  CGContextRestoreGState(c);
}

CGSize QVLabel::sizeThatFits(const CGSize &size) const {
  const CGSize fits = UILabel::sizeThatFits(size);
  return CGSizeMake(fits.width + 2 * m_offset.horizontal, fits.height + 2 * m_offset.vertical);
}
