#pragma once
// The rectangle a label's text needs, held to the label's line limit.

#include "UIKit/UILabel.h"

namespace ED {
// The fitted size in the bounds' width, no taller than the single-line height times a line limit
// above 0, at the bounds' origin, rounded up to whole points.
CGRect ed_textRectForBounds(const UILabelPtr &label, CGRect bounds);
} // namespace ED
