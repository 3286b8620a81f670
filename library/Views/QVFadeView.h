#pragma once
// A gradient from one colour to the same colour transparent, in one of four directions, laid
// over the edge of other views; touches pass through it.

#include "Views/QVGradientView.h"

class QVFadeView;
using QVFadeViewPtr = std::shared_ptr<QVFadeView>;

class QVFadeView : public QVGradientView {
public:
  explicit QVFadeView(const CGRect &frame = CGRectZero);

  // The colour the fade starts from; the view's own background stays as it is. Hides the view's
  // setter: call it on a fade view.
  void setBackgroundColor(const UIColorPtr &color);
  // 0 fades downward from the top, 1 upward, 2 rightward from the left, 3 leftward; other values
  // change nothing.
  void setDirection(int direction);
};
