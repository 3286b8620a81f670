#include "Transitions/QVTransition.h"

#include "Transitions/UIViewController+QVTransition.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>

const QString QVTransition::kAutomaticTransitionsAnimationID = QStringLiteral("QVTransitionAutomaticTransitions");

namespace {

const QString kTrackingRunLoopMode = QStringLiteral("UITrackingRunLoopMode");

// The float at the start of the variable's text, as a string's floatValue reads it: 0 when it is
// absent, empty or not a number.
float durationMultiplier() {
  const QByteArray text = qgetenv("TRANSITION_DURATION_MULTIPLIER");
  if (text.isEmpty()) return 0;
  return std::strtof(text.constData(), nullptr);
}

} // namespace

QVTransition::QVTransition() : m_duration(double(0.3f)) {}

QVTransition::QVTransition(std::function<void()> animations, std::function<void(bool)> completion) : QVTransition() {
  m_shouldAllowInterfaceRotation = false;
  m_animationsBlock = std::move(animations);
  m_completion = std::move(completion);
}

QVTransition::~QVTransition() = default;

QVTransitionPtr QVTransition::copy() const {
  QVTransitionPtr copy = newInstance();
  copySettingsTo(*copy);
  return copy;
}

void QVTransition::copySettingsTo(QVTransition &copy) const {
  copy.m_identifier = m_identifier;
  copy.m_parentViewController = m_parentViewController;
  copy.m_delegate = m_delegate;
  copy.m_duration = m_duration;
  copy.m_delay = m_delay;
  copy.m_useSnapshots = m_useSnapshots;
  copy.m_animated = m_animated;
  copy.m_setup = m_setup;
  copy.m_animationsBlock = m_animationsBlock;
  copy.m_completion = m_completion;
  copy.m_shouldAllowInterfaceRotation = m_shouldAllowInterfaceRotation;
  copy.m_userInfo = m_userInfo;
}

double QVTransition::duration() const {
  const float m = durationMultiplier();
  if (m == 0) return m_duration;
  return double(float(m_duration) * m);
}

bool QVTransition::animated() const {
  if (!m_animated || duration() <= 0 || !m_parentViewController || !m_parentViewController->isViewLoaded())
    return false;
  return m_parentViewController->view()->window() != nullptr;
}

UIViewPtr QVTransition::parentView() const { return m_parentViewController ? m_parentViewController->view() : nullptr; }

CGRect QVTransition::transitionRect() const {
  if (const auto d = delegate())
    if (const auto rect =
            d->transitionRectInView(parentView(), std::const_pointer_cast<QVTransition>(shared_from_this())))
      return *rect;
  return CGRectZero;
}

QVTransitionParent *QVTransition::transitionParent() const {
  return dynamic_cast<QVTransitionParent *>(m_parentViewController.get());
}

bool QVTransition::shouldPerformTransition() const {
  QVTransitionParent *parent = transitionParent();
  return !parent || parent->shouldPerformChildTransition(std::const_pointer_cast<QVTransition>(shared_from_this()));
}

void QVTransition::setUserInfoObjectForKey(const QVariant &object, const QString &key) {
  mutableUserInfoCreateIfNeeded(true)->insert(key, object);
}

std::shared_ptr<QVariantMap> QVTransition::mutableUserInfoCreateIfNeeded(bool create) {
  if (!m_userInfo && create) m_userInfo = std::make_shared<QVariantMap>();
  return m_userInfo;
}

void QVTransition::beginTransition() {
  NSAssert(m_parentViewController != nullptr, "Invalid parameter not satisfying: %s", "parentViewController");
  if (m_parentViewController->isViewLoaded()) {
    // Retained by the request until it fires, as a delayed perform retains its target.
    NSRunLoop::performSelectorAfterDelay(this, QStringLiteral("beginAnimation"),
                                         [self = shared_from_this()] { self->beginAnimation(); }, m_delay,
                                         {NSRunLoopCommonModes, kTrackingRunLoopMode});
  } else {
    beginAnimation();
  }
}

void QVTransition::beginAnimation() {
  if (shouldPerformTransition()) {
    if (animated())
      performAnimatedTransition();
    else
      performNonAnimatedTransition();
    return;
  }
  if (QVTransitionParent *parent = transitionParent()) parent->childTransitionWasDeclined(shared_from_this());
}

void QVTransition::performAnimatedTransition() {
  const QVTransitionPtr self = shared_from_this();
  notifyTransitionWillStart();
  if (m_setup) m_setup(self);
  prepareTransition();
  prepareViewControllers();
  UIView::beginAnimations(kAutomaticTransitionsAnimationID, nullptr);
  UIView::setAnimationDuration(duration());
  UIView::setAnimationDelegate(std::weak_ptr<void>(self));
  const std::weak_ptr<QVTransition> weak = self;
  UIView::setAnimationWillStartSelector([weak](const QString &animationID, void *context) {
    if (const auto t = weak.lock()) t->UIViewAnimationDidStart(animationID, context);
  });
  UIView::setAnimationDidStopSelector([weak](const QString &animationID, bool finished, void *context) {
    if (const auto t = weak.lock()) t->UIViewAnimationDidStop(animationID, finished, context);
  });
  performTransition();
  if (m_animationsBlock) m_animationsBlock();
  UIView::commitAnimations();
}

void QVTransition::performNonAnimatedTransition() {
  m_animationsFinished = false;
  transitionDidEnd();
}

void QVTransition::prepareTransition() {
  const UIViewPtr parent = parentView();
  m_view = std::make_shared<UIView>(parent ? parent->bounds() : CGRectZero);
  m_view->setClipsToBounds(true);
  if (parent) parent->addSubview(m_view);
}

// The block alone ends a transition that animates nothing of its own: ending here as well would
// end it twice.
void QVTransition::performTransition() {}

void QVTransition::cleanupTransition() {
  if (m_view) m_view->removeFromSuperview();
}

void QVTransition::prepareViewControllers() {
  if (m_parentViewController) QV::prepareForTransition(*m_parentViewController, shared_from_this());
}

void QVTransition::cleanupViewControllers() {
  if (m_parentViewController) QV::cleanupAfterTransition(*m_parentViewController, shared_from_this());
}

void QVTransition::transitionDidStart() {
  m_started = true;
  notifyTransitionDidStart();
}

void QVTransition::transitionDidEnd() {
  if (m_ended) return;
  m_ended = true;
  const QVTransitionPtr keep = shared_from_this();
  m_started = false;
  const bool finished = m_animationsFinished;
  cleanupViewControllers();
  notifyTransitionDidEnd();
  if (m_completion) m_completion(finished);
  m_view.reset();
}

void QVTransition::notifyTransitionWillStart() {
  const QVTransitionPtr self = shared_from_this();
  if (QVTransitionParent *parent = transitionParent()) parent->childTransitionWillStart(self);
  if (const auto d = delegate()) d->transitionWillStart(self);
}

void QVTransition::notifyTransitionDidStart() {
  const QVTransitionPtr self = shared_from_this();
  if (QVTransitionParent *parent = transitionParent()) parent->childTransitionDidStart(self);
  if (const auto d = delegate()) d->transitionDidStart(self);
}

void QVTransition::notifyTransitionDidEnd() {
  // Kept alive through a parent that lets go of it inside the notice.
  const QVTransitionPtr self = shared_from_this();
  const bool finished = m_animationsFinished;
  const UIViewControllerPtr parentController = m_parentViewController;
  if (auto *parent = dynamic_cast<QVTransitionParent *>(parentController.get()))
    parent->childTransitionDidComplete(self, finished);
  if (const auto d = delegate()) d->transitionDidComplete(self, finished);
}

QVTransitionRole QVTransition::roleForViewController(const UIViewControllerPtr &controller) const {
  if (!controller) return QVTransitionRoleNone;
  if (controller == m_parentViewController) return QVTransitionRoleParent;
  const UIViewControllerPtr parent = QV::qv_parentViewController(*controller);
  if (!parent) return QVTransitionRoleNone;
  return roleForViewController(parent);
}

void QVTransition::addCountedAnimation(const CALayerPtr &layer, const CAAnimationPtr &animation, const QString &key) {
  animation->setDelegate(shared_from_this());
  layer->addAnimationForKey(animation, key);
  if (const CAAnimationPtr added = layer->animationForKey(key)) animationStarted(added);
}

void QVTransition::animationStarted(const CAAnimationPtr &animation) {
  if (m_ended || !animation) return;
  if (std::find(m_caAnimations.begin(), m_caAnimations.end(), animation) == m_caAnimations.end())
    m_caAnimations.push_back(animation);
  if (!m_started) transitionDidStart();
}

void QVTransition::animationStarted(const QString &viewAnimationID) {
  if (m_ended) return;
  if (!m_viewAnimations.contains(viewAnimationID)) m_viewAnimations.append(viewAnimationID);
  if (!m_started) transitionDidStart();
}

void QVTransition::animationEnded(const CAAnimationPtr &animation, bool finished) {
  if (m_ended) return;
  const auto it = std::find(m_caAnimations.begin(), m_caAnimations.end(), animation);
  if (it == m_caAnimations.end()) return;
  m_caAnimations.erase(it);
  animationRemoved(finished);
}

void QVTransition::animationEnded(const QString &viewAnimationID, bool finished) {
  if (m_ended || !m_viewAnimations.removeOne(viewAnimationID)) return;
  animationRemoved(finished);
}

void QVTransition::animationRemoved(bool finished) {
  m_animationsFinished = m_animationsFinished && finished;
  if (runningAnimationCount() > 0) return;
  const QVTransitionPtr keep = shared_from_this();
  cleanupTransition();
  transitionDidEnd();
}

void QVTransition::UIViewAnimationDidStart(const QString &animationID, void *context) {
  (void)context;
  animationStarted(animationID);
}

void QVTransition::UIViewAnimationDidStop(const QString &animationID, bool finished, void *context) {
  (void)finished, (void)context;
  if (m_started) animationEnded(animationID, true);
}

void QVTransition::animationDidStart(const CAAnimationPtr &animation) { animationStarted(animation); }

void QVTransition::animationDidStop(const CAAnimationPtr &animation, bool finished) {
  animationEnded(animation, finished);
}
