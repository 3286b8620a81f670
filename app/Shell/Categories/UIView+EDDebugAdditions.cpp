#include "Shell/Categories/UIView+EDDebugAdditions.h"

#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"

namespace ED {
void debugDrawBorder(const UIViewPtr &view) {
  if (!view) return;
  view->layer()->setBorderColor(UIColor::greenColor()->CGColor());
  view->layer()->setBorderWidth(1);
}
} // namespace ED
