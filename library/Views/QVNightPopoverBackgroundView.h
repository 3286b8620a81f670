#pragma once
// The popover background of the night page theme; the content keeps its own look.

#include "Views/QVPopoverBackgroundView.h"

class QVNightPopoverBackgroundView : public QVPopoverBackgroundView {
public:
  explicit QVNightPopoverBackgroundView(const CGRect &frame = CGRectZero);
  static bool wantsDefaultContentAppearance() { return false; }
};
