#include "EDCalendarMiniMonthCell.h"

#include "Dates/NSDate+QVAdditions.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDCalendarMiniMonthCell, {"calendarView", [](const EDCalendarMiniMonthCell &c) {
                   return const_cast<EDCalendarMiniMonthCell &>(c).calendarView();
                 }});

EDCalendarMiniMonthCell::EDCalendarMiniMonthCell(UITableViewCellStyle, const QString &reuseIdentifier)
    : EDTableViewCell(UITableViewCellStyleSubtitle, reuseIdentifier) {}

void EDCalendarMiniMonthCell::initCommon() {
  EDTableViewCell::initCommon();
  textLabel()->setFont(UIFont::boldSystemFontOfSize(15));
  textLabel()->setTextColor(UIColor::colorWithRed(120 / 255.0, 120 / 255.0, 120 / 255.0, 1));
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  setHideCustomSeparator(true);
}

const EDCalendarMiniMonthViewPtr &EDCalendarMiniMonthCell::calendarView() {
  if (!m_calendarView) {
    m_calendarView = std::make_shared<EDCalendarMiniMonthView>(CGRectMake(0, 0, 271, 1));
    m_calendarView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_calendarView->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(m_calendarView);
  }
  return m_calendarView;
}

void EDCalendarMiniMonthCell::setCalendarMonth(const NSDate &month) {
  m_calendarDate = month;
  const auto c = NSCalendar::currentCalendar()->components(NSCalendarUnitYear | NSCalendarUnitMonth, month);
  QVGregorianDate shown;
  shown.year = std::int32_t(c->year());
  shown.month = std::int8_t(c->month());
  shown.day = 1;
  calendarView()->setDisplayedDate(shown);
  textLabel()->setText(QV::monthYearFromDate(month));
  setNeedsLayout();
}

void EDCalendarMiniMonthCell::setPostsAssignments(const std::vector<EDPostDataSourcePtr> &posts,
                                                  const std::vector<EDAssignmentDataSourcePtr> &assignments) {
  calendarView()->setPostsAssignments(posts, assignments);
}

CGSize EDCalendarMiniMonthCell::sizeThatFits(const CGSize &) const { return m_contentSize; }

void EDCalendarMiniMonthCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  const CGFloat w = bounds().size.width;
  const auto &title = textLabel();
  title->sizeToFit();
  const CGSize titleSize = title->frame().size;
  title->setFrame(CGRectMake(std::round((w - titleSize.width) / 2), 16, titleSize.width, titleSize.height));
  const auto &calendar = calendarView();
  const CGSize size = calendar->sizeThatFits(CGSizeZero);
  calendar->setFrame(CGRectMake(std::round((w - size.width) / 2), kCalendarTop, size.width, size.height));
  m_contentSize = CGSizeMake(w, CGRectGetMaxY(calendar->frame()));
}
