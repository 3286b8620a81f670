#include "UICollectionView.h"

#include "UITouch.h"

#include "Foundation/NSException.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

void UICollectionViewFlowLayout::setScrollDirection(UICollectionViewScrollDirection direction) {
  if (direction != UICollectionViewScrollDirectionVertical) {
    static bool logged = false;
    if (!logged) qWarning("UICollectionViewFlowLayout: horizontal scrolling is not built; items flow vertically");
    logged = true;
  }
  m_direction = direction;
  invalidateLayout();
}

UICollectionView::UICollectionView(const CGRect &frame, UICollectionViewLayoutPtr layout)
    : UIScrollView(frame), m_layout(std::move(layout)) {
  if (!std::dynamic_pointer_cast<UICollectionViewFlowLayout>(m_layout)) {
    static bool logged = false;
    if (!logged) qWarning("UICollectionView: only the flow layout is built; this layout shows no items");
    logged = true;
  }
}

UICollectionView::~UICollectionView() = default;

UICollectionViewPtr UICollectionView::self() { return std::static_pointer_cast<UICollectionView>(shared_from_this()); }

void UICollectionView::setDataSource(const std::weak_ptr<UICollectionViewDataSource> &dataSource) {
  m_dataSource = dataSource;
  reloadData();
}

void UICollectionView::setDelegate(const std::weak_ptr<UICollectionViewDelegate> &delegate) {
  m_itemDelegate = delegate;
  UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate.lock()));
}

void UICollectionView::setBackgroundView(const UIViewPtr &view) {
  if (m_backgroundView == view) return;
  if (m_backgroundView) m_backgroundView->removeFromSuperview();
  m_backgroundView = view;
  if (view) insertSubviewAtIndex(view, 0);
  setNeedsLayout();
}

UICollectionViewCellPtr UICollectionView::dequeueReusableCellWithReuseIdentifierForIndexPath(const QString &identifier,
                                                                                             const NSIndexPath &) {
  if (UICollectionViewCellPtr cell = m_reuse.dequeueOrMake(identifier)) return cell;
  NSException::raise(QStringLiteral("NSInternalInconsistencyException"),
                     QStringLiteral("could not dequeue a view of kind: UICollectionElementKindCell with identifier %1 "
                                    "- must register a nib or a class for the identifier")
                         .arg(identifier));
}

void UICollectionView::reloadData() {
  m_needsCounts = true;
  m_needsCells = true;
  setNeedsLayout();
  if (m_layout) m_layout->invalidateLayout();
}

void UICollectionView::prepareLayout() {
  const auto source = dataSource();
  if (m_needsCounts) {
    m_needsCounts = false;
    m_sections.clear();
    if (source) {
      const UICollectionViewPtr me = self();
      const NSInteger sections = std::max<NSInteger>(0, source->numberOfSectionsInCollectionView(me));
      for (NSInteger s = 0; s < sections; ++s)
        m_sections.push_back({0, std::max<NSInteger>(0, source->numberOfItemsInSection(me, s)), 1, 0, 0});
    }
  }
  const auto flow = std::dynamic_pointer_cast<UICollectionViewFlowLayout>(m_layout);
  CGFloat y = 0;
  for (Section &sec : m_sections) {
    sec.top = y;
    if (!flow) continue;
    const UIEdgeInsets in = flow->sectionInset();
    const CGSize item = flow->itemSize();
    const CGFloat room = bounds().size.width - in.left - in.right;
    // As many items as fit a line with the minimum spacing; the space left spreads between them.
    sec.perLine = std::max<NSInteger>(1, NSInteger(std::floor((room + flow->minimumInteritemSpacing()) /
                                                              (item.width + flow->minimumInteritemSpacing()))));
    sec.spacing = sec.perLine > 1 ? (room - sec.perLine * item.width) / CGFloat(sec.perLine - 1) : 0;
    const NSInteger lines = (sec.items + sec.perLine - 1) / sec.perLine;
    sec.height = in.top + in.bottom + (lines > 0 ? lines * item.height + (lines - 1) * flow->minimumLineSpacing() : 0);
    y += sec.height;
  }
  setContentSize({bounds().size.width, y});
  if (m_layout) m_layout->setValid();
}

NSInteger UICollectionView::numberOfItemsInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return m_sections[std::size_t(section)].items;
}

CGRect UICollectionView::frameForItemAtIndexPath(const NSIndexPath &p) const {
  const auto flow = std::dynamic_pointer_cast<UICollectionViewFlowLayout>(m_layout);
  if (!flow || p.item() < 0 || p.item() >= numberOfItemsInSection(p.section())) return CGRectZero;
  const Section &sec = m_sections[std::size_t(p.section())];
  const UIEdgeInsets in = flow->sectionInset();
  const CGSize item = flow->itemSize();
  const NSInteger line = p.item() / sec.perLine, column = p.item() % sec.perLine;
  return {{in.left + column * (item.width + sec.spacing),
           sec.top + in.top + line * (item.height + flow->minimumLineSpacing())},
          item};
}

std::vector<NSIndexPath> UICollectionView::itemsInRect(const CGRect &rect) const {
  std::vector<NSIndexPath> out;
  const auto flow = std::dynamic_pointer_cast<UICollectionViewFlowLayout>(m_layout);
  if (!flow) return out;
  const CGFloat pitch = flow->itemSize().height + flow->minimumLineSpacing();
  for (NSInteger s = 0; s < numberOfSections(); ++s) {
    const Section &sec = m_sections[std::size_t(s)];
    if (sec.top >= CGRectGetMaxY(rect) || sec.top + sec.height <= CGRectGetMinY(rect) || sec.items == 0) continue;
    // Lines are evenly pitched: the first and last that can meet the rect, then each item checked.
    const CGFloat linesTop = sec.top + flow->sectionInset().top;
    const NSInteger first = std::max<NSInteger>(0, NSInteger(std::floor((CGRectGetMinY(rect) - linesTop) / pitch)));
    const NSInteger last = NSInteger(std::floor((CGRectGetMaxY(rect) - linesTop) / pitch));
    for (NSInteger i = first * sec.perLine; i < std::min(sec.items, (last + 1) * sec.perLine); ++i) {
      const NSIndexPath p = NSIndexPath::indexPathForItemInSection(i, s);
      if (CGRectIntersectsRect(frameForItemAtIndexPath(p), rect)) out.push_back(p);
    }
  }
  return out;
}

std::optional<NSIndexPath> UICollectionView::indexPathForItemAtPoint(CGPoint point) const {
  for (const NSIndexPath &p : itemsInRect({point, {1, 1}}))
    if (CGRectContainsPoint(frameForItemAtIndexPath(p), point)) return p;
  return std::nullopt;
}

void UICollectionView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (m_needsCounts || !m_layout || !m_layout->isValid()) prepareLayout();
  const UICollectionViewPtr me = self();
  if (m_backgroundView) m_backgroundView->setFrame(bounds());
  if (m_needsCells) {
    m_needsCells = false;
    for (const auto &[p, cell] : m_visible) {
      cell->removeFromSuperview();
      m_reuse.enqueue(cell);
    }
    m_visible.clear();
  }
  const std::vector<NSIndexPath> paths = itemsInRect(bounds());
  for (auto it = m_visible.begin(); it != m_visible.end();) {
    if (std::binary_search(paths.begin(), paths.end(), it->first)) {
      ++it;
      continue;
    }
    it->second->removeFromSuperview();
    m_reuse.enqueue(it->second);
    it = m_visible.erase(it);
  }
  const auto source = dataSource();
  for (const NSIndexPath &p : paths) {
    const CGRect frame = frameForItemAtIndexPath(p);
    if (auto it = m_visible.find(p); it != m_visible.end()) {
      it->second->setFrame(frame);
      continue;
    }
    if (!source) break;
    UICollectionViewCellPtr cell = source->cellForItemAtIndexPath(me, p);
    if (!cell)
      NSException::raise(QStringLiteral("NSInternalInconsistencyException"),
                         QStringLiteral("the collection view's data source did not return a valid cell from "
                                        "-collectionView:cellForItemAtIndexPath: for index path %1")
                             .arg(p.description()));
    cell->setFrame(frame);
    // Above the background view.
    insertSubviewAtIndex(cell, m_backgroundView ? 1 : 0);
    m_visible[p] = cell;
  }
}

UICollectionViewCellPtr UICollectionView::cellForItemAtIndexPath(const NSIndexPath &p) const {
  auto it = m_visible.find(p);
  return it == m_visible.end() ? nullptr : it->second;
}

std::vector<UICollectionViewCellPtr> UICollectionView::visibleCells() const {
  std::vector<UICollectionViewCellPtr> out;
  for (const auto &[p, cell] : m_visible)
    out.push_back(cell);
  return out;
}

std::optional<NSIndexPath> UICollectionView::indexPathForCell(const UICollectionViewCellPtr &cell) const {
  for (const auto &[p, c] : m_visible)
    if (c == cell) return p;
  return std::nullopt;
}

void UICollectionView::touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  m_tapSelects = !isDragging() && !isDecelerating() && !touchStoppedMotion();
}

void UICollectionView::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (!m_tapSelects || touches.empty()) return;
  m_tapSelects = false;
  const UICollectionViewPtr me = self();
  const std::optional<NSIndexPath> p = indexPathForItemAtPoint(touches.front()->locationInView(me));
  if (!p) return;
  if (auto d = delegate()) d->didSelectItemAtIndexPath(me, *p);
}

std::vector<UIAccessibilityPtr> UICollectionView::ownAccessibilityElements() const {
  if (const auto &elements = accessibilitySettings().elements) return *elements;
  std::vector<UICollectionViewCellPtr> cells;
  for (const auto &[indexPath, cell] : m_visible)
    if (!cell->isHidden()) cells.push_back(cell);
  std::stable_sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) {
    const CGPoint p = a->frame().origin, q = b->frame().origin;
    return p.y != q.y ? p.y < q.y : p.x < q.x;
  });
  return {cells.begin(), cells.end()};
}

NSInteger UICollectionView::ownAccessibilityElementCount() const { return NSInteger(accessibilityElements().size()); }
