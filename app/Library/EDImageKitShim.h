#pragma once
// STAND-IN, to be removed: the in-house kit's image additions (the kit's UIImage additions: pixel
// colour, resizing, cropping) are not on main yet. These carry the same names and behaviour, so the
// callers switch to the kit's header without other change once it lands.

#include "UIKit/UIImage.h"

#include <cstdint>

namespace ED::kitshim {

// The colour 0xAARRGGBB of the pixel at the point (at the image's scale), premultiplied;
// 0xFFFFFFFF when it cannot be read.
std::uint32_t colorAtPixel(const UIImagePtr &image, unsigned x, unsigned y);
// Option 0: the size itself; 1: fitted inside, aspect kept; 2: filling it, aspect kept; other:
// the image's own size. Drawn upright at the main screen's scale; nil for a nil image.
UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, std::int32_t options);
UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, bool preserveAspectRatio);
// The part inside the rectangle (points); nil for a zero width or height.
UIImagePtr imageWithCropRect(const UIImagePtr &image, CGRect rect);
UIImagePtr imageWithMaxBounds(const UIImagePtr &image, CGSize bounds);

} // namespace ED::kitshim
