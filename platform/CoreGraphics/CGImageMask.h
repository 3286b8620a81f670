#pragma once
// Images masked by a grayscale image.

#include "CGImage.h"

// The image masked by a grayscale image without alpha, scaled to the image's size: each sample is
// the alpha the image's pixel keeps (0 clears it, 1 keeps it). Null without both images or for a
// mask with alpha or colour.
CGImageRef CGImageCreateWithMask(const CGImageRef &image, const CGImageRef &mask);
