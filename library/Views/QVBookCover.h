#pragma once
// A book whose front cover swings open around the spine in perspective: front, inside of the
// cover, spine edge, the content underneath and the shadow the cover throws on it. The opening
// progress (0 closed, 1 open) drives them all; an animation of "openingProgress" added to the
// cover becomes matching animations of its sublayers.

#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CAAnimationGroup.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIGeometry.h"

#include <functional>

using CAPropertyAnimationPtr = std::shared_ptr<CAPropertyAnimation>;

class QVBookCover;
using QVBookCoverPtr = std::shared_ptr<QVBookCover>;

class QVBookCover : public CALayer {
public:
  QVBookCover();
  // The presentation copy: the angle settings, with the sublayers shared.
  explicit QVBookCover(const QVBookCover &cover);
  static QVBookCoverPtr layer() { return std::make_shared<QVBookCover>(); }
  CALayerPtr makePresentationCopy() const override { return std::make_shared<QVBookCover>(*this); }

  float openingProgress() const { return m_openingProgress; }
  void setOpeningProgress(float progress);
  float endOpeningAngle() const { return m_endOpeningAngle; }
  void setEndOpeningAngle(float angle) { m_endOpeningAngle = angle; }
  float openingAngle() const { return m_openingAngle; }
  void setOpeningAngle(float angle) { m_openingAngle = angle; }

  CALayerPtr front() const { return m_front; }
  CALayerPtr inside() const { return m_inside; }
  CALayerPtr side() const { return m_side; }
  CALayerPtr bookContent() const { return m_bookContent; }
  CAGradientLayerPtr coverShadow() const { return m_coverShadow; }
  // The content's mask: the content rectangle inset by contentInset.
  CAShapeLayerPtr contentMask() const { return m_contentMask; }

  UIEdgeInsets contentInset() const { return m_contentInset; }
  void setContentInset(const UIEdgeInsets &insets) { m_contentInset = insets; }
  // Its right inset is not used: the inside reaches the content inset's right.
  UIEdgeInsets insideCoverInsets() const { return m_insideCoverInsets; }
  void setInsideCoverInsets(const UIEdgeInsets &insets) { m_insideCoverInsets = insets; }
  bool layersLoaded() const { return m_layersLoaded; }
  CAPropertyAnimationPtr openingProgressAnimation() const { return m_openingProgressAnimation; }
  CGRect contentFrame() const { return bounds(); }

  // Kinds of cover add their own layers in these.
  virtual void loadLayers();
  // Once, after the frame is set.
  virtual void setupLayers();
  void layoutSublayers() override;
  virtual void updateLayers();

  // Values at the current opening angle.
  QVariant frontAndInsideTransform() const;
  QVariant sideTransform() const;
  // As computed, beyond [0, 1] near the ends; the shadow layer gets it clamped.
  QVariant coverShadowOpacity() const;
  QVariant coverShadowPosition() const;
  CGMutablePathRef newBookContentsMask() const;

  void addAnimationForKey(const CAAnimationPtr &animation, const QString &key) override;
  CAPropertyAnimationPtr extractOpeningProgressAnimationFromAnimationGroup(const CAAnimationGroupPtr &group);
  virtual void addSublayerAnimations();

  using ValueSelector = QVariant (QVBookCover::*)() const;
  CAPropertyAnimationPtr sublayerAnimationWithValueSeletor(ValueSelector selector, const QString &keyPath);
  CAPropertyAnimationPtr sublayerAnimationForKeyPath(const QString &keyPath, const std::function<QVariant()> &value);

private:
  QVariant clampedShadowOpacity() const;

  float m_openingProgress = 0;
  float m_endOpeningAngle;
  float m_openingAngle = 0;
  CALayerPtr m_front, m_inside, m_side, m_bookContent;
  CAGradientLayerPtr m_coverShadow;
  CAShapeLayerPtr m_contentMask;
  UIEdgeInsets m_contentInset = UIEdgeInsetsZero;
  UIEdgeInsets m_insideCoverInsets = UIEdgeInsetsZero;
  bool m_layersLoaded = false;
  CAPropertyAnimationPtr m_openingProgressAnimation;
};
