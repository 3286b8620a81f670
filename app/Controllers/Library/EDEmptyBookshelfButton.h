#pragma once
// An empty shelf's self-contained card: a white button with a soft shadow cut off at its bottom
// edge, the empty-shelf message and a faint cap, that pops into place and shrinks away. No screen
// makes one today (the shelf shows EDEmptyBookshelfView); the accessibility layer knows it.

#include "QuartzCore/CAAnimation.h"
#include "UIKit/UIButton.h"

#include <memory>

class EDEmptyBookshelfButton;
using EDEmptyBookshelfButtonPtr = std::shared_ptr<EDEmptyBookshelfButton>;

class EDEmptyBookshelfButton : public UIButton, public CAAnimationDelegate {
public:
  // Use button(): the parts are added after construction.
  explicit EDEmptyBookshelfButton(const CGRect &frame);

  // A new, fully built button: 240 × 200 on the tablet, 190 × 128 on phones, at the origin.
  static EDEmptyBookshelfButtonPtr button();

  // Grows out of nothing, overshooting, and fades in, into the frame.
  void popToFrameDuration(const CGRect &frame, double duration);
  // Shrinks and fades out; the button leaves its superview when the shrink finishes.
  void removeFromSuperviewAnimatedWithDuration(double duration);
  // Only a finished shrink removes the button; one cut off leaves it where it is.
  void animationDidStop(const CAAnimationPtr &animation, bool finished) override;
};
