#include "QVCellRotationContainer.h"

#include "QVGeometry.h"

#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include "QuartzCore/CALayer.h"

void QVCellRotationContainer::replace(QVGridViewCellPtr &slot, UIViewPtr &snapshot, const QVGridViewCellPtr &cell) {
  if (cell == slot) return;
  if (snapshot) snapshot->removeFromSuperview();
  snapshot = nullptr;
  slot = cell;
  if (!cell) return;
  snapshot = copySnapshot(cell);
  cell->removeFromSuperview();
  if (snapshot) addSubview(snapshot);
}

void QVCellRotationContainer::setStartCell(const QVGridViewCellPtr &cell) {
  replace(m_startCell, m_startSnapshot, cell);
}

void QVCellRotationContainer::setEndCell(const QVGridViewCellPtr &cell) { replace(m_endCell, m_endSnapshot, cell); }

void QVCellRotationContainer::setOrigin(CGPoint origin) {
  CGRect f = frame();
  f.origin = origin;
  setFrame(f);
}

void QVCellRotationContainer::prepareToCrossfade() {
  if (m_startSnapshot) m_startSnapshot->setAlpha(1);
  if (m_endSnapshot) m_endSnapshot->setAlpha(0);
}

void QVCellRotationContainer::crossfadeWithDuration(double duration) {
  if (!m_endSnapshot) UIView::setAnimationDuration(duration / 2);
  if (m_startSnapshot) m_startSnapshot->setAlpha(0);
  if (m_endSnapshot) m_endSnapshot->setAlpha(1);
  UIView::setAnimationDuration(duration);
}

UIViewPtr QVCellRotationContainer::copySnapshot(const QVGridViewCellPtr &cell) {
  if (!cell) return nullptr;
  cell->prepareForSnapshot();
  const CGRect f = cell->frame();
  const UIViewPtr superview = cell->superview();
  const UIEdgeInsets e = cell->snapshotEdgeInsets();
  const NSInteger position = std::max<NSInteger>(0, cell->tag() - 10000);
  auto host = std::make_shared<UIView>(CGRectMake(f.origin.x + e.left, f.origin.y + e.top,
                                                  f.size.width - e.left - e.right, f.size.height - e.top - e.bottom));
  cell->removeFromSuperview();
  host->addSubview(cell);
  cell->setFrame(CGRectMake(-e.left, -e.top, f.size.width, f.size.height));
  if (superview) superview->insertSubviewAtIndex(host, position);
  const CGSize size = host->bounds().size;
  QVGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
  host->renderInContext(UIGraphicsGetCurrentContext());
  const UIImagePtr picture = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto snapshot = std::make_shared<UIView>(CGRectMake(e.left, e.top, size.width, size.height));
  if (picture) {
    snapshot->layer()->setContents(picture->CGImage());
    snapshot->layer()->setContentsScale(picture->scale());
  }
  host->removeFromSuperview();
  cell->removeFromSuperview();
  cell->setFrame(f);
  if (superview) superview->insertSubviewAtIndex(cell, position);
  cell->cleanupAfterSnapshot();
  return snapshot;
}
