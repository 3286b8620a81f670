#pragma once
// A one-line label whose text, when wider than the room it has, scrolls left in an endless loop
// with a pause at the start of each cycle. Marquee labels of one superview keep in step: they
// restart together and every cycle lasts as long as the longest of their texts needs.

#include "QuartzCore/CAAnimation.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <memory>
#include <vector>

class QVMarqueeLabel;
using QVMarqueeLabelPtr = std::shared_ptr<QVMarqueeLabel>;

inline const QString QVMarqueeLabelLayerContentOriginXAnimationKey =
    QStringLiteral("QVMarqueeLabelLayerContentOriginXAnimationKey");

class QVMarqueeLabel : public UILabel {
public:
  static constexpr CGFloat kGap = 40;        // between the text and its repeated copy
  static constexpr CGFloat kSpeed = 30;      // points per second
  static constexpr double kStartPause = 1.5; // seconds at the start of a cycle

  // Made through the factory, so that its setup runs once the view is shared.
  static QVMarqueeLabelPtr labelWithFrame(const CGRect &frame = CGRectZero);
  explicit QVMarqueeLabel(const CGRect &frame = CGRectZero) : UILabel(frame) {}

  // The label stays at one line; another value is logged and refused.
  void setNumberOfLines(NSInteger lines);
  void setText(const QString &text);
  void setBounds(const CGRect &bounds);
  void setFrame(const CGRect &frame) override;

  // The owner lets the marquee run (it starts at the next drawing in which the text does not fit).
  void setRunning(bool running);
  bool running() const { return m_marquee != nullptr; }
  // A single cycle, then the still text again.
  void runOnce();
  void runOnceWithoutDelay();

  UIEdgeInsets edgeInsets() const { return m_edgeInsets; }
  void setEdgeInsets(const UIEdgeInsets &insets) { m_edgeInsets = insets; }
  // The text is wider than the room it has; worked out at every drawing.
  bool required() const { return m_required; }
  // The scrolling strip while the marquee runs.
  UIImageViewPtr marquee() const { return m_marquee; }

  void startMarqueeIfNecessary();
  void stopMarqueeWithRedisplay(bool redisplay);
  CGSize textSizeForWidth(CGFloat width) const;
  // The required marquee labels of the superview, in subview order (this one included).
  std::vector<QVMarqueeLabelPtr> siblingMarqueeLabels() const;
  CGFloat maximumMarqueeTextWidth() const;
  void coordinateBeginTimeForMarqueeAnimations(double beginTime);
  void animationDidStop(const CAAnimationPtr &animation, bool finished);

  void drawTextInRect(const CGRect &rect) override;

protected:
  // Clipped, never truncated with an ellipsis.
  void finishInit();

private:
  void setRunningFlag(bool running);
  void startMarquee();

  bool m_runable = false;
  bool m_once = false;
  bool m_noDelay = false;
  bool m_required = false;
  // Animations a sibling replaced: their end notice is passed over once.
  std::vector<std::weak_ptr<CAAnimation>> m_ignoredDidStopAnimations;
  UIImageViewPtr m_marquee;
  UIEdgeInsets m_edgeInsets{};
};
