#pragma once
// A debugging aid: paints a view tree in darkening shades so each view's frame shows.

#include "UIKit/UIColor.h"
#include "UIKit/UIView.h"

class LMRViewUtils {
public:
  // The view takes the colour; its k-th subview (from 1) starts from the colour darkened by 0.9
  // to the power k, and its own subviews darken further from there.
  static void colorViewsStartingColor(const UIViewPtr &view, const UIColorPtr &color);
};
