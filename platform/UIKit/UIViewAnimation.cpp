// Animation blocks of views: while a block runs, the view's layer answers its actions with basic
// animations of the block's timing; outside blocks a view's layer does not animate.

#include "UIView.h"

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

struct Block {
  double duration = 0;
  double delay = 0;
  NSUInteger options = 0;
  bool animating = true; // false inside performWithoutAnimation
  std::shared_ptr<BlockTracker> tracker;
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
  default: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
  }
}

} // namespace

void UIView::animateWithDurationDelayOptionsAnimationsCompletion(double duration, double delay, NSUInteger options,
                                                                 const std::function<void()> &animations,
                                                                 std::function<void(bool)> completion) {
  auto tracker = std::make_shared<BlockTracker>(std::move(completion));
  const bool animating = duration > 0 && animationsEnabled();
  blocks().push_back({duration, delay, options, animating, tracker});
  CATransaction::begin();
  // Standalone layers changed inside take the block's timing.
  if (animating)
    CATransaction::setAnimationDuration(duration);
  else
    CATransaction::setDisableActions(true);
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

void UIView::performWithoutAnimation(const std::function<void()> &actions) {
  blocks().push_back({0, 0, 0, false, nullptr});
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  if (actions) actions();
  CATransaction::commit();
  blocks().pop_back();
}

bool UIView::areAnimationsEnabled() { return animationsEnabled(); }
void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }

std::optional<CAActionPtr> UIView::actionForLayerForKey(CALayer &layer, const QString &key) {
  if (blocks().empty() || !blocks().back().animating) return CAActionPtr(); // no action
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
