#pragma once
// Application-icon renderings of an image and the toolkit's own images. spi_applicationIcon (the
// icon format 2, precomposed) is in Categories/UIImage+EDAdditions.h; the other formats render the same way
// here. The toolkit has no images of its own here: spi_kitImageNamed answers nil (said once).

#include "UIKit/UIImage.h"

namespace ED {

UIImagePtr spi_applicationIconImageForFormatPrecomposed(const UIImagePtr &image, int format, bool precomposed);
UIImagePtr spi_applicationIconImageForFormatPrecomposedScale(const UIImagePtr &image, int format, bool precomposed,
                                                             CGFloat scale);
UIImagePtr spi_kitImageNamed(const QString &name);

} // namespace ED
