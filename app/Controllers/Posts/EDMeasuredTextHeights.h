#pragma once
// The heights of attributed texts in boxes, remembered: a refetched course brings new posts with
// the same texts, and every reload asks their rows' heights again. A height is reused for a text of
// equal characters and attributes in the same box under the same options (QV's remembered
// measures). Bounded; any thread.

#include "UIKit/NSAttributedString.h"
#include "UIKit/NSStringDrawing.h"

namespace ED {

// boundingRectWithSize(text, box, options).size.height, laid out once per text and box.
CGFloat boundingHeightOfText(const NSAttributedString &text, CGSize box, NSStringDrawingOptions options);
// The same height measured each time, nothing remembered: for texts shown once in a while (a row
// scrolled in), which would only push out the measures the lists' reloads come back to.
CGFloat measuredHeightOfText(const NSAttributedString &text, CGSize box, NSStringDrawingOptions options);

} // namespace ED
