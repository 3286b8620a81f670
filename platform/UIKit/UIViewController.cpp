#include "UIViewController.h"

#include "UIScreen.h"
#include "UIWindow.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<std::size_t> g_liveControllers{0};
} // namespace

UIViewController::UIViewController() { ++g_liveControllers; }

UIViewController::UIViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : m_nibName(nibName), m_nibBundle(bundle) {
  ++g_liveControllers;
}

UIViewController::~UIViewController() { --g_liveControllers; }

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

UIViewControllerPtr UIViewController::presentingViewController() const {
  for (const UIViewController *c = this; c; c = c->m_parent.lock().get())
    if (UIViewControllerPtr p = c->m_presenting.lock()) return p;
  return nullptr;
}

void UIViewController::setTitle(const QString &title) { m_title = title; }

void UIViewController::setToolbarItemsAnimated(const std::vector<std::shared_ptr<UIBarButtonItem>> &items, bool) {
  m_toolbarItems = items;
}

// Editing.

void UIViewController::setEditingAnimated(bool editing, bool) {
  if (m_editing == editing) return;
  m_editing = editing;
  const auto observers = m_editingObservers;
  for (const auto &[token, observer] : observers)
    (*observer)(editing);
}

NSInteger UIViewController::addEditingObserver(std::function<void(bool)> observer) {
  const NSInteger token = m_nextObserver++;
  m_editingObservers.emplace_back(token, std::make_shared<std::function<void(bool)>>(std::move(observer)));
  return token;
}

void UIViewController::removeEditingObserver(NSInteger token) {
  std::erase_if(m_editingObservers, [token](const auto &o) { return o.first == token; });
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

// Layout.

void UIViewController::setAutomaticallyAdjustsScrollViewInsets(bool adjusts) {
  m_automaticallyAdjustsScrollViewInsets = adjusts;
}

void UIViewController::setPreferredContentSize(const CGSize &size) {
  if (m_preferredContentSize == size) return;
  m_preferredContentSize = size;
  notifyContentSize();
}

void UIViewController::notifyContentSize() {
  const auto observers = m_contentSizeObservers;
  for (const auto &[token, observer] : observers)
    (*observer)(m_preferredContentSize);
  if (const UIViewControllerPtr parent = parentViewController())
    parent->preferredContentSizeDidChangeForChildContentContainer(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
}

NSInteger UIViewController::addContentSizeForViewInPopoverObserver(std::function<void(CGSize)> observer) {
  const NSInteger token = m_nextObserver++;
  m_contentSizeObservers.emplace_back(token, std::make_shared<std::function<void(CGSize)>>(std::move(observer)));
  return token;
}

void UIViewController::removeContentSizeForViewInPopoverObserver(NSInteger token) {
  std::erase_if(m_contentSizeObservers, [token](const auto &o) { return o.first == token; });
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

void UIViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &, const std::shared_ptr<UIViewControllerTransitionCoordinator> &) {}
