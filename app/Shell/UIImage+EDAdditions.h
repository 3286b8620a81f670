#pragma once
// The application's image additions: an image at an opacity, the binder's notebook tab and the
// application-icon rendering of an image.

#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

namespace ED {

// The image drawn at the opacity (0...1), at its own scale; nil for a nil image.
UIImagePtr imageWithAlpha(const UIImagePtr &image, CGFloat alpha);
// One opaque binder tab filled with the colour, with a faint dark strip along its left edge:
// 9 x 40 points on tablets, 7 x 28 on the iPhone7,1 model, 5 x 26 on other phones.
UIImagePtr notebookTabImageWithColor(const UIColorPtr &color);
// The size of one tab, and the width of its edge strip, on this device.
CGSize notebookTabSize();
CGFloat notebookTabEdgeWidth();
// The image as a precomposed application icon. This platform has no icon renderer, so the image
// comes back as it is (said once in the log).
UIImagePtr spi_applicationIcon(const UIImagePtr &image);

} // namespace ED
