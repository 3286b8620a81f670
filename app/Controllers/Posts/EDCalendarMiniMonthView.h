#pragma once
// One month of the Posts tab's calendars: days with a published post or a due assignment in bold
// black, a dot under days with a due assignment, today in blue, the chosen day on a grey box.
// Only marked days take touches. A month without items shows a one-line notice instead.

#include "Model/EDAssignmentDataSource.h"
#include "Model/EDPostDataSource.h"

#include "Views/QVCalendarMiniMonthView.h"

#include <memory>
#include <vector>

class EDCalendarMiniMonthView;
using EDCalendarMiniMonthViewPtr = std::shared_ptr<EDCalendarMiniMonthView>;

class EDCalendarMiniMonthView : public QVCalendarMiniMonthView {
public:
  static constexpr CGFloat kWidth = 266;
  static constexpr CGFloat kNoContentHeight = 34;

  using QVCalendarMiniMonthView::QVCalendarMiniMonthView;

  // The month's items; the owner keeps adding to them.
  std::vector<EDPostDataSourcePtr> &posts() { return m_postData; }
  const std::vector<EDPostDataSourcePtr> &posts() const { return m_postData; }
  std::vector<EDAssignmentDataSourcePtr> &assignments() { return m_assignments; }
  const std::vector<EDAssignmentDataSourcePtr> &assignments() const { return m_assignments; }
  void setPostsAssignments(const std::vector<EDPostDataSourcePtr> &posts,
                           const std::vector<EDAssignmentDataSourcePtr> &assignments);
  const std::vector<bool> &dayHasAPost() const { return m_dayHasAPost; }
  const std::vector<bool> &dayHasAnAssigment() const { return m_dayHasAnAssigment; }
  CGSize contentSize() const { return m_contentSize; }
  // 1-based; -1 for none.
  int selectedDay() const { return m_selectedDay; }
  void setSelectedDay(int day);
  bool hasItems() const { return !m_postData.empty() || !m_assignments.empty(); }

  // 0-based day index.
  bool dateIsSpecial(int dayIndex) const;
  void refreshDays();
  static UIFontPtr MiniDayBoldNumberFont();

  CGSize sizeThatFits(const CGSize &size) const override;
  void drawRect(const CGRect &rect) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;

protected:
  void updateTrackWithPoint(CGPoint point) override;

private:
  void drawContentRect(const CGRect &rect);
  void drawNoContentRect(const CGRect &rect);
  void _drawDot(const CGRect &rect) const;

  std::vector<EDPostDataSourcePtr> m_postData;
  std::vector<EDAssignmentDataSourcePtr> m_assignments;
  std::vector<bool> m_dayHasAPost;
  std::vector<bool> m_dayHasAnAssigment;
  mutable CGSize m_contentSize = CGSizeZero;
  int m_selectedDay = -1;
};
