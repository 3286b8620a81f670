#pragma once
// A stack of controllers without a bar whose pushes, pops and swaps are child transitions of the
// base controller: each change of the top is queued and runs after the one before it. A
// controller names the transition that brings it on screen through its transitionItem; otherwise
// the container's default, a horizontal slide, is used.

#include "ViewControllers/QVViewController.h"

#include "UIKit/UIViewController.h"

#include <functional>
#include <vector>

class QVTransitioningNavigationController;
using QVTransitioningNavigationControllerPtr = std::shared_ptr<QVTransitioningNavigationController>;

// The navigation delegate's two messages, with this container as the sender.
class QVTransitioningNavigationControllerDelegate {
public:
  virtual ~QVTransitioningNavigationControllerDelegate() = default;
  virtual void willShowViewControllerAnimated(const QVTransitioningNavigationControllerPtr &navigationController,
                                              const UIViewControllerPtr &viewController, bool animated) {
    (void)navigationController, (void)viewController, (void)animated;
  }
  virtual void didShowViewControllerAnimated(const QVTransitioningNavigationControllerPtr &navigationController,
                                             const UIViewControllerPtr &viewController, bool animated) {
    (void)navigationController, (void)viewController, (void)animated;
  }
};

class QVTransitioningNavigationController : public QVViewController {
  struct Private {};

public:
  // The class's default: a new slide of type 1.
  static QVViewControllerTransitionPtr newDefaultTransition();
  // The root must be given; a null transition takes the class's default.
  static QVTransitioningNavigationControllerPtr
  initWithRootViewController(const UIViewControllerPtr &rootViewController,
                             const QVViewControllerTransitionPtr &defaultTransition = nullptr);
  QVTransitioningNavigationController(Token token, Private) : QVViewController(token) {}

  const UIViewControllerPtr &rootViewController() const { return m_rootViewController; }
  // The controller on screen; it changes when a transition ends.
  const UIViewControllerPtr &topViewController() const { return m_topViewController; }
  // Bottom first; the last is the controller shown or about to be.
  const std::vector<UIViewControllerPtr> &viewControllers() const { return m_viewControllers; }
  // Replaces the stack without a transition.
  void setViewControllers(const std::vector<UIViewControllerPtr> &controllers);
  // Observers hear every change of the stack (push, pop, swap, a new stack).
  NSInteger addViewControllersObserver(std::function<void(const std::vector<UIViewControllerPtr> &)> observer) {
    return m_viewControllersObservers.add(std::move(observer));
  }
  void removeViewControllersObserver(NSInteger token) { m_viewControllersObservers.remove(token); }
  const QVViewControllerTransitionPtr &defaultTransition() const { return m_defaultTransition; }
  void setDefaultTransition(const QVViewControllerTransitionPtr &transition) { m_defaultTransition = transition; }
  std::shared_ptr<QVTransitioningNavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVTransitioningNavigationControllerDelegate> &delegate) {
    m_delegate = delegate;
  }
  bool usesDidLayoutSubviews() const { return m_usesDidLayoutSubviews; }
  void setUsesDidLayoutSubviews(bool uses) { m_usesDidLayoutSubviews = uses; }
  // What the last pop removed, until its transition has ended.
  const std::vector<UIViewControllerPtr> &poppedViewControllers() const { return m_poppedViewControllers; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;

  void pushViewControllerAnimated(const UIViewControllerPtr &controller, bool animated);
  void pushViewControllerWithTransition(const UIViewControllerPtr &controller,
                                        const QVViewControllerTransitionPtr &transition);
  UIViewControllerPtr popViewControllerAnimated(bool animated);
  UIViewControllerPtr popViewControllerWithTransition(const QVViewControllerTransitionPtr &transition);
  std::vector<UIViewControllerPtr> popToRootViewControllerAnimated(bool animated);
  std::vector<UIViewControllerPtr>
  popToRootViewControllerWithTransition(const QVViewControllerTransitionPtr &transition);
  std::vector<UIViewControllerPtr> popToViewControllerAnimated(const UIViewControllerPtr &controller, bool animated);
  std::vector<UIViewControllerPtr> popToViewControllerWithTransition(const UIViewControllerPtr &controller,
                                                                     const QVViewControllerTransitionPtr &transition);
  UIViewControllerPtr swapTopViewControllerWithViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                      bool animated);
  UIViewControllerPtr
  swapTopViewControllerWithViewControllerWithTransition(const UIViewControllerPtr &controller,
                                                        const QVViewControllerTransitionPtr &transition);
  void setViewControllersAnimated(const std::vector<UIViewControllerPtr> &controllers, bool animated);
  void setViewControllersWithTransition(const std::vector<UIViewControllerPtr> &controllers,
                                        const QVViewControllerTransitionPtr &transition);

  // The transition choice: the controller's transitionItem, else the default, with `animated`.
  QVViewControllerTransitionPtr popTransition(bool animated);
  QVViewControllerTransitionPtr pushTransitionForViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                        bool animated);
  QVViewControllerTransitionPtr swapTransitionForViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                        bool animated);
  QVViewControllerTransitionPtr transitionForViewControllerAnimated(const UIViewControllerPtr &controller,
                                                                    bool animated);

  void willShowViewControllerAnimated(const UIViewControllerPtr &controller, bool animated);
  void didShowViewControllerAnimated(const UIViewControllerPtr &controller, bool animated);

  void childTransitionDidComplete(const QVTransitionPtr &transition, bool finished) override;
  void childTransitionWasDeclined(const QVTransitionPtr &transition) override;

protected:
  void fireTransition(const QVViewControllerTransitionPtr &transition) override;
  // Queues the change to the stack's last element; `leaving` leave the children when it ends.
  void updateViewControllersWithTransitionReverse(const QVViewControllerTransitionPtr &transition, bool reverse,
                                                  std::vector<UIViewControllerPtr> leaving = {}, bool told = false);

private:
  QVTransitioningNavigationControllerPtr self();
  void storeViewControllers(std::vector<UIViewControllerPtr> controllers);
  bool onStack(const UIViewControllerPtr &controller) const;
  // The controllers the ended (or dropped) transition took off the stack leave the children.
  void releaseLeaving(const QVTransitionPtr &transition);

  UIViewControllerPtr m_rootViewController;
  UIViewControllerPtr m_topViewController;
  std::vector<UIViewControllerPtr> m_viewControllers;
  QVViewControllerTransitionPtr m_defaultTransition;
  std::weak_ptr<QVTransitioningNavigationControllerDelegate> m_delegate;
  bool m_usesDidLayoutSubviews = false;
  std::vector<UIViewControllerPtr> m_poppedViewControllers;
  // Per queued transition, the controllers that leave the children when it ends; a pop has told
  // them already that they are moving out.
  struct Leaving {
    QVViewControllerTransitionPtr transition;
    std::vector<UIViewControllerPtr> controllers;
    bool told = false;
  };
  std::vector<Leaving> m_leaving;
  UIObserverList<const std::vector<UIViewControllerPtr> &> m_viewControllersObservers;
};

namespace QV {

// The nearest transitioning navigation container above the controller; null at the top.
QVTransitioningNavigationControllerPtr transitioningNavigationController(const UIViewController &controller);

} // namespace QV
