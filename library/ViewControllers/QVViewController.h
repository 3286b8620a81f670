#pragma once
// The base of the kit's screens and containers: an initialisation hook and a view-release hook,
// the screen's theme, whether it is visible or rotating, and a queue of child transitions that
// runs one change from one child controller to another at a time.
//
// Construction has two steps: the constructor, then initCommon (a constructor cannot reach a
// subclass's override). Only make() can create a Token, and every constructor of this class and
// of its subclasses takes one first and passes it on, so std::make_shared<Sub>(...) outside make()
// does not compile and no screen skips its initCommon. A subclass with no constructor of its own
// inherits ours (using Base::Base).

#include "Transitions/QVViewControllerTransition.h"

#include "Runtime/QVFactoryToken.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <vector>

class NSBundle;
class QVTheme;
class QVViewController;
using QVViewControllerPtr = std::shared_ptr<QVViewController>;

class QVViewController : public UIViewController, public QVTransitionParent {
public:
  using Token = QVFactoryToken<QVViewController>;

  explicit QVViewController(Token token, const QString &nibName = {},
                            const std::shared_ptr<NSBundle> &bundle = nullptr);
  // Runs the base releaseViews; a subclass's own members go with its destructor.
  ~QVViewController() override;

  // initWithNibName:bundle: then initCommon; the only way to make a screen of this family.
  template <class T = QVViewController, class... Args> static std::shared_ptr<T> make(Args &&...args) {
    auto controller = std::make_shared<T>(Token(), std::forward<Args>(args)...);
    controller->initCommon();
    return controller;
  }
  // Hooks for subclasses; overrides call the base first (initCommon) or last (releaseViews).
  virtual void initCommon() {}
  virtual void releaseViews() {}
  void viewDidUnload() override;

  const std::shared_ptr<QVTheme> &theme() const { return m_theme; }
  // Plain storage (subclasses that restyle themselves override it); observers hear every set.
  virtual void setTheme(const std::shared_ptr<QVTheme> &theme) {
    m_theme = theme;
    m_themeObservers.notify(theme);
  }
  NSInteger addThemeObserver(std::function<void(std::shared_ptr<QVTheme>)> observer) {
    return m_themeObservers.add(std::move(observer));
  }
  void removeThemeObserver(NSInteger token) { m_themeObservers.remove(token); }
  bool isVisible() const { return m_visible; }
  void setVisible(bool visible) { m_visible = visible; }
  bool isRotating() const { return m_rotating; }
  // The transition a container uses when it brings this controller on screen.
  const QVViewControllerTransitionPtr &transitionItem() const { return m_transitionItem; }
  void setTransitionItem(const QVViewControllerTransitionPtr &transition) { m_transitionItem = transition; }
  // Nothing reads it; the base answers NO whatever was set.
  virtual bool definesTransitionContext() const { return false; }
  void setDefinesTransitionContext(bool defines) { m_definesTransitionContext = defines; }
  const std::vector<QVViewControllerTransitionPtr> &pendingTransitions() const { return m_pendingTransitions; }
  const QVViewControllerTransitionPtr &currentTransition() const { return m_currentTransition; }

  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  // While a transition runs, its shouldAllowInterfaceRotation; otherwise YES. The platform's
  // window asks shouldAutorotate, which answers the same.
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
  bool shouldAutorotate() const override;

  // Queues a change from `from` to `to` (a copy of `transition`, or a plain non-animated swap) and
  // returns the object that will run. `to` must be given and differ from `from`.
  QVViewControllerTransitionPtr transitionFromViewControllerToViewControllerTransitionReverse(
      const UIViewControllerPtr &from, const UIViewControllerPtr &to, const QVTransitionPtr &transition, bool reverse);

  // QVTransitionParent.
  bool shouldPerformChildTransition(const QVTransitionPtr &transition) override;
  void childTransitionWillStart(const QVTransitionPtr &transition) override;
  void childTransitionDidStart(const QVTransitionPtr &transition) override;
  void childTransitionDidComplete(const QVTransitionPtr &transition, bool finished) override;
  void childTransitionWasDeclined(const QVTransitionPtr &transition) override;

protected:
  // The queue's steps, for containers.
  virtual QVViewControllerTransitionPtr _transitionFromViewControllerToViewControllerTransitionReverse(
      const UIViewControllerPtr &from, const UIViewControllerPtr &to, const QVTransitionPtr &transition, bool reverse);
  virtual void addTransition(const QVViewControllerTransitionPtr &transition);
  virtual void fireTransition(const QVViewControllerTransitionPtr &transition);
  virtual void processPendingTransitions();

private:
  void dropTransition(const QVTransitionPtr &transition);

  std::shared_ptr<QVTheme> m_theme;
  UIObserverList<std::shared_ptr<QVTheme>> m_themeObservers;
  QVViewControllerTransitionPtr m_transitionItem;
  std::vector<QVViewControllerTransitionPtr> m_pendingTransitions;
  QVViewControllerTransitionPtr m_currentTransition;
  // The to-controller the running transition made a child (it was none before).
  UIViewControllerPtr m_addedChild;
  bool m_visible = false;
  bool m_rotating = false;
  bool m_definesTransitionContext = false;
};
