#pragma once
// A scroll view of rows in sections. Heights are asked for every row on reload and kept as
// prefix sums, so finding the rows in a rect is a bisection; only the rows on screen have cells,
// and cells that scroll away wait in a pool per reuse identifier for the data source to take
// them again.

#include "UIReusePool.h"
#include "UIScrollView.h"
#include "UITableViewCell.h"

#include "Foundation/NSIndexPath.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

class UITableView;
using UITableViewPtr = std::shared_ptr<UITableView>;

enum UITableViewStyle : NSInteger {
  UITableViewStylePlain = 0,
  UITableViewStyleGrouped = 1,
};

enum UITableViewScrollPosition : NSInteger {
  UITableViewScrollPositionNone = 0,
  UITableViewScrollPositionTop = 1,
  UITableViewScrollPositionMiddle = 2,
  UITableViewScrollPositionBottom = 3,
};

enum UITableViewRowAnimation : NSInteger {
  UITableViewRowAnimationFade = 0,
  UITableViewRowAnimationRight = 1,
  UITableViewRowAnimationLeft = 2,
  UITableViewRowAnimationTop = 3,
  UITableViewRowAnimationBottom = 4,
  UITableViewRowAnimationNone = 5,
  UITableViewRowAnimationMiddle = 6,
  UITableViewRowAnimationAutomatic = 100,
};

enum UITableViewCellSeparatorStyle : NSInteger {
  UITableViewCellSeparatorStyleNone = 0,
  UITableViewCellSeparatorStyleSingleLine = 1,
  UITableViewCellSeparatorStyleSingleLineEtched = 2,
};

class UITableViewDataSource {
public:
  virtual ~UITableViewDataSource() = default;
  virtual NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) {
    (void)tableView;
    return 1;
  }
  virtual NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) = 0;
  virtual UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) = 0;
  // Empty: no title (and, in a plain table, no header).
  virtual QString titleForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
    (void)tableView, (void)section;
    return {};
  }
  // Shown under the section (a plain table's stays at the bottom while its section passes);
  // empty: none.
  virtual QString titleForFooterInSection(const UITableViewPtr &tableView, NSInteger section) {
    (void)tableView, (void)section;
    return {};
  }
  // Editing: rows that can be edited show their editing style; rows that can move show the
  // reorder control, and a drag of it ends in one move call.
  virtual bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return true;
  }
  virtual bool canMoveRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return false;
  }
  virtual void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                   UITableViewCellEditingStyle editingStyle,
                                                   const NSIndexPath &indexPath) {
    (void)tableView, (void)editingStyle, (void)indexPath;
  }
  virtual void moveRowAtIndexPathToIndexPath(const UITableViewPtr &tableView, const NSIndexPath &from,
                                             const NSIndexPath &to) {
    (void)tableView, (void)from, (void)to;
  }
};

class UITableViewDelegate : public UIScrollViewDelegate {
public:
  // Unanswered: the table's rowHeight / its section header and footer heights.
  virtual std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                         const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return std::nullopt;
  }
  virtual std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
    (void)tableView, (void)section;
    return std::nullopt;
  }
  virtual std::optional<CGFloat> heightForFooterInSection(const UITableViewPtr &tableView, NSInteger section) {
    (void)tableView, (void)section;
    return std::nullopt;
  }
  virtual UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
    (void)tableView, (void)section;
    return nullptr;
  }
  // In place of the data source's footer title.
  virtual UIViewPtr viewForFooterInSection(const UITableViewPtr &tableView, NSInteger section) {
    (void)tableView, (void)section;
    return nullptr;
  }
  virtual void willDisplayCellForRowAtIndexPath(const UITableViewPtr &tableView, const UITableViewCellPtr &cell,
                                                const NSIndexPath &indexPath) {
    (void)tableView, (void)cell, (void)indexPath;
  }
  virtual bool shouldHighlightRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return true;
  }
  // Answers the row to select or deselect instead; nil vetoes.
  virtual std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                              const NSIndexPath &indexPath) {
    (void)tableView;
    return indexPath;
  }
  virtual void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
  }
  virtual std::optional<NSIndexPath> willDeselectRowAtIndexPath(const UITableViewPtr &tableView,
                                                                const NSIndexPath &indexPath) {
    (void)tableView;
    return indexPath;
  }
  virtual void didDeselectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
  }

  // Editing.
  virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                    const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return UITableViewCellEditingStyleDelete;
  }
  virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                    const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return QStringLiteral("Delete");
  }
  // A second button left of Delete in a swipe confirmation; empty: none.
  virtual QString titleForSwipeAccessoryButtonForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return {};
  }
  virtual void swipeAccessoryButtonPushedForRowAtIndexPath(const UITableViewPtr &tableView,
                                                           const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
  }
  virtual bool shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return true;
  }
  // A swipe opened or closed a row's delete confirmation.
  virtual void willBeginEditingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
  }
  virtual void didEndEditingRowAtIndexPath(const UITableViewPtr &tableView,
                                           const std::optional<NSIndexPath> &indexPath) {
    (void)tableView, (void)indexPath;
  }
  // Asked each time a dragged row comes over another place: where it would go instead.
  virtual NSIndexPath targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(const UITableViewPtr &tableView,
                                                                                  const NSIndexPath &from,
                                                                                  const NSIndexPath &proposed) {
    (void)tableView, (void)from;
    return proposed;
  }
  virtual NSInteger indentationLevelForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
    (void)tableView, (void)indexPath;
    return 0;
  }
};

class UITableView : public UIScrollView {
public:
  static constexpr CGFloat kDefaultRowHeight = 44;
  static constexpr CGFloat kPlainHeaderHeight = 22;
  static constexpr CGFloat kGroupedHeaderHeight = 38;
  static constexpr CGFloat kGroupedFooterHeight = 10;
  // How long rows take to come, go and move when a change animates.
  static constexpr double kRowAnimationDuration = 0.3;

  // initWithFrame:style:
  explicit UITableView(const CGRect &frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);

  UITableViewStyle style() const { return m_style; }
  std::shared_ptr<UITableViewDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(const std::weak_ptr<UITableViewDataSource> &dataSource);
  // Also the scroll view's delegate.
  std::shared_ptr<UITableViewDelegate> delegate() const { return m_tableDelegate.lock(); }
  void setDelegate(const std::weak_ptr<UITableViewDelegate> &delegate);

  CGFloat rowHeight() const { return m_rowHeight; }
  void setRowHeight(CGFloat height);

  // A line under each row, inset from the edges (the last row of a grouped section spans the
  // width); a plain table goes on drawing them below its last row unless it has a footer view.
  // Etched lines of a grouped table have a white line under them; a plain table draws them single.
  UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
  void setSeparatorStyle(UITableViewCellSeparatorStyle style);
  UIColorPtr separatorColor() const { return m_separatorColor; }
  void setSeparatorColor(const UIColorPtr &colour);
  UIEdgeInsets separatorInset() const { return m_separatorInset; }
  void setSeparatorInset(const UIEdgeInsets &insets);

  // Views above the first section and below the last, as tall as their frames.
  UIViewPtr tableHeaderView() const { return m_tableHeaderView; }
  void setTableHeaderView(const UIViewPtr &view);
  UIViewPtr tableFooterView() const { return m_tableFooterView; }
  void setTableFooterView(const UIViewPtr &view);

  // Behind the rows, as large as the table and still while the content scrolls.
  UIViewPtr backgroundView() const { return m_backgroundView; }
  void setBackgroundView(const UIViewPtr &view);

  // Asks the data source and delegate for counts and heights again now; cells follow at the next
  // layout. Inside the table's own layout (a data-source callback) it waits for the layout's end.
  virtual void reloadData();

  // Changes: deletes and reloads name rows and sections as they were before, inserts as they are
  // after, moves from before to after; a batch applies them together at its end (batches nest),
  // deletes before inserts whatever the order of the calls, and checks every count against the
  // data source. A mismatch raises NSInternalInconsistencyException when raising is on (tests),
  // else it is logged once and the table reloads. The rows, cells and counts change at once; on
  // screen, rows that stay slide to their new places and rows that come and go do so in the way
  // asked (automatic fades), over kRowAnimationDuration on the clock; a row going away keeps its
  // cell out of the reuse pool until it has gone. A batch ended inside the table's own layout or
  // height pass reloads after it instead.
  void beginUpdates();
  virtual void endUpdates();
  // How deep inside beginUpdates/endUpdates pairs the table is now (0 outside any).
  int updateDepth() const { return m_updateDepth; }
  void insertRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath> &paths, UITableViewRowAnimation animation) {
    insertRowsAtIndexPathsWithRowAnimation(std::span<const NSIndexPath>(paths), animation);
  }
  void deleteRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath> &paths, UITableViewRowAnimation animation) {
    deleteRowsAtIndexPathsWithRowAnimation(std::span<const NSIndexPath>(paths), animation);
  }
  // The same for paths held elsewhere (one reported row), without a vector made for them.
  void insertRowsAtIndexPathsWithRowAnimation(std::span<const NSIndexPath> paths, UITableViewRowAnimation animation);
  void deleteRowsAtIndexPathsWithRowAnimation(std::span<const NSIndexPath> paths, UITableViewRowAnimation animation);
  void reloadRowsAtIndexPathsWithRowAnimation(const std::vector<NSIndexPath> &paths, UITableViewRowAnimation animation);
  void moveRowAtIndexPathToIndexPath(const NSIndexPath &from, const NSIndexPath &to);
  void insertSectionsWithRowAnimation(const std::vector<NSInteger> &sections, UITableViewRowAnimation animation);
  void deleteSectionsWithRowAnimation(const std::vector<NSInteger> &sections, UITableViewRowAnimation animation);
  void reloadSectionsWithRowAnimation(const std::vector<NSInteger> &sections, UITableViewRowAnimation animation);
  static bool raisesOnInconsistentUpdate();
  static void setRaisesOnInconsistentUpdate(bool raises);

  // Reuse: a cell from the identifier's pool (prepared for reuse), or null when it is empty.
  UITableViewCellPtr dequeueReusableCellWithIdentifier(const QString &identifier);
  // registerClass:forCellReuseIdentifier: — the dequeue below makes such a cell when the pool is empty.
  template <typename Cell> void registerClassForCellReuseIdentifier(const QString &identifier) {
    m_reuse.registerFactory(identifier,
                            [identifier] { return std::make_shared<Cell>(UITableViewCellStyleDefault, identifier); });
  }
  // Never null; raises NSInternalInconsistencyException for an identifier nothing was registered for.
  UITableViewCellPtr dequeueReusableCellWithIdentifierForIndexPath(const QString &identifier,
                                                                   const NSIndexPath &indexPath);

  NSInteger numberOfSections() const { return NSInteger(m_sections.size()); }
  NSInteger numberOfRowsInSection(NSInteger section) const;
  CGRect rectForRowAtIndexPath(const NSIndexPath &indexPath) const;
  CGRect rectForHeaderInSection(NSInteger section) const;
  CGRect rectForFooterInSection(NSInteger section) const;
  // The row under a point of the content; nil between rows (headers, footers) or past the end.
  std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
  std::vector<NSIndexPath> indexPathsForRowsInRect(const CGRect &rect) const;

  // The cell of a row on screen; null for any other row.
  UITableViewCellPtr cellForRowAtIndexPath(const NSIndexPath &indexPath) const;
  // In row order.
  std::vector<UITableViewCellPtr> visibleCells() const;
  std::vector<NSIndexPath> indexPathsForVisibleRows() const;
  std::optional<NSIndexPath> indexPathForCell(const UITableViewCellPtr &cell) const;
  // Live cells made for an identifier (on screen and pooled).
  NSInteger cellCountForReuseIdentifier(const QString &identifier) const;

  // Selection.
  bool allowsSelection() const { return m_allowsSelection; }
  void setAllowsSelection(bool allows);
  bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
  void setAllowsMultipleSelection(bool allows);
  std::optional<NSIndexPath> indexPathForSelectedRow() const;
  std::vector<NSIndexPath> indexPathsForSelectedRows() const;
  // No delegate calls, as for the platform.
  void selectRowAtIndexPathAnimatedScrollPosition(const std::optional<NSIndexPath> &indexPath, bool animated,
                                                  UITableViewScrollPosition position);
  void deselectRowAtIndexPathAnimated(const NSIndexPath &indexPath, bool animated);

  // Editing: every row shows the controls its data source and delegate ask for. A swipe that
  // opens a delete confirmation makes the table editing too until it closes.
  bool isEditing() const { return m_editing || m_swipedRow.has_value(); }
  void setEditing(bool editing) { setEditingAnimated(editing, false); }
  virtual void setEditingAnimated(bool editing, bool animated);
  bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
  void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }
  // Editing then selects rows (several) in place of showing the editing controls.
  bool allowsMultipleSelectionDuringEditing() const { return m_allowsMultipleSelectionDuringEditing; }
  void setAllowsMultipleSelectionDuringEditing(bool allows);

  // Raises NSRangeException for a row or section the table does not have.
  void scrollToRowAtIndexPathAtScrollPositionAnimated(const NSIndexPath &indexPath, UITableViewScrollPosition position,
                                                      bool animated);

  void layoutSubviews() override;
  void didMoveToSuperview() override;
  bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &recognizer) override;
  bool touchesShouldCancelInContentView(const UIViewPtr &view) override;
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

  // Platform layer: a cell's touch went down, moved, lifted on it, or was taken away (points in
  // the table); its editing controls were used.
  void cellTouchDown(const UITableViewCellPtr &cell, CGPoint point);
  void cellTouchMoved(const UITableViewCellPtr &cell, CGPoint point);
  void cellTouchUp(const UITableViewCellPtr &cell);
  void cellTouchCancelled(const UITableViewCellPtr &cell);
  void cellEditControlTapped(const UITableViewCellPtr &cell);
  void cellDeleteConfirmed(const UITableViewCellPtr &cell);
  void cellMoreTapped(const UITableViewCellPtr &cell);
  void cellReorderBegan(const UITableViewCellPtr &cell, CGPoint point);
  void cellReorderMoved(const UITableViewCellPtr &cell, CGPoint point);
  void cellReorderEnded(const UITableViewCellPtr &cell);
  // A cell began or stopped showing its selection: the row above's line gives way to it.
  void cellSelectionLookChanged(const UITableViewCellPtr &cell);

protected:
  // The reader's view of the table: its header, the section headers and the rows (each row's
  // element), the footer, top to bottom; none while empty.
  std::vector<UIAccessibilityPtr> ownAccessibilityElements() const override;
  NSInteger ownAccessibilityElementCount() const override;

private:
  struct Section {
    CGFloat top = 0; // header's top
    CGFloat header = 0, footer = 0;
    std::vector<CGFloat> ends; // each row's bottom, from the first row's top
    CGFloat rowsTop() const { return top + header; }
    CGFloat bottom() const { return rowsTop() + (ends.empty() ? 0 : ends.back()) + footer; }
  };
  // Rows a batch names, mostly in order and one call each (a list's change reports): appended to
  // a plain array, then put in order, each path once and its last naming kept, when first read.
  template <class Value> class PathTable {
  public:
    using Entry = std::pair<NSIndexPath, Value>;
    void assign(const NSIndexPath &path, Value value = {}) {
      if (!m_entries.empty() && !(m_entries.back().first < path)) m_ordered = false;
      m_entries.emplace_back(path, value);
    }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return entries().size(); }
    const Value *find(const NSIndexPath &path) const {
      const auto &all = entries();
      const auto it = std::lower_bound(all.begin(), all.end(), path,
                                       [](const Entry &e, const NSIndexPath &p) { return e.first < p; });
      return it != all.end() && it->first == path ? &it->second : nullptr;
    }
    bool count(const NSIndexPath &path) const { return find(path) != nullptr; }
    // In order, each path once.
    const std::vector<Entry> &entries() const {
      if (!m_ordered) order();
      return m_entries;
    }

  private:
    void order() const {
      std::stable_sort(m_entries.begin(), m_entries.end(),
                       [](const Entry &a, const Entry &b) { return a.first < b.first; });
      std::size_t kept = 0;
      for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (kept > 0 && m_entries[kept - 1].first == m_entries[i].first)
          m_entries[kept - 1] = m_entries[i];
        else
          m_entries[kept++] = m_entries[i];
      }
      m_entries.resize(kept);
      m_ordered = true;
    }
    mutable std::vector<Entry> m_entries;
    mutable bool m_ordered = true;
  };
  struct Batch {
    std::set<NSInteger> deletedSections, insertedSections;
    PathTable<bool> deletedRows, insertedRows, reloadedRows;
    std::map<NSIndexPath, NSIndexPath> moves; // before -> after
    // How each row or section named goes (old numbering) or comes (new numbering).
    PathTable<UITableViewRowAnimation> rowsOut, rowsIn;
    std::map<NSInteger, UITableViewRowAnimation> sectionsOut, sectionsIn;
    bool empty() const;
  };
  // A cell or section header animating out of the table; a cell goes back to the pool once gone.
  struct Leaving {
    UIViewPtr view;
    UITableViewRowAnimation animation;
  };
  UITableViewPtr self();
  void apply(const Batch &batch);
  // Where each row that stays goes, and each section (-1: deleted); throws NSException when the
  // batch does not fit the counts.
  std::map<NSIndexPath, NSIndexPath> planBatch(const Batch &batch, const std::vector<NSInteger> &after,
                                               std::vector<NSInteger> &newSectionOf) const;
  void computeGeometry();
  void tile();
  void enqueue(const UITableViewCellPtr &cell);
  bool isValid(const NSIndexPath &path) const;
  void selectPath(const NSIndexPath &path, bool select);
  void tapRow(const NSIndexPath &path);
  bool selectsNow() const;
  bool multipleSelectsNow() const;
  void configureEditing(const UITableViewCellPtr &cell, const NSIndexPath &path, bool animated);
  void configureVisibleCells(bool animated);
  // A swipe left along the row opens its delete confirmation.
  bool swipeDeletes(const NSIndexPath &path);
  QString deleteTitle(const NSIndexPath &path);
  // Closes the open delete confirmation; false when none was open.
  bool closeConfirmation(bool animated);
  void placeReorderingRows();
  void placeSeparators();
  // The section footers on screen: the delegate's views, or labels of the data source's titles.
  void tileFooters(const CGRect &visible);
  void dropFooters();
  void setCellSeparator(const UITableViewCellPtr &cell, bool firstInSection, bool lastInSection);
  // Moves the cells and headers on screen from where they were (by view) to where they are now,
  // and brings in and takes out the rest, in the animations asked.
  void animateRows(const std::map<UIView *, CGRect> &before,
                   const std::map<UIView *, UITableViewRowAnimation> &incoming, std::vector<Leaving> leaving);

  UITableViewStyle m_style;
  std::weak_ptr<UITableViewDataSource> m_dataSource;
  std::weak_ptr<UITableViewDelegate> m_tableDelegate;
  CGFloat m_rowHeight = kDefaultRowHeight;
  std::vector<Section> m_sections;
  bool m_needsCells = true; // visible cells are stale (after reload)
  int m_busy = 0;           // inside layout or the height pass: reloads wait
  bool m_reloadPending = false;
  int m_updateDepth = 0;
  Batch m_batch;
  std::map<NSIndexPath, UITableViewCellPtr> m_visible;
  std::map<NSInteger, UIViewPtr> m_headers;
  std::map<NSInteger, UIViewPtr> m_footers;
  UIViewPtr m_backgroundView;
  UIReusePool<UITableViewCell> m_reuse;
  std::vector<NSIndexPath> m_selected; // in selection order
  bool m_allowsSelection = true;
  bool m_allowsMultipleSelection = false;
  std::weak_ptr<UITableViewCell> m_pressed;
  bool m_lookApplied = false;
  UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyleSingleLine;
  UIColorPtr m_separatorColor = UIColor::colorWithWhite(0.78, 1);
  UIEdgeInsets m_separatorInset = UIEdgeInsetsMake(0, UITableViewCell::kMargin, 0, 0);
  UIViewPtr m_tableHeaderView, m_tableFooterView;
  std::vector<UIViewPtr> m_fillerSeparators; // below the last row of a plain table
  bool m_editing = false;
  bool m_allowsSelectionDuringEditing = false;
  bool m_allowsMultipleSelectionDuringEditing = false;
  // The row whose delete confirmation shows, and whether a swipe opened it.
  std::optional<NSIndexPath> m_confirmingRow;
  std::optional<NSIndexPath> m_swipedRow;
  // A finger on a row that may turn into a swipe.
  struct CellTouch {
    std::weak_ptr<UITableViewCell> cell;
    CGPoint start{};
    bool swiped = false;
    bool swallowed = false; // it closed a confirmation, so it does nothing else
  } m_touch;
  struct Reorder {
    std::weak_ptr<UITableViewCell> cell;
    NSIndexPath from, to;
    CGFloat startY = 0, startTop = 0, height = 0;
  };
  std::optional<Reorder> m_reorder;
};
