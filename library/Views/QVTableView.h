#pragma once
// A table that can show a quick scroller along its right edge once it holds enough rows: dragging
// along the strip jumps the content to the same relative place.

#include "Views/QVQuickScroller.h"

#include "UIKit/UITableView.h"

#include <climits>

class QVTableView;
using QVTableViewPtr = std::shared_ptr<QVTableView>;

class QVTableView : public UITableView {
public:
  static constexpr CGFloat kQuickScrollerWidth = 32;

  explicit QVTableView(const CGRect &frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
  ~QVTableView() override;

  // The fewest rows for which the scroller shows; the largest int (the start) means never.
  int quickScrollerMinimumDisplayRowCount() const { return m_quickScrollerMinimumDisplayRowCount; }
  void setQuickScrollerMinimumDisplayRowCount(int count) { m_quickScrollerMinimumDisplayRowCount = count; }

  // From how many rows a section index would show (0: from the first), as the platform's table
  // has it; the scroller gives way to the index. The platform's table here draws no index.
  NSInteger sectionIndexMinimumDisplayRowCount() const { return m_sectionIndexMinimumDisplayRowCount; }
  void setSectionIndexMinimumDisplayRowCount(NSInteger count) { m_sectionIndexMinimumDisplayRowCount = count; }

  // Made on first call; sends its value to quickScroll.
  QVQuickScrollerPtr quickScroller();
  bool hasQuickScroller() const { return m_quickScroller != nullptr; }
  // Moves the content to the scroller's value.
  void quickScroll(const std::shared_ptr<QVQuickScroller> &sender);
  // Shows the scroller with enough rows, not while editing, and not where a section index would.
  void updateQuickScroller();
  NSInteger totalRowCount() const;

  void reloadData() override;
  void setEditingAnimated(bool editing, bool animated) override;
  void layoutSubviews() override;
  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<QVTableView> self() { return std::static_pointer_cast<QVTableView>(shared_from_this()); }

  int m_quickScrollerMinimumDisplayRowCount = INT_MAX;
  NSInteger m_sectionIndexMinimumDisplayRowCount = 0;
  QVQuickScrollerPtr m_quickScroller;
  NSInteger m_offsetObserver = 0;
};
