#include "Views/QVMarqueeLabel.h"

#include "Foundation/dispatch.h"
#include "Logging/QVLogger.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {

// The animation holds its delegate strongly: a weak hop back to the label keeps the strip from
// owning it.
class MarqueeAnimationDelegate : public CAAnimationDelegate {
public:
  explicit MarqueeAnimationDelegate(std::weak_ptr<QVMarqueeLabel> label) : m_label(std::move(label)) {}
  void animationDidStop(const CAAnimationPtr &animation, bool finished) override {
    if (const auto label = m_label.lock()) label->animationDidStop(animation, finished);
  }

private:
  std::weak_ptr<QVMarqueeLabel> m_label;
};

} // namespace

QVMarqueeLabelPtr QVMarqueeLabel::labelWithFrame(const CGRect &frame) {
  auto label = std::make_shared<QVMarqueeLabel>(frame);
  label->finishInit();
  return label;
}

void QVMarqueeLabel::finishInit() { setLineBreakMode(NSLineBreakByClipping); }

void QVMarqueeLabel::setNumberOfLines(NSInteger lines) {
  if (lines != 1) QVLog(QStringLiteral("Can only have 1 line for marquee"));
}

void QVMarqueeLabel::setText(const QString &text) {
  if (text == this->text() && text.isNull() == this->text().isNull()) return;
  m_required = false;
  UILabel::setText(text);
}

void QVMarqueeLabel::setBounds(const CGRect &bounds) {
  m_required = false;
  UILabel::setBounds(bounds);
  setNeedsDisplay();
}

void QVMarqueeLabel::setFrame(const CGRect &frame) {
  m_required = false;
  UILabel::setFrame(frame);
  setNeedsDisplay();
}

void QVMarqueeLabel::setRunning(bool running) {
  m_once = false;
  m_noDelay = false;
  setRunningFlag(running);
}

void QVMarqueeLabel::runOnce() {
  m_once = true;
  setRunningFlag(true);
}

void QVMarqueeLabel::runOnceWithoutDelay() {
  m_noDelay = true;
  runOnce();
}

void QVMarqueeLabel::setRunningFlag(bool running) {
  m_runable = running;
  if (running)
    startMarqueeIfNecessary();
  else
    stopMarqueeWithRedisplay(true);
}

void QVMarqueeLabel::startMarqueeIfNecessary() {
  if (m_runable && m_required && !running()) startMarquee();
}

void QVMarqueeLabel::stopMarqueeWithRedisplay(bool redisplay) {
  if (!m_marquee) return;
  m_marquee->removeFromSuperview();
  m_marquee.reset();
  if (redisplay) setNeedsDisplay();
}

CGSize QVMarqueeLabel::textSizeForWidth(CGFloat width) const {
  return textRectForBounds(CGRectMake(0, 0, width, CGFLOAT_MAX), 1).size;
}

std::vector<QVMarqueeLabelPtr> QVMarqueeLabel::siblingMarqueeLabels() const {
  std::vector<QVMarqueeLabelPtr> siblings;
  const UIViewPtr parent = superview();
  if (!parent) return siblings;
  const std::vector<UIViewPtr> subviews = parent->subviews();
  for (const UIViewPtr &view : subviews)
    if (auto label = std::dynamic_pointer_cast<QVMarqueeLabel>(view); label && label->required())
      siblings.push_back(std::move(label));
  return siblings;
}

CGFloat QVMarqueeLabel::maximumMarqueeTextWidth() const {
  CGFloat widest = 0;
  for (const QVMarqueeLabelPtr &label : siblingMarqueeLabels())
    widest = std::max(widest, label->textSizeForWidth(CGFLOAT_MAX).width);
  return widest;
}

void QVMarqueeLabel::drawTextInRect(const CGRect &rect) {
  const CGFloat available = rect.size.width - (m_edgeInsets.left + m_edgeInsets.right);
  const CGFloat natural = textSizeForWidth(CGFLOAT_MAX).width;
  m_required = natural > available;
  // Every drawing stops the strip; it starts again below with fresh measurements.
  stopMarqueeWithRedisplay(false);
  UILabel::drawTextInRect(CGRectMake(rect.origin.x + m_edgeInsets.left, rect.origin.y,
                                     m_required ? std::max(available, natural) : available, rect.size.height));
  if (m_required)
    dispatch_async(dispatch_get_main_queue(), [weak = weak_from_this()] {
      if (const auto self = std::static_pointer_cast<QVMarqueeLabel>(weak.lock())) self->startMarqueeIfNecessary();
    });
}

void QVMarqueeLabel::startMarquee() {
  const CGRect b = bounds();
  const CGSize textSize = textSizeForWidth(CGFLOAT_MAX);
  const CGFloat t = textSize.width;
  const CGFloat stripWidth = t + b.size.width + kGap;

  UIGraphicsBeginImageContextWithOptions(CGSizeMake(stripWidth, b.size.height), false, UIScreen::mainScreen()->scale());
  if (const UIColorPtr background = backgroundColor()) {
    background->setFill();
    UIRectFill(CGRectMake(0, 0, stripWidth, b.size.height));
  }
  UILabel::drawTextInRect(CGRectMake(m_edgeInsets.left, 0, t, b.size.height));
  UILabel::drawTextInRect(CGRectMake(m_edgeInsets.left + t + kGap, 0, t, b.size.height));
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();

  m_marquee = std::make_shared<UIImageView>(image);
  m_marquee->setFrame(b);
  m_marquee->layer()->setContentsRect(CGRectMake(0, 0, b.size.width / stripWidth, 1));
  addSubview(m_marquee);

  const double pause = m_noDelay ? 0 : kStartPause;
  const double scrolling = (t + kGap) / kSpeed;
  const double extra = (maximumMarqueeTextWidth() + kGap) / kSpeed - scrolling;
  const double duration = scrolling + pause + extra;
  const double beginTime = CACurrentMediaTime();

  const auto animation = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("contentsRect.origin.x"));
  const double end = (t + kGap) / stripWidth;
  animation->setValues({0.0, 0.0, end, end});
  animation->setKeyTimes({0, pause / duration, 1 - extra / duration, 1});
  animation->setDuration(duration);
  if (m_once) {
    animation->setRepeatCount(0);
    animation->setDelegate(
        std::make_shared<MarqueeAnimationDelegate>(std::static_pointer_cast<QVMarqueeLabel>(shared_from_this())));
  } else {
    animation->setRepeatCount(HUGE_VALF);
  }
  animation->setFillMode(kCAFillModeBoth);
  m_marquee->layer()->addAnimationForKey(animation, QVMarqueeLabelLayerContentOriginXAnimationKey);

  // The still text goes behind the strip.
  layer()->setContents(nullptr);
  coordinateBeginTimeForMarqueeAnimations(beginTime);
}

void QVMarqueeLabel::coordinateBeginTimeForMarqueeAnimations(double beginTime) {
  for (const QVMarqueeLabelPtr &sibling : siblingMarqueeLabels()) {
    if (sibling.get() == this || !sibling->m_marquee) continue;
    const CALayerPtr strip = sibling->m_marquee->layer();
    const CAAnimationPtr runningAnimation = strip->animationForKey(QVMarqueeLabelLayerContentOriginXAnimationKey);
    if (!runningAnimation) continue;
    const CAAnimationPtr copy = runningAnimation->copy();
    copy->setBeginTime(strip->convertTimeFromLayer(beginTime, nullptr));
    // A replaced once-run reports its end; the sibling must not stop for that.
    if (runningAnimation->delegate()) sibling->m_ignoredDidStopAnimations.push_back(runningAnimation);
    strip->addAnimationForKey(copy, QVMarqueeLabelLayerContentOriginXAnimationKey);
  }
}

void QVMarqueeLabel::animationDidStop(const CAAnimationPtr &animation, bool finished) {
  (void)finished;
  std::erase_if(m_ignoredDidStopAnimations, [](const std::weak_ptr<CAAnimation> &a) { return a.expired(); });
  const auto ignored = std::find_if(m_ignoredDidStopAnimations.begin(), m_ignoredDidStopAnimations.end(),
                                    [&](const std::weak_ptr<CAAnimation> &a) { return a.lock() == animation; });
  if (ignored != m_ignoredDidStopAnimations.end()) {
    m_ignoredDidStopAnimations.erase(ignored);
    return;
  }
  setRunning(false);
}
