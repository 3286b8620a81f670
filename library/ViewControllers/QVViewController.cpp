#include "ViewControllers/QVViewController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "ViewControllers/UIViewController+QVAdditions.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "Foundation/NSException.h"

#include <algorithm>

namespace {

QString describe(const UIViewControllerPtr &controller) {
  return controller ? QV::description(*controller) : QStringLiteral("(null)");
}

} // namespace

QVViewController::QVViewController(Token, const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : UIViewController(nibName, bundle) {}

QVViewController::~QVViewController() { QVViewController::releaseViews(); }

void QVViewController::viewDidUnload() {
  releaseViews();
  UIViewController::viewDidUnload();
}

void QVViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_visible = true;
}

void QVViewController::viewDidDisappear(bool animated) {
  m_visible = false;
  UIViewController::viewDidDisappear(animated);
}

void QVViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) {
  m_rotating = true;
  UIViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
}

void QVViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  m_rotating = false;
  UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
}

bool QVViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
  (void)orientation;
  return m_currentTransition ? m_currentTransition->shouldAllowInterfaceRotation() : true;
}

bool QVViewController::shouldAutorotate() const {
  return m_currentTransition ? m_currentTransition->shouldAllowInterfaceRotation()
                             : UIViewController::shouldAutorotate();
}

QVViewControllerTransitionPtr QVViewController::transitionFromViewControllerToViewControllerTransitionReverse(
    const UIViewControllerPtr &from, const UIViewControllerPtr &to, const QVTransitionPtr &transition, bool reverse) {
  NSAssert(to != nullptr, "Invalid parameter not satisfying: %s", "toViewController");
  NSAssert(from != to, "fromViewController must not be equal to toViewController");
  // A call site: accessibility tells the reader the screen changed after a switch.
  using Signature = QVViewControllerTransitionPtr(UIViewControllerPtr, UIViewControllerPtr, QVTransitionPtr, bool);
  return NSOverlayDispatch<Signature>(
      *this, NS_SELECTOR("_transitionFromViewController:toViewController:transition:reverse:"),
      [this](UIViewControllerPtr f, UIViewControllerPtr t, QVTransitionPtr object, bool r) {
        return _transitionFromViewControllerToViewControllerTransitionReverse(f, t, object, r);
      },
      from, to, transition, reverse);
}

QVViewControllerTransitionPtr QVViewController::_transitionFromViewControllerToViewControllerTransitionReverse(
    const UIViewControllerPtr &from, const UIViewControllerPtr &to, const QVTransitionPtr &transition, bool reverse) {
  // The caller's object is a template: a copy runs.
  QVTransitionPtr object = transition ? transition->copy() : QVViewControllerTransition::transition();
  auto result = std::dynamic_pointer_cast<QVViewControllerTransition>(object);
  if (from == to) return result;
  NSAssert(result != nullptr,
           "To transition between two ViewControllers a subclass of UIViewControllerTransition must be used");
  result->setFromViewController(from);
  result->setToViewController(to);
  result->setParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  result->setReverse(reverse);
  addTransition(result);
  return result;
}

void QVViewController::addTransition(const QVViewControllerTransitionPtr &transition) {
  m_pendingTransitions.push_back(transition);
  processPendingTransitions();
}

void QVViewController::processPendingTransitions() {
  if (m_currentTransition) return;
  if (!m_pendingTransitions.empty()) {
    m_currentTransition = m_pendingTransitions.front();
    fireTransition(m_currentTransition);
    return;
  }
  if (isViewLoaded()) view()->setUserInteractionEnabled(true);
  // A device rotation refused while the transitions ran takes place now.
  UIViewController::attemptRotationToDeviceOrientation();
}

void QVViewController::fireTransition(const QVViewControllerTransitionPtr &transition) {
  const UIViewControllerPtr self = std::static_pointer_cast<UIViewController>(shared_from_this());
  const UIViewControllerPtr &from = transition->fromViewController();
  if (isViewLoaded()) {
    view()->setUserInteractionEnabled(false);
    const UIViewControllerPtr fromParent = from ? QV::qv_parentViewController(*from) : nullptr;
    NSAssert(fromParent == self,
             "QVViewControllerTransition Failed because: fromViewController.qv_parentViewController == %@ when it "
             "should be %@",
             describe(fromParent), describe(self));
    const UIViewControllerPtr parent = transition->parentViewController();
    NSAssert(parent && from->view()->isDescendantOfView(parent->view().get()),
             "QVViewControllerTransition Failed because: %@'s view must be a descendant of %@'s view", describe(from),
             describe(parent));
  }
  NSAssert(from != nullptr, "transition: %@ expected to have a fromViewController", transition->description());
  NSAssert(transition->toViewController() != nullptr, "transition: %@ expected to have a toViewController",
           transition->description());
  const UIViewControllerPtr &to = transition->toViewController();
  m_addedChild = QV::qv_parentViewController(*to) == self ? nullptr : to;
  QV::qv_addChildViewController(*this, to);
  transition->beginTransition();
}

bool QVViewController::shouldPerformChildTransition(const QVTransitionPtr &transition) {
  (void)transition;
  return true;
}

void QVViewController::childTransitionWillStart(const QVTransitionPtr &transition) { (void)transition; }

void QVViewController::childTransitionDidStart(const QVTransitionPtr &transition) { (void)transition; }

void QVViewController::childTransitionDidComplete(const QVTransitionPtr &transition, bool finished) {
  (void)finished;
  const auto t = std::dynamic_pointer_cast<QVViewControllerTransition>(transition);
  if (!t) return;
  t->setParentViewController(nullptr);
  if (const UIViewControllerPtr to = t->toViewController())
    to->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  dropTransition(t);
}

// A refused transition never runs: it leaves the queue, the to-controller it made a child leaves
// again, and the queue goes on so that interaction comes back.
void QVViewController::childTransitionWasDeclined(const QVTransitionPtr &transition) {
  const auto t = std::dynamic_pointer_cast<QVViewControllerTransition>(transition);
  if (!t) return;
  if (t == m_currentTransition && m_addedChild && m_addedChild == t->toViewController()) {
    m_addedChild->willMoveToParentViewController(nullptr);
    QV::qv_removeFromParentViewController(*m_addedChild);
  }
  t->setParentViewController(nullptr);
  t->setFromViewController(nullptr);
  t->setToViewController(nullptr);
  dropTransition(t);
}

void QVViewController::dropTransition(const QVTransitionPtr &transition) {
  const QVViewControllerTransitionPtr keep = m_currentTransition;
  if (m_currentTransition == transition) {
    m_currentTransition.reset();
    m_addedChild.reset();
  }
  std::erase_if(m_pendingTransitions, [&](const QVViewControllerTransitionPtr &t) { return t == transition; });
  processPendingTransitions();
}
