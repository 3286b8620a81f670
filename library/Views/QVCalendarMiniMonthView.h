#pragma once
// A compact month calendar control: a row of short weekday names and a grid of day numbers laid
// out from the user's first weekday, today's number in its own colour, and an outlined box that
// follows the finger over the days. The delegate hears each new day the finger enters. Subclasses
// draw their own content with the geometry, fonts, colours and box drawing offered here.

#include "Dates/QVCalendarUtilities.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIFont.h"

#include <memory>
#include <vector>

class QVCalendarMiniMonthView;
using QVCalendarMiniMonthViewPtr = std::shared_ptr<QVCalendarMiniMonthView>;

class QVCalendarMiniMonthViewDelegate {
public:
  virtual ~QVCalendarMiniMonthViewDelegate() = default;
  // Optional: the day the finger entered, at 01:01:01.
  virtual void didTouchDate(const QVCalendarMiniMonthViewPtr &view, const QVGregorianDate &date) {
    (void)view, (void)date;
  }
};

class QVCalendarMiniMonthView : public UIControl {
public:
  explicit QVCalendarMiniMonthView(const CGRect &frame = CGRectZero);
  ~QVCalendarMiniMonthView() override;

  std::shared_ptr<QVCalendarMiniMonthViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVCalendarMiniMonthViewDelegate> &delegate) { m_delegate = delegate; }

  QVGregorianDate displayedDate() const { return m_displayedDate; }
  // An equal date changes nothing; otherwise its month is shown too.
  void setDisplayedDate(const QVGregorianDate &date);
  // Always the first of a month at 00:00:00.
  QVGregorianDate displayedMonth() const { return m_displayedMonth; }
  void setDisplayedMonth(const QVGregorianDate &date);

  static int RowsNeededForMiniMonth(const QVGregorianDate &date);
  int rowsNeededForCurrentMonth() const { return m_rowsNeededForCurrentMonth; }
  // The column (0 to 6) of the displayed month's first day.
  int currentStartIndex() const { return m_currentStartIndex; }

  // The cell of the day at `index` (0 is the first of the month).
  CGRect rectForDay(int index) const;
  // The touch box of a day cell.
  CGRect highlightRectForDayRect(const CGRect &rect) const;
  // The day number under the point; 0 or less in the blank cells before day 1, -1 elsewhere.
  int dayForPoint(CGPoint point) const;

  // A rounded rectangle in the current context's colour: filled, or outlined half a point outside.
  void _drawBox(const CGRect &rect, bool fill) const;
  void _drawBox(const CGRect &rect) const { _drawBox(rect, false); }

  static UIColorPtr defaultTextColor();
  static UIColorPtr darkTextColor();
  static UIColorPtr defaultNumberColor();
  static UIColorPtr todayTextColor();
  static UIColorPtr boxColor();
  static UIFontPtr MiniDayFont();
  static UIFontPtr MiniDayNumberFont();

  // The day under the finger; 0 or less for none.
  int touchDate() const { return m_touchDate; }
  bool maskTouches() const { return m_maskTouches; }
  void setMaskTouches(bool mask) { m_maskTouches = mask; }

  // For an owner that follows locale changes: the view observes nothing itself.
  void _localeChanged() { setNeedsDisplay(); }

  void drawRect(const CGRect &rect) override;
  bool beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  bool continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &event) override;
  void cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event) override;

protected:
  virtual void updateTrackWithPoint(CGPoint point);
  void hideTouchFeedback();
  // Emptied whenever the month changes; filled by subclasses.
  std::vector<std::shared_ptr<NSObject>> &calendarDayItems() { return m_calendarDayItems; }

  std::weak_ptr<QVCalendarMiniMonthViewDelegate> m_delegate;
  QVGregorianDate m_displayedDate;
  QVGregorianDate m_displayedMonth;
  std::vector<std::shared_ptr<NSObject>> m_calendarDayItems;
  int m_currentStartIndex = 0;
  int m_touchDate = -1;
  int m_rowsNeededForCurrentMonth = 0;
  bool m_maskTouches = false;

private:
  static int startIndexOfMonth(const QVGregorianDate &firstOfMonth);
};
