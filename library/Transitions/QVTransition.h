#pragma once
// A one-shot animated change inside a parent controller's view. It lays a clipping transition view
// over the parent view, runs what its subclass animates inside one UIView animation block, counts
// every animation it starts and, once the last has stopped, cleans up, tells the parent and its
// delegate and runs its completion. A parent runs a copy of what it is handed, so a configured
// transition works as a template.

#include "Foundation/NSObject.h"
#include "QuartzCore/CAAnimation.h"
#include "UIKit/UIViewController.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QVTransition;
using QVTransitionPtr = std::shared_ptr<QVTransition>;

enum QVTransitionRole : NSInteger {
  QVTransitionRoleNone = 0,
  QVTransitionRoleAppearing = 1,
  QVTransitionRoleDisappearing = 2,
  QVTransitionRoleParent = 3,
};

// Every method optional: the bodies do what the transition does when the delegate does not
// answer.
class QVTransitionDelegate {
public:
  virtual ~QVTransitionDelegate() = default;
  virtual void transitionWillStart(const QVTransitionPtr &transition) { (void)transition; }
  virtual void transitionDidStart(const QVTransitionPtr &transition) { (void)transition; }
  virtual void transitionDidComplete(const QVTransitionPtr &transition, bool finished) {
    (void)transition, (void)finished;
  }
  // The on-screen rectangle, in the parent view's coordinates, that cover transitions open from
  // and close onto; empty when not answered.
  virtual std::optional<CGRect> transitionRectInView(const UIViewPtr &parentView, const QVTransitionPtr &transition) {
    (void)parentView, (void)transition;
    return std::nullopt;
  }
};

// The parent side of a transition; a parent controller that is not one hears nothing.
class QVTransitionParent {
public:
  virtual ~QVTransitionParent() = default;
  virtual bool shouldPerformChildTransition(const QVTransitionPtr &transition) {
    (void)transition;
    return true;
  }
  virtual void childTransitionWillStart(const QVTransitionPtr &transition) { (void)transition; }
  virtual void childTransitionDidStart(const QVTransitionPtr &transition) { (void)transition; }
  virtual void childTransitionDidComplete(const QVTransitionPtr &transition, bool finished) {
    (void)transition, (void)finished;
  }
  // The transition was refused by shouldPerformChildTransition and will never run: a queue of
  // transitions drops it here and goes on.
  virtual void childTransitionWasDeclined(const QVTransitionPtr &transition) { (void)transition; }
};

class QVTransition : public NSObject, public CAAnimationDelegate, public std::enable_shared_from_this<QVTransition> {
public:
  // The name of the UIView animation block every transition runs in.
  static const QString kAutomaticTransitionsAnimationID;

  QVTransition();
  QVTransition(std::function<void()> animations, std::function<void(bool finished)> completion);
  ~QVTransition() override;

  static std::shared_ptr<QVTransition> transition() { return std::make_shared<QVTransition>(); }
  static std::shared_ptr<QVTransition> transitionWithAnimationsCompletion(std::function<void()> animations,
                                                                          std::function<void(bool)> completion) {
    return std::make_shared<QVTransition>(std::move(animations), std::move(completion));
  }
  // copyWithZone: a new instance of the same class with the same settings (not its direction,
  // view or running state); the user info is shared with the original.
  QVTransitionPtr copy() const;

  // The class's name until one is set.
  QString identifier() const { return m_identifier.isNull() ? className() : m_identifier; }
  void setIdentifier(const QString &identifier) { m_identifier = identifier; }
  UIViewControllerPtr parentViewController() const { return m_parentViewController; }
  void setParentViewController(const UIViewControllerPtr &parent) { m_parentViewController = parent; }
  std::shared_ptr<QVTransitionDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVTransitionDelegate> &delegate) { m_delegate = delegate; }
  // The stored duration times the float in "TRANSITION_DURATION_MULTIPLIER" when that is set
  // and not 0.
  double duration() const;
  void setDuration(double duration) { m_duration = duration; }
  double delay() const { return m_delay; }
  void setDelay(double delay) { m_delay = delay; }
  // YES only when set, with a positive duration and the parent's view loaded and in a window.
  bool animated() const;
  void setAnimated(bool animated) { m_animated = animated; }
  bool useSnapshots() const { return m_useSnapshots; }
  void setUseSnapshots(bool use) { m_useSnapshots = use; }
  bool shouldAllowInterfaceRotation() const { return m_shouldAllowInterfaceRotation; }
  void setShouldAllowInterfaceRotation(bool allow) { m_shouldAllowInterfaceRotation = allow; }
  bool reverse() const { return m_reverse; }
  virtual void setReverse(bool reverse) { m_reverse = reverse; }
  bool started() const { return m_started; }
  bool animationsFinished() const { return m_animationsFinished; }
  const UIViewPtr &view() const { return m_view; }
  void setView(const UIViewPtr &view) { m_view = view; }
  std::function<void(const QVTransitionPtr &)> setup() const { return m_setup; }
  void setSetup(std::function<void(const QVTransitionPtr &)> setup) { m_setup = std::move(setup); }
  std::function<void()> animationsBlock() const { return m_animationsBlock; }
  void setAnimationsBlock(std::function<void()> block) { m_animationsBlock = std::move(block); }
  std::function<void(bool)> completion() const { return m_completion; }
  void setCompletion(std::function<void(bool)> completion) { m_completion = std::move(completion); }
  // How many animations are running now.
  std::size_t runningAnimationCount() const { return m_caAnimations.size() + m_viewAnimations.size(); }

  UIViewPtr parentView() const;
  CGRect transitionRect() const;
  bool shouldPerformTransition() const;

  void setUserInfoObjectForKey(const QVariant &object, const QString &key);
  // Null when none has been set.
  std::shared_ptr<QVariantMap> mutableUserInfoCreateIfNeeded(bool create);
  QVariantMap userInfo() const { return m_userInfo ? *m_userInfo : QVariantMap(); }

  // The entry point the parent calls once the transition is configured.
  virtual void beginTransition();

  virtual QVTransitionRole roleForViewController(const UIViewControllerPtr &controller) const;

  // Adds a Core Animation animation whose delegate is this transition and counts it at once, so
  // that a UIView block that animates nothing cannot end the transition before the layer starts
  // it on its first frame.
  void addCountedAnimation(const CALayerPtr &layer, const CAAnimationPtr &animation, const QString &key);

  // Bookkeeping, fed by the UIView block's notices and by Core Animation's.
  void animationStarted(const CAAnimationPtr &animation);
  void animationStarted(const QString &viewAnimationID);
  void animationEnded(const CAAnimationPtr &animation, bool finished);
  void animationEnded(const QString &viewAnimationID, bool finished);
  void UIViewAnimationDidStart(const QString &animationID, void *context);
  void UIViewAnimationDidStop(const QString &animationID, bool finished, void *context);
  void animationDidStart(const CAAnimationPtr &animation) override;
  void animationDidStop(const CAAnimationPtr &animation, bool finished) override;

protected:
  // Subclass hooks. prepareTransition: call the base first (it makes the transition view).
  // performTransition: animating subclasses override it without calling the base; the base
  // animates nothing, so the block alone ends the transition. cleanupTransition: call the base (it
  // removes the transition view). transitionDidEnd: call the base first.
  virtual void prepareTransition();
  virtual void performTransition();
  virtual void cleanupTransition();
  virtual void transitionDidEnd();

  virtual void beginAnimation();
  virtual void performAnimatedTransition();
  virtual void performNonAnimatedTransition();
  virtual void prepareViewControllers();
  virtual void cleanupViewControllers();
  virtual void transitionDidStart();
  virtual void notifyTransitionWillStart();
  virtual void notifyTransitionDidStart();
  virtual void notifyTransitionDidEnd();

  // copyWithZone's two halves: a new instance through init, then the settings.
  virtual QVTransitionPtr newInstance() const { return std::make_shared<QVTransition>(); }
  virtual void copySettingsTo(QVTransition &copy) const;

  void setAnimationsFinished(bool finished) { m_animationsFinished = finished; }

private:
  void animationRemoved(bool finished);
  QVTransitionParent *transitionParent() const;

  QString m_identifier;
  UIViewControllerPtr m_parentViewController;
  std::weak_ptr<QVTransitionDelegate> m_delegate;
  double m_duration;
  double m_delay = 0;
  bool m_animated = true;
  bool m_useSnapshots = false;
  bool m_shouldAllowInterfaceRotation = false;
  bool m_reverse = false;
  bool m_started = false;
  bool m_animationsFinished = true;
  bool m_ended = false;
  UIViewPtr m_view;
  std::shared_ptr<QVariantMap> m_userInfo;
  std::vector<CAAnimationPtr> m_caAnimations;
  QStringList m_viewAnimations;
  std::function<void(const QVTransitionPtr &)> m_setup;
  std::function<void()> m_animationsBlock;
  std::function<void(bool)> m_completion;
};
