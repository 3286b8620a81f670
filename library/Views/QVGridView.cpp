#include "QVGridView.h"

#include "Foundation/NSObjCRuntimeOverlays.h"

#include "UIKit/UIScreen.h"
#include "UIKit/UITouch.h"

#include "QuartzCore/CALayer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kMoveSlop = 25;
constexpr CGFloat kAutoscrollZone = 40;
constexpr double kAutoscrollInterval = 1.0 / 60;
constexpr CGFloat kDeletedScale = 0.001;

} // namespace

NSComparisonResult QVGridViewUpdateItem::compareIndexes(const QVGridViewUpdateItem &other) const {
  if (m_index < other.m_index) return NSOrderedAscending;
  return m_index > other.m_index ? NSOrderedDescending : NSOrderedSame;
}

NSComparisonResult QVGridViewUpdateItem::inverseCompareIndexes(const QVGridViewUpdateItem &other) const {
  return other.compareIndexes(*this);
}

QVGridView::QVGridView(const CGRect &frame) : UIScrollView(frame) { setAlwaysBounceVertical(true); }

std::shared_ptr<QVGridView> QVGridView::gridView() {
  auto grid = std::make_shared<QVGridView>(CGRectZero);
  grid->m_grabTimerDelayEditing = 0.08;
  grid->m_grabTimerDelayNotEditing = 0.4;
  return grid;
}

QVGridView::~QVGridView() {
  if (m_autoscrollTimer) m_autoscrollTimer->invalidate();
  if (m_grabTimer) m_grabTimer->invalidate();
}

void QVGridView::setDataSource(const std::shared_ptr<QVGridViewDataSource> &dataSource) {
  if (dataSource == m_dataSource.lock()) return;
  m_dataSource = dataSource;
  m_needsReload = true;
}

void QVGridView::setGridDelegate(const std::shared_ptr<QVGridViewDelegate> &delegate) {
  if (delegate == m_gridDelegate.lock()) return;
  m_gridDelegate = delegate;
  setDelegate(delegate);
}

void QVGridView::setGridViewHeader(const UIViewPtr &header) {
  if (header == m_gridViewHeader) return;
  if (m_gridViewHeader) m_gridViewHeader->removeFromSuperview();
  m_gridViewHeader = header;
  if (header) addSubview(header);
}

void QVGridView::setEditing(bool editing) {
  if (editing == m_editing) return;
  m_editing = editing;
  for (const auto &cell : std::vector(m_visibleCells))
    cell->setEditing(editing);
  reloadData();
}

void QVGridView::setTapToSelectMode(bool mode) {
  if (mode == m_tapToSelectMode) return;
  m_tapToSelectMode = mode;
  reloadData();
}

// Geometry

CGFloat QVGridView::pixelRound(CGFloat value) const {
  auto *self = const_cast<QVGridView *>(this);
  if (self->m_scale <= 0) self->m_scale = UIScreen::mainScreen()->scale();
  return m_scale == 1 ? std::round(value) : std::round(value * m_scale) / m_scale;
}

int QVGridView::numberOfColumns() {
  if (auto delegate = gridDelegate())
    if (auto columns = delegate->numberOfColumnsFor(self(), m_orientation)) return *columns;
  return numberOfColumnsForSize(bounds().size);
}

int QVGridView::numberOfColumnsForSize(const CGSize &size) const {
  const CGFloat gap = m_minimumGridSpacing.width;
  return int((size.width - m_gridInset.left - m_gridInset.right + gap) / (gap + m_cellSize.width));
}

int QVGridView::numberOfRows() {
  const int columns = numberOfColumns();
  if (columns < 1) return 0;
  return (m_numberOfItems + columns - 1) / columns;
}

int QVGridView::numberOfRowsForSize(const CGSize &size) {
  const CGFloat pitch = m_minimumGridSpacing.height + m_cellSize.height;
  const CGFloat b = contentOffset().y - m_gridInset.top;
  return std::min(m_numberOfItems, int((size.height + b) / pitch)) - std::max(0, int(b / pitch));
}

CGSize QVGridView::cellSpacing() {
  const int columns = numberOfColumns();
  const CGFloat width = bounds().size.width - m_gridInset.left - m_gridInset.right;
  const CGFloat gap = columns >= 2 ? (width - columns * m_cellSize.width) / (columns - 1) : 0;
  return {gap, m_minimumGridSpacing.height};
}

CGRect QVGridView::rectForCellAtIndex(int index) {
  const int columns = numberOfColumns();
  if (columns < 1) return CGRectNull;
  const CGSize spacing = cellSpacing();
  const int row = index / columns, column = index % columns;
  const CGFloat offset = pixelRound((spacing.width + m_cellSize.width) * column);
  const CGFloat x = m_layoutDirection == 0 ? m_gridInset.left + offset
                                           : bounds().size.width - m_gridInset.right - offset - m_cellSize.width;
  const CGFloat y = m_gridInset.top + pixelRound((spacing.height + m_cellSize.height) * row);
  return {{x, y}, {m_cellSize.width, m_cellSize.height}};
}

NSRange QVGridView::rangeOfVisibleCells() {
  const int columns = numberOfColumns();
  if (m_numberOfItems == 0 || columns < 1) return {NSNotFound, 0};
  const CGRect b = bounds();
  const CGFloat top = b.origin.y + m_visibleRegionInsets.top - m_gridInset.top;
  const CGFloat height = b.size.height - m_visibleRegionInsets.top - m_visibleRegionInsets.bottom;
  const CGFloat pitch = m_minimumGridSpacing.height + m_cellSize.height;
  const int firstRow = std::max(0, int(top / pitch));
  const int lastRow = int((top + height) / pitch);
  const int start = firstRow * columns;
  const int end = std::min(m_numberOfItems, (lastRow + 1) * columns);
  if (end - start < 1) return {NSNotFound, 0};
  return {NSUInteger(start), NSUInteger(end - start)};
}

int QVGridView::cellsOfLargestScreen() {
  const int columns = numberOfColumns();
  const CGFloat height = bounds().size.height - m_visibleRegionInsets.top - m_visibleRegionInsets.bottom;
  const CGFloat pitch = m_minimumGridSpacing.height + m_cellSize.height;
  if (m_numberOfItems == 0 || columns < 1 || height <= 0 || pitch <= 0) return 0;
  // As rangeOfVisibleCells counts them: the whole rows the height holds, one more, and one more
  // again where a part of a row is left over (a row cut at the top and one at the bottom).
  const int whole = int(height / pitch);
  const int rows = whole + (height > whole * pitch ? 2 : 1);
  return int(std::min<qint64>(m_numberOfItems, qint64(rows) * columns));
}

void QVGridView::updateContentSize() {
  const CGRect b = bounds();
  const int rows = numberOfRows();
  const CGFloat pitch = m_minimumGridSpacing.height + m_cellSize.height;
  CGFloat height = m_gridInset.top + m_gridInset.bottom + rows * pitch - m_minimumGridSpacing.height;
  if (m_gridViewHeader && rows > 0)
    height = std::max(height, b.size.height - contentInset().top - contentInset().bottom +
                                  m_gridViewHeader->frame().size.height);
  setContentSize({b.size.width, height});
}

CGSize QVGridView::calculatedContentSize() {
  const CGRect b = bounds();
  const CGFloat pitch = m_minimumGridSpacing.height + m_cellSize.height;
  CGFloat height = m_gridInset.top + m_gridInset.bottom + numberOfRows() * pitch - m_minimumGridSpacing.height;
  if (m_gridViewHeader) height = std::max(height, b.size.height + m_gridViewHeader->frame().size.height);
  return {b.size.width, height};
}

QVGridViewCellPtr QVGridView::cellAtPoint(CGPoint point) {
  const CGSize content = contentSize();
  const CGRect area{
      {m_gridInset.left, m_gridInset.top},
      {content.width - m_gridInset.left - m_gridInset.right, content.height - m_gridInset.top - m_gridInset.bottom}};
  if (!CGRectContainsPoint(area, point)) return nullptr;
  const int columns = numberOfColumns();
  if (columns < 1) return nullptr;
  const CGSize spacing = cellSpacing();
  int column = int((point.x - m_gridInset.left + spacing.width / 2) / (spacing.width + m_cellSize.width));
  if (m_layoutDirection == 1) column = columns - column - 1;
  const int row = int((point.y - m_gridInset.top + spacing.height / 2) / (spacing.height + m_cellSize.height));
  return cellForIndex(column + columns * row);
}

// Cells

QVGridViewCellPtr QVGridView::cellForIndex(NSInteger index) {
  if (index == NSNotFound) return nullptr;
  layoutIfNeeded();
  return visibleCellForIndex(index);
}

QVGridViewCellPtr QVGridView::visibleCellForIndex(NSInteger index) const {
  if (index == NSNotFound) return nullptr;
  for (const auto &cell : m_visibleCells)
    if (cell->tag() == kCellTagBase + index) return cell;
  return nullptr;
}

NSInteger QVGridView::indexForCell(const QVGridViewCellPtr &cell) const {
  return cell ? cell->tag() - kCellTagBase : NSNotFound;
}

QVGridViewCellPtr QVGridView::dequeueReusableCell() {
  if (m_reusableCells.empty()) return nullptr;
  QVGridViewCellPtr cell = m_reusableCells.front();
  m_reusableCells.erase(m_reusableCells.begin());
  return cell;
}

void QVGridView::reuseCell(const QVGridViewCellPtr &cell) {
  if (!cell || cell == m_grabbedCell) return;
  cell->prepareForReuse();
  m_reusableCells.push_back(cell);
  cell->removeFromSuperview();
  std::erase(m_visibleCells, cell);
}

bool QVGridView::canDeleteCellAtIndex(int index) {
  auto delegate = gridDelegate();
  if (!delegate || m_tapToSelectMode) return false;
  return delegate->canDeleteCellAtIndex(self(), index).value_or(false);
}

void QVGridView::installNewCellAtIndex(int position) {
  auto source = dataSource();
  if (!source) return;
  int model = position;
  if (m_grabbedCell) {
    const int g = m_grabIndex, a = int(indexForCell(m_grabbedCell));
    if (a < position && position <= g)
      model = position - 1;
    else if (g <= position && position < a)
      model = position + 1;
  }
  QVGridViewCellPtr cell = source->cellForIndex(self(), model);
  if (!cell) return;
  cell->setFrame(rectForCellAtIndex(position));
  cell->setCanDelete(canDeleteCellAtIndex(position));
  cell->setTag(kCellTagBase + position);
  cell->setEditing(m_editing);
  m_visibleCells.push_back(cell);
  addSubview(cell);
}

// Layout

void QVGridView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (m_rotating) return;
  if (m_needsReload) reloadData();
  updateContentSize();
  const NSRange range = rangeOfVisibleCells();
  const auto inRange = [&](NSInteger index) {
    return range.location != NSNotFound && index >= NSInteger(range.location) &&
           index < NSInteger(range.location + range.length);
  };
  if (!m_holdOnToOldCells)
    for (const auto &cell : std::vector(m_visibleCells))
      if (!inRange(indexForCell(cell))) reuseCell(cell);
  arrangeVisibleCells();
  if (range.location == NSNotFound) return;
  for (NSUInteger i = range.location; i < range.location + range.length; ++i)
    if (!visibleCellForIndex(NSInteger(i))) installNewCellAtIndex(int(i));
  keepCellsOfLargestScreen();
}

void QVGridView::keepCellsOfLargestScreen() {
  auto source = dataSource();
  if (!source) return;
  const std::size_t wanted = std::size_t(cellsOfLargestScreen());
  while (m_visibleCells.size() + m_reusableCells.size() < wanted) {
    QVGridViewCellPtr cell = source->makeReusableCell(self());
    if (!cell) return;
    m_reusableCells.push_back(std::move(cell));
  }
}

void QVGridView::arrangeVisibleCells() {
  const NSRange range = rangeOfVisibleCells();
  for (const auto &cell : m_visibleCells) {
    if (cell == m_grabbedCell) continue;
    const NSInteger index = indexForCell(cell);
    const bool inRange = range.location != NSNotFound && index >= NSInteger(range.location) &&
                         index < NSInteger(range.location + range.length);
    if (!m_holdOnToOldCells && !inRange) continue;
    cell->setFrame(rectForCellAtIndex(int(index)));
  }
}

void QVGridView::setFrame(const CGRect &frame) {
  const CGPoint offset = contentOffset();
  const bool keep = !m_gridViewHeader || offset.y <= m_gridViewHeader->frame().size.height;
  UIScrollView::setFrame(frame);
  if (keep && m_gridViewHeader) setContentOffset(offset);
}

void QVGridView::setBoundsHoldingCells(const CGRect &rect) {
  if (CGRectEqualToRect(rect, bounds())) return;
  setBounds(rect);
  m_holdOnToOldCells = true;
  layoutSubviews();
  m_holdOnToOldCells = false;
}

// Loading

void QVGridView::reloadData() {
  cancelAutoscrollTimer();
  cancelGrabTimer();
  if (m_tableReloadingSuspendedCount > 0) {
    m_reloadSkippedDuringSuspension = true;
    return;
  }
  setGrabbedCell(nullptr);
  if (!m_holdOnToOldCells)
    for (const auto &cell : std::vector(m_visibleCells))
      reuseCell(cell);
  m_needsReload = false;
  auto source = dataSource();
  m_numberOfItems = source ? source->numberOfCellsInGridView(self()) : 0;
  setNeedsLayout();
}

void QVGridView::resumeReloads() {
  --m_tableReloadingSuspendedCount;
  if (m_tableReloadingSuspendedCount == 0 && m_reloadSkippedDuringSuspension) {
    m_reloadSkippedDuringSuspension = false;
    reloadData();
  }
}

std::vector<QVGridViewUpdateItem> &QVGridView::arrayForUpdateAction(int action) {
  return action == 0 ? m_insertItems : action == 1 ? m_deleteItems : m_reloadItems;
}

void QVGridView::updateItemAtIndex(int index, int action) {
  if (index == NSNotFound || index < 0) return;
  beginUpdates();
  arrayForUpdateAction(action).emplace_back(action, unsigned(index));
  endUpdates();
}

void QVGridView::reloadCellAtIndex(int index) { updateItemAtIndex(index, 2); }
void QVGridView::insertCellAtIndex(int index, bool) { updateItemAtIndex(index, 0); }
void QVGridView::deleteCellAtIndex(int index, bool) { updateItemAtIndex(index, 1); }

void QVGridView::beginUpdates() {
  if (m_updateCount == 0) setupCellAnimations();
  ++m_updateCount;
}

void QVGridView::endUpdates() {
  if (m_updateCount <= 0) return;
  if (--m_updateCount == 0) endCellAnimations();
}

void QVGridView::moveTags(int from, int delta) {
  for (const auto &cell : m_visibleCells)
    if (indexForCell(cell) >= from) cell->setTag(cell->tag() + delta);
}

void QVGridView::endCellAnimations() {
  const std::size_t pendingDeletes = m_deleteItems.size();
  if (!m_deleteItems.empty() || !m_insertItems.empty()) {
    dropSelectedCell();
    setGrabbedCell(nullptr);
  }
  bool applied = false;
  if (!m_deleteItems.empty()) {
    std::weak_ptr<QVGridView> weakSelf = self();
    UIView::beginAnimations(QStringLiteral("deleteBook"), nullptr);
    UIView::setAnimationDuration(0.2);
    UIView::setAnimationDelegate(weakSelf);
    UIView::setAnimationDidStopSelector([weakSelf](const QString &, bool, void *) {
      if (auto grid = weakSelf.lock()) grid->deleteCellDidAnimate();
    });
    for (const auto &item : m_deleteItems)
      if (auto cell = visibleCellForIndex(item.index()))
        cell->setTransform(CGAffineTransformMakeScale(kDeletedScale, kDeletedScale));
    UIView::commitAnimations();
    m_cellsToDelete.insert(m_cellsToDelete.end(), m_deleteItems.begin(), m_deleteItems.end());
    m_deleteItems.clear();
    ++m_deleteAnimationCount;
  }
  if (m_deleteAnimationCount == 0) {
    const auto ascending = [](const QVGridViewUpdateItem &a, const QVGridViewUpdateItem &b) {
      return a.compareIndexes(b) == NSOrderedAscending;
    };
    if (!m_insertItems.empty()) {
      std::stable_sort(m_insertItems.begin(), m_insertItems.end(), ascending);
      for (const auto &item : m_insertItems) {
        moveTags(int(item.index()), +1);
        ++m_numberOfItems;
      }
      m_insertItems.clear();
      applied = true;
    }
    if (!m_reloadItems.empty()) {
      std::stable_sort(m_reloadItems.begin(), m_reloadItems.end(), ascending);
      for (const auto &item : m_reloadItems)
        reuseCell(visibleCellForIndex(item.index()));
      m_reloadItems.clear();
      applied = true;
    }
  }
  if (applied || pendingDeletes > 0) setNeedsLayout();
  if (pendingDeletes == 0) resumeReloads();
}

void QVGridView::deleteCellDidAnimate() {
  --m_deleteAnimationCount;
  if (m_deleteAnimationCount > 0) {
    resumeReloads();
    return;
  }
  std::vector<QVGridViewUpdateItem> items;
  items.swap(m_cellsToDelete);
  std::stable_sort(items.begin(), items.end(), [](const QVGridViewUpdateItem &a, const QVGridViewUpdateItem &b) {
    return a.inverseCompareIndexes(b) == NSOrderedAscending;
  });
  for (const auto &item : items) {
    const int index = int(item.index());
    QVGridViewCellPtr deleted = visibleCellForIndex(index);
    moveTags(index + 1, -1);
    if (deleted) {
      // Recycled cells must not keep the shrink.
      deleted->setTransform(CGAffineTransformIdentity);
      reuseCell(deleted);
    }
    --m_numberOfItems;
  }
  std::weak_ptr<QVGridView> weakSelf = self();
  UIView::beginAnimations(QStringLiteral("layoutAfterDelete"), nullptr);
  UIView::setAnimationDuration(0.3);
  UIView::setAnimationDelegate(weakSelf);
  UIView::setAnimationDidStopSelector([weakSelf](const QString &, bool, void *) {
    if (auto grid = weakSelf.lock()) grid->endCellAnimations();
  });
  arrangeVisibleCells();
  UIView::commitAnimations();
  layoutSubviews();
}

// Scrolling, selection, deletion

void QVGridView::scrollToCellAtIndex(NSInteger index, bool) {
  if (index == NSNotFound) return;
  layoutIfNeeded();
  scrollRectToVisibleAnimated(rectForCellAtIndex(int(index)), false);
}

void QVGridView::selectCell(const QVGridViewCellPtr &cell) {
  if (!cell || cell == m_selectedCell) return;
  m_selectedCell = cell;
  handleCellSelection();
}

void QVGridView::animateDeletionOfCell(const QVGridViewCellPtr &cell) {
  auto delegate = gridDelegate();
  if (delegate && delegate->respondsToShouldDeleteItemAtIndex())
    delegate->shouldDeleteItemAtIndex(self(), unsigned(indexForCell(cell)));
}

void QVGridView::handleCellSelection() {
  auto delegate = gridDelegate();
  if (!m_selectedCell || !delegate || !delegate->respondsToDidSelectItemAtIndex()) return;
  QVGridViewCellPtr cell = m_selectedCell;
  if (delegate->respondsToUpdateSelectedCell())
    delegate->updateSelectedCell(self(), cell);
  else if (!(m_editing && m_tapToSelectMode))
    cell->setHighlighted(true);
  delegate->didSelectItemAtIndex(self(), int(indexForCell(cell)));
}

void QVGridView::dropSelectedCell() {
  if (m_selectedCell) m_selectedCell->setHighlighted(false);
  m_selectedCell = nullptr;
}

// Touches

void QVGridView::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (isDecelerating() || isDragging()) return;
  cancelGrabTimer();
  if (m_grabbedCell || m_selectedCell || touches.empty()) return;
  UIScrollView::touchesBeganWithEvent(touches, event);
  m_grabPoint = touches.front()->locationInView(self());
  QVGridViewCellPtr cell = cellAtPoint(m_grabPoint);
  if (auto delegate = gridDelegate()) {
    const int index = int(indexForCell(cell));
    if (auto other = delegate->willSelectItemAtIndex(self(), index); other && *other != index)
      cell = cellForIndex(*other);
  }
  m_selectedCell = cell;
  if (!cell) return;
  if (!(m_editing && m_tapToSelectMode)) cell->setHighlighted(true);
  if (m_tapAndHoldToReorder || m_editing) {
    std::weak_ptr<QVGridView> weakSelf = self();
    m_grabTimer = NSTimer::scheduledTimerWithTimeInterval(
        m_editing ? m_grabTimerDelayEditing : m_grabTimerDelayNotEditing, false, [weakSelf](const NSTimerPtr &) {
          if (auto grid = weakSelf.lock()) grid->grabTimerFired();
        });
  }
}

void QVGridView::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (touches.empty()) return;
  const CGPoint point = touches.front()->locationInView(self());
  const bool beyond = std::abs(point.x - m_grabPoint.x) > kMoveSlop || std::abs(point.y - m_grabPoint.y) > kMoveSlop;
  if (beyond) cancelGrabTimer();
  if (m_grabbedCell) {
    updateGrabbedCellLocation(point);
    autoscrollForCell(m_grabbedCell);
    return;
  }
  UIScrollView::touchesMovedWithEvent(touches, event);
  if (beyond) dropSelectedCell();
}

void QVGridView::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  cancelGrabTimer();
  cancelAutoscrollTimer();
  if (m_selectedCell) m_selectedCell->setHighlighted(false);
  if (m_grabbedCell) {
    const int index = int(indexForCell(m_grabbedCell));
    setGrabbedCell(nullptr);
    auto delegate = gridDelegate();
    if (index != m_grabIndex && delegate && delegate->respondsToMoveCell())
      delegate->moveCellAtIndex(self(), m_grabIndex, index);
  } else {
    UIScrollView::touchesEndedWithEvent(touches, event);
    handleCellSelection();
  }
  m_selectedCell = nullptr;
}

void QVGridView::touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  UIScrollView::touchesCancelledWithEvent(touches, event);
  cancelGrabTimer();
  cancelAutoscrollTimer();
  setGrabbedCell(nullptr);
  dropSelectedCell();
}

// Tap-and-hold reorder

void QVGridView::cancelGrabTimer() {
  if (m_grabTimer) m_grabTimer->invalidate();
  m_grabTimer = nullptr;
}

void QVGridView::grabTimerFired() {
  cancelGrabTimer();
  if (!m_selectedCell || m_grabbedCell) return;
  if (auto delegate = gridDelegate())
    if (delegate->canMoveCellAtIndex(self(), int(indexForCell(m_selectedCell))) == false) return;
  setGrabbedCell(m_selectedCell);
}

// The cell being moved and the column count are read by key; grabbing and swapping are call sites
// that accessibility announces moves around.
NS_READABLE_KEYS(QVGridView, {"_grabbedCell", [](const QVGridView &g) { return g.grabbedCell(); }},
                 {"numberOfColumns",
                  [](const QVGridView &g) { return const_cast<QVGridView &>(g).numberOfColumns(); }});

void QVGridView::setGrabbedCell(const QVGridViewCellPtr &cell) {
  NSOverlayDispatch<void(QVGridViewCellPtr)>(
      *this, NS_SELECTOR("setGrabbedCell:"), [this](QVGridViewCellPtr c) { ownSetGrabbedCell(c); }, cell);
}

void QVGridView::ownSetGrabbedCell(const QVGridViewCellPtr &cell) {
  if (cell == m_grabbedCell) return;
  if (cell) {
    m_grabbedCell = cell;
    if (auto delegate = gridDelegate()) delegate->willGrabCell(self(), cell);
    setScrollEnabled(false);
    cell->layer()->setZPosition(1);
    m_grabIndex = int(indexForCell(cell));
    UIView::beginAnimations(QStringLiteral("grabAnimation"), nullptr);
    UIView::setAnimationDelay(0.06);
    UIView::setAnimationDuration(0.225);
    cell->setGrabbed(true);
    UIView::commitAnimations();
    return;
  }
  QVGridViewCellPtr old = m_grabbedCell;
  m_grabbedCell = nullptr;
  std::weak_ptr<QVGridView> weakSelf = self();
  UIView::beginAnimations(QStringLiteral("ungrab"), nullptr);
  UIView::setAnimationDuration(0.225);
  UIView::setAnimationDelegate(weakSelf);
  UIView::setAnimationDidStopSelector([weakSelf, old](const QString &, bool, void *) {
    old->layer()->setZPosition(0);
    old->setHighlighted(false);
    if (auto grid = weakSelf.lock()) grid->setScrollEnabled(true);
  });
  old->setGrabbed(false);
  layoutSubviews();
  UIView::commitAnimations();
}

void QVGridView::updateGrabbedCellLocation(CGPoint point) {
  if (!m_grabbedCell) return;
  CGRect frame = m_grabbedCell->frame();
  frame.origin.x += point.x - m_grabPoint.x;
  frame.origin.y += point.y - m_grabPoint.y;
  m_grabbedCell->setFrame(frame);
  m_grabPoint = point;
  QVGridViewCellPtr other = cellAtPoint(m_grabbedCell->center());
  if (!other && CGRectGetMinY(m_grabbedCell->frame()) > 0) other = visibleCellForIndex(m_numberOfItems - 1);
  if (other && other != m_grabbedCell) swapGrabbedCellWithOtherCell(m_grabbedCell, other);
}

void QVGridView::swapGrabbedCellWithOtherCell(const QVGridViewCellPtr &grabbed, const QVGridViewCellPtr &other) {
  NSOverlayDispatch<void(QVGridViewCellPtr, QVGridViewCellPtr)>(
      *this, NS_SELECTOR("_swapGrabbedCell:withOtherCell:"),
      [this](QVGridViewCellPtr g, QVGridViewCellPtr o) { ownSwapGrabbedCellWithOtherCell(g, o); }, grabbed, other);
}

void QVGridView::ownSwapGrabbedCellWithOtherCell(const QVGridViewCellPtr &grabbed, const QVGridViewCellPtr &other) {
  if (!grabbed || !other) return;
  const int a = int(indexForCell(grabbed)), b = int(indexForCell(other));
  if (a == b) return;
  const int s = a < b ? 1 : -1;
  for (int i = a + s; i != b; i += s)
    if (auto cell = visibleCellForIndex(i)) cell->setTag(cell->tag() - s);
  grabbed->setTag(kCellTagBase + b);
  other->setTag(other->tag() - s);
  UIView::beginAnimations(QStringLiteral("reorder"), nullptr);
  UIView::setAnimationDuration(0.3);
  layoutSubviews();
  UIView::commitAnimations();
}

// Autoscroll

CGFloat QVGridView::autoscrollDistanceForProximityToEdge(CGFloat distance) {
  return std::ceil((kAutoscrollZone - distance) / 3);
}

void QVGridView::autoscrollForCell(const QVGridViewCellPtr &cell) {
  m_autoscrollDistance = 0;
  const CGRect b = bounds();
  const UIEdgeInsets inset = contentInset();
  const CGRect visible{{b.origin.x + inset.left, b.origin.y + inset.top},
                       {b.size.width - inset.left - inset.right, b.size.height - inset.top - inset.bottom}};
  if (!CGRectIntersectsRect(cell->frame(), visible)) return;
  CGFloat d = m_grabPoint.y - CGRectGetMinY(visible);
  if (d < kAutoscrollZone) {
    m_autoscrollDistance = -autoscrollDistanceForProximityToEdge(d);
  } else {
    d = (CGRectGetMaxY(visible) - m_grabPoint.y) * 0.5;
    if (d < kAutoscrollZone) m_autoscrollDistance = autoscrollDistanceForProximityToEdge(d);
  }
  if (m_autoscrollDistance != 0) {
    if (!m_autoscrollTimer) {
      std::weak_ptr<QVGridView> weakSelf = self();
      m_autoscrollTimer =
          NSTimer::scheduledTimerWithTimeInterval(kAutoscrollInterval, true, [weakSelf](const NSTimerPtr &) {
            if (auto grid = weakSelf.lock()) grid->autoscrollTimerFired();
          });
    }
  } else {
    cancelAutoscrollTimer();
  }
}

void QVGridView::legalizeAutoscrollDistance() {
  const CGFloat headerBottom = m_gridViewHeader ? CGRectGetMaxY(m_gridViewHeader->frame()) : 0;
  const CGFloat lowest = headerBottom - contentInset().top - contentOffset().y;
  const CGFloat highest =
      std::max<CGFloat>(0, contentSize().height - (bounds().size.height + contentOffset().y - contentInset().bottom));
  m_autoscrollDistance = std::min(std::max(m_autoscrollDistance, lowest), highest);
}

void QVGridView::autoscrollTimerFired() {
  legalizeAutoscrollDistance();
  CGPoint offset = contentOffset();
  offset.y += m_autoscrollDistance;
  setContentOffset(offset);
  updateGrabbedCellLocation({m_grabPoint.x, m_grabPoint.y + m_autoscrollDistance});
}

void QVGridView::cancelAutoscrollTimer() {
  if (m_autoscrollTimer) m_autoscrollTimer->invalidate();
  m_autoscrollTimer = nullptr;
}

// Rotation

int QVGridView::cellColumnsForInterfaceOrientation(int orientation) {
  if (auto delegate = gridDelegate())
    if (auto columns = delegate->numberOfColumnsFor(self(), orientation)) return *columns;
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  const bool landscape = orientation == 3 || orientation == 4;
  return numberOfColumnsForSize({landscape ? screen.height : screen.width, 0});
}

const std::vector<std::vector<QVCellRotationContainerPtr>> &QVGridView::rotationCellContainers() {
  if (m_cellContainerMatrix.empty()) {
    const int columns = std::max(cellColumnsForInterfaceOrientation(1), cellColumnsForInterfaceOrientation(4));
    const CGRect first = rectForCellAtIndex(0);
    for (int r = 0; r < 6; ++r) {
      std::vector<QVCellRotationContainerPtr> row;
      for (int c = 0; c < columns; ++c)
        row.push_back(std::make_shared<QVCellRotationContainer>(first));
      m_cellContainerMatrix.push_back(std::move(row));
    }
  }
  return m_cellContainerMatrix;
}

NSInteger QVGridView::indexForXYForOrientation(int x, int y, int orientation) {
  const int columns = cellColumnsForInterfaceOrientation(orientation);
  return x < columns ? x + y * columns : NSNotFound;
}

CGPoint QVGridView::originForCellAtXY(int x, int y) {
  const CGSize spacing = cellSpacing();
  const CGFloat offset = (spacing.width + m_cellSize.width) * x;
  const CGFloat left = m_layoutDirection == 0 ? m_gridInset.left + offset
                                              : bounds().size.width - m_gridInset.right - offset - m_cellSize.width;
  return {left, m_gridInset.top + (spacing.height + m_cellSize.height) * y};
}

int QVGridView::rowRangeStart() {
  const CGFloat pitch = m_minimumGridSpacing.height + m_cellSize.height;
  return std::max(0, int((contentOffset().y - m_gridInset.top) / pitch));
}

void QVGridView::prepareToRotateToInterfaceOrientation(int) {
  if (isDecelerating()) return;
  m_oldContentOffset = contentOffset();
  m_rotating = true;
  const int firstRow = rowRangeStart();
  const auto &matrix = rotationCellContainers();
  for (std::size_t r = 0; r < matrix.size(); ++r)
    for (std::size_t c = 0; c < matrix[r].size(); ++c) {
      const auto &container = matrix[r][c];
      const NSInteger index = indexForXYForOrientation(int(c), int(r) + firstRow, m_orientation);
      if (index != NSNotFound && index < m_numberOfItems)
        if (auto cell = visibleCellForIndex(index)) container->setStartCell(cell);
      container->setOrigin(originForCellAtXY(int(c), int(r) + firstRow));
      addSubview(container);
    }
}

void QVGridView::performRotationWithDuration(double duration) {
  if (isDecelerating() || !m_rotating) return;
  updateContentSize();
  const CGFloat scrollable = contentSize().height - bounds().size.height;
  if (scrollable > 0 && scrollable < m_oldContentOffset.y) m_oldContentOffset.y = scrollable;
  setContentOffset(m_oldContentOffset);
  const int firstRow = rowRangeStart();
  auto source = dataSource();
  for (std::size_t r = 0; r < m_cellContainerMatrix.size(); ++r)
    for (std::size_t c = 0; c < m_cellContainerMatrix[r].size(); ++c) {
      const auto &container = m_cellContainerMatrix[r][c];
      const NSInteger index = indexForXYForOrientation(int(c), int(r) + firstRow, m_orientation);
      QVGridViewCellPtr cell;
      if (index != NSNotFound && index < m_numberOfItems) {
        cell = visibleCellForIndex(index);
        if (!cell && source) {
          cell = source->cellForIndex(self(), int(index));
          if (cell) {
            cell->setFrame(rectForCellAtIndex(int(index)));
            cell->setTag(kCellTagBase + index);
            cell->layoutIfNeeded();
            container->setCellNotVisible(true);
          }
        }
      }
      container->setEndCell(cell);
      container->setOrigin(originForCellAtXY(int(c), int(r) + firstRow));
      UIView::performWithoutAnimation([&] { container->prepareToCrossfade(); });
      container->crossfadeWithDuration(duration);
    }
}

void QVGridView::cleanupAfterRotation() {
  if (isDecelerating() || !m_rotating) return;
  const auto installed = [this](const QVGridViewCellPtr &cell) {
    return cell && std::find(m_visibleCells.begin(), m_visibleCells.end(), cell) != m_visibleCells.end();
  };
  for (const auto &row : m_cellContainerMatrix)
    for (const auto &container : row) {
      QVGridViewCellPtr end = container->endCell();
      if (!container->cellNotVisible() && installed(end)) {
        const CGSize size = end->frame().size;
        end->setFrame({container->frame().origin, size});
        addSubview(end);
      }
      container->setStartCell(nullptr);
      container->setEndCell(nullptr);
      container->removeFromSuperview();
    }
  m_cellContainerMatrix.clear();
  m_rotating = false;
  // A cell that had a start slot but no end slot is still installed: it goes back to its place.
  for (const auto &cell : m_visibleCells)
    if (!cell->superview()) {
      cell->setFrame(rectForCellAtIndex(int(indexForCell(cell))));
      addSubview(cell);
    }
}
