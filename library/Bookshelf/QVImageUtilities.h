#pragma once
// Image helpers of the shelf art and the generic book covers. Every result is the caller's.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"

#include <QString>
#include <QUrl>

// The longest of the first 10 words of the string (the first one wins a tie); null when it has no
// word.
QString QVCopyLongestWordInString(const QString &string);

// Draws the image in nine parts into the rectangle, in the context's own (unflipped) space: the
// corners as they are, the one column after the left cap and the one row after the top cap
// stretched. A piece that cannot be cut is skipped.
void QVContextDrawImageWithCaps(const CGContextRef &context, CGRect rect, const CGImageRef &image, size_t leftCap,
                                size_t topCap);

// The first image at the URL; null when there is none or it cannot be decoded.
CGImageRef QVImageCreateFromURL(const QUrl &url);

// An RGB context, 8 bits per component, premultiplied alpha last, of the image's pixel size,
// holding a copy of it; null when none can be made.
CGContextRef QVBitmapContextCreateWithImage(const CGImageRef &image);

// Every pixel's hue turned by `hue` degrees, and its saturation and brightness moved by the
// percentages (negative scales down, positive moves towards full). Works on unpremultiplied
// colour, alpha unchanged. No change at all gives the image itself; null when no context can be
// made.
CGImageRef QVImageCreateByApplyingHueSaturationBrightness(const CGImageRef &image, CGFloat hue, CGFloat saturation,
                                                          CGFloat brightness);
