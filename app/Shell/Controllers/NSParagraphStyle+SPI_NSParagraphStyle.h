#pragma once
// The paragraph style's text lists, which the platform keeps but does not publish.

#include "UIKit/NSParagraphStyle.h"

#include <vector>

namespace ED {

const std::vector<NSTextList> &spi_textLists(const NSParagraphStyle &style);
void spi_setTextLists(NSMutableParagraphStyle &style, const std::vector<NSTextList> &textLists);

} // namespace ED
