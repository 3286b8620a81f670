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
  // The four actions' names: the main panel's, or another panel's own.
  struct Actions {
    QString rewindTapped = QStringLiteral("rewindButtonTapped:");
    QString rewindHeld = QStringLiteral("rewindButtonHeld:");
    QString forwardTapped = QStringLiteral("forwardButtonTapped:");
    QString forwardHeld = QStringLiteral("forwardButtonHeld:");
  };
  EDAVSeekGestures();
  explicit EDAVSeekGestures(Actions actions) : m_actions(std::move(actions)) {}
  struct Handlers {
    std::function<void()> rewindTapped, forwardTapped;
    std::function<void(const UIGestureRecognizerPtr &)> rewindHeld, forwardHeld;
  };
  ~EDAVSeekGestures();
  // The holds ask the delegate whether their tap may run with them (simultaneous()).
  void install(const UIButtonPtr &previous, const UIButtonPtr &next, const UIActionTargetPtr &target,
               const std::weak_ptr<UIGestureRecognizerDelegate> &delegate);
  // True when the action was one of the four (a tap acts once it has ended).
  bool dispatch(const QString &action, const std::shared_ptr<UIActionTarget> &sender, const Handlers &handlers) const;
  // Only each hold with its own button's tap.
  bool simultaneous(const UIGestureRecognizerPtr &recognizer, const UIGestureRecognizerPtr &other) const;

  const std::shared_ptr<UITapGestureRecognizer> &previousTap() const { return m_previousTap; }
  const std::shared_ptr<UITapGestureRecognizer> &nextTap() const { return m_nextTap; }
  const std::shared_ptr<UILongPressGestureRecognizer> &previousHold() const { return m_previousHold; }
  const std::shared_ptr<UILongPressGestureRecognizer> &nextHold() const { return m_nextHold; }

private:
  Actions m_actions;
  std::shared_ptr<UITapGestureRecognizer> m_previousTap, m_nextTap;
  std::shared_ptr<UILongPressGestureRecognizer> m_previousHold, m_nextHold;
};
