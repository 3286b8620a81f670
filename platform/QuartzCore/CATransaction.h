#pragma once
// Groups of layer changes on the main thread: whether actions run, the duration and timing of
// implicit animations, and a completion block once the group's animations have all ended.

#include "CAMediaTimingFunction.h"

#include <functional>

class CATransaction {
public:
  static void begin();
  // Runs the completion block on a later main-loop turn once every animation added inside has
  // stopped (at once on the next turn when none was).
  static void commit();
  static bool disableActions();
  static void setDisableActions(bool disable);
  // 0.25 s unless set.
  static double animationDuration();
  static void setAnimationDuration(double duration);
  static CAMediaTimingFunctionPtr animationTimingFunction();
  static void setAnimationTimingFunction(const CAMediaTimingFunctionPtr &function);
  static void setCompletionBlock(std::function<void()> block);

  // Platform layer: an animation added while a transaction is open counts towards its
  // completion; the returned call marks it stopped.
  static std::function<void()> noteAnimationAdded();
};
