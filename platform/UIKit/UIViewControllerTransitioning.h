#pragma once
// Controller transitions: the animator and transitioning-delegate protocols a presenter (or a
// container) asks, the context an animator works in, and the coordinator that lets others animate
// alongside a transition or a rotation.

#include "UIViewController.h"

#include "CoreGraphics/CGAffineTransform.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

inline const QString UITransitionContextFromViewControllerKey =
    QStringLiteral("UITransitionContextFromViewControllerKey");
inline const QString UITransitionContextToViewControllerKey = QStringLiteral("UITransitionContextToViewControllerKey");
inline const QString UITransitionContextFromViewKey = QStringLiteral("UITransitionContextFromViewKey");
inline const QString UITransitionContextToViewKey = QStringLiteral("UITransitionContextToViewKey");

// What an animator is handed: the container its views animate in, the two controllers with their
// frames, and the call that ends the transition.
class UIViewControllerContextTransitioning {
public:
  virtual ~UIViewControllerContextTransitioning() = default;
  virtual UIViewPtr containerView() const = 0;
  virtual bool isAnimated() const = 0;
  virtual bool isInteractive() const { return false; }
  virtual bool transitionWasCancelled() const = 0;
  virtual UIModalPresentationStyle presentationStyle() const = 0;
  // The animator calls this once its animation is over; NO puts things back as they were.
  virtual void completeTransition(bool didComplete) = 0;
  virtual UIViewControllerPtr viewControllerForKey(const QString &key) const = 0;
  virtual UIViewPtr viewForKey(const QString &key) const = 0;
  // CGRectZero where the controller's view has no set frame (appearing or leaving).
  virtual CGRect initialFrameForViewController(const UIViewControllerPtr &controller) const = 0;
  virtual CGRect finalFrameForViewController(const UIViewControllerPtr &controller) const = 0;
  virtual CGAffineTransform targetTransform() const { return CGAffineTransformIdentity; }
};
using UIViewControllerContextTransitioningPtr = std::shared_ptr<UIViewControllerContextTransitioning>;

class UIViewControllerAnimatedTransitioning {
public:
  virtual ~UIViewControllerAnimatedTransitioning() = default;
  virtual double transitionDuration(const UIViewControllerContextTransitioningPtr &transitionContext) = 0;
  virtual void animateTransition(const UIViewControllerContextTransitioningPtr &transitionContext) = 0;
  virtual void animationEnded(bool transitionCompleted) { (void)transitionCompleted; }
};
using UIViewControllerAnimatedTransitioningPtr = std::shared_ptr<UIViewControllerAnimatedTransitioning>;

// Asked for the animators of a custom presentation; null answers use the standard transition.
class UIViewControllerTransitioningDelegate {
public:
  virtual ~UIViewControllerTransitioningDelegate() = default;
  virtual UIViewControllerAnimatedTransitioningPtr
  animationControllerForPresentedControllerPresentingControllerSourceController(const UIViewControllerPtr &presented,
                                                                                const UIViewControllerPtr &presenting,
                                                                                const UIViewControllerPtr &source) {
    (void)presented, (void)presenting, (void)source;
    return nullptr;
  }
  virtual UIViewControllerAnimatedTransitioningPtr
  animationControllerForDismissedController(const UIViewControllerPtr &dismissed) {
    (void)dismissed;
    return nullptr;
  }
};

// What a coordinator tells the blocks run alongside it.
class UIViewControllerTransitionCoordinatorContext {
public:
  virtual ~UIViewControllerTransitionCoordinatorContext() = default;
  virtual bool isAnimated() const = 0;
  virtual bool isCancelled() const { return false; }
  virtual bool isInteractive() const { return false; }
  virtual UIModalPresentationStyle presentationStyle() const = 0;
  virtual double transitionDuration() const = 0;
  virtual UIViewControllerPtr viewControllerForKey(const QString &key) const = 0;
  virtual UIViewPtr viewForKey(const QString &key) const = 0;
  virtual UIViewPtr containerView() const = 0;
  // A rotation's turn (the inverse of what the interface turns by); identity otherwise.
  virtual CGAffineTransform targetTransform() const = 0;
};
using UIViewControllerTransitionCoordinatorContextPtr = std::shared_ptr<UIViewControllerTransitionCoordinatorContext>;

class UIViewControllerTransitionCoordinator : public UIViewControllerTransitionCoordinatorContext {
public:
  using Block = std::function<void(const UIViewControllerTransitionCoordinatorContextPtr &context)>;
  // `animation` runs inside the transition's animation, `completion` after it; NO when the
  // transition is over already (neither runs then).
  virtual bool animateAlongsideTransitionCompletion(Block animation, Block completion) = 0;
};

// Platform layer: the context presentations (and containers) hand their animators. It ends once:
// the first completeTransition wins; one that never comes is logged after kCompletionTimeout
// seconds and the transition then completes, so the controllers are not left half-way.
class _UIViewControllerTransitionContext : public UIViewControllerContextTransitioning,
                                           public std::enable_shared_from_this<_UIViewControllerTransitionContext> {
public:
  static constexpr double kCompletionTimeout = 5.0;

  UIViewPtr containerView() const override { return m_containerView; }
  void setContainerView(const UIViewPtr &view) { m_containerView = view; }
  bool isAnimated() const override { return m_animated; }
  void setAnimated(bool animated) { m_animated = animated; }
  bool transitionWasCancelled() const override { return m_cancelled; }
  UIModalPresentationStyle presentationStyle() const override { return m_style; }
  void setPresentationStyle(UIModalPresentationStyle style) { m_style = style; }
  void completeTransition(bool didComplete) override;
  UIViewControllerPtr viewControllerForKey(const QString &key) const override;
  UIViewPtr viewForKey(const QString &key) const override;
  CGRect initialFrameForViewController(const UIViewControllerPtr &controller) const override;
  CGRect finalFrameForViewController(const UIViewControllerPtr &controller) const override;

  // The two sides: controller, the view the animator moves (null when it is not to touch it),
  // and the frames.
  void setFrom(const UIViewControllerPtr &controller, const UIViewPtr &view, const CGRect &initial,
               const CGRect &final);
  void setTo(const UIViewControllerPtr &controller, const UIViewPtr &view, const CGRect &initial, const CGRect &final);
  // Runs once, with what completeTransition was given.
  void setCompletion(std::function<void(bool didComplete)> completion) { m_completion = std::move(completion); }
  // Starts the time-out; `what` names the transition in the log line.
  void startCompletionTimeout(const QString &what);
  bool isComplete() const { return m_complete; }

private:
  struct Side {
    std::weak_ptr<UIViewController> controller;
    UIViewPtr view;
    CGRect initial, final;
  };
  const Side *sideOf(const UIViewControllerPtr &controller) const;

  UIViewPtr m_containerView;
  Side m_from, m_to;
  bool m_animated = true;
  bool m_cancelled = false;
  bool m_complete = false;
  UIModalPresentationStyle m_style = UIModalPresentationFullScreen;
  std::function<void(bool)> m_completion;
};

// Platform layer: a coordinator over one transition or rotation. The owner runs the alongside
// animations inside its animation block and the completions once it is over.
class _UIViewControllerTransitionCoordinator
    : public UIViewControllerTransitionCoordinator,
      public std::enable_shared_from_this<_UIViewControllerTransitionCoordinator> {
public:
  bool animateAlongsideTransitionCompletion(Block animation, Block completion) override;
  bool isAnimated() const override { return m_duration > 0; }
  UIModalPresentationStyle presentationStyle() const override { return m_style; }
  double transitionDuration() const override { return m_duration; }
  UIViewControllerPtr viewControllerForKey(const QString &key) const override;
  UIViewPtr viewForKey(const QString &key) const override;
  UIViewPtr containerView() const override { return m_containerView; }
  CGAffineTransform targetTransform() const override { return m_targetTransform; }

  void setDuration(double duration) { m_duration = duration; }
  void setPresentationStyle(UIModalPresentationStyle style) { m_style = style; }
  void setContainerView(const UIViewPtr &view) { m_containerView = view; }
  void setTargetTransform(const CGAffineTransform &transform) { m_targetTransform = transform; }
  void setControllers(const UIViewControllerPtr &from, const UIViewControllerPtr &to);
  // Each runs its blocks once, in the order they were added (a block may add another: it runs too).
  void runAlongsideAnimations();
  void runCompletions();

private:
  std::vector<Block> m_animations, m_completions;
  bool m_animationsRan = false, m_over = false;
  double m_duration = 0;
  UIModalPresentationStyle m_style = UIModalPresentationFullScreen;
  UIViewPtr m_containerView;
  CGAffineTransform m_targetTransform = CGAffineTransformIdentity;
  std::weak_ptr<UIViewController> m_from, m_to;
};
using _UIViewControllerTransitionCoordinatorPtr = std::shared_ptr<_UIViewControllerTransitionCoordinator>;
