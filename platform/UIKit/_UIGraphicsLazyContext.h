#pragma once
// The kit's own use of its image contexts: their bitmap is made on first use, so that drawing
// which draws nothing costs no pixels.

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"

// True while the current context is an image context whose pixels nothing has asked for yet: its
// picture would be blank.
bool _UIGraphicsCurrentImageContextIsUntouched();
// Translates the current context's CTM, without making an image context's bitmap yet.
void _UIGraphicsTranslateCurrentContext(CGFloat tx, CGFloat ty);
// A picture the current image context's bitmap starts with, drawn into `rect` (user space, before
// any translation) when the bitmap is made: drawing that draws nothing leaves the context untouched
// and costs no copy of the picture.
void _UIGraphicsSetCurrentContextUnderlay(CGImageRef image, const CGRect &rect);
