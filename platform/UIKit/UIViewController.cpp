#include "UIViewController.h"

#include "UIBarButtonItem.h"
#include "UINavigationItem.h"
#include "UIPresentation.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "UITabBarItem.h"
#include "UIViewControllerTransitioning.h"
#include "UIWindow.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<std::size_t> g_liveControllers{0};

// Main thread only. Every controller hears the memory warning; one observation serves them all.
// Never destroyed: a controller kept by another static until exit still leaves it.
std::vector<UIViewController *> &controllersAlive() {
  static auto *alive = new std::vector<UIViewController *>;
  return *alive;
}
void observeMemoryWarnings() {
  static const NSNotificationObserverToken token = NSNotificationCenter::defaultCenter()->addObserverForName(
      UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery{}, [](const NSNotification &) {
        std::vector<UIViewControllerPtr> snapshot;
        for (UIViewController *c : controllersAlive())
          if (auto strong = std::static_pointer_cast<UIViewController>(c->weak_from_this().lock()))
            snapshot.push_back(strong);
        for (const auto &c : snapshot)
          c->didReceiveMemoryWarning();
      });
  (void)token;
}
} // namespace

UIViewController::UIViewController() {
  ++g_liveControllers;
  controllersAlive().push_back(this);
  observeMemoryWarnings();
}

UIViewController::UIViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : UIViewController() {
  m_nibName = nibName;
  m_nibBundle = bundle;
}

UIViewController::~UIViewController() {
  --g_liveControllers;
  std::erase(controllersAlive(), this);
  if (m_view) m_view->setViewDelegate({});
}

std::size_t UIViewController::liveInstances() { return g_liveControllers; }

const UIViewPtr &UIViewController::view() {
  if (!m_view) {
    loadView();
    if (!m_view) setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
    viewDidLoad();
  }
  return m_view;
}

void UIViewController::setView(const UIViewPtr &view) {
  if (m_view == view) return;
  if (m_view) m_view->setViewDelegate({});
  m_view = view;
  if (m_view) m_view->setViewDelegate(weak_from_this());
}

void UIViewController::loadView() {
  auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

UIResponderPtr UIViewController::nextResponder() const {
  // The view's superview, or the presenting controller for a presented one's view at the top.
  if (m_view)
    if (UIViewPtr super = m_view->superview()) return super;
  return presentingViewController();
}

UIViewControllerPtr UIViewController::outermost() const {
  auto c = std::static_pointer_cast<UIViewController>(std::const_pointer_cast<UIResponder>(shared_from_this()));
  while (UIViewControllerPtr parent = c->parentViewController())
    c = parent;
  return c;
}

UIViewControllerPtr UIViewController::presentingViewController() const {
  for (const UIViewController *c = this; c; c = c->m_parent.lock().get())
    if (UIViewControllerPtr p = c->m_presenting.lock()) return p;
  return nullptr;
}

UIViewControllerPtr UIViewController::presentedViewController() const {
  for (const UIViewController *c = this; c; c = c->m_parent.lock().get())
    if (c->m_presentation) return c->m_presentation->presented();
  return nullptr;
}

void UIViewController::setTitle(const QString &title) {
  m_title = title;
  if (m_navigationItem) m_navigationItem->setTitle(title);
  if (m_tabBarItem) m_tabBarItem->setTitle(title);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
  if (!m_navigationItem) m_navigationItem = std::make_shared<UINavigationItem>(m_title);
  return m_navigationItem;
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
  if (!m_tabBarItem) {
    m_tabBarItem = std::make_shared<UITabBarItem>();
    m_tabBarItem->setTitle(m_title);
  }
  return m_tabBarItem;
}

void UIViewController::setTabBarItem(const std::shared_ptr<UITabBarItem> &item) { m_tabBarItem = item; }

namespace {
// The edit button's target: held by its controller, which the item must not keep alive.
class EditButtonTarget : public UIActionTarget {
public:
  explicit EditButtonTarget(std::weak_ptr<UIViewController> controller) : m_controller(std::move(controller)) {}
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &,
                                       const std::shared_ptr<UIEvent> &) override {
    if (action != QLatin1String("toggleEditing:")) return false;
    if (const auto c = m_controller.lock()) c->setEditingAnimated(!c->isEditing(), true);
    return true;
  }

private:
  std::weak_ptr<UIViewController> m_controller;
};

void showEditing(UIBarButtonItem &item, bool editing) {
  item.setTitle(editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
  item.setStyle(editing ? UIBarButtonItemStyleDone : UIBarButtonItemStyleBordered);
}
} // namespace

std::shared_ptr<UIBarButtonItem> UIViewController::editButtonItem() {
  if (!m_editButtonItem) {
    m_editButtonTarget =
        std::make_shared<EditButtonTarget>(std::static_pointer_cast<UIViewController>(shared_from_this()));
    m_editButtonItem = std::make_shared<UIBarButtonItem>(QString(), UIBarButtonItemStyleBordered, m_editButtonTarget,
                                                         QStringLiteral("toggleEditing:"));
    m_editButtonItem->setPossibleTitles({QStringLiteral("Edit"), QStringLiteral("Done")});
    showEditing(*m_editButtonItem, m_editing);
  }
  return m_editButtonItem;
}

void UIViewController::setToolbarItemsAnimated(const std::vector<std::shared_ptr<UIBarButtonItem>> &items,
                                               bool animated) {
  m_toolbarItems = items;
  m_toolbarItemsObservers.notify(animated);
}

// Editing.

void UIViewController::setEditingAnimated(bool editing, bool) {
  if (m_editing == editing) return;
  m_editing = editing;
  if (m_editButtonItem) showEditing(*m_editButtonItem, editing);
  m_editingObservers.notify(editing);
}

// Appearance.

bool UIViewController::isAppeared() const { return m_appearance == Appearance::Appeared; }

bool UIViewController::followsWindow() const {
  // Whoever began a transition by hand ends it.
  if (m_appearanceTransitionOpen) return false;
  const UIViewControllerPtr parent = parentViewController();
  if (!parent) return true;
  if (!parent->shouldAutomaticallyForwardAppearanceMethods()) return false;
  // The parent is on its way and forwards the rest itself.
  return parent->m_appearance != Appearance::Appearing && parent->m_appearance != Appearance::Disappearing;
}

void UIViewController::rootViewWillMoveToWindow(const std::shared_ptr<UIWindow> &window) {
  if (followsWindow()) sendAppearance(window != nullptr, false, false);
}

void UIViewController::rootViewDidMoveToWindow(const std::shared_ptr<UIWindow> &window) {
  if (followsWindow()) sendAppearance(window != nullptr, false, true);
}

void UIViewController::sendAppearance(bool appearing, bool animated, bool did) {
  const UIViewControllerPtr keep = std::static_pointer_cast<UIViewController>(shared_from_this());
  Appearance now;
  if (!did) {
    if (appearing) {
      if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared) return;
      // Every will gets its did before the other way begins.
      if (m_appearance == Appearance::Disappearing) sendAppearance(false, animated, true);
      now = m_appearance = Appearance::Appearing;
      viewWillAppear(animated);
    } else {
      if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared) return;
      if (m_appearance == Appearance::Appearing) sendAppearance(true, animated, true);
      now = m_appearance = Appearance::Disappearing;
      viewWillDisappear(animated);
    }
  } else {
    if (m_appearance != (appearing ? Appearance::Appearing : Appearance::Disappearing)) return;
    now = m_appearance = appearing ? Appearance::Appeared : Appearance::Disappeared;
    if (appearing)
      viewDidAppear(animated);
    else
      viewDidDisappear(animated);
  }
  // A callback that turned the controller round has told the children already.
  if (m_appearance != now || !shouldAutomaticallyForwardAppearanceMethods()) return;
  const auto children = m_children;
  for (const UIViewControllerPtr &child : children) {
    if (child->m_parent.lock() != keep || child->m_appearanceTransitionOpen) continue;
    // Only children whose views are in this one's tree come and go with it.
    if (appearing && !(child->isViewLoaded() && m_view && child->m_view->isDescendantOfView(m_view.get()))) continue;
    child->sendAppearance(appearing, animated, did);
  }
}

void UIViewController::beginAppearanceTransitionAnimated(bool isAppearing, bool animated) {
  if (m_appearanceTransitionOpen && m_handAppearing == isAppearing) return;
  // A begin the other way ends the open one first.
  if (m_appearanceTransitionOpen) endAppearanceTransition();
  m_appearanceTransitionOpen = true;
  m_handAppearing = isAppearing;
  m_handAnimated = animated;
  sendAppearance(isAppearing, animated, false);
}

void UIViewController::endAppearanceTransition() {
  if (!m_appearanceTransitionOpen) return;
  m_appearanceTransitionOpen = false;
  sendAppearance(m_handAppearing, m_handAnimated, true);
}

// Containment.

void UIViewController::addChildViewController(const UIViewControllerPtr &child) {
  if (!child || child.get() == this) return;
  const UIViewControllerPtr self = std::static_pointer_cast<UIViewController>(shared_from_this());
  if (child->parentViewController() == self) return;
  if (child->parentViewController()) child->removeFromParentViewController();
  child->willMoveToParentViewController(self);
  m_children.push_back(child);
  child->m_parent = self;
}

void UIViewController::removeFromParentViewController() {
  const UIViewControllerPtr parent = parentViewController();
  if (!parent) return;
  const UIViewControllerPtr keep = std::static_pointer_cast<UIViewController>(shared_from_this());
  std::erase(parent->m_children, keep);
  m_parent.reset();
  didMoveToParentViewController(nullptr);
}

void UIViewController::transitionFromViewControllerToViewControllerDurationOptionsAnimationsCompletion(
    const UIViewControllerPtr &from, const UIViewControllerPtr &to, double duration, NSUInteger options,
    const std::function<void()> &animations, std::function<void(bool)> completion) {
  const UIViewControllerPtr self = std::static_pointer_cast<UIViewController>(shared_from_this());
  if (!from || !to || from->parentViewController() != self || to->parentViewController() != self || from == to) {
    NSLog(QStringLiteral("transitionFromViewController:toViewController: needs two children of the same parent"));
    return;
  }
  const UIViewPtr fromView = from->view();
  const UIViewPtr toView = to->view();
  const UIViewPtr super = fromView->superview();
  // Appearance goes with the window; when this controller forwards it, the two sides hear it
  // around the animation rather than as the views come and go.
  const bool forward = shouldAutomaticallyForwardAppearanceMethods() && fromView->window() != nullptr;
  const bool animated = duration > 0;
  if (forward) {
    from->beginAppearanceTransitionAnimated(false, animated);
    to->beginAppearanceTransitionAnimated(true, animated);
  }
  if (super) super->insertSubviewAboveSubview(toView, fromView);
  const std::weak_ptr<UIViewController> weakFrom = from, weakTo = to;
  auto finish = [weakFrom, weakTo, forward, completion = std::move(completion)](bool finished) {
    const UIViewControllerPtr f = weakFrom.lock(), t = weakTo.lock();
    if (f && f->isViewLoaded()) f->view()->removeFromSuperview();
    if (forward) {
      if (f) f->endAppearanceTransition();
      if (t) t->endAppearanceTransition();
    }
    if (completion) completion(finished);
  };
  if (super)
    UIView::transitionWithViewDurationOptionsAnimationsCompletion(
        super, duration, options, animations ? animations : [] {}, std::move(finish));
  else
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        duration, 0, options, animations ? animations : [] {}, std::move(finish));
}

// Presentation.

void UIViewController::presentViewControllerAnimatedCompletion(const UIViewControllerPtr &controller, bool animated,
                                                               std::function<void()> completion) {
  UIPresentation::present(std::static_pointer_cast<UIViewController>(shared_from_this()), controller, animated,
                          std::move(completion));
}

void UIViewController::dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion) {
  UIPresentation::dismiss(std::static_pointer_cast<UIViewController>(shared_from_this()), animated,
                          std::move(completion));
}

// Layout.

void UIViewController::setLayoutGuideLengths(CGFloat top, CGFloat bottom) {
  m_topLayoutGuide.setLength(top);
  m_bottomLayoutGuide.setLength(bottom);
  applyLayoutGuides();
}

void UIViewController::setAutomaticallyAdjustsScrollViewInsets(bool adjusts) {
  if (m_automaticallyAdjustsScrollViewInsets == adjusts) return;
  m_automaticallyAdjustsScrollViewInsets = adjusts;
  applyLayoutGuides();
}

void UIViewController::applyLayoutGuides() {
  if (!m_view) return;
  // The root view, or its first subview, when it scrolls.
  auto *scroll = dynamic_cast<UIScrollView *>(m_view.get());
  if (!scroll && !m_view->subviews().empty()) scroll = dynamic_cast<UIScrollView *>(m_view->subviews().front().get());
  if (!scroll) return;
  const UIEdgeInsets want = m_automaticallyAdjustsScrollViewInsets
                                ? UIEdgeInsets{m_topLayoutGuide.length(), 0, m_bottomLayoutGuide.length(), 0}
                                : UIEdgeInsetsZero;
  if (want == m_appliedScrollInsets) return;
  // Only the part that came from the guides changes; insets the screen set itself stay.
  auto adjust = [&](UIEdgeInsets insets) {
    insets.top += want.top - m_appliedScrollInsets.top;
    insets.bottom += want.bottom - m_appliedScrollInsets.bottom;
    return insets;
  };
  // Content resting at its top stays at its top, so the first row is not left under a bar.
  const UIEdgeInsets before = scroll->contentInset();
  const CGPoint offset = scroll->contentOffset();
  const bool atTop = offset.y == -before.top && !scroll->isTracking() && !scroll->isDecelerating();
  scroll->setContentInset(adjust(before));
  scroll->setScrollIndicatorInsets(adjust(scroll->scrollIndicatorInsets()));
  if (atTop) scroll->setContentOffset({offset.x, -scroll->contentInset().top});
  m_appliedScrollInsets = want;
}

void UIViewController::setPreferredContentSize(const CGSize &size) {
  if (m_preferredContentSize == size) return;
  m_preferredContentSize = size;
  notifyContentSize();
}

void UIViewController::notifyContentSize() {
  m_contentSizeObservers.notify(m_preferredContentSize);
  if (const UIViewControllerPtr parent = parentViewController())
    parent->preferredContentSizeDidChangeForChildContentContainer(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
}

// Status bar.

void UIViewController::setNeedsStatusBarAppearanceUpdate() {
  for (const UIWindowPtr &window : UIWindow::allWindows())
    if (window->rootViewController()) window->updateStatusBarAppearance();
}

// Rotation.

NSUInteger UIViewController::supportedInterfaceOrientations() const {
  return UIDeviceProfile::current().idiom == UIUserInterfaceIdiomPad ? UIInterfaceOrientationMaskAll
                                                                     : UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() const {
  return UIDeviceProfile::current().statusBarOrientation;
}

bool UIViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
  return (supportedInterfaceOrientations() & (NSUInteger(1) << orientation)) != 0;
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
  return UIDeviceProfile::current().statusBarOrientation;
}

void UIViewController::attemptRotationToDeviceOrientation() {
  const UIDeviceOrientation device = UIDeviceProfile::current().deviceOrientation;
  if (device < UIDeviceOrientationPortrait || device > UIDeviceOrientationLandscapeRight) return;
  // Turning the device left turns the interface right: the numbers of the upright ones match.
  const auto to = UIInterfaceOrientation(int(device));
  for (const UIWindowPtr &window : UIWindow::allWindows())
    if (window->rootViewController() && window->allowsInterfaceOrientation(to)) {
      window->rotateToInterfaceOrientation(to, true);
      return;
    }
}

void UIViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  // A rotation sends the older callbacks from here, as later systems do for controllers that
  // still implement them.
  if (const auto rotation = UIWindow::currentRotation(); rotation && coordinator) {
    const auto [from, to, duration] = *rotation;
    willRotateToInterfaceOrientationDuration(to, duration);
    const std::weak_ptr<UIViewController> weak = std::static_pointer_cast<UIViewController>(shared_from_this());
    coordinator->animateAlongsideTransitionCompletion(
        [weak, to = to, duration = duration](const auto &) {
          if (auto self = weak.lock()) self->willAnimateRotationToInterfaceOrientationDuration(to, duration);
        },
        [weak, from = from](const auto &) {
          if (auto self = weak.lock()) self->didRotateFromInterfaceOrientation(from);
        });
  }
  if (!shouldAutomaticallyForwardRotationMethods()) return;
  const auto children = m_children;
  for (const UIViewControllerPtr &child : children)
    if (child->isViewLoaded() && child->m_appearance != Appearance::Disappeared)
      child->viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
}
