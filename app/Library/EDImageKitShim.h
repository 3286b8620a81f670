#pragma once
// STAND-IN, to be removed: the in-house kit's image additions (the kit's UIImage additions: pixel
// colour, resizing, cropping) and its generic book covers are not on main yet. These carry the same
// names and behaviour (the covers only their size, style and colour choice), so the callers switch
// to the kit's headers without other change once they land.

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

// A generic book cover of that many pixels: style 1 leather, 2 paperboard; colour 0...7 (red, light
// brown, dark brown, green, light blue, dark blue, purple, grey). The stand-in fills the cover with
// its colour, a little darker for leather.
CGImageRef QVGenericBookCoverCreateImage(const QString &title, const QString &author, float width, float height,
                                         int sizeClass, int style, int colorIndex);
// The same with style and colour taken from the identifier, so one identifier gives one cover.
CGImageRef QVGenericBookCoverCreateImageForIdentifier(const QString &title, const QString &author, float width,
                                                      float height, int sizeClass, const QString &identifier);

} // namespace ED::kitshim
