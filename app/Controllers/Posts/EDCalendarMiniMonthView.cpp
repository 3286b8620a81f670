#include "EDCalendarMiniMonthView.h"

#include "Dates/QVCalendarDates.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObject.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UITouch.h"

namespace {

constexpr CGFloat kColumnWidth = 38;
constexpr CGFloat kHeaderHeight = 14;

// Year, month and day of a date in the current calendar.
NSDateComponentsPtr ymd(const NSDate &date) {
  return NSCalendar::currentCalendar()->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, date);
}

template <typename Item> QVariantList objectList(const std::vector<std::shared_ptr<Item>> &items) {
  QVariantList list;
  for (const auto &item : items) list.append(NSObjectVariant(std::dynamic_pointer_cast<NSObject>(item)));
  return list;
}

QVariantList boolList(const std::vector<bool> &flags) {
  QVariantList list;
  for (const bool flag : flags) list.append(flag);
  return list;
}

} // namespace

// Read by the accessibility overlays: the month's items and its marked days (entry i is day i + 1).
NS_READABLE_KEYS(EDCalendarMiniMonthView, {"_postData", [](const EDCalendarMiniMonthView &v) { return objectList(v.posts()); }},
                 {"_assignments", [](const EDCalendarMiniMonthView &v) { return objectList(v.assignments()); }},
                 {"_dayHasAPost", [](const EDCalendarMiniMonthView &v) { return boolList(v.dayHasAPost()); }},
                 {"_dayHasAnAssigment", [](const EDCalendarMiniMonthView &v) { return boolList(v.dayHasAnAssigment()); }});

void EDCalendarMiniMonthView::setPostsAssignments(const std::vector<EDPostDataSourcePtr> &posts,
                                                  const std::vector<EDAssignmentDataSourcePtr> &assignments) {
  m_postData = posts;
  m_assignments = assignments;
}

void EDCalendarMiniMonthView::setSelectedDay(int day) {
  if (day == m_selectedDay) return;
  m_selectedDay = day;
  setNeedsDisplay();
}

bool EDCalendarMiniMonthView::dateIsSpecial(int dayIndex) const {
  if (dayIndex < 0) return false;
  const auto i = size_t(dayIndex);
  return (i < m_dayHasAPost.size() && m_dayHasAPost[i]) || (i < m_dayHasAnAssigment.size() && m_dayHasAnAssigment[i]);
}

void EDCalendarMiniMonthView::refreshDays() {
  const int n = QVDaysInMonthOfGregorianDate(displayedMonth());
  if (n <= 0) return;
  m_dayHasAPost.assign(size_t(n), false);
  m_dayHasAnAssigment.assign(size_t(n), false);
  for (const auto &post : m_postData) {
    const auto time = post ? post->publishTime() : std::nullopt;
    if (!time) continue;
    const NSInteger d = ymd(*time)->day();
    if (d >= 1 && d <= n) m_dayHasAPost[size_t(d - 1)] = true;
  }
  const QVGregorianDate month = displayedMonth();
  for (const auto &assignment : m_assignments) {
    if (!assignment || !assignment->hasSpecifiedDueTime()) continue;
    const auto due = assignment->dueTime();
    if (!due) continue;
    const auto c = ymd(*due);
    if (c->year() != month.year || c->month() != month.month) continue;
    if (c->day() >= 1 && c->day() <= n) m_dayHasAnAssigment[size_t(c->day() - 1)] = true;
  }
  setNeedsDisplay();
}

UIFontPtr EDCalendarMiniMonthView::MiniDayBoldNumberFont() {
  static const UIFontPtr font = UIFont::boldSystemFontOfSize(13);
  return font;
}

CGSize EDCalendarMiniMonthView::sizeThatFits(const CGSize &) const {
  m_contentSize = hasItems() ? CGSizeMake(kWidth, rowsNeededForCurrentMonth() * 33 + 44) : CGSizeMake(kWidth, kNoContentHeight);
  return m_contentSize;
}

void EDCalendarMiniMonthView::drawRect(const CGRect &rect) {
  if (hasItems())
    drawContentRect(rect);
  else
    drawNoContentRect(rect);
}

void EDCalendarMiniMonthView::drawNoContentRect(const CGRect &) {
  UIColor::colorWithWhite(170 / 255.0, 1)->set();
  drawInRect(NSLocalizedString(QStringLiteral("No_Posts_or_Assignments")), bounds(),
             UIFont::fontWithName(QStringLiteral("Helvetica"), 11), NSLineBreakByClipping, NSTextAlignmentCenter);
}

void EDCalendarMiniMonthView::drawContentRect(const CGRect &) {
  const int firstWeekday = QVCalendarFirstWeekday();
  const QVGregorianDate month = displayedMonth();
  m_currentStartIndex = (QVDayOfWeekForGregorianDate(month, nullptr) - firstWeekday + 7) % 7;

  defaultTextColor()->set();
  for (int column = 0; column < 7; ++column) {
    const QString symbol = QVShortWeekdaySymbol(unsigned((firstWeekday + column) % 7));
    drawInRect(symbol, CGRectMake(column * kColumnWidth - 8, 0, kColumnWidth, kHeaderHeight), MiniDayFont(),
               NSLineBreakByClipping, NSTextAlignmentRight);
  }

  const QVGregorianDate today = QVTodayGregorianDate();
  const bool thisMonth = today.year == month.year && today.month == month.month;
  const int days = QVDaysInMonthOfGregorianDate(month);
  for (int d = 1; d <= days; ++d) {
    const CGRect r = rectForDay(d - 1);
    const CGRect h = highlightRectForDayRect(r);
    const bool marked = dateIsSpecial(d - 1);
    if (m_selectedDay == d) {
      boxColor()->set();
      _drawBox(h, true);
    }
    UIColorPtr colour;
    if (thisMonth && today.day == d)
      colour = todayTextColor();
    else if (m_selectedDay == d)
      colour = UIColor::whiteColor();
    else if (marked)
      colour = darkTextColor();
    else
      colour = defaultTextColor();
    colour->set();
    if (size_t(d - 1) < m_dayHasAnAssigment.size() && m_dayHasAnAssigment[size_t(d - 1)]) _drawDot(h);
    drawInRect(QVLocalizedStringFromNumber(QVariant::fromValue(d)), r,
               marked ? MiniDayBoldNumberFont() : MiniDayNumberFont(), NSLineBreakByClipping, NSTextAlignmentRight);
  }
}

void EDCalendarMiniMonthView::_drawDot(const CGRect &rect) const {
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;
  CGContextFillEllipseInRect(context, CGRectMake(CGRectGetMidX(rect) - 2, CGRectGetMaxY(rect) - 6, 4, 4));
}

// Only marked days take a touch.

void EDCalendarMiniMonthView::updateTrackWithPoint(CGPoint point) {
  const int day = dayForPoint(point);
  if (day <= 0 || !dateIsSpecial(day - 1)) return;
  QVCalendarMiniMonthView::updateTrackWithPoint(point);
  setSelectedDay(day);
}

void EDCalendarMiniMonthView::endTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                                   const std::shared_ptr<UIEvent> &event) {
  const int day = touchDate();
  if (day <= 0 || !dateIsSpecial(day - 1)) return;
  setSelectedDay(day);
  QVCalendarMiniMonthView::endTrackingWithTouch(touch, event);
}
