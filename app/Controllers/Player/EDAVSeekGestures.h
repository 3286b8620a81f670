#pragma once
// The previous and next buttons' gestures, shared by the player and its notes mode: a tap (to the
// start, to the end) that waits for the hold to fail, and a hold that fast-seeks while it lasts.

#include "UIKit/UIButton.h"
#include "UIKit/UIGestureRecognizer.h"

#include <functional>
#include <memory>

class UILongPressGestureRecognizer;
class UITapGestureRecognizer;

class EDAVSeekGestures {
public:
  struct Handlers {
    std::function<void()> rewindTapped, forwardTapped;
    std::function<void(const UIGestureRecognizerPtr &)> rewindHeld, forwardHeld;
  };
  ~EDAVSeekGestures();
  // The holds ask the delegate whether their tap may run with them (simultaneous()).
  void install(const UIButtonPtr &previous, const UIButtonPtr &next, const UIActionTargetPtr &target,
               const std::weak_ptr<UIGestureRecognizerDelegate> &delegate);
  // True when the action was one of the four (a tap acts once it has ended).
  static bool dispatch(const QString &action, const std::shared_ptr<UIActionTarget> &sender, const Handlers &handlers);
  // Only each hold with its own button's tap.
  bool simultaneous(const UIGestureRecognizerPtr &recognizer, const UIGestureRecognizerPtr &other) const;

private:
  std::shared_ptr<UITapGestureRecognizer> m_previousTap, m_nextTap;
  std::shared_ptr<UILongPressGestureRecognizer> m_previousHold, m_nextHold;
};
