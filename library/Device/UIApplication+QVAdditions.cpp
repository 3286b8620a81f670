#include "UIApplication+QVAdditions.h"

#include <algorithm>

namespace QV {

float statusBarHeight(const std::shared_ptr<UIApplication> &application) {
  const CGRect frame = application ? application->statusBarFrame() : CGRectZero;
  if (frame == CGRectZero) return 20.0f;
  return float(std::min(frame.size.width, frame.size.height));
}

} // namespace QV
