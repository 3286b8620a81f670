#pragma once
// The system font, as large as a text allows in a width.

#include "UIKit/UIFont.h"

#include <QString>

namespace ED {
// From maxFontSize down in whole points while the text is wider than maxWidth and the size is not
// below minFontSize; so a text too wide at every size gets minFontSize - 1.
UIFontPtr systemFontFittingText(const QString &text, CGFloat maxWidth, CGFloat maxFontSize, CGFloat minFontSize);
} // namespace ED
