#pragma once
// The layer gallery: one scene of what the compositor draws (rounded card with border and blurred
// shadow, rotated and mirrored contents, a perspective hinge at half way, an even-odd mask, group
// opacity), and a tablet page around it with bands of colour and two backdrop blurs. Goldens and
// benchmarks paint the same pictures.

#include "QuartzCore/CALayer.h"

namespace lumora::test {

CGColorRef rgb(double r, double g, double b, double a = 1);
// A layer with the frame and background colour.
CALayerPtr solid(const CGRect &frame, const CGColorRef &color);

struct Gallery {
  CALayerPtr root, cover;
};

// 160 × 120 points.
Gallery galleryScene();
// 768 × 1024 points: the scene scaled to the width, bands below it, a light and a dark backdrop.
CALayerPtr tabletGalleryPage();

} // namespace lumora::test
