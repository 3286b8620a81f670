#pragma once
// The kit's current graphics context: a stack per thread, and image contexts whose user space has
// its origin at the top-left corner, in points, at the scale asked for.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"

#include <memory>

class UIImage;

// Null when this thread has no current context.
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(const CGContextRef &context);
void UIGraphicsPopContext();

// A bitmap context of `size` points at `scale` (0: the main screen's scale), transparent unless
// opaque, made current on this thread.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// Scale 1, not opaque.
void UIGraphicsBeginImageContext(CGSize size);
// The current image context's picture (its scale, upright); null when the current context is not
// an image context.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Ends the current image context; does nothing but log when the current context is not one.
void UIGraphicsEndImageContext();

// Fills or frames (one point wide) a rectangle of the current context with its fill colour.
void UIRectFill(const CGRect &rect);
void UIRectFillUsingBlendMode(const CGRect &rect, CGBlendMode mode);
void UIRectFrame(const CGRect &rect);
void UIRectClip(const CGRect &rect);
