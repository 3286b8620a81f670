#pragma once
// The classes of a layer document, for NSKeyedUnarchiver's secure form. Each object is coded
// under its property names:
// - CALayer, CAShapeLayer, CAGradientLayer: the geometry, look and timing properties ("bounds",
//   "position", "transform", "opacity", "backgroundColor", "contents", "name", "geometryFlipped",
//   "beginTime", "duration", "repeatCount", ... ; shape "path", "fillColor", ...; gradient
//   "colors", "locations", ...), "sublayers" (an array of layers), "mask", and "animationKeys"
//   with "animations" (two arrays of one length: the animations in the order they were added).
// - CABasicAnimation, CAKeyframeAnimation, CAAnimationGroup: their timing ("duration",
//   "beginTime", "repeatCount", "fillMode", "removedOnCompletion", "timingFunction", ...), "keyPath",
//   "fromValue"/"toValue"/"byValue", "values"/"keyTimes"/"timingFunctions", "animations".
// - CAMediaTimingFunction: "c1x", "c1y", "c2x", "c2y".
// - NSValue: "NS.type" "CGPoint" ("x", "y"), "CGSize" ("width", "height"), "CGRect" (all four) or
//   "CATransform3D" ("m11" ... "m44").
// - CGColor: "red", "green", "blue", "alpha" (0...1); CGPath: "elements", a text of "M x y",
//   "L x y", "Q cx cy x y", "C c1x c1y c2x c2y x y" and "Z"; CGImage: "data", PNG or JPEG bytes.
// Values come out as the QVariants the layers' key-value storage takes; layers as CALayerPtr,
// animations as CAAnimationPtr, timing functions as CAMediaTimingFunctionPtr.

#include "CAAnimation.h"
#include "CALayer.h"

#include "Foundation/NSKeyedUnarchiver.h"

// Foundation's classes and the ones above.
const NSArchiveClasses &CALayerDocumentArchiveClasses();

// The largest picture a document may carry, in pixels a side.
inline constexpr int kCAArchiveMaxImageSide = 8192;
