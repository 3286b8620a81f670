#include "Views/QVCalendarMiniMonthView.h"

#include "Dates/QVCalendarDates.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UITouch.h"
#include "Views/UIColor+QVAdditions.h"

namespace {
constexpr CGFloat kCellWidth = 38;
constexpr CGFloat kCellHeight = 33;
constexpr CGFloat kHeaderHeight = 14;
// The hit grid is offset from the drawn cells so that it sits over the right-aligned numbers.
constexpr CGFloat kHitLeft = 6;
constexpr CGFloat kHitTop = 24;
} // namespace

// Read by the accessibility overlays, as values.
NS_READABLE_KEYS(QVCalendarMiniMonthView,
                 {"displayedMonth", [](const QVCalendarMiniMonthView &v) { return v.displayedMonth(); }},
                 {"displayedDate", [](const QVCalendarMiniMonthView &v) { return v.displayedDate(); }});

// Views are not opaque unless told, and the layer cannot be made before the view is shared.
QVCalendarMiniMonthView::QVCalendarMiniMonthView(const CGRect &frame) : UIControl(frame) {
  setUserInteractionEnabled(true);
}

QVCalendarMiniMonthView::~QVCalendarMiniMonthView() {
  m_delegate.reset();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void QVCalendarMiniMonthView::setDisplayedDate(const QVGregorianDate &date) {
  if (QVGregorianDateEqualToDate(date, m_displayedDate)) return;
  m_displayedDate = date;
  setDisplayedMonth(date);
}

void QVCalendarMiniMonthView::setDisplayedMonth(const QVGregorianDate &date) {
  const QVGregorianDate month = QVGregorianDateMakeFirstOfMonth(date);
  if (QVGregorianDateEqualToDate(month, m_displayedMonth)) return;
  m_displayedMonth = month;
  m_rowsNeededForCurrentMonth = RowsNeededForMiniMonth(month);
  // Also worked out at each drawing; here too, so a touch before the next frame hits the new month.
  m_currentStartIndex = startIndexOfMonth(month);
  m_calendarDayItems.clear();
  setNeedsDisplay();
}

int QVCalendarMiniMonthView::startIndexOfMonth(const QVGregorianDate &firstOfMonth) {
  return (QVDayOfWeekForGregorianDate(firstOfMonth, nullptr) - QVCalendarFirstWeekday() + 7) % 7;
}

int QVCalendarMiniMonthView::RowsNeededForMiniMonth(const QVGregorianDate &date) {
  const QVGregorianDate first = QVGregorianDateMakeFirstOfMonth(date);
  const int blanks = startIndexOfMonth(first);
  return (QVDaysInMonthOfGregorianDate(first) + blanks + 6) / 7;
}

CGRect QVCalendarMiniMonthView::rectForDay(int index) const {
  const int i = index + m_currentStartIndex;
  const int column = i % 7, row = i / 7;
  return CGRectMake(kCellWidth * column - 8, kCellHeight * row + 30, kCellWidth, kCellHeight);
}

CGRect QVCalendarMiniMonthView::highlightRectForDayRect(const CGRect &rect) const {
  return CGRectMake(rect.origin.x + 18, rect.origin.y - 2, 25, 25);
}

int QVCalendarMiniMonthView::dayForPoint(CGPoint point) const {
  const CGFloat x = point.x, y = point.y - kHitTop;
  if (x < 0 || y < 0) return -1;
  const int column = int((x - kHitLeft) / kCellWidth);
  if (column > 6) return -1;
  const int row = int(y / kCellHeight);
  if (row >= m_rowsNeededForCurrentMonth) return -1;
  const int n = column + 7 * row - m_currentStartIndex;
  return n < QVDaysInMonthOfGregorianDate(m_displayedMonth) ? n + 1 : -1;
}

void QVCalendarMiniMonthView::_drawBox(const CGRect &rect, bool fill) const {
  const CGContextRef context = UIGraphicsGetCurrentContext();
  if (!context) return;
  const CGRect box = fill ? rect : CGRectInset(rect, -0.5, -0.5);
  CGContextAddPath(context, CGPathCreateWithRoundedRect(box, 3, 3, nullptr));
  if (fill) {
    CGContextFillPath(context);
  } else {
    CGContextSetLineWidth(context, 1);
    CGContextStrokePath(context);
  }
}

UIColorPtr QVCalendarMiniMonthView::defaultTextColor() { return UIColor::colorWithWhite(146 / 255.0, 1); }
UIColorPtr QVCalendarMiniMonthView::darkTextColor() { return UIColor::blackColor(); }
UIColorPtr QVCalendarMiniMonthView::defaultNumberColor() { return UIColor::blackColor(); }
UIColorPtr QVCalendarMiniMonthView::todayTextColor() { return QV::colorWithRGB(54, 138, 217); }
UIColorPtr QVCalendarMiniMonthView::boxColor() { return UIColor::colorWithWhite(178 / 255.0, 1); }
UIFontPtr QVCalendarMiniMonthView::MiniDayFont() { return UIFont::systemFontOfSize(11); }
UIFontPtr QVCalendarMiniMonthView::MiniDayNumberFont() { return UIFont::systemFontOfSize(13); }

void QVCalendarMiniMonthView::drawRect(const CGRect &rect) {
  (void)rect;
  const int firstWeekday = QVCalendarFirstWeekday();
  m_currentStartIndex = startIndexOfMonth(m_displayedMonth);

  defaultTextColor()->set();
  const UIFontPtr dayFont = MiniDayFont();
  for (int c = 0; c < 7; ++c) {
    const QString symbol = QVShortWeekdaySymbol(unsigned((firstWeekday + c) % 7));
    if (symbol.isNull()) continue;
    drawInRect(symbol, CGRectMake(kCellWidth * c, 0, kCellWidth, kHeaderHeight), dayFont, NSLineBreakByClipping,
               NSTextAlignmentRight);
  }

  // Today shows only when the displayed date sits at midnight, as today is kept.
  const QVGregorianDate today = QVTodayGregorianDate();
  const UIFontPtr numberFont = MiniDayNumberFont();
  const int days = QVDaysInMonthOfGregorianDate(m_displayedMonth);
  for (int d = 1; d <= days; ++d) {
    const CGRect cell = rectForDay(d - 1);
    if (d != m_displayedDate.day && d == m_touchDate) {
      boxColor()->set();
      _drawBox(highlightRectForDayRect(cell), false);
    }
    QVGregorianDate date = m_displayedDate;
    date.day = std::int8_t(d);
    (QVGregorianDateEqualToDate(date, today) ? todayTextColor() : defaultTextColor())->set();
    drawInRect(QString::number(d), cell, numberFont, NSLineBreakByClipping, NSTextAlignmentRight);
  }
}

bool QVCalendarMiniMonthView::beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                                     const std::shared_ptr<UIEvent> &event) {
  (void)event;
  updateTrackWithPoint(touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this())));
  return true;
}

bool QVCalendarMiniMonthView::continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                                        const std::shared_ptr<UIEvent> &event) {
  (void)event;
  updateTrackWithPoint(touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this())));
  return true;
}

void QVCalendarMiniMonthView::endTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                                   const std::shared_ptr<UIEvent> &event) {
  (void)touch, (void)event;
  hideTouchFeedback();
}

void QVCalendarMiniMonthView::cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &event) {
  (void)event;
  hideTouchFeedback();
}

void QVCalendarMiniMonthView::hideTouchFeedback() {
  m_touchDate = -1;
  setNeedsDisplay();
}

void QVCalendarMiniMonthView::updateTrackWithPoint(CGPoint point) {
  const int day = dayForPoint(point);
  if (day == m_touchDate) return;
  if (day <= 0) {
    hideTouchFeedback();
    return;
  }
  QVGregorianDate touched = m_displayedDate;
  touched.day = std::int8_t(day);
  touched.hour = 1;
  touched.minute = 1;
  touched.second = 1;
  m_touchDate = day;
  if (const auto delegate = m_delegate.lock())
    delegate->didTouchDate(std::static_pointer_cast<QVCalendarMiniMonthView>(shared_from_this()), touched);
  setNeedsDisplay();
}
