#pragma once
// Colours from hexadecimal numbers and a few colour measures.

#include "UIKit/UIColor.h"

#include <QString>

#include <cstdint>

namespace QV {

// 0xRRGGBB, opaque (bits 24-31 ignored).
UIColorPtr colorWithHexValue(std::uint32_t rgb);
// Channels 0 to 255.
UIColorPtr colorWithRGB(int red, int green, int blue, CGFloat alpha = 1);
// 0xAARRGGBB.
UIColorPtr colorWithARGBHexValue(std::uint32_t argb);
// "RRGGBB" in upper case; null for a colour without red, green and blue.
QString hexValue(const UIColorPtr &color);
// The grey level 0 to 1 of the colour drawn over black.
float brightness(const UIColorPtr &color);
// Red, green and blue times the factor, capped at 1; alpha kept. The colour itself when it has
// no red-green-blue form.
UIColorPtr colorWithModifier(const UIColorPtr &color, float factor);

} // namespace QV
