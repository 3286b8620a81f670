#include "Controllers/Posts/EDMeasuredTextHeights.h"

#include "Text/NSAttributedString+QVAdditions.h"
#include "UIKit/NSStringDrawingLayout.h"

namespace ED {

CGFloat boundingHeightOfText(const NSAttributedString &text, CGSize box, NSStringDrawingOptions options) {
  return QV::rememberedMeasureOfText(text, box, QStringLiteral("bounding height %1").arg(options), [&] {
           // As boundingRectWithSize lays the text out, but only as far as its height needs.
           NSStringDrawingLayout::Options layout;
           if (options & NSStringDrawingUsesLineFragmentOrigin) {
             layout.bounds = box;
             if (options & NSStringDrawingTruncatesLastVisibleLine) layout.lineBreakMode = NSLineBreakByTruncatingTail;
           } else {
             layout.wraps = false;
           }
           return CGSizeMake(0, NSStringDrawingLayout::usedHeight(text, layout));
         }).height;
}

} // namespace ED
