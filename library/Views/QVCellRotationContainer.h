#pragma once
// Carries a grid cell across an interface rotation: a picture of the cell before and one after,
// cross-faded while the container moves from the old slot to the new one.

#include "QVGridViewCell.h"

class QVCellRotationContainer;
using QVCellRotationContainerPtr = std::shared_ptr<QVCellRotationContainer>;

class QVCellRotationContainer : public UIView {
public:
  explicit QVCellRotationContainer(const CGRect &frame = CGRectZero) : UIView(frame) {}

  QVGridViewCellPtr startCell() const { return m_startCell; }
  void setStartCell(const QVGridViewCellPtr &cell);
  QVGridViewCellPtr endCell() const { return m_endCell; }
  void setEndCell(const QVGridViewCellPtr &cell);
  bool cellNotVisible() const { return m_cellNotVisible; }
  void setCellNotVisible(bool notVisible) { m_cellNotVisible = notVisible; }
  UIViewPtr startSnapshot() const { return m_startSnapshot; }
  UIViewPtr endSnapshot() const { return m_endSnapshot; }

  void setOrigin(CGPoint origin);
  void prepareToCrossfade();
  // Inside the rotation's animation; without an end picture the start one fades out in half the time.
  void crossfadeWithDuration(double duration);
  // A picture of the cell, parts sticking out included; the cell goes back where it was.
  static UIViewPtr copySnapshot(const QVGridViewCellPtr &cell);

private:
  void replace(QVGridViewCellPtr &slot, UIViewPtr &snapshot, const QVGridViewCellPtr &cell);

  UIViewPtr m_startSnapshot;
  UIViewPtr m_endSnapshot;
  QVGridViewCellPtr m_endCell;
  QVGridViewCellPtr m_startCell;
  bool m_cellNotVisible = false;
};
