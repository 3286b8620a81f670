#pragma once
// A transition between a layer's look when the transition is added and its look after the
// changes that follow: the old picture dissolves into the live layer over the duration. Add it
// before making the change.

#include "CAAnimation.h"

#include <QImage>

class CATransition;
using CATransitionPtr = std::shared_ptr<CATransition>;

inline const QString kCATransitionFade = QStringLiteral("fade");
// The key a layer's transition runs under.
inline const QString kCATransition = QStringLiteral("transition");

class CATransition : public CAAnimation {
public:
  static CATransitionPtr animation() { return std::make_shared<CATransition>(); }
  CAAnimationPtr copy() const override { return std::make_shared<CATransition>(*this); }

  // Only fade is drawn; other types dissolve as fade does.
  QString type() const { return m_type; }
  void setType(const QString &type) { m_type = type; }

  // The layer's values do not move; the compositor blends the pictures.
  void applyTo(CALayer &presentation, double progress) const override {
    (void)presentation;
    (void)progress;
  }

  // The layer's picture now (sublayers included) in its bounds space, at its contents scale.
  void captureBefore(CALayer &layer);
  const QImage &before() const { return m_before; }
  CGRect beforeBounds() const { return m_beforeBounds; }

  CATransition() = default;
  CATransition(const CATransition &) = default;

private:
  QString m_type = kCATransitionFade;
  QImage m_before;
  CGRect m_beforeBounds = CGRectZero;
};
