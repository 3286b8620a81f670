#pragma once
// The kit's image operations shared by many screens. Each returns a new image (or nil) and leaves
// the receiver alone; sizes and rectangles are in points as the receiver is shown, and a nil
// receiver gives nil.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

#include <QByteArray>
#include <QString>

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
UIImagePtr imageWithSize(const UIImagePtr &image, CGSize size);

// The picture at that width keeping its left and right caps (whole points): widened, the middle
// is tiled, never stretched; narrowed, the left part and the right cap are kept. The receiver
// itself for caps of 0; nil when the caps are wider than the width.
UIImagePtr imageWithWidth(const UIImagePtr &image, CGFloat width, std::int32_t leftCapWidth,
                          std::int32_t rightCapWidth);
// The same cap on both sides.
UIImagePtr imageWithWidth(const UIImagePtr &image, CGFloat width, std::int32_t leftCapWidth);

// The part inside the rectangle, at the receiver's scale and orientation; nil for a zero width or
// height, or when the rectangle misses the picture.
UIImagePtr imageWithCropRect(const UIImagePtr &image, CGRect rect);

// The premultiplied colour 0xAARRGGBB of the one pixel at that point (at the receiver's scale).
// The point must lie inside the image (an assertion failure otherwise); 0xFFFFFFFF when the pixel
// cannot be read, a nil receiver included.
std::uint32_t colorAtPixelX(const UIImagePtr &image, unsigned x, unsigned y);

// The colour multiplied into the receiver, inside its shape.
UIImagePtr imageWithTint(const UIImagePtr &image, const UIColorPtr &color);
// The colour through the receiver as a mask.
UIImagePtr imageMaskWithColor(const UIImagePtr &image, const UIColorPtr &color);
// The colour in the receiver's shape; nil (and a log line) when no context can be made.
UIImagePtr qv_flatImageWithColor(const UIImagePtr &image, const UIColorPtr &color);
// The receiver multiplied by a two-colour gradient across it at the angle (radians), from the
// edge point at the angle to the one opposite, inside the receiver's shape; drawn at scale 1.
UIImagePtr imageWithGradientAngle(const UIImagePtr &image, CGFloat angle, const UIColorPtr &startColor,
                                  const UIColorPtr &endColor);
// The other image drawn over the receiver with the blend mode, into the rectangle given from the
// top left (the whole receiver without one), at the main screen's scale.
UIImagePtr imageWithComposite(const UIImagePtr &image, const UIImagePtr &other, CGBlendMode blendMode);
UIImagePtr imageWithComposite(const UIImagePtr &image, const UIImagePtr &other, CGBlendMode blendMode, CGRect dstRect);
// The receiver with the path's area made transparent; the path (in points, from the top left) is
// scaled in place to the receiver's pixels. Nil when no bitmap can be made.
UIImagePtr imageByRemovingPath(const UIImagePtr &image, const CGMutablePathRef &path);
// The receiver and its horizontal mirror image side by side.
UIImagePtr mirroredImage(const UIImagePtr &image);
// mirroredImage stretching at the column where the halves meet.
UIImagePtr stretchableMirroredImage(const UIImagePtr &image);
// Shows the receiver centred on the key window (a debugging aid).
void debugShowInKeyWindow(const UIImagePtr &image);
// Writes the PNG into the caches directory under the name's last component, "png" appended unless
// the name ends in it in any case. Not atomic.
void dumpAsPNGToCachesNamed(const UIImagePtr &image, const QString &name);

// The image centred (on whole points) on a rectangle of the colour, at scale 1.
UIImagePtr image(const UIImagePtr &image, CGRect rect, const UIColorPtr &backing);
// A rectangle of the colour at scale 1; a nil colour or an empty size is an assertion failure.
UIImagePtr imageWithSolidColor(const UIColorPtr &color, CGSize size);
// The bundle's image read from its file, around the platform's image cache ("png" without an
// extension).
UIImagePtr uncachedImageNamed(const QString &name);
// The named image with "Pad" or "Phone" appended by idiom, else the plain name.
UIImagePtr interfaceIdiomaticImageNamed(const QString &name);
// The image of the data, at the main screen's scale when that is above 1.
UIImagePtr scaledImageWithData(const QByteArray &data);
// A grey dotted line from the rectangle's origin to its far corner, cut to the rectangle.
UIImagePtr makeDottedLineImageinRect(CGRect rect);
// The same in another colour.
UIImagePtr makeDottedLineImageinRect(CGRect rect, const UIColorPtr &color);
// One point wide, of the height, filled with the colour.
UIImagePtr colorSliceImageWithColor(const UIColorPtr &color, CGFloat height);
// An 11-point rounded rectangle of the colour, resizable with caps of 5, drawn as a template.
UIImagePtr roundedCornerRectangleWithColor(const UIColorPtr &color);
// The same, not a template.
UIImagePtr roundedCornerRectangleWithColorNoTemplate(const UIColorPtr &color);

} // namespace QV
