#include "Controllers/Player/EDAVSeekGestures.h"

#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"

EDAVSeekGestures::EDAVSeekGestures() = default;

EDAVSeekGestures::~EDAVSeekGestures() {
  for (const auto &hold : {m_previousHold, m_nextHold})
    if (hold) hold->setDelegate(std::weak_ptr<UIGestureRecognizerDelegate>());
}

void EDAVSeekGestures::install(const UIButtonPtr &previous, const UIButtonPtr &next, const UIActionTargetPtr &target,
                               const std::weak_ptr<UIGestureRecognizerDelegate> &delegate) {
  const auto pair = [&](const UIButtonPtr &button, const QString &tap, const QString &hold,
                        std::shared_ptr<UITapGestureRecognizer> &tapRecognizer,
                        std::shared_ptr<UILongPressGestureRecognizer> &holdRecognizer) {
    tapRecognizer = std::make_shared<UITapGestureRecognizer>(target, tap);
    holdRecognizer = std::make_shared<UILongPressGestureRecognizer>(target, hold);
    holdRecognizer->setDelegate(delegate);
    holdRecognizer->setAllowableMovement(30);
    tapRecognizer->requireGestureRecognizerToFail(holdRecognizer);
    button->addGestureRecognizer(tapRecognizer);
    button->addGestureRecognizer(holdRecognizer);
  };
  pair(previous, m_actions.rewindTapped, m_actions.rewindHeld, m_previousTap, m_previousHold);
  pair(next, m_actions.forwardTapped, m_actions.forwardHeld, m_nextTap, m_nextHold);
}

bool EDAVSeekGestures::dispatch(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                const Handlers &handlers) const {
  const auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
  const bool ended = recognizer && recognizer->state() == UIGestureRecognizerStateEnded;
  if (action == m_actions.rewindTapped) {
    if (ended) handlers.rewindTapped();
  } else if (action == m_actions.forwardTapped) {
    if (ended) handlers.forwardTapped();
  } else if (action == m_actions.rewindHeld) {
    handlers.rewindHeld(recognizer);
  } else if (action == m_actions.forwardHeld) {
    handlers.forwardHeld(recognizer);
  } else {
    return false;
  }
  return true;
}

bool EDAVSeekGestures::simultaneous(const UIGestureRecognizerPtr &recognizer, const UIGestureRecognizerPtr &other) const {
  return (recognizer == m_previousHold && other == m_previousTap) || (recognizer == m_nextHold && other == m_nextTap);
}
