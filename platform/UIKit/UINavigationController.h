#pragma once
// A stack of controllers: the top one's view fills the container between a navigation bar that
// shows the stack's navigation items and a toolbar (hidden until asked for) that shows the top
// controller's toolbar items. Pushes and pops slide, or run the delegate's animator; one that
// comes while another runs finishes that one first, so the stack, the bar and the appearance
// calls always agree.

#include "UIViewController.h"
#include "UIViewControllerTransitioning.h"

#include <cstdint>
#include <functional>
#include <optional>

class UINavigationBar;
class UINavigationController;
class UINavigationItem;
class UIToolbar;
using UINavigationControllerPtr = std::shared_ptr<UINavigationController>;

enum UINavigationControllerOperation : NSInteger {
  UINavigationControllerOperationNone = 0,
  UINavigationControllerOperationPush = 1,
  UINavigationControllerOperationPop = 2,
};

// How long the bars take to slide in or out.
inline constexpr double UINavigationControllerHideShowBarDuration = 0.2;

class UINavigationControllerDelegate {
public:
  virtual ~UINavigationControllerDelegate() = default;
  // Around each time a controller's view is shown as the top: a push, a pop, a new stack, and
  // each appearance of the navigation controller itself.
  virtual void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                              const UIViewControllerPtr &viewController, bool animated) {
    (void)navigationController, (void)viewController, (void)animated;
  }
  virtual void didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                             const UIViewControllerPtr &viewController, bool animated) {
    (void)navigationController, (void)viewController, (void)animated;
  }
  // An animated push or pop asks for the animator that runs it; null: the standard slide. The
  // transition ends when the animator completes it (cancelling is not built: it completes then too).
  virtual UIViewControllerAnimatedTransitioningPtr animationControllerForOperationFromViewControllerToViewController(
      const UINavigationControllerPtr &navigationController, UINavigationControllerOperation operation,
      const UIViewControllerPtr &fromViewController, const UIViewControllerPtr &toViewController) {
    (void)navigationController, (void)operation, (void)fromViewController, (void)toViewController;
    return nullptr;
  }
};

// The root view of the containers (navigation and tab bar controllers). Its delegate is the
// controller that owns it; it lays out by asking that controller.
class UILayoutContainerView : public UIView {
public:
  using UIView::UIView;
  // Platform layer: a container the size of the screen for `owner`, which lays it out with
  // `layout`; its first subview holds the children's views, below the bars added after it.
  static std::shared_ptr<UILayoutContainerView> containerFor(const std::shared_ptr<UIViewController> &owner,
                                                             std::function<void()> layout);
  std::shared_ptr<UIViewController> delegate() const { return m_delegate.lock(); }
  const UIViewPtr &contentView() const { return m_contentView; }
  void layoutSubviews() override;
  // How much of its top the status bar covers (none when it sits lower on the screen).
  CGFloat statusBarOverlap() const;

private:
  std::weak_ptr<UIViewController> m_delegate;
  std::function<void()> m_layout;
  UIViewPtr m_contentView;
};

class UINavigationController : public UIViewController {
public:
  // The bar classes of initWithNavigationBarClass:toolbarClass:: each makes a bar of its class;
  // null makes the platform's.
  using NavigationBarClass = std::function<std::shared_ptr<UINavigationBar>()>;
  using ToolbarClass = std::function<std::shared_ptr<UIToolbar>()>;
  template <class Bar> static NavigationBarClass navigationBarClass() {
    return [] { return std::make_shared<Bar>(); };
  }
  template <class Bar> static ToolbarClass toolbarClass() {
    return [] { return std::make_shared<Bar>(); };
  }

  UINavigationController();
  // initWithRootViewController:. The root becomes a child as soon as the new controller is
  // first used (its navigationController() finds the stack at once).
  explicit UINavigationController(const UIViewControllerPtr &rootViewController);
  UINavigationController(NavigationBarClass navigationBarClass, ToolbarClass toolbarClass);
  UINavigationController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle);
  ~UINavigationController() override;

  // The stack, root first.
  std::vector<UIViewControllerPtr> viewControllers();
  void setViewControllers(const std::vector<UIViewControllerPtr> &controllers) {
    setViewControllersAnimated(controllers, false);
  }
  // Animated when on screen and the top changes: as a push when the new top was not on the
  // stack, else as a pop.
  void setViewControllersAnimated(const std::vector<UIViewControllerPtr> &controllers, bool animated);
  // A controller already on a stack (this one or another) is refused with a log line.
  void pushViewControllerAnimated(const UIViewControllerPtr &controller, bool animated);
  // Null (and nothing happens) at the root.
  UIViewControllerPtr popViewControllerAnimated(bool animated);
  // The controllers taken off, bottom first; empty when `controller` is the top or not on the stack.
  std::vector<UIViewControllerPtr> popToRootViewControllerAnimated(bool animated);
  std::vector<UIViewControllerPtr> popToViewControllerAnimated(const UIViewControllerPtr &controller, bool animated);
  UIViewControllerPtr topViewController();
  // What the top presents, else the top.
  UIViewControllerPtr visibleViewController();

  std::shared_ptr<UINavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UINavigationControllerDelegate> &delegate) { m_delegate = delegate; }

  // Made on first use, of the class given at init.
  std::shared_ptr<UINavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return m_navigationBarHidden; }
  void setNavigationBarHidden(bool hidden) { setNavigationBarHiddenAnimated(hidden, false); }
  void setNavigationBarHiddenAnimated(bool hidden, bool animated);
  // Hidden until shown; shows the top controller's toolbar items.
  std::shared_ptr<UIToolbar> toolbar();
  bool isToolbarHidden() const { return m_toolbarHidden; }
  void setToolbarHidden(bool hidden) { setToolbarHiddenAnimated(hidden, false); }
  void setToolbarHiddenAnimated(bool hidden, bool animated);

  // The base answer unless a category of the application says how every navigation controller
  // answers (a subclass's own override still wins).
  bool disablesAutomaticKeyboardDismissal() const override;
  using KeyboardDismissalAnswer = std::function<bool(const UINavigationController &navigationController)>;
  // Null puts the base answer back.
  static void setDisablesAutomaticKeyboardDismissalAnswer(KeyboardDismissalAnswer answer);

  // The children's appearance is sent by hand: only the top's view is on screen.
  bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
  UIViewControllerPtr childViewControllerForStatusBarHidden() const override;
  UIViewControllerPtr childViewControllerForStatusBarStyle() const override;
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Platform layer: whether a push or pop is under way.
  bool isTransitioning() const { return m_transition.has_value(); }
  // The stack this controller was made with but has not taken yet (initWithRootViewController:).
  static UINavigationControllerPtr pendingNavigationControllerOf(const UIViewController &controller);

private:
  struct Transition {
    std::uint64_t serial = 0;
    UINavigationControllerOperation operation = UINavigationControllerOperationNone;
    UIViewControllerPtr from, to;
    std::vector<UIViewControllerPtr> added, removed;
    bool animated = false;
    bool onScreen = false; // appearance and delegate calls are sent
    bool began = false;    // the appearance transitions have begun
    std::shared_ptr<_UIViewControllerTransitionContext> context;
    UIViewControllerAnimatedTransitioningPtr animator;
  };
  UINavigationControllerPtr self();
  void takePendingRoot();
  void changeStack(std::vector<UIViewControllerPtr> stack, UINavigationControllerOperation operation, bool animated);
  void startTransition(Transition transition);
  void beginAppearance(Transition &transition);
  void slide(const Transition &transition);
  void completeTransition(std::uint64_t serial);
  // Ends the transition under way at once, as if its animation had run out.
  void finishTransition();
  bool isOnScreen();
  void layoutContainer();
  void updateBarItems(bool animated);
  void updateToolbarItems(bool animated);
  void observeToolbarItems(const UIViewControllerPtr &controller, bool observe);
  struct Geometry {
    CGRect bar, toolbar;
    CGFloat coveredTop = 0, coveredBottom = 0; // by the bars and the status bar, from each edge
  };
  Geometry geometry();
  CGRect contentFrameFor(const UIViewControllerPtr &controller, const Geometry &g);
  void placeContent(const UIViewControllerPtr &controller, const Geometry &g);
  void setBarHidden(bool toolbar, bool hidden, bool animated);

  std::vector<UIViewControllerPtr> m_stack;
  // Each controller's observer of its toolbar items, while it is on the stack.
  std::vector<std::pair<UIViewController *, NSInteger>> m_toolbarObservers;
  UIViewControllerPtr m_pendingRoot;
  std::weak_ptr<UINavigationControllerDelegate> m_delegate;
  NavigationBarClass m_navigationBarClass;
  ToolbarClass m_toolbarClass;
  std::shared_ptr<UINavigationBar> m_navigationBar;
  std::shared_ptr<UIToolbar> m_toolbar;
  std::shared_ptr<class _UINavigationBarDelegate> m_barDelegate;
  UIViewPtr m_transitionView;
  bool m_navigationBarHidden = false;
  bool m_toolbarHidden = true;
  std::optional<Transition> m_transition;
  std::uint64_t m_serial = 0;
  // The controller whose appearance this one forwarded when it appeared (it may have left the
  // top since, off screen).
  std::weak_ptr<UIViewController> m_appearedTop;
};
