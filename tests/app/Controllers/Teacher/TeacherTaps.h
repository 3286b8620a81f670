#pragma once
// A finger down and up at the middle of a view, in the view's own window (a popover's too), the
// virtual clock moved on between by `advance`.

#include "UIKit/PlatformInput.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace lumora::test {

template <class Advance> void tapMiddleOfView(const UIViewPtr &view, Advance advance) {
  ASSERT_TRUE(view && view->window());
  const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
  const CGPoint at = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
  platform::sendTouches(view->window(), {{1, UITouchPhaseBegan, at}});
  advance(0.05);
  platform::sendTouches(view->window(), {{1, UITouchPhaseEnded, at}});
}

} // namespace lumora::test
