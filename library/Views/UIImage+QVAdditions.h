#pragma once
// The kit's image operations shared by many screens. Each returns a new image (or nil) and leaves
// the receiver alone; sizes and rectangles are in points as the receiver is shown, and a nil
// receiver gives nil.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"

#include <cstdint>

namespace QV {

// Drawn size by option: 0 the size itself (stretched); 1 the receiver's size times the smaller of
// the width and height ratios (fits inside, aspect kept); 2 times the larger (fills it); any other
// value the receiver's own size. Drawn with high interpolation at the main screen's scale, the
// result carries that scale and the receiver's orientation (from OS 4.0 on), so it shows at the
// drawn size whatever the receiver's scale. Nil when nothing can be drawn.
UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, std::int32_t options);
// Option 1 when preserving the aspect ratio (a smaller image is enlarged), else 0.
UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size, bool preserveAspectRatio);
// Option 1.
UIImagePtr imageWithMaxBounds(const UIImagePtr &image, CGSize bounds);

// The part inside the rectangle, at the receiver's scale and orientation; nil for a zero width or
// height, or when the rectangle misses the picture.
UIImagePtr imageWithCropRect(const UIImagePtr &image, CGRect rect);

// The premultiplied colour 0xAARRGGBB of the one pixel at that point (at the receiver's scale).
// The point must lie inside the image (an assertion failure otherwise); 0xFFFFFFFF when the pixel
// cannot be read, a nil receiver included.
std::uint32_t colorAtPixelX(const UIImagePtr &image, unsigned x, unsigned y);

} // namespace QV
