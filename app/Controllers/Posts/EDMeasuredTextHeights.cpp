/*
 * Works out text heights with the string drawing layout, either directly or through a store of
 * remembered measures that calls the direct way on a miss.
 */
#include "Controllers/Posts/EDMeasuredTextHeights.h"

#include "Text/NSAttributedString+QVAdditions.h"
#include "UIKit/NSStringDrawingLayout.h"

namespace ED {

CGFloat boundingHeightOfText(const NSAttributedString &text, CGSize box, NSStringDrawingOptions options) {
  // The two options the measure reads name its kind.
  static const QString kinds[] = {QStringLiteral("bounding height"), QStringLiteral("bounding height, boxed"),
                                  QStringLiteral("bounding height, truncated"),
                                  QStringLiteral("bounding height, boxed and truncated")};
  // Bit 0 stands for the line fragment option and bit 1 for truncation, so both together give 3,
  // the last kind.
  const int kind = (options & NSStringDrawingUsesLineFragmentOrigin ? 1 : 0) |
                   (options & NSStringDrawingTruncatesLastVisibleLine ? 2 : 0);
  // Only the height is kept; the width is stored as 0 and must not be read from these kinds.
  return QV::rememberedMeasureOfText(text, box, kinds[kind], [&] {
           return CGSizeMake(0, measuredHeightOfText(text, box, options));
         }).height;
}

CGFloat measuredHeightOfText(const NSAttributedString &text, CGSize box, NSStringDrawingOptions options) {
  // As boundingRectWithSize lays the text out, but only as far as its height needs.
  NSStringDrawingLayout::Options layout;
  if (options & NSStringDrawingUsesLineFragmentOrigin) {
    layout.bounds = box;
    if (options & NSStringDrawingTruncatesLastVisibleLine) layout.lineBreakMode = NSLineBreakByTruncatingTail;
  } else {
    // Without line fragments the box is not used and truncation has no effect.
    layout.wraps = false;
  }
  return NSStringDrawingLayout::usedHeight(text, layout);
}

} // namespace ED
