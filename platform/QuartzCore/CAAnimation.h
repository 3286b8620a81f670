#pragma once
// Animations of layer properties, timed on the one clock (CACurrentMediaTime). Adding one to a
// layer copies it; the layer's model value changes at once and the presentation interpolates.

#include "CALayer.h"
#include "CAMediaTimingFunction.h"

#include <QString>
#include <QVariant>

#include <limits>
#include <memory>

class CAAnimation;

// Seconds on the platform clock.
double CACurrentMediaTime();

namespace platform {
// Test seam: animations added from now on run `scale` times as long, delays included; 0 ends
// them on the next main-loop turn, finished YES, showing the model's values; 1 is real time.
void setAnimationDurationScale(double scale);
double animationDurationScale();
} // namespace platform

inline const QString kCAFillModeRemoved = QStringLiteral("removed");
inline const QString kCAFillModeForwards = QStringLiteral("forwards");
inline const QString kCAFillModeBackwards = QStringLiteral("backwards");
inline const QString kCAFillModeBoth = QStringLiteral("both");

// Held strongly by the animation, as the platform does.
class CAAnimationDelegate {
public:
  virtual ~CAAnimationDelegate() = default;
  virtual void animationDidStart(const CAAnimationPtr &animation) { (void)animation; }
  // Finished is NO when the animation was removed or replaced before its end.
  virtual void animationDidStop(const CAAnimationPtr &animation, bool finished) {
    (void)animation;
    (void)finished;
  }
};

class CAAnimation : public CAAction, public std::enable_shared_from_this<CAAnimation> {
public:
  ~CAAnimation() override = default;
  virtual CAAnimationPtr copy() const = 0;

  double duration() const { return m_duration; }
  void setDuration(double d) { m_duration = d; }
  // In the layer's time; 0: when added.
  double beginTime() const { return m_beginTime; }
  void setBeginTime(double t) { m_beginTime = t; }
  double timeOffset() const { return m_timeOffset; }
  void setTimeOffset(double t) { m_timeOffset = t; }
  float speed() const { return m_speed; }
  void setSpeed(float s) { m_speed = s; }
  // 0 is once; HUGE_VALF repeats for ever; fractions end part way.
  float repeatCount() const { return m_repeatCount; }
  void setRepeatCount(float count) { m_repeatCount = count; }
  bool autoreverses() const { return m_autoreverses; }
  void setAutoreverses(bool a) { m_autoreverses = a; }
  QString fillMode() const { return m_fillMode; }
  void setFillMode(const QString &mode) { m_fillMode = mode; }
  bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
  void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }
  CAMediaTimingFunctionPtr timingFunction() const { return m_timingFunction; }
  void setTimingFunction(const CAMediaTimingFunctionPtr &f) { m_timingFunction = f; }
  std::shared_ptr<CAAnimationDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::shared_ptr<CAAnimationDelegate> &d) { m_delegate = d; }

  // The whole active span, repeats and reversals included (infinite when it repeats for ever).
  double activeDuration() const;
  // The eased progress 0...1 at `localTime` seconds after the begin time; empty when the
  // animation has no effect then (before its start or after its end without fill).
  std::optional<double> progressAt(double localTime) const;

  // Applies the animation's value at `progress` to a presentation layer.
  virtual void applyTo(CALayer &presentation, double progress) const = 0;

  // CAAction: adds a copy to the layer for the key.
  void runActionForKey(const QString &key, CALayer &layer) override;

protected:
  CAAnimation() = default;
  CAAnimation(const CAAnimation &) = default;

private:
  double m_duration = 0;
  double m_beginTime = 0;
  double m_timeOffset = 0;
  float m_speed = 1;
  float m_repeatCount = 0;
  bool m_autoreverses = false;
  QString m_fillMode = kCAFillModeRemoved;
  bool m_removedOnCompletion = true;
  CAMediaTimingFunctionPtr m_timingFunction;
  std::shared_ptr<CAAnimationDelegate> m_delegate;
};

inline const QString kCAValueFunctionRotateZ = QStringLiteral("rotateZ");

class CAPropertyAnimation : public CAAnimation {
public:
  QString keyPath() const { return m_keyPath; }
  void setKeyPath(const QString &keyPath) { m_keyPath = keyPath; }
  // Additive: the animated value is added to the layer's (transforms: applied before it).
  bool isAdditive() const { return m_additive; }
  void setAdditive(bool additive) { m_additive = additive; }
  // kCAValueFunctionRotateZ: the values are angles, turned into rotations about z.
  QString valueFunction() const { return m_valueFunction; }
  void setValueFunction(const QString &name) { m_valueFunction = name; }

protected:
  CAPropertyAnimation() = default;
  CAPropertyAnimation(const CAPropertyAnimation &) = default;
  // Sets an animated value, through the value function and additivity.
  void applyValue(CALayer &presentation, QVariant value) const;

private:
  QString m_keyPath;
  bool m_additive = false;
  QString m_valueFunction;
};

// The value of a layer property between two others: numbers, points, sizes, rectangles,
// transforms (element by element) and colours; other kinds switch at the end.
QVariant CAInterpolate(const QVariant &from, const QVariant &to, double t);
// The sum for by-values; `a` where the kinds cannot be added.
QVariant CAAddValues(const QVariant &a, const QVariant &b);
