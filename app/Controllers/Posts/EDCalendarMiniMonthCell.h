#pragma once
// One month of the calendar list: the month and year as a title, the month calendar below; no
// separator.

#include "Controllers/Posts/EDCalendarMiniMonthView.h"

#include "Shell/Tables/EDTableViewCell.h"

#include "Foundation/NSDate.h"

#include <memory>

class EDCalendarMiniMonthCell;
using EDCalendarMiniMonthCellPtr = std::shared_ptr<EDCalendarMiniMonthCell>;

class EDCalendarMiniMonthCell : public EDTableViewCell {
public:
  static constexpr CGFloat kCalendarTop = 43;

  explicit EDCalendarMiniMonthCell(UITableViewCellStyle style = UITableViewCellStyleSubtitle,
                                   const QString &reuseIdentifier = {});

  // Made on first use.
  const EDCalendarMiniMonthViewPtr &calendarView();
  CGSize contentSize() const { return m_contentSize; }
  const NSDate &calendarDate() const { return m_calendarDate; }
  // The month shown and its "month year" title.
  void setCalendarMonth(const NSDate &month);
  void setPostsAssignments(const std::vector<EDPostDataSourcePtr> &posts,
                           const std::vector<EDAssignmentDataSourcePtr> &assignments);

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  EDCalendarMiniMonthViewPtr m_calendarView;
  CGSize m_contentSize = CGSizeZero;
  NSDate m_calendarDate;
};
