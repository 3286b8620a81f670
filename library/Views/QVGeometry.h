#pragma once
// Layout arithmetic over the geometry values: ceiling, centring (also on the pixel grid), aspect
// fit and fill, one-field replacement, angles and the end point of a gradient ray. Lengths are
// computed in single precision, as the views expect.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"

CGRect QVRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height);
CGRect QVRectCeil(CGRect rect);
CGRect QVRectScale(CGRect rect, CGFloat factor);
CGRect QVRectCenteredInRect(CGRect rect, CGRect container);
CGPoint QVRectGetCeiledCenter(CGRect rect);
CGRect QVRectCenteredInRectPixelAligned(CGRect rect, CGRect container, CGFloat scale);
CGRect QVRectCenteredHorizontallyInRect(CGRect rect, CGRect container, CGFloat scale);
CGRect QVRectCenteredVerticallyInRect(CGRect rect, CGRect container, CGFloat scale);
CGRect QVRectCenteredOnPoint(CGRect rect, CGPoint point, CGFloat scale);
CGRect QVRectAspectFitInRect(CGRect rect, CGRect container);
CGRect QVRectWithX(CGRect rect, CGFloat x);
CGRect QVRectWithY(CGRect rect, CGFloat y);
CGRect QVRectWithWidth(CGRect rect, CGFloat width);
CGRect QVRectWithHeight(CGRect rect, CGFloat height);
CGRect QVRectWithOrigin(CGRect rect, CGPoint origin);
CGRect QVRectWithSize(CGRect rect, CGSize size);
CGPoint QVRectEdgePointAtAngle(CGRect rect, CGFloat angle);
CGSize QVSizeScale(CGSize size, CGFloat factor);
CGPoint QVPointScale(CGPoint point, CGFloat factor);
CGSize QVSizeRound(CGSize size);
CGPoint QVSizeRound(CGPoint point);
CGSize QVSizeSwap(CGSize size);
CGSize QVSizeMakeEven(CGSize size);
CGSize QVSizeCapIfLarger(CGSize size, CGSize limit);
float QVSizeAspectFitScale(CGSize size, CGSize bounds);
float QVSizeAspectFillScale(CGSize size, CGSize bounds);
CGSize QVSizeAspectFit(CGSize size, CGSize bounds);
CGSize QVSizeAspectFill(CGSize size, CGSize bounds);
CGFloat QVRoundToScreenPixel(CGFloat length);
float QVDegreesToRadians(float degrees);
float QVRadiansToDegrees(float radians);
void QVGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// Into the device's saved-photos album, with no completion.
void QVImageWriteToSavedPhotosAlbum(const UIImagePtr &image);

namespace QV::testing {
// Forgets the kept screen scales, so a test can switch the device profile.
void resetGeometryScales();
} // namespace QV::testing
