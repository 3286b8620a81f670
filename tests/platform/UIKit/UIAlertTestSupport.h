#pragma once
// Pictures of a part of a window, at the screen's scale, for the alert and sheet goldens.

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIWindow.h"

#include <QImage>

namespace lumora::test {

// `rect` of the window (its coordinates), drawn after pending layout.
inline QImage pictureOfWindowRect(const UIWindowPtr &window, const CGRect &rect) {
  window->layoutIfNeeded();
  const CGFloat scale = UIDeviceProfile::current().scale;
  const QImage image = CACompositor::renderImage(*window->layer(), window->bounds().size, scale);
  return image.copy(
      QRectF(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale).toRect());
}

} // namespace lumora::test
