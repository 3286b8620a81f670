#pragma once
// View controllers: a controller owns one root view, made on first use, and hears when it enters
// and leaves a window (appearance), when it lays out, rotates and is presented. Controllers form
// two trees: containment (parent and children) and presentation (presenting and presented).

#include "UIApplication.h"
#include "UIDeviceProfile.h"
#include "UIGeometry.h"
#include "UIResponder.h"
#include "UIView.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class NSBundle;
class UIViewController;
class UINavigationController;
class UITabBarController;
class UINavigationItem;
class UITabBarItem;
class UIBarButtonItem;
class UIWindow;
class UIViewControllerTransitioningDelegate;
class UIViewControllerTransitionCoordinator;
class UIPresentation;
class UIPopoverPresentationController;
using UIViewControllerPtr = std::shared_ptr<UIViewController>;

enum UIModalPresentationStyle : NSInteger {
  UIModalPresentationNone = -1,
  UIModalPresentationFullScreen = 0,
  UIModalPresentationPageSheet = 1,
  UIModalPresentationFormSheet = 2,
  UIModalPresentationCurrentContext = 3,
  UIModalPresentationCustom = 4,
  UIModalPresentationOverFullScreen = 5,
  UIModalPresentationOverCurrentContext = 6,
  UIModalPresentationPopover = 7,
  // The system's private over-full-screen style: the presenter stays on screen underneath.
  UIModalPresentationOverFullScreenPrivate = 17,
};

enum UIModalTransitionStyle : NSInteger {
  UIModalTransitionStyleCoverVertical = 0,
  UIModalTransitionStyleFlipHorizontal = 1,
  UIModalTransitionStyleCrossDissolve = 2,
  UIModalTransitionStylePartialCurl = 3,
};

enum UIRectEdge : NSUInteger {
  UIRectEdgeNone = 0,
  UIRectEdgeTop = 1 << 0,
  UIRectEdgeLeft = 1 << 1,
  UIRectEdgeBottom = 1 << 2,
  UIRectEdgeRight = 1 << 3,
  UIRectEdgeAll = UIRectEdgeTop | UIRectEdgeLeft | UIRectEdgeBottom | UIRectEdgeRight,
};

enum UIInterfaceOrientationMask : NSUInteger {
  UIInterfaceOrientationMaskPortrait = 1 << UIInterfaceOrientationPortrait,
  UIInterfaceOrientationMaskLandscapeLeft = 1 << UIInterfaceOrientationLandscapeLeft,
  UIInterfaceOrientationMaskLandscapeRight = 1 << UIInterfaceOrientationLandscapeRight,
  UIInterfaceOrientationMaskPortraitUpsideDown = 1 << UIInterfaceOrientationPortraitUpsideDown,
  UIInterfaceOrientationMaskLandscape =
      UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight,
  UIInterfaceOrientationMaskAll = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape |
                                  UIInterfaceOrientationMaskPortraitUpsideDown,
  UIInterfaceOrientationMaskAllButUpsideDown = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape,
};

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o) {
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}
inline bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation o) {
  return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
}

// Observers called in the order added, each with the new value; one may remove itself or another
// while called (a removed one is not called any more).
template <class Value> class UIObserverList {
public:
  NSInteger add(std::function<void(Value)> observer) {
    m_list.emplace_back(m_next, std::make_shared<std::function<void(Value)>>(std::move(observer)));
    return m_next++;
  }
  void remove(NSInteger token) {
    std::erase_if(m_list, [token](const auto &o) { return o.first == token; });
  }
  void notify(const Value &value) const {
    const auto snapshot = m_list;
    for (const auto &[token, observer] : snapshot)
      if (std::any_of(m_list.begin(), m_list.end(), [t = token](const auto &o) { return o.first == t; }))
        (*observer)(value);
  }

private:
  std::vector<std::pair<NSInteger, std::shared_ptr<std::function<void(Value)>>>> m_list;
  NSInteger m_next = 1;
};

// The top or bottom layout guide: how far down (or up) from the view's edge the content is
// covered by the status bar and the bars of the containers around it.
class UILayoutSupport {
public:
  CGFloat length() const { return m_length; }
  // Platform layer.
  void setLength(CGFloat length) { m_length = length; }

private:
  CGFloat m_length = 0;
};

class UIViewController : public UIResponder {
public:
  // -init and -initWithNibName:bundle:. There are no nibs: loadView makes a plain view either way.
  UIViewController();
  UIViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle);
  ~UIViewController() override;

  // Loading. view() loads the view on first use (loadView, then viewDidLoad).
  const UIViewPtr &view();
  void setView(const UIViewPtr &view);
  bool isViewLoaded() const { return m_view != nullptr; }
  // Makes the root view; the base makes a plain view the size of the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  // Never sent: views are not unloaded.
  virtual void viewDidUnload() {}
  // Sent to every controller on the memory-warning notification.
  virtual void didReceiveMemoryWarning() {}
  QString nibName() const { return m_nibName; }
  std::shared_ptr<NSBundle> nibBundle() const { return m_nibBundle; }

  // Appearance: sent when the view enters or leaves a window, once each way, in order.
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  // Around each layout of the root view.
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // True inside the appearance callbacks of the matching transition.
  bool isBeingPresented() const { return m_beingPresented; }
  bool isBeingDismissed() const { return m_beingDismissed; }
  bool isMovingToParentViewController() const { return m_movingToParent; }
  bool isMovingFromParentViewController() const { return m_movingFromParent; }

  // Title; the navigation item's and tab bar item's titles follow it.
  QString title() const { return m_title; }
  virtual void setTitle(const QString &title);
  // Made on first use.
  std::shared_ptr<UINavigationItem> navigationItem();
  std::shared_ptr<UITabBarItem> tabBarItem();
  void setTabBarItem(const std::shared_ptr<UITabBarItem> &item);
  const std::vector<std::shared_ptr<UIBarButtonItem>> &toolbarItems() const { return m_toolbarItems; }
  void setToolbarItems(const std::vector<std::shared_ptr<UIBarButtonItem>> &items) {
    setToolbarItemsAnimated(items, false);
  }
  // The toolbar of the navigation controller showing this controller follows the observers.
  void setToolbarItemsAnimated(const std::vector<std::shared_ptr<UIBarButtonItem>> &items, bool animated);
  NSInteger addToolbarItemsObserver(std::function<void(bool animated)> observer) {
    return m_toolbarItemsObservers.add(std::move(observer));
  }
  void removeToolbarItemsObserver(NSInteger token) { m_toolbarItemsObservers.remove(token); }
  // An Edit / Done item that toggles editing (made on first use).
  std::shared_ptr<UIBarButtonItem> editButtonItem();

  // Editing; observers hear each change.
  bool isEditing() const { return m_editing; }
  void setEditing(bool editing) { setEditingAnimated(editing, false); }
  virtual void setEditingAnimated(bool editing, bool animated);
  NSInteger addEditingObserver(std::function<void(bool editing)> observer) {
    return m_editingObservers.add(std::move(observer));
  }
  void removeEditingObserver(NSInteger token) { m_editingObservers.remove(token); }

  // Containment.
  const std::vector<UIViewControllerPtr> &childViewControllers() const { return m_children; }
  UIViewControllerPtr parentViewController() const { return m_parent.lock(); }
  // Sends the child willMoveToParentViewController(this); the caller adds its view and sends
  // didMoveToParentViewController.
  void addChildViewController(const UIViewControllerPtr &child);
  // Sends didMoveToParentViewController(nil); the caller sends willMove(nil) first.
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(const UIViewControllerPtr &parent) { (void)parent; }
  virtual void didMoveToParentViewController(const UIViewControllerPtr &parent) { (void)parent; }
  // Swaps two children of this controller: `to`'s view takes `from`'s place in its superview,
  // the animations run over `duration`, then `from`'s view leaves; appearance is sent to both.
  void transitionFromViewControllerToViewControllerDurationOptionsAnimationsCompletion(
      const UIViewControllerPtr &from, const UIViewControllerPtr &to, double duration, NSUInteger options,
      const std::function<void()> &animations, std::function<void(bool finished)> completion);
  // Appearance by hand, for containers that do not forward it automatically. Balanced: a begin
  // that repeats the current direction, or an end without a begin, does nothing.
  void beginAppearanceTransitionAnimated(bool isAppearing, bool animated);
  void endAppearanceTransition();
  // YES: children hear appearance when this controller's view enters or leaves a window.
  virtual bool shouldAutomaticallyForwardAppearanceMethods() const {
    return automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers();
  }
  virtual bool shouldAutomaticallyForwardRotationMethods() const {
    return automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers();
  }
  // The older single flag both of the above answer by default.
  virtual bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const { return true; }

  // The containers this controller is in (defined with those classes); null when none.
  std::shared_ptr<UINavigationController> navigationController() const;
  std::shared_ptr<UITabBarController> tabBarController() const;

  // Presentation. The completion runs once the transition's animation has finished.
  void presentViewControllerAnimatedCompletion(const UIViewControllerPtr &controller, bool animated,
                                               std::function<void()> completion = {});
  // Sent to the presenting or the presented controller, dismisses what the presenting one
  // presents (and what that presents in turn).
  void dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion = {});
  void presentModalViewControllerAnimated(const UIViewControllerPtr &controller, bool animated) {
    presentViewControllerAnimatedCompletion(controller, animated);
  }
  void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimatedCompletion(animated); }
  // What this controller, or its nearest ancestor that presents, presents.
  UIViewControllerPtr presentedViewController() const;
  // The controller that presented this one, or that of its nearest ancestor.
  UIViewControllerPtr presentingViewController() const;
  UIModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
  void setModalPresentationStyle(UIModalPresentationStyle style) { m_modalPresentationStyle = style; }
  UIModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
  void setModalTransitionStyle(UIModalTransitionStyle style) { m_modalTransitionStyle = style; }
  // The popover of the popover style, made on first use while that style is set (else null).
  std::shared_ptr<UIPopoverPresentationController> popoverPresentationController();
  // Held weakly; asked for animators of the custom style.
  std::shared_ptr<UIViewControllerTransitioningDelegate> transitioningDelegate() const {
    return m_transitioningDelegate.lock();
  }
  void setTransitioningDelegate(const std::weak_ptr<UIViewControllerTransitioningDelegate> &delegate) {
    m_transitioningDelegate = delegate;
  }
  // Whether a form sheet keeps the keyboard up when its text field resigns.
  virtual bool disablesAutomaticKeyboardDismissal() const {
    return m_modalPresentationStyle == UIModalPresentationFormSheet;
  }

  // Layout.
  NSUInteger edgesForExtendedLayout() const { return m_edgesForExtendedLayout; }
  void setEdgesForExtendedLayout(NSUInteger edges) { m_edgesForExtendedLayout = edges; }
  bool extendedLayoutIncludesOpaqueBars() const { return m_extendedLayoutIncludesOpaqueBars; }
  void setExtendedLayoutIncludesOpaqueBars(bool includes) { m_extendedLayoutIncludesOpaqueBars = includes; }
  // YES: a scroll view that is the root view (or its first subview) gets the layout guides as
  // top and bottom content and indicator insets.
  bool automaticallyAdjustsScrollViewInsets() const { return m_automaticallyAdjustsScrollViewInsets; }
  void setAutomaticallyAdjustsScrollViewInsets(bool adjusts);
  const UILayoutSupport &topLayoutGuide() const { return m_topLayoutGuide; }
  const UILayoutSupport &bottomLayoutGuide() const { return m_bottomLayoutGuide; }
  // A form sheet takes this size when set.
  virtual CGSize preferredContentSize() const { return m_preferredContentSize; }
  void setPreferredContentSize(const CGSize &size);
  // The older name of the same size; observers hear each change of either.
  CGSize contentSizeForViewInPopover() const { return preferredContentSize(); }
  void setContentSizeForViewInPopover(const CGSize &size) { setPreferredContentSize(size); }
  NSInteger addContentSizeForViewInPopoverObserver(std::function<void(CGSize size)> observer) {
    return m_contentSizeObservers.add(std::move(observer));
  }
  void removeContentSizeForViewInPopoverObserver(NSInteger token) { m_contentSizeObservers.remove(token); }
  // A child's preferred size changed.
  virtual void preferredContentSizeDidChangeForChildContentContainer(const UIViewControllerPtr &child) { (void)child; }

  // Status bar: the window's root controller decides, or the child it names.
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
  virtual UIStatusBarAnimation preferredStatusBarUpdateAnimation() const { return UIStatusBarAnimationFade; }
  virtual UIViewControllerPtr childViewControllerForStatusBarHidden() const { return nullptr; }
  virtual UIViewControllerPtr childViewControllerForStatusBarStyle() const { return nullptr; }
  // Asks the deciding controller again and applies its answers.
  void setNeedsStatusBarAppearanceUpdate();

  // Rotation: the controller on top (presented, else the window's root) is asked.
  virtual bool shouldAutorotate() const { return true; }
  virtual NSUInteger supportedInterfaceOrientations() const;
  virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const;
  // Before OS 6 the one question; the base answers from the mask.
  virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const;
  // The device turned or what is allowed changed: rotates to the device's orientation if the top
  // controller now allows it.
  static void attemptRotationToDeviceOrientation();
  UIInterfaceOrientation interfaceOrientation() const;
  // OS 7 callbacks: will-rotate before the change, will-animate inside the rotation's animation,
  // did-rotate after it. From OS 8 the base viewWillTransitionToSize sends them.
  virtual void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) {
    (void)orientation, (void)duration;
  }
  virtual void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) {
    (void)orientation, (void)duration;
  }
  virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) { (void)fromOrientation; }
  // OS 8: the view is about to become `size`; overrides call this one to reach the children and
  // the OS 7 callbacks.
  virtual void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator);

  UIResponderPtr nextResponder() const override;

  // Platform layer.
  // The view's window hooks (sent by the root view).
  void rootViewWillMoveToWindow(const std::shared_ptr<UIWindow> &window);
  void rootViewDidMoveToWindow(const std::shared_ptr<UIWindow> &window);
  void rootViewWillLayoutSubviews() { viewWillLayoutSubviews(); }
  void rootViewDidLayoutSubviews() { viewDidLayoutSubviews(); }
  // Whether the appearance callbacks have put the view on screen (did-appear sent, no
  // will-disappear since).
  bool isAppeared() const;
  // Containers set how much of the child's view their bars (and the status bar) cover; the
  // layout guides and automatic scroll insets follow.
  void setLayoutGuideLengths(CGFloat top, CGFloat bottom);
  // What a container sets around the appearance it sends a child it adds or removes.
  void setMovingToParentViewController(bool moving) { m_movingToParent = moving; }
  void setMovingFromParentViewController(bool moving) { m_movingFromParent = moving; }
  // The controllers alive now (tests look for leaks).
  static std::size_t liveInstances();

private:
  friend class UIWindow;
  friend class UIPresentation;
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  void sendAppearance(bool appearing, bool animated, bool did);
  bool followsWindow() const;
  void applyLayoutGuides();
  void notifyContentSize();
  // The outermost container of this controller (itself when it has no parent).
  UIViewControllerPtr outermost() const;

  UIViewPtr m_view;
  QString m_nibName;
  std::shared_ptr<NSBundle> m_nibBundle;
  QString m_title;
  std::shared_ptr<UINavigationItem> m_navigationItem;
  std::shared_ptr<UITabBarItem> m_tabBarItem;
  std::shared_ptr<UIBarButtonItem> m_editButtonItem;
  std::shared_ptr<UIActionTarget> m_editButtonTarget;
  std::vector<std::shared_ptr<UIBarButtonItem>> m_toolbarItems;
  bool m_editing = false;
  UIObserverList<bool> m_editingObservers;
  UIObserverList<CGSize> m_contentSizeObservers;
  UIObserverList<bool> m_toolbarItemsObservers;

  std::vector<UIViewControllerPtr> m_children;
  std::weak_ptr<UIViewController> m_parent;
  Appearance m_appearance = Appearance::Disappeared;
  // A begin by hand is waiting for its end: the window hooks leave this controller alone.
  bool m_appearanceTransitionOpen = false;
  bool m_handAppearing = false;
  bool m_handAnimated = false;
  bool m_beingPresented = false;
  bool m_beingDismissed = false;
  bool m_movingToParent = false;
  bool m_movingFromParent = false;

  // Set on the outermost controller of each side.
  std::shared_ptr<UIPresentation> m_presentation; // what this one presents
  std::weak_ptr<UIViewController> m_presenting;   // who presents this one
  UIModalPresentationStyle m_modalPresentationStyle = UIModalPresentationFullScreen;
  UIModalTransitionStyle m_modalTransitionStyle = UIModalTransitionStyleCoverVertical;
  std::shared_ptr<UIPopoverPresentationController> m_popoverPresentationController;
  std::weak_ptr<UIViewControllerTransitioningDelegate> m_transitioningDelegate;

  NSUInteger m_edgesForExtendedLayout = UIRectEdgeAll;
  bool m_extendedLayoutIncludesOpaqueBars = false;
  bool m_automaticallyAdjustsScrollViewInsets = true;
  UILayoutSupport m_topLayoutGuide;
  UILayoutSupport m_bottomLayoutGuide;
  // The part of a scroll view's insets that came from the layout guides.
  UIEdgeInsets m_appliedScrollInsets;
  CGSize m_preferredContentSize;
};
