#pragma once
// The application's image additions: an image at an opacity, tinted, squared, upright or blurred,
// as Base64 JPEG text; the binder's notebook tab, a stretchable rounded rectangle and the notes
// line; the picture file types the course sync accepts; the application-icon rendering.

#include "CoreGraphics/CGImage.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

#include <QString>

namespace ED {

// The image as JPEG of quality 1, in Base64 text; empty for nil.
QString base64Image(const UIImagePtr &image);
// Whether the extension, in any case, names a picture file type; NO for an empty one.
bool isSupportedFileExtension(const QString &extension);
// The centred square of a landscape image, the top square of a portrait one, a square itself.
UIImagePtr imageByCroppingToUniform(const UIImagePtr &image);
// The image drawn at the opacity (0...1), at its own scale; nil for a nil image.
UIImagePtr imageWithAlpha(const UIImagePtr &image, CGFloat alpha);
// The image's shape filled with the colour (its alpha kept), at the main screen's scale.
UIImagePtr tintWithColor(const UIImagePtr &image, const UIColorPtr &color);
// The image itself when upright, else redrawn upright at its size and scale.
UIImagePtr imageByNormalizingOrientation(const UIImagePtr &image);
// A filled rounded rectangle of 2 * cap + 1 points, cap = ceil(radius * 1.528665), resizable with
// that cap on every side so only the middle row and column stretch.
UIImagePtr roundedCornerRectangleWithColor(const UIColorPtr &color, CGFloat cornerRadius);
// One opaque binder tab filled with the colour, with a faint dark strip along its left edge:
// 9 x 40 points on tablets, 7 x 28 on the iPhone7,1 model, 5 x 26 on other phones.
UIImagePtr notebookTabImageWithColor(const UIColorPtr &color);
// The size of one tab, and the width of its edge strip, on this device.
CGSize notebookTabSize();
CGFloat notebookTabEdgeWidth();
// A Gaussian blur of radius 15, cut back to the image's own size; nil for nil.
UIImagePtr imageWithblur(const UIImagePtr &image);
// The bitmap at scale 2 on a screen of scale exactly 2 (OS 4 and later), else at scale 1.
UIImagePtr scaleIfNeeded(const CGImageRef &image);
// A light grey dotted line from the rectangle's origin to (width, height), cut to the rectangle.
UIImagePtr makeNotesLineImageinRect(CGRect rect);
// The image as a precomposed application icon. This platform has no icon renderer, so the image
// comes back as it is (said once in the log).
UIImagePtr spi_applicationIcon(const UIImagePtr &image);

} // namespace ED
