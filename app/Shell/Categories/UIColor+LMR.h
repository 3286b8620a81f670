#pragma once
// Colours from hexadecimal numbers and text. The numeric forms are the kit's own: one
// implementation answers under both names.

#include "UIKit/UIColor.h"
#include "Views/UIColor+QVAdditions.h"

#include <QString>

namespace LMR {

// 0xRRGGBB, opaque; 0xAARRGGBB.
using QV::colorWithARGBHexValue;
using QV::colorWithHexValue;

// "#RRGGBB", "RRGGBB" or "0XRRGGBB" in any case; every "#" is dropped and the ends trimmed. Any
// other length gives the grey colour. A pair reads its leading hexadecimal digits ("A?" is 0x0A),
// a pair without any gives 0.
UIColorPtr colorWithHexString(const QString &text);

} // namespace LMR
