#pragma once
// A ring-bound notebook: the front cover swings right round the binding (306 degrees), the front
// and inside cover carry the punched holes, and a binder spiral along the binding shows once the
// cover has left the closed position.

#include "Views/QVBookCover.h"
#include "Views/QVSpirals.h"

class QVNotebookCover;
using QVNotebookCoverPtr = std::shared_ptr<QVNotebookCover>;

class QVNotebookCover : public QVBookCover {
public:
  QVNotebookCover();
  // The presentation copy: shares the holes and the spirals.
  explicit QVNotebookCover(const QVNotebookCover &cover);
  static QVNotebookCoverPtr layer() { return std::make_shared<QVNotebookCover>(); }
  CALayerPtr makePresentationCopy() const override { return std::make_shared<QVNotebookCover>(*this); }

  const QVSpiralsPtr &spirals() const { return m_spirals; }
  void setSpirals(const QVSpiralsPtr &spirals) { m_spirals = spirals; }
  const CALayerPtr &frontHoles() const { return m_frontHoles; }
  void setFrontHoles(const CALayerPtr &layer) { m_frontHoles = layer; }
  const CALayerPtr &insideCoverHoles() const { return m_insideCoverHoles; }
  void setInsideCoverHoles(const CALayerPtr &layer) { m_insideCoverHoles = layer; }

  void loadLayers() override;
  void setupLayers() override;
  void layoutSublayers() override;
  void updateLayers() override;
  void addSublayerAnimations() override;

  // Values at the current opening angle, for the sublayer animations.
  QVariant bookContentTransform() const;
  QVariant spiralsHidden() const;
  float spiralsHolesDistance() const;
  // These first move the spirals' holes to spiralsHolesDistance.
  QVariant leftSpiralsTransform() const;
  QVariant rightSpiralsTransform() const;
  CGPathRef newLeftSpiralsMaskPath() const;
  CGPathRef newRightSpiralsMaskPath() const;

private:
  void moveSpiralsHoles() const;

  QVSpiralsPtr m_spirals;
  CALayerPtr m_frontHoles;
  CALayerPtr m_insideCoverHoles;
};
