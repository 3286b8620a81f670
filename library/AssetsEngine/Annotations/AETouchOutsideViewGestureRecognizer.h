#pragma once
// Fires when a touch begins outside a watched view, so that a popover can close on a touch
// anywhere else. A finger landing while another is down does not count. Its targets are its own
// records; the platform's target list stays empty.

#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIView.h"

#include <QString>

#include <memory>
#include <vector>

// One target and action; equal when both are identical.
class AETouchOutsideViewGestureRecognizerTarget {
public:
  AETouchOutsideViewGestureRecognizerTarget(const UIActionTargetPtr &target, const QString &action)
      : m_target(target), m_identity(target.get()), m_action(action) {}
  UIActionTargetPtr target() const { return m_target.lock(); }
  const QString &action() const { return m_action; }
  const void *identity() const { return m_identity; }
  friend bool operator==(const AETouchOutsideViewGestureRecognizerTarget &a,
                         const AETouchOutsideViewGestureRecognizerTarget &b) {
    return a.m_identity == b.m_identity && a.m_action == b.m_action;
  }

private:
  std::weak_ptr<UIActionTarget> m_target;
  const void *m_identity; // compared only, never followed
  QString m_action;
};

class AETouchOutsideViewGestureRecognizer;
using AETouchOutsideViewGestureRecognizerPtr = std::shared_ptr<AETouchOutsideViewGestureRecognizer>;

class AETouchOutsideViewGestureRecognizer : public UIGestureRecognizer, public UIGestureRecognizerDelegate {
public:
  // initWithTarget:action:watchView: — made through this, as the recogniser is its own delegate.
  static AETouchOutsideViewGestureRecognizerPtr make(const UIActionTargetPtr &target, const QString &action,
                                                     const UIViewPtr &watchView);
  AETouchOutsideViewGestureRecognizer();

  void addTargetAction(const UIActionTargetPtr &target, const QString &action) override;
  // A null target or an empty action matches all.
  void removeTargetAction(const UIActionTargetPtr &target, const QString &action) override;
  std::size_t targetCount() const { return m_targets.size(); }

  UIViewPtr watchView() const { return m_watchView.lock(); }
  void setWatchView(const UIViewPtr &view) { m_watchView = view; }

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr &recognizer,
                                                          const UIGestureRecognizerPtr &other) override;

private:
  std::weak_ptr<UIView> m_watchView;
  std::vector<AETouchOutsideViewGestureRecognizerTarget> m_targets;
};
