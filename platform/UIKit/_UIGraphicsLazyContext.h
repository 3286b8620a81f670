#pragma once
// The kit's own use of its image contexts: their bitmap is made on first use, so that drawing
// which draws nothing costs no pixels.

#include "CoreGraphics/CGGeometry.h"

// True while the current context is an image context whose pixels nothing has asked for yet: its
// picture would be blank.
bool _UIGraphicsCurrentImageContextIsUntouched();
// Translates the current context's CTM, without making an image context's bitmap yet.
void _UIGraphicsTranslateCurrentContext(CGFloat tx, CGFloat ty);
