#include "Shell/Controllers/LMRViewUtils.h"

void LMRViewUtils::colorViewsStartingColor(const UIViewPtr &view, const UIColorPtr &color) {
  if (!view) return;
  view->setBackgroundColor(color);
  UIColorPtr shade = color;
  for (const UIViewPtr &subview : view->subviews()) {
    // Grey colours are read through their red, green and blue form too.
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (shade) (void)shade->getRed(&r, &g, &b, &a);
    shade = UIColor::colorWithRed(r * 0.9, g * 0.9, b * 0.9, a);
    colorViewsStartingColor(subview, shade);
  }
}
