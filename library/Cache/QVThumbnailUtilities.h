#pragma once
// Scaling and bitmap helpers for thumbnails.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"

#include <cstdint>

class QVThumbnailUtilities {
public:
  // Option bit: a size close to the 2:3 portrait ratio is made exactly 2:3.
  static constexpr int32_t kSnapToPortraitRatioOption = 2;

  // The source scaled to fit inside the destination, keeping its aspect, with sides rounded to
  // whole screen pixels. A source without area gives the zero size.
  static CGSize proportionalScaleSize(CGSize source, CGSize destination, int32_t options);
  // A BGR bitmap of whole pixels (the fourth byte unused), high-quality interpolation; null for an
  // empty size.
  static CGContextRef newBitmapContextForSize(CGSize size);
  // The context's pixels as they are now (scale 1); null without a context.
  static UIImagePtr finalizeBitmap(const CGContextRef &context);
  // The image drawn at its proportional size inside `size`; the image itself when it already has
  // that size and there are no options.
  static UIImagePtr scaleImage(const UIImagePtr &image, CGSize size, int32_t options);
};
