#pragma once
// The kit's scrolling grid: fixed-size cells in rows and columns, recycled as they leave the
// visible rows; batched inserts, deletes and reloads with animations; tap-and-hold reordering with
// autoscroll near the edges; close boxes while editing.

#include "QVCellRotationContainer.h"
#include "QVGridViewCell.h"
#include "QVGridViewDataSource.h"

#include "Foundation/NSTimer.h"
#include "UIKit/UIScrollView.h"

#include <vector>

// One pending insert (0), delete (1) or reload (2).
class QVGridViewUpdateItem {
public:
  QVGridViewUpdateItem(int action, unsigned int index) : m_action(action), m_index(index) {}
  int action() const { return m_action; }
  unsigned int index() const { return m_index; }
  NSComparisonResult compareIndexes(const QVGridViewUpdateItem &other) const;
  NSComparisonResult inverseCompareIndexes(const QVGridViewUpdateItem &other) const;

private:
  int m_action;
  unsigned int m_index;
};

class QVGridView : public UIScrollView {
public:
  static constexpr NSInteger kCellTagBase = 10000;

  explicit QVGridView(const CGRect &frame = CGRectZero);
  // init: the hold times of 0.08 s while editing and 0.4 s otherwise.
  static std::shared_ptr<QVGridView> gridView();
  ~QVGridView() override;

  std::shared_ptr<QVGridViewDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(const std::shared_ptr<QVGridViewDataSource> &dataSource);
  std::shared_ptr<QVGridViewDelegate> gridDelegate() const { return m_gridDelegate.lock(); }
  // Also the scroll view's delegate.
  void setGridDelegate(const std::shared_ptr<QVGridViewDelegate> &delegate);

  int layoutDirection() const { return m_layoutDirection; }
  void setLayoutDirection(int direction) { m_layoutDirection = direction; }
  CGSize cellSize() const { return m_cellSize; }
  void setCellSize(const CGSize &size) { m_cellSize = size; }
  CGSize minimumGridSpacing() const { return m_minimumGridSpacing; }
  void setMinimumGridSpacing(const CGSize &spacing) { m_minimumGridSpacing = spacing; }
  UIEdgeInsets gridInset() const { return m_gridInset; }
  void setGridInset(const UIEdgeInsets &insets) { m_gridInset = insets; }
  UIEdgeInsets visibleRegionInsets() const { return m_visibleRegionInsets; }
  void setVisibleRegionInsets(const UIEdgeInsets &insets) { m_visibleRegionInsets = insets; }
  int orientation() const { return m_orientation; }
  void setOrientation(int orientation) { m_orientation = orientation; }
  UIViewPtr gridViewHeader() const { return m_gridViewHeader; }
  void setGridViewHeader(const UIViewPtr &header);
  bool isEditing() const { return m_editing; }
  void setEditing(bool editing);
  bool tapToSelectMode() const { return m_tapToSelectMode; }
  void setTapToSelectMode(bool mode);
  bool tapAndHoldToReorder() const { return m_tapAndHoldToReorder; }
  void setTapAndHoldToReorder(bool reorder) { m_tapAndHoldToReorder = reorder; }
  bool jiggleWhenEditing() const { return m_jiggleWhenEditing; }
  void setJiggleWhenEditing(bool jiggle) { m_jiggleWhenEditing = jiggle; }
  double grabTimerDelayEditing() const { return m_grabTimerDelayEditing; }
  void setGrabTimerDelayEditing(double delay) { m_grabTimerDelayEditing = delay; }
  double grabTimerDelayNotEditing() const { return m_grabTimerDelayNotEditing; }
  void setGrabTimerDelayNotEditing(double delay) { m_grabTimerDelayNotEditing = delay; }
  bool holdOnToOldCells() const { return m_holdOnToOldCells; }
  void setHoldOnToOldCells(bool hold) { m_holdOnToOldCells = hold; }
  QVGridViewCellPtr grabbedCell() const { return m_grabbedCell; }
  QVGridViewCellPtr selectedCell() const { return m_selectedCell; }
  int numberOfItems() const { return m_numberOfItems; }

  // Geometry.
  int numberOfColumns();
  int numberOfColumnsForSize(const CGSize &size) const;
  int numberOfRows();
  int numberOfRowsForSize(const CGSize &size);
  CGSize cellSpacing();
  NSRange rangeOfVisibleCells();
  CGRect rectForCellAtIndex(int index);
  QVGridViewCellPtr cellAtPoint(CGPoint point);
  CGSize calculatedContentSize();
  void updateContentSize();

  // Cells.
  QVGridViewCellPtr cellForIndex(NSInteger index);
  QVGridViewCellPtr visibleCellForIndex(NSInteger index) const;
  NSInteger indexForCell(const QVGridViewCellPtr &cell) const;
  QVGridViewCellPtr dequeueReusableCell();
  void reuseCell(const QVGridViewCellPtr &cell);
  bool canDeleteCellAtIndex(int index);
  const std::vector<QVGridViewCellPtr> &visibleCells() const { return m_visibleCells; }
  std::size_t reusableCellCount() const { return m_reusableCells.size(); }
  const std::vector<QVGridViewCellPtr> &reusableCells() const { return m_reusableCells; }
  // The most cells any scrolled position shows at the present size: rows cut at both ends.
  int cellsOfLargestScreen();

  // Loading.
  void reloadData();
  void reloadCellAtIndex(int index);
  void insertCellAtIndex(int index, bool animated);
  void deleteCellAtIndex(int index, bool animated);
  void beginUpdates();
  void endUpdates();

  // Never animates: the system's callers never ask for it.
  void scrollToCellAtIndex(NSInteger index, bool animated);
  void selectCell(const QVGridViewCellPtr &cell);
  // The reorder steps a hold and a drag run; call sites that accessibility announces moves around.
  void setGrabbedCell(const QVGridViewCellPtr &cell);
  void ownSetGrabbedCell(const QVGridViewCellPtr &cell);
  void swapGrabbedCellWithOtherCell(const QVGridViewCellPtr &grabbed, const QVGridViewCellPtr &other);
  void ownSwapGrabbedCellWithOtherCell(const QVGridViewCellPtr &grabbed, const QVGridViewCellPtr &other);
  void animateDeletionOfCell(const QVGridViewCellPtr &cell);

  // Rotation, in this order: before it; setOrientation and performRotationWithDuration inside its
  // animation; cleanupAfterRotation after it, followed by a layout pass.
  void prepareToRotateToInterfaceOrientation(int orientation);
  void performRotationWithDuration(double duration);
  void cleanupAfterRotation();
  int cellColumnsForInterfaceOrientation(int orientation);
  const std::vector<std::vector<QVCellRotationContainerPtr>> &rotationCellContainers();
  NSInteger indexForXYForOrientation(int x, int y, int orientation);
  CGPoint originForCellAtXY(int x, int y);
  int rowRangeStart();
  bool isRotating() const { return m_rotating; }

  void layoutSubviews() override;
  void arrangeVisibleCells();
  void setFrame(const CGRect &frame) override;
  // setBounds: with a new rectangle lays out at once without recycling.
  void setBoundsHoldingCells(const CGRect &bounds);

  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

  CGFloat autoscrollDistance() const { return m_autoscrollDistance; }

private:
  std::shared_ptr<QVGridView> self() { return std::static_pointer_cast<QVGridView>(shared_from_this()); }
  CGFloat pixelRound(CGFloat value) const;
  void installNewCellAtIndex(int position);
  void keepCellsOfLargestScreen();
  void suspendReloads() { ++m_tableReloadingSuspendedCount; }
  void resumeReloads();
  std::vector<QVGridViewUpdateItem> &arrayForUpdateAction(int action);
  void updateItemAtIndex(int index, int action);
  void setupCellAnimations() { suspendReloads(); }
  void endCellAnimations();
  void deleteCellDidAnimate();
  void moveTags(int from, int delta);
  void handleCellSelection();
  void dropSelectedCell();
  void updateGrabbedCellLocation(CGPoint point);
  void grabTimerFired();
  void cancelGrabTimer();
  void autoscrollForCell(const QVGridViewCellPtr &cell);
  static CGFloat autoscrollDistanceForProximityToEdge(CGFloat distance);
  void legalizeAutoscrollDistance();
  void autoscrollTimerFired();
  void cancelAutoscrollTimer();

  std::weak_ptr<QVGridViewDataSource> m_dataSource;
  std::weak_ptr<QVGridViewDelegate> m_gridDelegate;
  CGSize m_cellSize{75, 75};
  int m_numberOfItems = 0;
  CGSize m_minimumGridSpacing{4, 4};
  int m_layoutDirection = 0;
  std::vector<QVGridViewCellPtr> m_visibleCells;
  std::vector<QVGridViewCellPtr> m_reusableCells;
  QVGridViewCellPtr m_selectedCell;
  QVGridViewCellPtr m_grabbedCell;
  int m_orientation = 1;
  int m_grabIndex = 0;
  CGPoint m_grabPoint{};
  CGPoint m_oldContentOffset{};
  std::vector<std::vector<QVCellRotationContainerPtr>> m_cellContainerMatrix;
  bool m_rotating = false;
  NSTimerPtr m_grabTimer;
  double m_grabTimerDelayEditing = 0;
  double m_grabTimerDelayNotEditing = 0;
  int m_updateCount = 0;
  int m_tableReloadingSuspendedCount = 0;
  NSTimerPtr m_autoscrollTimer;
  CGFloat m_autoscrollDistance = 0;
  std::vector<QVGridViewUpdateItem> m_insertItems, m_deleteItems, m_reloadItems;
  int m_deleteAnimationCount = 0;
  bool m_holdOnToOldCells = false;
  std::vector<QVGridViewUpdateItem> m_cellsToDelete;
  bool m_tapAndHoldToReorder = false;
  bool m_jiggleWhenEditing = false;
  UIEdgeInsets m_gridInset{};
  UIViewPtr m_gridViewHeader;
  bool m_needsReload = true;
  bool m_editing = false;
  bool m_reloadSkippedDuringSuspension = false;
  bool m_tapToSelectMode = false;
  UIEdgeInsets m_visibleRegionInsets{};
  CGFloat m_scale = 0;
};
