#pragma once
// Frame arithmetic for placing a child inside or a sibling beside a view, pixel alignment to the
// main screen, shape masks for rounded corners and circles, and the finder of a bar's hairline.

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGPath.h"
#include "UIKit/UIView.h"

// x and y rounded to the main screen's pixel grid; width and height kept.
CGRect EDRectPixelAlignedOrigin(CGRect rect);
// All four values rounded to the main screen's pixel grid.
CGRect EDRectPixelAligned(CGRect rect);

namespace ED {

// Children, in the receiver's bounds; nothing is rounded unless said so.
CGRect verticallyCenteredFrameForChildFrame(const UIViewPtr &view, CGRect childFrame);
// Integral.
CGRect horizontallyCenteredFrameForChildFrame(const UIViewPtr &view, CGRect childFrame);
// Integral.
CGRect centeredChildFrameWithChildBounds(const UIViewPtr &view, CGRect childBounds);
CGRect leftAlignedChildFrame(const UIViewPtr &view, CGRect childFrame, CGFloat leftMargin);
CGRect rightAlignedChildFrame(const UIViewPtr &view, CGRect childFrame, CGFloat rightMargin);
CGRect bottomAlignedFrame(const UIViewPtr &view, CGRect childFrame, CGFloat bottomMargin);
// Siblings, beside the receiver's frame.
CGRect leftAlignedFrame(const UIViewPtr &view, CGRect siblingFrame, CGFloat rightMargin);
CGRect rightAlignedFrame(const UIViewPtr &view, CGRect siblingFrame, CGFloat leftMargin);
// The length of one device pixel on the main screen.
CGFloat onePixelForMainScreen();

// A new shape layer over the bounds with the path as its shape becomes the layer's mask.
void applyBorderRadiusWithMask(const UIViewPtr &view, const CGPathRef &path);
void setBottomCornerRadius(const UIViewPtr &view, CGFloat radius);
void setTopCornerRadius(const UIViewPtr &view, CGFloat radius);
// An ellipse filling (0, 0, w, h), centred at (w / 2, h / 2), becomes the layer's mask.
void addCircleMaskWithSize(const UIViewPtr &view, CGSize size);

// The first subview, searched depth first in order, no taller than the screen's scale in points:
// a bar's hairline. One found below a direct subview is turned grey on the way out; nil for none.
UIViewPtr findBottomBorderView(const UIViewPtr &view);

} // namespace ED
