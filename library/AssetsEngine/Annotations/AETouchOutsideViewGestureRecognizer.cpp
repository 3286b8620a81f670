#include "AETouchOutsideViewGestureRecognizer.h"

#include "UIKit/UIEvent.h"
#include "UIKit/UITouch.h"

#include <algorithm>

AETouchOutsideViewGestureRecognizerPtr AETouchOutsideViewGestureRecognizer::make(const UIActionTargetPtr &target,
                                                                                 const QString &action,
                                                                                 const UIViewPtr &watchView) {
  auto recognizer = std::make_shared<AETouchOutsideViewGestureRecognizer>();
  recognizer->setWatchView(watchView);
  recognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(recognizer));
  recognizer->addTargetAction(target, action);
  return recognizer;
}

AETouchOutsideViewGestureRecognizer::AETouchOutsideViewGestureRecognizer() : UIGestureRecognizer(nullptr, {}) {}

void AETouchOutsideViewGestureRecognizer::addTargetAction(const UIActionTargetPtr &target, const QString &action) {
  AETouchOutsideViewGestureRecognizerTarget record(target, action);
  if (std::find(m_targets.begin(), m_targets.end(), record) == m_targets.end()) m_targets.push_back(record);
}

void AETouchOutsideViewGestureRecognizer::removeTargetAction(const UIActionTargetPtr &target, const QString &action) {
  std::erase_if(m_targets, [&](const AETouchOutsideViewGestureRecognizerTarget &record) {
    return (!target || record.identity() == target.get()) && (action.isEmpty() || record.action() == action);
  });
}

void AETouchOutsideViewGestureRecognizer::touchesBeganWithEvent(const UITouchSet &touches,
                                                                const std::shared_ptr<UIEvent> &event) {
  bool inside = false;
  if (const UIViewPtr watch = watchView()) {
    for (const UITouchPtr &touch : touches)
      if (CGRectContainsPoint(watch->bounds(), touch->locationInView(watch))) {
        inside = true;
        break;
      }
  }
  bool othersDown = false;
  if (event) {
    for (const UITouchPtr &touch : event->allTouches())
      if (std::find(touches.begin(), touches.end(), touch) == touches.end()) {
        othersDown = true;
        break;
      }
  }
  if (!inside && !othersDown) {
    // A snapshot: a target may remove itself (or another) while it hides.
    const std::vector<AETouchOutsideViewGestureRecognizerTarget> targets = m_targets;
    const auto self = std::static_pointer_cast<UIActionTarget>(
        std::static_pointer_cast<AETouchOutsideViewGestureRecognizer>(shared_from_this()));
    for (const auto &record : targets)
      if (const UIActionTargetPtr target = record.target())
        target->performActionWithSenderForEvent(record.action(), self, event);
  }
  if (inside || !othersDown)
    setState(UIGestureRecognizerStateFailed);
  else
    setState(UIGestureRecognizerStateBegan);
}

bool AETouchOutsideViewGestureRecognizer::shouldRecognizeSimultaneouslyWithGestureRecognizer(
    const UIGestureRecognizerPtr &, const UIGestureRecognizerPtr &) {
  return false;
}
