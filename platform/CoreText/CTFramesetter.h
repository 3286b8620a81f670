#pragma once
// Frames: an attributed string broken into the lines that fit a rectangle, each line's origin
// placed by hand from its paragraph's style (pitch, spacing, indents, alignment). Origins are in
// Core Text's space: from the rectangle's bottom-left corner, y up.

#include "CoreText/CTTypesetter.h"

#include "CoreGraphics/CGPath.h"

#include <memory>
#include <vector>

class CTFramesetter;
using CTFramesetterRef = std::shared_ptr<const CTFramesetter>;
class CTFrame;
using CTFrameRef = std::shared_ptr<const CTFrame>;

class CTFramesetter {
public:
  explicit CTFramesetter(const NSAttributedString &string)
      : typesetter(CTTypesetterCreateWithAttributedString(string)) {}
  CTTypesetterRef typesetter;
};

class CTFrame {
public:
  CGRect rect; // the path's bounding box
  CGPathRef path;
  CFRange range, visibleRange;
  std::vector<CTLineRef> lines;
  std::vector<CGPoint> origins;
  CGFloat usedHeight = 0, usedWidth = 0;
};

CTFramesetterRef CTFramesetterCreateWithAttributedString(const NSAttributedString &string);
CTTypesetterRef CTFramesetterGetTypesetter(const CTFramesetterRef &framesetter);
// The lines of the range (length 0: to the end) that fit the path's bounding box, top down.
// Paths other than rectangles are laid out in their bounding box.
CTFrameRef CTFramesetterCreateFrame(const CTFramesetterRef &framesetter, CFRange range, const CGPathRef &path,
                                    const QVariantMap &frameAttributes = {});
// The size the range's lines take within the constraints (CGFLOAT_MAX for no limit), and the
// range that fits.
CGSize CTFramesetterSuggestFrameSizeWithConstraints(const CTFramesetterRef &framesetter, CFRange range,
                                                    const QVariantMap &frameAttributes, CGSize constraints,
                                                    CFRange *fitRange);

CFRange CTFrameGetStringRange(const CTFrameRef &frame);
CFRange CTFrameGetVisibleStringRange(const CTFrameRef &frame);
CGPathRef CTFrameGetPath(const CTFrameRef &frame);
const std::vector<CTLineRef> &CTFrameGetLines(const CTFrameRef &frame);
// Origins of the lines of the range (length 0: all from its start) into `origins`.
void CTFrameGetLineOrigins(const CTFrameRef &frame, CFRange range, CGPoint *origins);
// Each line at the rectangle's origin plus its own, through the context's text matrix.
void CTFrameDraw(const CTFrameRef &frame, const CGContextRef &context);
