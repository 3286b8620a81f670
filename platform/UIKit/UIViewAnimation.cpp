// Animation blocks of views: while a block runs, the view's layer answers the actions of keys that
// move between values with basic animations of the block's timing; outside blocks a view's layer
// does not animate.

#include "UIView.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransition.h"

#include <vector>

namespace {

// Counts the block's animations and runs the completion when the last one stops.
class BlockTracker : public CAAnimationDelegate {
public:
  explicit BlockTracker(std::function<void(bool)> completion) : m_completion(std::move(completion)) {}
  void added() { ++m_pending; }
  void close() {
    m_closed = true;
    finishIfDone(true);
  }
  // Stops arrive from the frame loop or a later turn: the completion may run at once.
  void animationDidStop(const CAAnimationPtr &, bool finished) override {
    m_allFinished = m_allFinished && finished;
    --m_pending;
    finishIfDone(false);
  }

private:
  void finishIfDone(bool later) {
    if (!m_closed || m_pending > 0 || m_done) return;
    m_done = true;
    if (!m_completion) return;
    auto run = [completion = std::move(m_completion), finished = m_allFinished] { completion(finished); };
    // Never inside the call that ended the block.
    if (later)
      NSRunLoop::mainRunLoop()->post(std::move(run));
    else
      run();
  }
  std::function<void(bool)> m_completion;
  int m_pending = 0;
  bool m_closed = false;
  bool m_done = false;
  bool m_allFinished = true;
};

// What a begin/commit block says about itself; read when its notices go out, so settings made
// after the begin count.
struct Named {
  QString animationID;
  void *context = nullptr;
  std::weak_ptr<void> delegate;
  UIView::AnimationWillStartSelector willStart;
  UIView::AnimationDidStopSelector didStop;
  bool outerDisabled = false; // actions were off around the block
  bool startSent = false;
  // Will-start goes out once, before did-stop, whichever turn comes first.
  void sendStart() {
    if (startSent) return;
    startSent = true;
    if (const auto d = delegate.lock())
      if (willStart) willStart(animationID, context);
  }
};

struct Block {
  double duration = 0;
  double delay = 0;
  NSUInteger options = 0;
  bool animating = true; // false inside performWithoutAnimation or with animations off
  std::shared_ptr<BlockTracker> tracker;
  std::shared_ptr<Named> named; // begin/commit blocks only
};

std::vector<Block> &blocks() {
  thread_local std::vector<Block> stack;
  return stack;
}

bool &animationsEnabled() {
  thread_local bool enabled = true;
  return enabled;
}

CAMediaTimingFunctionPtr curveFor(NSUInteger options) {
  switch ((options >> 16) & 0xf) {
  case 1: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
  case 2: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
  case 3: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
  // The keyboard's: a quick start that settles slowly.
  case 7: return CAMediaTimingFunction::functionWithControlPoints(0.38f, 0.7f, 0.125f, 1.0f);
  default: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
  }
}

// The innermost begin/commit block, when the innermost block is one.
Block *openNamedBlock() {
  if (blocks().empty() || !blocks().back().named) return nullptr;
  return &blocks().back();
}

// Standalone layers changed inside a block take its duration, or do not animate.
void applyToTransaction(const Block &b) {
  if (b.animating && b.duration > 0)
    CATransaction::setAnimationDuration(b.duration);
  else
    CATransaction::setDisableActions(true);
}

} // namespace

void UIView::animateWithDurationDelayOptionsAnimationsCompletion(double duration, double delay, NSUInteger options,
                                                                 const std::function<void()> &animations,
                                                                 std::function<void(bool)> completion) {
  auto tracker = std::make_shared<BlockTracker>(std::move(completion));
  const bool animating = duration > 0 && animationsEnabled();
  blocks().push_back({duration, delay, options, animating, tracker, nullptr});
  CATransaction::begin();
  applyToTransaction(blocks().back());
  if (animations) animations();
  CATransaction::commit();
  blocks().pop_back();
  tracker->close();
}

void UIView::animateWithDuration(double duration, const std::function<void()> &animations,
                                 std::function<void(bool)> completion) {
  animateWithDurationDelayOptionsAnimationsCompletion(duration, 0, 0, animations, std::move(completion));
}

void UIView::transitionWithViewDurationOptionsAnimationsCompletion(const UIViewPtr &view, double duration,
                                                                   NSUInteger options,
                                                                   const std::function<void()> &animations,
                                                                   std::function<void(bool)> completion) {
  auto tracker = std::make_shared<BlockTracker>(std::move(completion));
  const bool dissolve = view && duration > 0 && animationsEnabled() &&
                        (options & (0xfu << 20)) == UIViewAnimationOptionTransitionCrossDissolve;
  if (dissolve) {
    // Added first: it pictures the view before the changes.
    auto t = CATransition::animation();
    t->setType(kCATransitionFade);
    t->setDuration(duration);
    t->setTimingFunction(curveFor(options));
    t->setDelegate(tracker);
    tracker->added();
    view->layer()->addAnimationForKey(t, kCATransition);
  }
  performWithoutAnimation(animations);
  tracker->close();
}

void UIView::transitionFromViewToViewDurationOptionsCompletion(const UIViewPtr &fromView, const UIViewPtr &toView,
                                                               double duration, NSUInteger options,
                                                               std::function<void(bool)> completion) {
  const UIViewPtr super = fromView ? fromView->superview() : nullptr;
  const bool showHide = options & UIViewAnimationOptionShowHideTransitionViews;
  auto changes = [&] {
    if (showHide) {
      if (fromView) fromView->setHidden(true);
      if (toView) toView->setHidden(false);
      return;
    }
    if (super && toView && toView != fromView) super->insertSubviewAboveSubview(toView, fromView);
    if (fromView && toView != fromView) fromView->removeFromSuperview();
  };
  transitionWithViewDurationOptionsAnimationsCompletion(super, duration, options, changes, std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()> &actions) {
  blocks().push_back({0, 0, 0, false, nullptr, nullptr});
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  if (actions) actions();
  CATransaction::commit();
  blocks().pop_back();
}

bool UIView::areAnimationsEnabled() { return animationsEnabled(); }
void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }

std::optional<CAActionPtr> UIView::actionForLayerForKey(CALayer &layer, const QString &key) {
  if (blocks().empty() || !blocks().back().animating || blocks().back().duration <= 0) return CAActionPtr();
  // Keys that only switch (hidden, contents, clipping) change at once, as does anything without
  // an animation of its own.
  if (!layer.interpolatesKey(key)) return CAActionPtr();
  const Block &b = blocks().back();
  auto a = CABasicAnimation::animationWithKeyPath(key);
  a->setDuration(b.duration);
  a->setTimingFunction(curveFor(b.options));
  // Called before the change: the layer still holds the old target.
  const bool fromCurrent = b.options & UIViewAnimationOptionBeginFromCurrentState;
  a->setFromValue(fromCurrent ? layer.presentationLayer()->valueForKey(key) : layer.valueForKey(key));
  if (b.delay > 0) {
    a->setBeginTime(CACurrentMediaTime() + b.delay);
    a->setFillMode(kCAFillModeBackwards);
  }
  a->setDelegate(b.tracker);
  b.tracker->added();
  return CAActionPtr(a);
}

void UIView::beginAnimations(const QString &animationID, void *context) {
  auto named = std::make_shared<Named>();
  named->animationID = animationID;
  named->context = context;
  auto tracker = std::make_shared<BlockTracker>([named](bool finished) {
    named->sendStart();
    if (const auto delegate = named->delegate.lock())
      if (named->didStop) named->didStop(named->animationID, finished, named->context);
  });
  blocks().push_back({0.2, 0, 0, animationsEnabled(), tracker, named});
  named->outerDisabled = CATransaction::disableActions();
  CATransaction::begin();
  applyToTransaction(blocks().back());
}

void UIView::commitAnimations() {
  Block *b = openNamedBlock();
  if (!b) {
    NSLog(QStringLiteral("commitAnimations without a matching beginAnimations: ignored"));
    return;
  }
  const Block block = *b;
  CATransaction::commit();
  blocks().pop_back();
  NSRunLoop::mainRunLoop()->post([named = block.named] { named->sendStart(); });
  block.tracker->close();
}

void UIView::setAnimationDuration(double duration) {
  if (Block *b = openNamedBlock()) {
    b->duration = duration;
    // A later positive duration animates again unless actions were off around the block.
    CATransaction::setDisableActions(b->named->outerDisabled);
    applyToTransaction(*b);
  }
}

void UIView::setAnimationDelay(double delay) {
  if (Block *b = openNamedBlock()) b->delay = delay;
}

void UIView::setAnimationCurve(NSInteger curve) {
  if (Block *b = openNamedBlock())
    b->options = (b->options & ~(NSUInteger(0xf) << 16)) | ((NSUInteger(curve) & 0xf) << 16);
}

void UIView::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
  if (Block *b = openNamedBlock()) {
    if (fromCurrentState)
      b->options |= UIViewAnimationOptionBeginFromCurrentState;
    else
      b->options &= ~NSUInteger(UIViewAnimationOptionBeginFromCurrentState);
  }
}

void UIView::setAnimationDelegate(const std::weak_ptr<void> &delegate) {
  if (Block *b = openNamedBlock()) b->named->delegate = delegate;
}

void UIView::setAnimationWillStartSelector(AnimationWillStartSelector selector) {
  if (Block *b = openNamedBlock()) b->named->willStart = std::move(selector);
}

void UIView::setAnimationDidStopSelector(AnimationDidStopSelector selector) {
  if (Block *b = openNamedBlock()) b->named->didStop = std::move(selector);
}
