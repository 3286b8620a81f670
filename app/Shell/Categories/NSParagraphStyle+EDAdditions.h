#pragma once
// Paragraph styles of an exact line height, and their Core Text counterpart.

#include "CoreText/CTStringAttributes.h"
#include "UIKit/NSParagraphStyle.h"

namespace ED {
// A new style whose minimum and maximum line heights are both the height.
NSMutableParagraphStylePtr mutableParagraphStyleWithExactLineHeight(CGFloat height);
// The Core Text style with the style's minimum and maximum line heights, made on the first request
// and kept while the style lives: later changes to a mutable style do not reach it. Null for null.
CTParagraphStyleRef CTParagraphStyle(const NSParagraphStylePtr &style);
} // namespace ED
