#include "UITableView.h"

#include "UILabel.h"
#include "UIPanGestureRecognizer.h"
#include "UIScreen.h"
#include "UITableViewReorderingDelegate.h"
#include "UIWindow.h"

#include "Foundation/NSException.h"
#include "UIKit/UIFont.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// A section title: its text keeps the rows' 15-point margin from the table's edges.
class SectionTitleLabel final : public UILabel {
public:
  void drawTextInRect(const CGRect &rect) override {
    UILabel::drawTextInRect(UIEdgeInsetsInsetRect(rect, {0, 15, 0, 15}));
  }
};

// The grey of a grouped table's section titles.
UIColorPtr groupedTitleColour() { return UIColor::colorWithRed(109 / 255.0, 109 / 255.0, 114 / 255.0, 1); }

// A section footer's title: a plain table's reads like its headers; a grouped table's is small
// grey text that wraps, under the section's rows.
std::shared_ptr<UILabel> footerTitleLabel(const QString &title, bool grouped) {
  auto label = std::make_shared<SectionTitleLabel>();
  label->setText(title);
  if (grouped) {
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(groupedTitleColour());
    label->setNumberOfLines(0);
  } else {
    label->setFont(UIFont::systemFontOfSize(17));
    label->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
  }
  return label;
}

// Room for a grouped footer's title, wrapped within the table's width and its margins.
CGFloat groupedFooterTitleHeight(const QString &title, CGFloat width) {
  constexpr CGFloat kAbove = 7, kBelow = 10;
  const CGSize text = footerTitleLabel(title, true)->sizeThatFits({std::max<CGFloat>(1, width - 30), 1e6});
  return std::ceil(kAbove + text.height + kBelow);
}

struct Busy {
  explicit Busy(int &n) : n(n) { ++n; }
  ~Busy() { --n; }
  int &n;
};

bool &raisesFlag() {
  static bool raises = false;
  return raises;
}

const QString kInconsistency = QStringLiteral("NSInternalInconsistencyException");

// How far a finger goes left along a row before the row's delete confirmation opens.
constexpr CGFloat kSwipeDistance = 30;

} // namespace

UITableView::UITableView(const CGRect &frame, UITableViewStyle style) : UIScrollView(frame), m_style(style) {
  setAlwaysBounceVertical(true);
}

void UITableView::didMoveToSuperview() {
  UIScrollView::didMoveToSuperview();
  // The layer is made only once the view is shared, so the default look waits for the first move.
  if (m_lookApplied) return;
  m_lookApplied = true;
  if (!backgroundColor())
    setBackgroundColor(m_style == UITableViewStyleGrouped ? UIColor::colorWithWhite(0.94, 1) : UIColor::whiteColor());
}

UITableViewPtr UITableView::self() { return std::static_pointer_cast<UITableView>(shared_from_this()); }

void UITableView::setDataSource(const std::weak_ptr<UITableViewDataSource> &dataSource) {
  m_dataSource = dataSource;
  reloadData();
}

void UITableView::setDelegate(const std::weak_ptr<UITableViewDelegate> &delegate) {
  m_tableDelegate = delegate;
  UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate.lock()));
  reloadData();
}

void UITableView::setRowHeight(CGFloat height) {
  m_rowHeight = height;
  reloadData();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
  m_separatorStyle = style;
  setNeedsLayout();
}

void UITableView::setSeparatorColor(const UIColorPtr &colour) {
  m_separatorColor = colour;
  setNeedsLayout();
}

void UITableView::setSeparatorInset(const UIEdgeInsets &insets) {
  m_separatorInset = insets;
  setNeedsLayout();
}

void UITableView::setTableHeaderView(const UIViewPtr &view) {
  if (m_tableHeaderView) m_tableHeaderView->removeFromSuperview();
  m_tableHeaderView = view;
  if (view) addSubview(view);
  reloadData();
}

void UITableView::setBackgroundView(const UIViewPtr &view) {
  if (m_backgroundView == view) return;
  if (m_backgroundView) m_backgroundView->removeFromSuperview();
  m_backgroundView = view;
  if (view) insertSubviewAtIndex(view, 0);
  setNeedsLayout();
}

void UITableView::setTableFooterView(const UIViewPtr &view) {
  if (m_tableFooterView) m_tableFooterView->removeFromSuperview();
  m_tableFooterView = view;
  if (view) addSubview(view);
  reloadData();
}

void UITableView::reloadData() {
  if (m_busy) {
    m_reloadPending = true;
    setNeedsLayout();
    return;
  }
  computeGeometry();
  m_selected.clear();
  m_needsCells = true;
  setNeedsLayout();
}

void UITableView::computeGeometry() {
  m_sections.clear();
  const auto source = dataSource();
  const auto d = delegate();
  const CGFloat headerView = m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0;
  const CGFloat footerView = m_tableFooterView ? m_tableFooterView->frame().size.height : 0;
  if (!source) {
    setContentSize({bounds().size.width, headerView + footerView});
    return;
  }
  const UITableViewPtr me = self();
  const Busy busy(m_busy);
  const bool grouped = m_style == UITableViewStyleGrouped;
  const NSInteger sections = std::max<NSInteger>(0, source->numberOfSectionsInTableView(me));
  m_sections.resize(std::size_t(sections));
  CGFloat y = headerView;
  for (NSInteger s = 0; s < sections; ++s) {
    Section &sec = m_sections[std::size_t(s)];
    sec.top = y;
    std::optional<CGFloat> header = d ? d->heightForHeaderInSection(me, s) : std::nullopt;
    if (!header) {
      const bool titled = !source->titleForHeaderInSection(me, s).isEmpty();
      header = titled ? (grouped ? kGroupedHeaderHeight : kPlainHeaderHeight) : (grouped ? kGroupedFooterHeight : 0);
    }
    sec.header = std::max<CGFloat>(0, *header);
    const NSInteger rows = std::max<NSInteger>(0, source->numberOfRowsInSection(me, s));
    sec.ends.resize(std::size_t(rows));
    CGFloat end = 0;
    // A callback that changed the data makes the rest of this pass stale: the reload redoes it.
    for (NSInteger r = 0; r < rows && !m_reloadPending; ++r) {
      const std::optional<CGFloat> h =
          d ? d->heightForRowAtIndexPath(me, NSIndexPath::indexPathForRow(r, s)) : std::nullopt;
      end += std::max<CGFloat>(0, h.value_or(m_rowHeight));
      sec.ends[std::size_t(r)] = end;
    }
    std::optional<CGFloat> footer = d ? d->heightForFooterInSection(me, s) : std::nullopt;
    if (!footer) {
      const QString title = source->titleForFooterInSection(me, s);
      if (title.isEmpty())
        footer = grouped ? kGroupedFooterHeight : 0;
      else
        footer = grouped ? std::max(kGroupedFooterHeight, groupedFooterTitleHeight(title, bounds().size.width))
                         : kPlainHeaderHeight;
    }
    sec.footer = std::max<CGFloat>(0, *footer);
    y = sec.bottom();
  }
  setContentSize({bounds().size.width, y + footerView});
}

NSInteger UITableView::numberOfRowsInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return NSInteger(m_sections[std::size_t(section)].ends.size());
}

bool UITableView::isValid(const NSIndexPath &p) const {
  return p.row() >= 0 && p.row() < numberOfRowsInSection(p.section());
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath &p) const {
  if (!isValid(p)) return CGRectZero;
  const Section &sec = m_sections[std::size_t(p.section())];
  const CGFloat end = sec.ends[std::size_t(p.row())];
  const CGFloat start = p.row() > 0 ? sec.ends[std::size_t(p.row() - 1)] : 0;
  return {{0, sec.rowsTop() + start}, {bounds().size.width, end - start}};
}

CGRect UITableView::rectForHeaderInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return CGRectZero;
  const Section &sec = m_sections[std::size_t(section)];
  return {{0, sec.top}, {bounds().size.width, sec.header}};
}

CGRect UITableView::rectForFooterInSection(NSInteger section) const {
  if (section < 0 || section >= numberOfSections()) return CGRectZero;
  const Section &sec = m_sections[std::size_t(section)];
  return {{0, sec.bottom() - sec.footer}, {bounds().size.width, sec.footer}};
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
  // The last section starting at or above the point, then the first row ending below it.
  auto it = std::upper_bound(m_sections.begin(), m_sections.end(), point.y,
                             [](CGFloat y, const Section &s) { return y < s.top; });
  if (it == m_sections.begin()) return std::nullopt;
  const Section &sec = *std::prev(it);
  const CGFloat y = point.y - sec.rowsTop();
  if (y < 0) return std::nullopt;
  auto row = std::upper_bound(sec.ends.begin(), sec.ends.end(), y);
  if (row == sec.ends.end()) return std::nullopt;
  return NSIndexPath::indexPathForRow(NSInteger(row - sec.ends.begin()), NSInteger(std::prev(it) - m_sections.begin()));
}

std::vector<NSIndexPath> UITableView::indexPathsForRowsInRect(const CGRect &rect) const {
  std::vector<NSIndexPath> out;
  const CGFloat low = CGRectGetMinY(rect), high = CGRectGetMaxY(rect);
  auto it = std::upper_bound(m_sections.begin(), m_sections.end(), low,
                             [](CGFloat y, const Section &s) { return y < s.top; });
  if (it != m_sections.begin()) --it;
  for (; it != m_sections.end() && it->top < high; ++it) {
    const NSInteger s = NSInteger(it - m_sections.begin());
    // The first row ending below the top of the rect, and rows of no height right at it.
    const CGFloat top = low - it->rowsTop();
    std::size_t first = std::size_t(std::upper_bound(it->ends.begin(), it->ends.end(), top) - it->ends.begin());
    while (first > 0 && it->ends[first - 1] == top && (first == 1 ? 0 : it->ends[first - 2]) == top)
      --first;
    auto row = it->ends.begin() + std::ptrdiff_t(first);
    for (; row != it->ends.end(); ++row) {
      const NSInteger r = NSInteger(row - it->ends.begin());
      const CGFloat start = it->rowsTop() + (r > 0 ? it->ends[std::size_t(r - 1)] : 0);
      if (start >= high) break;
      out.push_back(NSIndexPath::indexPathForRow(r, s));
    }
  }
  return out;
}

UITableViewCellPtr UITableView::dequeueReusableCellWithIdentifier(const QString &identifier) {
  return m_reuse.dequeue(identifier);
}

UITableViewCellPtr UITableView::dequeueReusableCellWithIdentifierForIndexPath(const QString &identifier,
                                                                              const NSIndexPath &) {
  if (UITableViewCellPtr cell = m_reuse.dequeueOrMake(identifier)) return cell;
  NSException::raise(kInconsistency, QStringLiteral("unable to dequeue a cell with identifier %1 - must register a nib "
                                                    "or a class for the identifier")
                                         .arg(identifier));
}

void UITableView::enqueue(const UITableViewCellPtr &cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  cell->setEditing(false);
  m_reuse.enqueue(cell);
}

NSInteger UITableView::cellCountForReuseIdentifier(const QString &identifier) const {
  NSInteger n = m_reuse.waiting(identifier);
  for (const auto &[path, cell] : m_visible)
    if (cell->reuseIdentifier() == identifier) ++n;
  return n;
}

void UITableView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (m_reloadPending) {
    m_reloadPending = false;
    reloadData();
  }
  const Busy busy(m_busy);
  tile();
  if (m_backgroundView) {
    // The bounds move with the content: the background stays where the table is.
    m_backgroundView->setFrame(bounds());
    if (subviews().empty() || subviews().front() != m_backgroundView) insertSubviewAtIndex(m_backgroundView, 0);
  }
}

void UITableView::tile() {
  const UITableViewPtr me = self();
  // Cells leaving stay in the table until the pass ends: a row that takes one again moves it among
  // its siblings only, rather than out of the window and back in with every view it holds. Those
  // no row took leave at the end, as they always did.
  std::vector<UITableViewCellPtr> parked;
  const auto park = [&](const UITableViewCellPtr &cell) {
    cell->setHighlighted(false);
    cell->setEditing(false);
    m_reuse.enqueue(cell);
    parked.push_back(cell);
  };
  if (m_needsCells) {
    m_needsCells = false;
    // Last row first: the pool hands cells out last in first out, so the rows asked for again in
    // order get back the cells they had, whose unchanged texts and pictures need no drawing.
    const auto shown = m_visible;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
      park(it->second);
    m_visible.clear();
    for (const auto &[s, header] : m_headers)
      header->removeFromSuperview();
    m_headers.clear();
    dropFooters();
  }
  const CGRect visible = bounds();
  const std::vector<NSIndexPath> paths = indexPathsForRowsInRect(visible);
  for (auto it = m_visible.begin(); it != m_visible.end();) {
    if (std::binary_search(paths.begin(), paths.end(), it->first)) {
      ++it;
      continue;
    }
    park(it->second);
    it = m_visible.erase(it);
  }
  const auto source = dataSource();
  const auto d = delegate();
  for (const NSIndexPath &p : paths) {
    const CGRect r = rectForRowAtIndexPath(p);
    if (auto it = m_visible.find(p); it != m_visible.end()) {
      it->second->setFrame(r);
      continue;
    }
    if (!source) break;
    // After a change from a callback the remaining rows are stale; the reload shows them.
    if (m_reloadPending) break;
    UITableViewCellPtr cell = source->cellForRowAtIndexPath(me, p);
    if (!cell)
      NSException::raise(QStringLiteral("NSInternalInconsistencyException"),
                         QStringLiteral("UITableView dataSource must return a cell from "
                                        "tableView:cellForRowAtIndexPath:"));
    if (cell->superview().get() == this && std::find(parked.begin(), parked.end(), cell) != parked.end()) {
      // What leaving the window would have ended for it: its touches, the editing in it and its
      // animations.
      if (const auto w = window()) w->cancelTouchesOfView(*cell);
      cell->endEditing(true);
      cell->layer()->removeAllAnimations();
    }
    cell->setTableView(me);
    cell->setFrame(r);
    cell->setSelected(std::find(m_selected.begin(), m_selected.end(), p) != m_selected.end());
    configureEditing(cell, p, false);
    if (d) d->willDisplayCellForRowAtIndexPath(me, cell, p);
    insertSubviewAtIndex(cell, 0);
    cell->layoutIfNeeded();
    m_visible[p] = cell;
  }
  for (const UITableViewCellPtr &cell : parked) {
    if (cell->superview().get() != this) continue;
    const bool shownAgain =
        std::any_of(m_visible.begin(), m_visible.end(), [&](const auto &entry) { return entry.second == cell; });
    if (!shownAgain) cell->removeFromSuperview();
  }

  // Section headers: the delegate's views, or a label with the data source's title.
  // A plain table's header stays at the top while its section passes under it, until the
  // section's end pushes it up.
  auto headerRect = [&](NSInteger s) {
    CGRect r = rectForHeaderInSection(s);
    if (m_style == UITableViewStylePlain) {
      const Section &sec = m_sections[std::size_t(s)];
      r.origin.y = std::max(sec.top, std::min(contentOffset().y + contentInset().top, sec.bottom() - sec.header));
    }
    return r;
  };
  for (auto it = m_headers.begin(); it != m_headers.end();) {
    if (it->first < numberOfSections() && CGRectIntersectsRect(headerRect(it->first), visible)) {
      ++it;
      continue;
    }
    it->second->removeFromSuperview();
    it = m_headers.erase(it);
  }
  for (NSInteger s = 0; s < numberOfSections(); ++s) {
    const CGRect r = headerRect(s);
    if (r.size.height <= 0 || !CGRectIntersectsRect(r, visible)) continue;
    if (auto it = m_headers.find(s); it != m_headers.end()) {
      it->second->setFrame(r);
      continue;
    }
    UIViewPtr header = d ? d->viewForHeaderInSection(me, s) : nullptr;
    if (!header && source) {
      const QString title = source->titleForHeaderInSection(me, s);
      if (title.isEmpty()) continue;
      auto label = std::make_shared<SectionTitleLabel>();
      label->setText(m_style == UITableViewStyleGrouped ? title.toUpper() : title);
      label->setFont(UIFont::systemFontOfSize(m_style == UITableViewStyleGrouped ? 13 : 17));
      if (m_style == UITableViewStyleGrouped) label->setTextColor(groupedTitleColour());
      label->setBackgroundColor(m_style == UITableViewStyleGrouped ? nullptr : UIColor::colorWithWhite(0.97, 1));
      header = label;
    }
    if (!header) continue;
    header->setFrame(r);
    addSubview(header);
    m_headers[s] = header;
  }
  tileFooters(visible);
  if (m_tableHeaderView)
    m_tableHeaderView->setFrame({{0, 0}, {bounds().size.width, m_tableHeaderView->frame().size.height}});
  if (m_tableFooterView) {
    const CGFloat end = m_sections.empty() ? (m_tableHeaderView ? m_tableHeaderView->frame().size.height : 0)
                                           : m_sections.back().bottom();
    m_tableFooterView->setFrame({{0, end}, {bounds().size.width, m_tableFooterView->frame().size.height}});
  }
  placeSeparators();
}

void UITableView::cellSelectionLookChanged(const UITableViewCellPtr &cell) {
  const std::optional<NSIndexPath> path = indexPathForCell(cell);
  if (!path || path->row() == 0) return;
  if (const UITableViewCellPtr above =
          cellForRowAtIndexPath(NSIndexPath::indexPathForRow(path->row() - 1, path->section())))
    above->setNextRowShowsSelection(cell->showsSelection());
}

void UITableView::dropFooters() {
  for (const auto &[s, footer] : m_footers)
    footer->removeFromSuperview();
  m_footers.clear();
}

void UITableView::tileFooters(const CGRect &visible) {
  const UITableViewPtr me = self();
  const auto source = dataSource();
  const auto d = delegate();
  const bool grouped = m_style == UITableViewStyleGrouped;
  // A plain table's footer stays at the bottom while its section passes over it, until the
  // section's start pulls it down.
  const auto footerRect = [&](NSInteger s) {
    CGRect r = rectForFooterInSection(s);
    if (!grouped) {
      const Section &sec = m_sections[std::size_t(s)];
      const CGFloat bottom = contentOffset().y + bounds().size.height - contentInset().bottom;
      r.origin.y = std::min(r.origin.y, std::max(sec.rowsTop(), bottom - sec.footer));
    }
    return r;
  };
  for (auto it = m_footers.begin(); it != m_footers.end();) {
    if (it->first < numberOfSections() && CGRectIntersectsRect(footerRect(it->first), visible)) {
      it->second->setFrame(footerRect(it->first));
      ++it;
      continue;
    }
    it->second->removeFromSuperview();
    it = m_footers.erase(it);
  }
  for (NSInteger s = 0; s < numberOfSections(); ++s) {
    const CGRect r = footerRect(s);
    if (r.size.height <= 0 || !CGRectIntersectsRect(r, visible) || m_footers.count(s)) continue;
    UIViewPtr footer = d ? d->viewForFooterInSection(me, s) : nullptr;
    if (!footer && source) {
      const QString title = source->titleForFooterInSection(me, s);
      if (title.isEmpty()) continue;
      footer = footerTitleLabel(title, grouped);
    }
    if (!footer) continue;
    footer->setFrame(r);
    addSubview(footer);
    m_footers[s] = footer;
  }
}

void UITableView::setCellSeparator(const UITableViewCellPtr &cell, bool first, bool last) {
  const UIColorPtr colour = m_separatorStyle == UITableViewCellSeparatorStyleNone ? nullptr : m_separatorColor;
  const bool grouped = m_style == UITableViewStyleGrouped;
  // A grouped section is closed by a full-width line above its first row too.
  cell->setTopSeparator(grouped && first ? colour : nullptr);
  const bool full = grouped && last;
  cell->setSeparator(colour, full ? 0 : m_separatorInset.left, full ? 0 : m_separatorInset.right,
                     grouped && m_separatorStyle == UITableViewCellSeparatorStyleSingleLineEtched);
}

void UITableView::placeSeparators() {
  const UIColorPtr colour = m_separatorStyle == UITableViewCellSeparatorStyleNone ? nullptr : m_separatorColor;
  const bool grouped = m_style == UITableViewStyleGrouped;
  for (const auto &[p, cell] : m_visible) {
    setCellSeparator(cell, p.row() == 0, p.row() + 1 == numberOfRowsInSection(p.section()));
    const auto next = m_visible.find(NSIndexPath::indexPathForRow(p.row() + 1, p.section()));
    cell->setNextRowShowsSelection(next != m_visible.end() && next->second->showsSelection());
  }
  // Empty rows of the default height below the last row, up to the bottom of the screen.
  std::vector<CGFloat> lines;
  const CGFloat end = m_sections.empty() ? 0 : m_sections.back().bottom();
  if (colour && !grouped && !m_tableFooterView && m_rowHeight > 0 && end > 0)
    for (CGFloat y = std::max(end, CGRectGetMinY(bounds())) + m_rowHeight; y - m_rowHeight < CGRectGetMaxY(bounds());
         y += m_rowHeight)
      lines.push_back(y);
  while (m_fillerSeparators.size() > lines.size()) {
    m_fillerSeparators.back()->removeFromSuperview();
    m_fillerSeparators.pop_back();
  }
  const CGFloat line = 1 / UIScreen::mainScreen()->scale();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == m_fillerSeparators.size()) {
      m_fillerSeparators.push_back(std::make_shared<UIView>());
      insertSubviewAtIndex(m_fillerSeparators.back(), 0);
    }
    m_fillerSeparators[i]->setBackgroundColor(colour);
    m_fillerSeparators[i]->setFrame({{m_separatorInset.left, lines[i] - line},
                                     {bounds().size.width - m_separatorInset.left - m_separatorInset.right, line}});
  }
}

UITableViewCellPtr UITableView::cellForRowAtIndexPath(const NSIndexPath &p) const {
  auto it = m_visible.find(p);
  return it == m_visible.end() ? nullptr : it->second;
}

std::vector<UITableViewCellPtr> UITableView::visibleCells() const {
  std::vector<UITableViewCellPtr> out;
  out.reserve(m_visible.size());
  for (const auto &[p, cell] : m_visible)
    out.push_back(cell);
  return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<NSIndexPath> out;
  out.reserve(m_visible.size());
  for (const auto &[p, cell] : m_visible)
    out.push_back(p);
  return out;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCellPtr &cell) const {
  for (const auto &[p, c] : m_visible)
    if (c == cell) return p;
  return std::nullopt;
}

void UITableView::setAllowsSelection(bool allows) {
  m_allowsSelection = allows;
  if (!allows) selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, UITableViewScrollPositionNone);
}

void UITableView::setAllowsMultipleSelection(bool allows) {
  m_allowsMultipleSelection = allows;
  if (!allows && m_selected.size() > 1) {
    const NSIndexPath keep = m_selected.back();
    selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, UITableViewScrollPositionNone);
    selectPath(keep, true);
  }
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
  if (m_selected.empty()) return std::nullopt;
  return *std::min_element(m_selected.begin(), m_selected.end());
}

std::vector<NSIndexPath> UITableView::indexPathsForSelectedRows() const {
  std::vector<NSIndexPath> out = m_selected;
  std::sort(out.begin(), out.end());
  return out;
}

void UITableView::selectPath(const NSIndexPath &p, bool select) {
  const auto it = std::find(m_selected.begin(), m_selected.end(), p);
  if (select && it == m_selected.end()) m_selected.push_back(p);
  if (!select && it != m_selected.end()) m_selected.erase(it);
  if (const UITableViewCellPtr cell = cellForRowAtIndexPath(p)) cell->setSelected(select);
}

void UITableView::selectRowAtIndexPathAnimatedScrollPosition(const std::optional<NSIndexPath> &p, bool animated,
                                                             UITableViewScrollPosition position) {
  if (!p || !isValid(*p) || !m_allowsSelection) {
    for (const NSIndexPath &old : std::vector(m_selected))
      selectPath(old, false);
    return;
  }
  if (!multipleSelectsNow())
    for (const NSIndexPath &old : std::vector(m_selected))
      if (old != *p) selectPath(old, false);
  selectPath(*p, true);
  if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPathAtScrollPositionAnimated(*p, position, animated);
}

void UITableView::deselectRowAtIndexPathAnimated(const NSIndexPath &p, bool) { selectPath(p, false); }

void UITableView::scrollToRowAtIndexPathAtScrollPositionAnimated(const NSIndexPath &p,
                                                                 UITableViewScrollPosition position, bool animated) {
  if (!isValid(p))
    NSException::raise(QStringLiteral("NSRangeException"),
                       QStringLiteral("row (%1) beyond bounds (%2) for section (%3)")
                           .arg(p.row())
                           .arg(numberOfRowsInSection(p.section()))
                           .arg(p.section()));
  const CGRect r = rectForRowAtIndexPath(p);
  if (position == UITableViewScrollPositionNone) {
    scrollRectToVisibleAnimated(r, animated);
    return;
  }
  const UIEdgeInsets in = contentInset();
  const CGFloat shown = bounds().size.height - in.top - in.bottom;
  CGFloat y = r.origin.y - in.top;
  if (position == UITableViewScrollPositionMiddle) y = CGRectGetMidY(r) - in.top - shown / 2;
  if (position == UITableViewScrollPositionBottom) y = CGRectGetMaxY(r) - in.top - shown;
  y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffsetAnimated({contentOffset().x, y}, animated);
}

void UITableView::cellTouchDown(const UITableViewCellPtr &cell, CGPoint point) {
  m_pressed.reset();
  m_touch = {cell, point, false, false};
  // A touch anywhere else closes an open confirmation and does nothing more.
  if (closeConfirmation(true)) {
    m_touch.swallowed = true;
    return;
  }
  const std::optional<NSIndexPath> p = indexPathForCell(cell);
  if (!p || !selectsNow() || isDragging() || isDecelerating() || touchStoppedMotion()) return;
  if (auto d = delegate(); d && !d->shouldHighlightRowAtIndexPath(self(), *p)) return;
  m_pressed = cell;
  cell->setHighlighted(true);
}

void UITableView::cellTouchCancelled(const UITableViewCellPtr &cell) {
  if (m_pressed.lock() == cell) cell->setHighlighted(false);
  m_pressed.reset();
  m_touch = {};
}

void UITableView::cellTouchMoved(const UITableViewCellPtr &cell, CGPoint point) {
  if (m_touch.cell.lock() != cell || m_touch.swiped || m_touch.swallowed) return;
  const CGFloat dx = point.x - m_touch.start.x, dy = point.y - m_touch.start.y;
  // A finger that travels along the row is no tap.
  if (std::hypot(dx, dy) > kSwipeDistance / 2) {
    if (m_pressed.lock() == cell) cell->setHighlighted(false);
    m_pressed.reset();
  }
  if (dx > -kSwipeDistance || std::abs(dy) > std::abs(dx)) return;
  const std::optional<NSIndexPath> p = indexPathForCell(cell);
  if (!p || !swipeDeletes(*p)) return;
  const UITableViewPtr me = self();
  const auto d = delegate();
  m_touch.swiped = true;
  m_swipedRow = m_confirmingRow = *p;
  if (d) d->willBeginEditingRowAtIndexPath(me, *p);
  // The delegate may have changed the rows or closed the swipe from its callback.
  const UITableViewCellPtr shown = m_swipedRow ? cellForRowAtIndexPath(*m_swipedRow) : nullptr;
  if (!shown) return;
  shown->setEditingStyleForRow(UITableViewCellEditingStyleDelete, false);
  shown->showDeleteConfirmation(deleteTitle(*m_swipedRow),
                                d ? d->titleForSwipeAccessoryButtonForRowAtIndexPath(me, *m_swipedRow) : QString(),
                                true, true);
}

void UITableView::cellTouchUp(const UITableViewCellPtr &cell) {
  m_touch = {};
  if (m_pressed.lock() != cell) return;
  m_pressed.reset();
  cell->setHighlighted(false);
  if (const std::optional<NSIndexPath> p = indexPathForCell(cell)) tapRow(*p);
}

bool UITableView::selectsNow() const {
  if (!isEditing()) return m_allowsSelection;
  return m_allowsSelectionDuringEditing || m_allowsMultipleSelectionDuringEditing;
}

bool UITableView::multipleSelectsNow() const {
  return isEditing() ? m_allowsMultipleSelectionDuringEditing : m_allowsMultipleSelection;
}

void UITableView::tapRow(const NSIndexPath &tapped) {
  const UITableViewPtr me = self();
  const auto d = delegate();
  const bool multiple = multipleSelectsNow();
  const bool deselecting = multiple && std::find(m_selected.begin(), m_selected.end(), tapped) != m_selected.end();
  if (deselecting) {
    const std::optional<NSIndexPath> p = d ? d->willDeselectRowAtIndexPath(me, tapped) : tapped;
    if (!p || !isValid(*p)) return;
    selectPath(*p, false);
    if (d) d->didDeselectRowAtIndexPath(me, *p);
    return;
  }
  const std::optional<NSIndexPath> p = d ? d->willSelectRowAtIndexPath(me, tapped) : tapped;
  if (!p || !isValid(*p)) return;
  if (!multiple) {
    for (const NSIndexPath &old : std::vector(m_selected)) {
      if (old == *p) continue;
      const std::optional<NSIndexPath> q = d ? d->willDeselectRowAtIndexPath(me, old) : old;
      if (!q) continue;
      selectPath(*q, false);
      if (d) d->didDeselectRowAtIndexPath(me, *q);
    }
  }
  selectPath(*p, true);
  if (d) d->didSelectRowAtIndexPath(me, *p);
}

bool UITableView::raisesOnInconsistentUpdate() { return raisesFlag(); }
void UITableView::setRaisesOnInconsistentUpdate(bool raises) { raisesFlag() = raises; }

bool UITableView::Batch::empty() const {
  return deletedSections.empty() && insertedSections.empty() && deletedRows.empty() && insertedRows.empty() &&
         reloadedRows.empty() && moves.empty();
}

void UITableView::beginUpdates() { ++m_updateDepth; }

void UITableView::endUpdates() {
  if (m_updateDepth == 0) {
    qWarning("UITableView: endUpdates without beginUpdates");
    return;
  }
  if (--m_updateDepth > 0) return;
  const Batch batch = std::exchange(m_batch, Batch{});
  apply(batch);
}

void UITableView::insertRowsAtIndexPathsWithRowAnimation(std::span<const NSIndexPath> paths,
                                                         UITableViewRowAnimation animation) {
  beginUpdates();
  for (const NSIndexPath &p : paths) {
    m_batch.insertedRows.assign(p, true);
    m_batch.rowsIn.assign(p, animation);
  }
  endUpdates();
}

void UITableView::deleteRowsAtIndexPathsWithRowAnimation(std::span<const NSIndexPath> paths,
                                                         UITableViewRowAnimation animation) {
  beginUpdates();
  for (const NSIndexPath &p : paths) {
    m_batch.deletedRows.assign(p, true);
    m_batch.rowsOut.assign(p, animation);
  }
  endUpdates();
}

void UITableView::reloadRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath> &paths,
                                                         UITableViewRowAnimation animation) {
  beginUpdates();
  for (const NSIndexPath &p : paths) {
    m_batch.reloadedRows.assign(p, true);
    m_batch.rowsOut.assign(p, animation);
  }
  endUpdates();
}

void UITableView::moveRowAtIndexPathToIndexPath(const NSIndexPath &from, const NSIndexPath &to) {
  beginUpdates();
  m_batch.moves[from] = to;
  endUpdates();
}

void UITableView::insertSectionsWithRowAnimation(const std::vector<NSInteger> &sections,
                                                 UITableViewRowAnimation animation) {
  beginUpdates();
  for (NSInteger s : sections) {
    m_batch.insertedSections.insert(s);
    m_batch.sectionsIn[s] = animation;
  }
  endUpdates();
}

void UITableView::deleteSectionsWithRowAnimation(const std::vector<NSInteger> &sections,
                                                 UITableViewRowAnimation animation) {
  beginUpdates();
  for (NSInteger s : sections) {
    m_batch.deletedSections.insert(s);
    m_batch.sectionsOut[s] = animation;
  }
  endUpdates();
}

void UITableView::reloadSectionsWithRowAnimation(const std::vector<NSInteger> &sections,
                                                 UITableViewRowAnimation animation) {
  // A section reloaded is the old one deleted and a new one inserted at the same place.
  beginUpdates();
  for (NSInteger s : sections) {
    m_batch.deletedSections.insert(s);
    m_batch.insertedSections.insert(s);
    m_batch.sectionsOut[s] = m_batch.sectionsIn[s] = animation;
  }
  endUpdates();
}

namespace {
// The first of the ordered entries at or after the path.
template <class Entry>
typename std::vector<Entry>::const_iterator UITableView_firstFrom(const std::vector<Entry> &entries,
                                                                  const NSIndexPath &path) {
  return std::lower_bound(entries.begin(), entries.end(), path,
                          [](const Entry &e, const NSIndexPath &p) { return e.first < p; });
}
// How many of the ordered entries lie in the section.
template <class Entry> NSInteger UITableView_rowsInSection(const std::vector<Entry> &entries, NSInteger section) {
  return NSInteger(std::distance(UITableView_firstFrom(entries, NSIndexPath::indexPathForRow(0, section)),
                                 UITableView_firstFrom(entries, NSIndexPath::indexPathForRow(0, section + 1))));
}
} // namespace

std::map<NSIndexPath, NSIndexPath> UITableView::planBatch(const Batch &b, const std::vector<NSInteger> &after,
                                                          std::vector<NSInteger> &newSectionOf) const {
  auto fail = [](const QString &reason) {
    NSException::raise(kInconsistency, QStringLiteral("Invalid update: ") + reason);
  };
  const NSInteger before = numberOfSections();
  const NSInteger expected = before - NSInteger(b.deletedSections.size()) + NSInteger(b.insertedSections.size());
  if (NSInteger(after.size()) != expected)
    fail(QStringLiteral("invalid number of sections. The number of sections contained in the table view after the "
                        "update (%1) must be equal to the number of sections contained in the table view before the "
                        "update (%2), plus or minus the number of sections inserted or deleted (%3 inserted, %4 "
                        "deleted).")
             .arg(after.size())
             .arg(before)
             .arg(b.insertedSections.size())
             .arg(b.deletedSections.size()));
  for (NSInteger s : b.deletedSections)
    if (s < 0 || s >= before)
      fail(QStringLiteral("attempt to delete section %1, but there are only %2 sections").arg(s).arg(before));
  for (NSInteger s : b.insertedSections)
    if (s < 0 || s >= expected)
      fail(QStringLiteral("attempt to insert section %1 but there are only %2 sections after the update")
               .arg(s)
               .arg(expected));
  // Old sections that stay fill the new places no insert took, in order.
  std::vector<NSInteger> newOf(std::size_t(before), -1), oldOf(after.size(), -1);
  for (NSInteger o = 0, n = 0; o < before; ++o) {
    if (b.deletedSections.count(o)) continue;
    while (b.insertedSections.count(n))
      ++n;
    newOf[std::size_t(o)] = n;
    oldOf[std::size_t(n)] = o;
    ++n;
  }
  newSectionOf = newOf;
  auto oldRowValid = [&](const NSIndexPath &p) { return isValid(p); };
  auto newRowValid = [&](const NSIndexPath &p) {
    return p.section() >= 0 && p.section() < NSInteger(after.size()) && p.row() >= 0 &&
           p.row() < after[std::size_t(p.section())];
  };
  for (const auto &[p, named] : b.deletedRows.entries())
    if (!oldRowValid(p))
      fail(QStringLiteral("attempt to delete row %1 from section %2, which has only %3 rows before the update")
               .arg(p.row())
               .arg(p.section())
               .arg(numberOfRowsInSection(p.section())));
  for (const auto &[p, named] : b.insertedRows.entries())
    if (!newRowValid(p))
      fail(QStringLiteral(
               "attempt to insert row %1 into section %2, but there are only %3 rows in section %2 after the update")
               .arg(p.row())
               .arg(p.section())
               .arg(p.section() >= 0 && p.section() < NSInteger(after.size()) ? after[std::size_t(p.section())] : 0));
  for (const auto &[p, named] : b.reloadedRows.entries()) {
    if (!oldRowValid(p))
      fail(QStringLiteral("attempt to reload row %1 from section %2, which does not exist")
               .arg(p.row())
               .arg(p.section()));
    if (b.deletedRows.count(p) || b.moves.count(p) || b.deletedSections.count(p.section()))
      fail(QStringLiteral("attempt to delete and reload the same index path (%1)").arg(p.description()));
  }
  for (const auto &[from, to] : b.moves) {
    if (!oldRowValid(from) || !newRowValid(to) || b.deletedRows.count(from) || b.insertedRows.count(to) ||
        b.deletedSections.count(from.section()) || b.insertedSections.count(to.section()))
      fail(QStringLiteral("attempt to move index path (%1) to index path (%2)")
               .arg(from.description(), to.description()));
  }
  // Counts per section that stays.
  for (NSInteger n = 0; n < NSInteger(after.size()); ++n) {
    const NSInteger o = oldOf[std::size_t(n)];
    if (o < 0) continue;
    NSInteger in = 0, out = 0;
    const NSInteger deleted = UITableView_rowsInSection(b.deletedRows.entries(), o),
                    inserted = UITableView_rowsInSection(b.insertedRows.entries(), n);
    for (const auto &[from, to] : b.moves) {
      if (from.section() == o && to.section() != n) ++out;
      if (to.section() == n && from.section() != o) ++in;
    }
    const NSInteger rowsBefore = numberOfRowsInSection(o), rowsAfter = after[std::size_t(n)];
    if (rowsAfter != rowsBefore - deleted + inserted + in - out)
      fail(QStringLiteral("invalid number of rows in section %1. The number of rows contained in an existing section "
                          "after the update (%2) must be equal to the number of rows contained in that section before "
                          "the update (%3), plus or minus the number of rows inserted or deleted from that section (%4 "
                          "inserted, %5 deleted) and plus or minus the number of rows moved into or out of that "
                          "section (%6 moved in, %7 moved out).")
               .arg(n)
               .arg(rowsAfter)
               .arg(rowsBefore)
               .arg(inserted)
               .arg(deleted)
               .arg(in)
               .arg(out));
  }
  // Rows that stay fill, in order, the new places that inserts and moves leave free.
  std::map<NSIndexPath, NSIndexPath> plan(b.moves.begin(), b.moves.end());
  for (NSInteger n = 0; n < NSInteger(after.size()); ++n) {
    const NSInteger o = oldOf[std::size_t(n)];
    if (o < 0) continue;
    const NSInteger rows = numberOfRowsInSection(o);
    if (rows == 0) continue;
    // The new rows inserts and moves take, in order.
    std::vector<NSInteger> taken;
    const auto &inserted = b.insertedRows.entries();
    for (auto it = UITableView_firstFrom(inserted, NSIndexPath::indexPathForRow(0, n));
         it != inserted.end() && it->first.section() == n; ++it)
      taken.push_back(it->first.row());
    bool movedIn = false;
    for (const auto &[from, to] : b.moves)
      if (to.section() == n) {
        taken.push_back(to.row());
        movedIn = true;
      }
    if (movedIn) std::sort(taken.begin(), taken.end());
    std::size_t t = 0;
    NSInteger next = 0;
    for (NSInteger r = 0; r < rows; ++r) {
      const NSIndexPath from = NSIndexPath::indexPathForRow(r, o);
      if (b.deletedRows.count(from) || b.moves.count(from)) continue;
      while (t < taken.size() && taken[t] < next)
        ++t;
      while (t < taken.size() && taken[t] == next) {
        ++next;
        ++t;
      }
      plan.emplace_hint(plan.end(), from, NSIndexPath::indexPathForRow(next++, n));
    }
  }
  return plan;
}

void UITableView::apply(const Batch &batch) {
  const UITableViewPtr me = self();
  if (m_busy) {
    // Inside the table's own pass the data has changed under it already: reload once it is done.
    m_reloadPending = true;
    setNeedsLayout();
    return;
  }
  const auto source = dataSource();
  std::vector<NSInteger> after;
  if (source) {
    const NSInteger sections = std::max<NSInteger>(0, source->numberOfSectionsInTableView(me));
    for (NSInteger s = 0; s < sections; ++s)
      after.push_back(std::max<NSInteger>(0, source->numberOfRowsInSection(me, s)));
  }
  std::map<NSIndexPath, NSIndexPath> plan;
  std::vector<NSInteger> newSectionOf;
  const bool countsKept = after.size() == m_sections.size() &&
                          std::equal(after.begin(), after.end(), m_sections.begin(), [](NSInteger rows, const Section &s) {
                            return std::size_t(rows) == s.ends.size();
                          });
  try {
    if (batch.empty() && countsKept) {
      // Heights only (begin and end with nothing between): every row stays where it is, and only
      // the rows on screen and the selection need to be named.
      for (const auto &[path, cell] : m_visible)
        plan.emplace(path, path);
      for (const NSIndexPath &p : m_selected)
        plan.emplace(p, p);
      for (std::size_t s = 0; s < after.size(); ++s)
        newSectionOf.push_back(NSInteger(s));
    } else {
      plan = planBatch(batch, after, newSectionOf);
    }
  } catch (const NSException &e) {
    if (raisesOnInconsistentUpdate()) throw;
    static bool logged = false;
    if (!logged) qWarning().noquote() << "UITableView:" << e.reason() << "The table reloads.";
    logged = true;
    reloadData();
    layoutIfNeeded();
    return;
  }
  // Where the rows on screen were, to slide them from there.
  const std::vector<Section> oldSections = m_sections;
  const CGRect oldBounds = bounds();
  computeGeometry();
  const auto animationOut = [&](const NSIndexPath &p) {
    if (const auto *a = batch.rowsOut.find(p)) return *a;
    if (const auto it = batch.sectionsOut.find(p.section()); it != batch.sectionsOut.end()) return it->second;
    return UITableViewRowAnimationAutomatic;
  };
  // Cells and selection follow their rows; those of deleted and reloaded rows go.
  std::map<NSIndexPath, UITableViewCellPtr> visible;
  std::map<UIView *, CGRect> before;
  std::vector<Leaving> leaving;
  for (const auto &[path, cell] : m_visible) {
    const auto to = plan.find(path);
    if (to == plan.end() || batch.reloadedRows.count(path)) {
      leaving.push_back({cell, animationOut(path)});
      continue;
    }
    visible[to->second] = cell;
    before[cell.get()] = cell->frame();
  }
  m_visible = std::move(visible);
  std::vector<NSIndexPath> selected;
  for (const NSIndexPath &p : m_selected)
    if (const auto to = plan.find(p); to != plan.end()) selected.push_back(to->second);
  m_selected = std::move(selected);
  // Headers follow their sections likewise.
  std::map<NSInteger, UIViewPtr> headers;
  for (const auto &[s, header] : m_headers) {
    const NSInteger to = s < NSInteger(newSectionOf.size()) ? newSectionOf[std::size_t(s)] : -1;
    if (to < 0) {
      const auto it = batch.sectionsOut.find(s);
      leaving.push_back({header, it == batch.sectionsOut.end() ? UITableViewRowAnimationAutomatic : it->second});
      continue;
    }
    headers[to] = header;
    before[header.get()] = header->frame();
  }
  m_headers = std::move(headers);
  // Footers come back at their sections' new places.
  dropFooters();
  setNeedsLayout();
  UIView::performWithoutAnimation([this] { layoutIfNeeded(); });

  // What came on screen: inserted and reloaded rows come in; rows that were elsewhere slide from
  // where they were, which may be off screen.
  std::map<NSIndexPath, NSIndexPath> oldOf; // for the rows on screen only
  for (const auto &[from, to] : plan)
    if (m_visible.count(to)) oldOf[to] = from;
  const auto oldRect = [&](const NSIndexPath &p) {
    const Section &sec = oldSections[std::size_t(p.section())];
    const CGFloat start = p.row() > 0 ? sec.ends[std::size_t(p.row() - 1)] : 0;
    return CGRect{{0, sec.rowsTop() + start}, {oldBounds.size.width, sec.ends[std::size_t(p.row())] - start}};
  };
  std::map<UIView *, UITableViewRowAnimation> incoming;
  std::vector<NSInteger> oldSectionOf(m_sections.size(), -1);
  for (std::size_t o = 0; o < newSectionOf.size(); ++o)
    if (newSectionOf[o] >= 0) oldSectionOf[std::size_t(newSectionOf[o])] = NSInteger(o);
  for (const auto &[s, header] : m_headers) {
    if (before.count(header.get())) continue;
    const NSInteger o = oldSectionOf[std::size_t(s)];
    if (o < 0) {
      const auto it = batch.sectionsIn.find(s);
      incoming[header.get()] = it == batch.sectionsIn.end() ? UITableViewRowAnimationAutomatic : it->second;
    } else {
      const Section &sec = oldSections[std::size_t(o)];
      before[header.get()] = {{0, sec.top}, {oldBounds.size.width, sec.header}};
    }
  }
  for (const auto &[p, cell] : m_visible) {
    if (before.count(cell.get())) continue;
    const auto old = oldOf.find(p);
    if (old == oldOf.end() || batch.reloadedRows.count(old->second)) {
      UITableViewRowAnimation a = UITableViewRowAnimationAutomatic;
      if (const auto *in = batch.rowsIn.find(p))
        a = *in;
      else if (const auto it = batch.sectionsIn.find(p.section()); it != batch.sectionsIn.end())
        a = it->second;
      else if (old != oldOf.end())
        a = animationOut(old->second);
      incoming[cell.get()] = a;
    } else {
      before[cell.get()] = oldRect(old->second);
    }
  }
  animateRows(before, incoming, std::move(leaving));
}

void UITableView::animateRows(const std::map<UIView *, CGRect> &before,
                              const std::map<UIView *, UITableViewRowAnimation> &incoming,
                              std::vector<Leaving> leaving) {
  const bool animates = UIView::areAnimationsEnabled() && window();
  const auto gone = [](const std::shared_ptr<UITableView> &table, const UIViewPtr &view) {
    if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(view))
      table->enqueue(cell);
    else
      view->removeFromSuperview();
  };
  const UITableViewPtr me = self();
  std::erase_if(leaving, [&](const Leaving &l) {
    if (animates && l.animation != UITableViewRowAnimationNone) return false;
    gone(me, l.view);
    return true;
  });
  if (!animates) return;
  // A row's state at its coming or going end: off to a side, collapsed onto its middle, or clear.
  const auto away = [](const UIViewPtr &view, UITableViewRowAnimation a) {
    CGRect f = view->frame();
    switch (a) {
    case UITableViewRowAnimationRight: f.origin.x += f.size.width; break;
    case UITableViewRowAnimationLeft: f.origin.x -= f.size.width; break;
    case UITableViewRowAnimationTop: f.origin.y -= f.size.height; break;
    case UITableViewRowAnimationBottom: f.origin.y += f.size.height; break;
    case UITableViewRowAnimationMiddle:
      f.origin.y += f.size.height / 2;
      f.size.height = 0;
      break;
    default: view->setAlpha(0); return;
    }
    view->setFrame(f);
    // Rows sliding under their neighbours go behind them.
    if (a == UITableViewRowAnimationTop || a == UITableViewRowAnimationBottom || a == UITableViewRowAnimationMiddle)
      if (auto table = view->superview()) table->sendSubviewToBack(view);
  };
  std::vector<UIViewPtr> shown;
  for (const auto &[p, cell] : m_visible)
    shown.push_back(cell);
  for (const auto &[s, header] : m_headers)
    shown.push_back(header);
  std::vector<std::pair<UIViewPtr, CGRect>> slides, comes;
  UIView::performWithoutAnimation([&] {
    for (const UIViewPtr &view : shown) {
      const CGRect now = view->frame();
      if (const auto it = before.find(view.get()); it != before.end()) {
        if (CGRectEqualToRect(it->second, now)) continue;
        view->setFrame(it->second);
        slides.emplace_back(view, now);
      } else if (const auto in = incoming.find(view.get());
                 in != incoming.end() && in->second != UITableViewRowAnimationNone) {
        away(view, in->second);
        comes.emplace_back(view, now);
      }
    }
  });
  if (slides.empty() && comes.empty() && leaving.empty()) return;
  std::vector<std::weak_ptr<UIView>> going;
  for (const Leaving &l : leaving)
    going.push_back(l.view);
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kRowAnimationDuration, 0, 0,
      [&] {
        for (const auto &[view, frame] : slides)
          view->setFrame(frame);
        for (const auto &[view, frame] : comes) {
          view->setFrame(frame);
          view->setAlpha(1);
        }
        for (const Leaving &l : leaving)
          away(l.view, l.animation);
      },
      // Weakly: the views' own animations hold this, and a view the table let go has nowhere to
      // return.
      [weak = std::weak_ptr<UITableView>(me), going, gone](bool) {
        const auto table = weak.lock();
        for (const auto &w : going) {
          const UIViewPtr view = w.lock();
          if (!view) continue;
          UIView::performWithoutAnimation([&] { view->setAlpha(1); });
          if (table && view->superview() == table) gone(table, view);
        }
      });
}

void UITableView::setAllowsMultipleSelectionDuringEditing(bool allows) {
  m_allowsMultipleSelectionDuringEditing = allows;
  configureVisibleCells(false);
}

void UITableView::configureVisibleCells(bool animated) {
  // Cells left from before a reload show stale rows; the next layout configures their successors.
  if (m_needsCells) return;
  for (const auto &[p, cell] : std::map(m_visible))
    configureEditing(cell, p, animated);
}

void UITableView::configureEditing(const UITableViewCellPtr &cell, const NSIndexPath &p, bool animated) {
  const UITableViewPtr me = self();
  const auto source = dataSource();
  const auto d = delegate();
  const bool editable = source && source->canEditRowAtIndexPath(me, p);
  UITableViewCellEditingStyle style = UITableViewCellEditingStyleNone;
  // Selecting several rows while editing takes the place of the editing controls.
  if (editable && !m_allowsMultipleSelectionDuringEditing)
    style = d ? d->editingStyleForRowAtIndexPath(me, p) : UITableViewCellEditingStyleDelete;
  const bool movable = source && source->canMoveRowAtIndexPath(me, p);
  if (d) {
    cell->setIndentationLevel(d->indentationLevelForRowAtIndexPath(me, p));
    cell->setShouldIndentWhileEditing(d->shouldIndentWhileEditingRowAtIndexPath(me, p));
  }
  const bool swiped = m_swipedRow == p;
  cell->setEditingStyleForRow(swiped ? UITableViewCellEditingStyleDelete : style, movable && !swiped,
                              editable || swiped);
  cell->setEditingAnimated(m_editing || swiped, animated);
  if (m_confirmingRow == p && !cell->showingDeleteConfirmation())
    cell->showDeleteConfirmation(deleteTitle(p),
                                 swiped && d ? d->titleForSwipeAccessoryButtonForRowAtIndexPath(me, p) : QString(),
                                 swiped, false);
}

void UITableView::setEditingAnimated(bool editing, bool animated) {
  // A swipe has made the table editing already; leaving editing closes it.
  if (m_swipedRow) {
    if (!editing) closeConfirmation(animated);
    return;
  }
  if (m_editing == editing) return;
  closeConfirmation(animated);
  m_editing = editing;
  // Selection carries over only where both modes select the same way.
  if (!selectsNow()) selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false, UITableViewScrollPositionNone);
  configureVisibleCells(animated);
}

QString UITableView::deleteTitle(const NSIndexPath &p) {
  const auto d = delegate();
  return d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(self(), p) : QStringLiteral("Delete");
}

bool UITableView::swipeDeletes(const NSIndexPath &p) {
  const auto source = dataSource();
  if (m_editing || !source || !source->canEditRowAtIndexPath(self(), p)) return false;
  const auto d = delegate();
  return !d || d->editingStyleForRowAtIndexPath(self(), p) == UITableViewCellEditingStyleDelete;
}

bool UITableView::closeConfirmation(bool animated) {
  if (!m_confirmingRow) return false;
  const NSIndexPath p = *std::exchange(m_confirmingRow, std::nullopt);
  const bool swiped = m_swipedRow.has_value();
  m_swipedRow.reset();
  if (const UITableViewCellPtr cell = cellForRowAtIndexPath(p)) {
    cell->hideDeleteConfirmation(animated);
    configureEditing(cell, p, animated);
  }
  if (swiped)
    if (auto d = delegate()) d->didEndEditingRowAtIndexPath(self(), p);
  return true;
}

bool UITableView::gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  if (recognizer == panGestureRecognizer()) {
    const auto &pan = panGestureRecognizer();
    const UITableViewPtr me = self();
    // A finger going left along a row that can be deleted swipes it; the table does not scroll,
    // and the row hears of the finger now. So does a reorder control, which drags its row.
    const CGPoint t = pan->translationInView(me);
    const CGPoint at = pan->locationInView(me);
    const std::optional<NSIndexPath> p = indexPathForRowAtPoint({at.x - t.x, at.y - t.y});
    const bool swallowed = m_touch.cell.lock() && m_touch.swallowed;
    const bool swipes = !swallowed && !m_editing && t.x < 0 && std::abs(t.x) > std::abs(t.y) && p && swipeDeletes(*p);
    const UIViewPtr touched = touchedContentView();
    const bool reorders = m_reorder || std::any_of(m_visible.begin(), m_visible.end(), [&](const auto &v) {
                            return touched && v.second->reorderControl() == touched;
                          });
    if (swipes || reorders) {
      releaseContentTouches();
      return false;
    }
    if (!UIScrollView::gestureRecognizerShouldBegin(recognizer)) return false;
    closeConfirmation(true);
    return true;
  }
  return UIScrollView::gestureRecognizerShouldBegin(recognizer);
}

bool UITableView::touchesShouldCancelInContentView(const UIViewPtr &view) {
  // A drag of a reorder control moves its row, not the table.
  for (const auto &[p, cell] : m_visible)
    if (cell->reorderControl() == view) return false;
  return UIScrollView::touchesShouldCancelInContentView(view);
}

void UITableView::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  closeConfirmation(true);
  UIScrollView::touchesBeganWithEvent(touches, event);
}

void UITableView::cellEditControlTapped(const UITableViewCellPtr &cell) {
  const std::optional<NSIndexPath> p = indexPathForCell(cell);
  if (!p || !m_editing) return;
  closeConfirmation(true);
  // An insert control commits at once; a delete control asks for the confirmation.
  if (cell->editingStyleForRow() == UITableViewCellEditingStyleInsert) {
    if (auto source = dataSource())
      source->commitEditingStyleForRowAtIndexPath(self(), UITableViewCellEditingStyleInsert, *p);
    return;
  }
  m_confirmingRow = *p;
  const auto d = delegate();
  cell->showDeleteConfirmation(deleteTitle(*p), QString(), false, true);
}

void UITableView::cellDeleteConfirmed(const UITableViewCellPtr &cell) {
  const std::optional<NSIndexPath> p = indexPathForCell(cell);
  if (!p) return;
  const UITableViewPtr me = self();
  const bool swiped = m_swipedRow.has_value();
  m_confirmingRow.reset();
  m_swipedRow.reset();
  cell->hideDeleteConfirmation(false);
  if (auto source = dataSource())
    source->commitEditingStyleForRowAtIndexPath(me, UITableViewCellEditingStyleDelete, *p);
  // The row may be gone by now; a cell still showing it leaves the swipe.
  if (const std::optional<NSIndexPath> still = indexPathForCell(cell)) configureEditing(cell, *still, true);
  if (swiped)
    if (auto d = delegate()) d->didEndEditingRowAtIndexPath(me, *p);
}

void UITableView::cellMoreTapped(const UITableViewCellPtr &cell) {
  if (const std::optional<NSIndexPath> p = indexPathForCell(cell))
    if (auto d = delegate()) d->swipeAccessoryButtonPushedForRowAtIndexPath(self(), *p);
}

void UITableView::cellReorderBegan(const UITableViewCellPtr &cell, CGPoint point) {
  const std::optional<NSIndexPath> p = indexPathForCell(cell);
  if (!p || m_reorder) return;
  const CGRect r = rectForRowAtIndexPath(*p);
  m_reorder = Reorder{cell, *p, *p, point.y, r.origin.y, r.size.height};
  bringSubviewToFront(cell);
  if (const auto d = std::dynamic_pointer_cast<UITableViewReorderingDelegate>(delegate()))
    d->willBeginReorderingRowAtIndexPath(self(), *p);
}

void UITableView::cellReorderMoved(const UITableViewCellPtr &cell, CGPoint point) {
  if (!m_reorder || m_reorder->cell.lock() != cell) return;
  CGRect f = cell->frame();
  f.origin.y = std::clamp<CGFloat>(m_reorder->startTop + point.y - m_reorder->startY, 0,
                                   std::max<CGFloat>(0, contentSize().height - m_reorder->height));
  cell->setFrame(f);
  // The row under the dragged row's middle, in the numbering without the dragged row.
  const std::optional<NSIndexPath> under = indexPathForRowAtPoint({CGRectGetMidX(f), CGRectGetMidY(f)});
  if (under && *under != m_reorder->to) {
    const NSIndexPath &from = m_reorder->from;
    // The dragged row takes the place of the row it is over (in its own section the rows
    // between close up behind it).
    NSIndexPath proposed = *under;
    if (auto d = delegate())
      proposed = d->targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(self(), from, proposed);
    const NSInteger rows = numberOfRowsInSection(proposed.section()) + (proposed.section() != from.section() ? 1 : 0);
    if (proposed.section() >= 0 && proposed.section() < numberOfSections() && proposed.row() >= 0 &&
        proposed.row() < rows)
      m_reorder->to = proposed;
  }
  placeReorderingRows();
}

void UITableView::placeReorderingRows() {
  // Rows after the dragged one close up; rows at or after its new place make room. Section
  // headers between move with them, and each row's separator is the one of its place then.
  const NSIndexPath &from = m_reorder->from, &to = m_reorder->to;
  const CGFloat h = m_reorder->height;
  const auto rowsThen = [&](NSInteger s) {
    return numberOfRowsInSection(s) - (s == from.section() ? 1 : 0) + (s == to.section() ? 1 : 0);
  };
  for (const auto &[p, cell] : m_visible) {
    if (p == from) {
      setCellSeparator(cell, to.row() == 0, to.row() + 1 == rowsThen(to.section()));
      continue;
    }
    const NSIndexPath without = p.section() == from.section() && p.row() > from.row()
                                    ? NSIndexPath::indexPathForRow(p.row() - 1, p.section())
                                    : p;
    CGRect r = rectForRowAtIndexPath(p);
    if (p > from) r.origin.y -= h;
    if (without >= to) r.origin.y += h;
    cell->setFrame(r);
    const NSInteger place = without.row() + (without.section() == to.section() && without >= to ? 1 : 0);
    setCellSeparator(cell, place == 0, place + 1 == rowsThen(without.section()));
  }
  for (const auto &[s, header] : m_headers) {
    CGRect r = header->frame();
    r.origin.y = rectForHeaderInSection(s).origin.y + (s > from.section() ? -h : 0) + (s > to.section() ? h : 0);
    // A plain table's header keeps to the top while its section is there.
    if (m_style == UITableViewStylePlain) r.origin.y = std::max(r.origin.y, contentOffset().y + contentInset().top);
    header->setFrame(r);
  }
  for (const auto &[s, footer] : m_footers) {
    CGRect r = footer->frame();
    r.origin.y = rectForFooterInSection(s).origin.y + (s >= from.section() ? -h : 0) + (s >= to.section() ? h : 0);
    footer->setFrame(r);
  }
}

void UITableView::cellReorderEnded(const UITableViewCellPtr &cell) {
  if (!m_reorder || m_reorder->cell.lock() != cell) return;
  const Reorder done = *std::exchange(m_reorder, std::nullopt);
  if (done.to != done.from) {
    if (auto source = dataSource()) source->moveRowAtIndexPathToIndexPath(self(), done.from, done.to);
    moveRowAtIndexPathToIndexPath(done.from, done.to);
  } else {
    setNeedsLayout();
    layoutIfNeeded();
  }
  if (const auto d = std::dynamic_pointer_cast<UITableViewReorderingDelegate>(delegate()))
    d->didEndReorderingRowAtIndexPath(self(), done.from);
}

std::vector<UIAccessibilityPtr> UITableView::ownAccessibilityElements() const {
  if (const auto &elements = accessibilitySettings().elements) return *elements;
  std::vector<std::pair<CGFloat, UIAccessibilityPtr>> placed;
  const auto add = [&](const UIViewPtr &view, UIAccessibilityPtr element) {
    if (view && !view->isHidden() && view->superview().get() == this)
      placed.emplace_back(view->frame().origin.y, std::move(element));
  };
  add(m_tableHeaderView, m_tableHeaderView);
  for (const auto &[section, header] : m_headers)
    add(header, header);
  for (const auto &[indexPath, cell] : m_visible)
    add(cell, cell->accessibilityCellElement());
  for (const auto &[section, footer] : m_footers)
    add(footer, footer);
  add(m_tableFooterView, m_tableFooterView);
  std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<UIAccessibilityPtr> elements;
  for (auto &entry : placed)
    elements.push_back(std::move(entry.second));
  return elements;
}

NSInteger UITableView::ownAccessibilityElementCount() const { return NSInteger(accessibilityElements().size()); }
