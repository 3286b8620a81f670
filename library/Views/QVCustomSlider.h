#pragma once
// The playback-position slider: a slider whose drag slows down, in four steps, as the finger
// moves away from the track vertically (and is drawn toward the finger while it moves down), whose
// thumb may overhang both ends of the track, which swaps to a highlighted thumb while dragged, and
// which tells its delegate of tracking, speed steps and taps that miss the thumb.

#include "UIKit/UISlider.h"

#include <functional>
#include <memory>

class QVCustomSlider;
using QVCustomSliderPtr = std::shared_ptr<QVCustomSlider>;

class QVCustomSliderDelegate {
public:
  virtual ~QVCustomSliderDelegate() = default;
  virtual void beginTracking(QVCustomSlider *) {}
  virtual void endTracking(QVCustomSlider *) {}
  virtual void fineScrubSpeedChanged(QVCustomSlider *) {}
  // A touch that missed the thumb, in the slider's coordinates.
  virtual void tappedAtLocation(QVCustomSlider *, CGPoint) {}
};

class QVCustomSlider : public UISlider {
public:
  // Speed steps: 0 full, 1 half, 2 quarter, 3 fine.
  enum Speed { FullSpeed = 0, HalfSpeed = 1, QuarterSpeed = 2, FineSpeed = 3 };

  explicit QVCustomSlider(const CGRect &frame = CGRectZero);
  ~QVCustomSlider() override;

  UIImagePtr thumb() const { return m_thumb; }
  // A different image becomes the thumb of the normal and highlighted states.
  void setThumb(const UIImagePtr &image);
  UIImagePtr highlightedThumb() const { return m_highlightedThumb; }
  void setHighlightedThumb(const UIImagePtr &image) { m_highlightedThumb = image; }
  CGPoint offset() const { return m_offset; }
  void setOffset(CGPoint offset) { m_offset = offset; }
  bool fineScrubbing() const { return m_fineScrubbing; }
  void setFineScrubbing(bool fine) { m_fineScrubbing = fine; }
  int speed() const { return m_speed; }
  void setSpeed(int speed) { m_speed = speed; }
  float factor() const { return m_factor; }
  // 1: the value is a time in seconds, spoken as a duration.
  int type() const { return m_type; }
  void setType(int type) { m_type = type; }
  std::shared_ptr<QVCustomSliderDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVCustomSliderDelegate> &delegate) { m_delegate = delegate; }

  CGRect thumbRectForBoundsTrackRectValue(const CGRect &bounds, const CGRect &trackRect, float value) const override;

  // The drag's speed factor for a finger at height y (1 on the track, at least 0.09).
  float scaleForVerticalPosition(CGFloat y) const;
  // How strongly a downward move pulls the value to the point under the finger (0 … 1).
  double scaleForIdealValueForVerticalPosition(CGFloat y) const;
  // Stores the factor and tells the delegate when the speed step changes.
  void updateFactor(float factor);

  bool beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event) override;

protected:
  QString ownAccessibilityValue() const override;

private:
  bool continueTracking(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event);
  void endTracking(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event);
  void restoreThumb();
  CGFloat verticalDistance(CGFloat y) const;

  CGPoint m_offset{0, 0};
  bool m_fineScrubbing = false;
  CGPoint m_previousLocation{0, 0};
  CGPoint m_beginLocation{0, 0};
  float m_factor = 1;
  int m_speed = FullSpeed;
  int m_type = 0;
  UIImagePtr m_thumb;
  UIImagePtr m_highlightedThumb;
  std::weak_ptr<QVCustomSliderDelegate> m_delegate;
};
