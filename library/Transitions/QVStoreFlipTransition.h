#pragma once
// A box seen in perspective, the old view on its front face, the new view on its back and wood on
// its side walls, turns by half a turn about its vertical axis while it sinks away and comes back.

#include "Transitions/QVViewControllerTransition.h"

class QVStoreFlipTransition : public QVViewControllerTransition {
public:
  QVStoreFlipTransition();
  static std::shared_ptr<QVStoreFlipTransition> transition() { return std::make_shared<QVStoreFlipTransition>(); }
  static bool supportsPresentationTransition() { return false; }

  // 1 turns the box the other way.
  NSInteger flipSide() const { return m_flipSide; }
  void setFlipSide(NSInteger side) { m_flipSide = side; }
  const CALayerPtr &leftSide() const { return m_leftSide; }
  const CALayerPtr &rightSide() const { return m_rightSide; }
  const UIViewPtr &fromViewContainer() const { return m_fromViewContainer; }
  const UIViewPtr &toViewContainer() const { return m_toViewContainer; }

protected:
  void prepareTransition() override;
  void performTransition() override;
  void cleanupTransition() override;
  QVTransitionPtr newInstance() const override { return std::make_shared<QVStoreFlipTransition>(); }
  void copySettingsTo(QVTransition &copy) const override;

private:
  CALayerPtr makeWall(CGFloat angle, CGFloat width, CGFloat height, const UIColorPtr &color) const;
  UIViewPtr makeFace(const UIViewPtr &content) const;
  void _rotateLayerByAmount(const CALayerPtr &layer, CGFloat amount);
  void _translateLayerByAmount(const CALayerPtr &layer, CGFloat amount);

  NSInteger m_flipSide = 0;
  CALayerPtr m_leftSide;
  CALayerPtr m_rightSide;
  UIViewPtr m_fromViewContainer;
  UIViewPtr m_toViewContainer;
};
