#include "UIDatePicker.h"

#include "Foundation/NSDateComponents.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLog.h"

#include <algorithm>
#include <mutex>

namespace {
// Shares of the width the picker view gives its components, by field.
constexpr CGFloat kMonthShare = 0.44, kDayShare = 0.2, kYearShare = 0.36;
constexpr NSCalendarUnit kDateUnits = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;
constexpr NSCalendarUnit kAllUnits =
    kDateUnits | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitNanosecond;
} // namespace

// The picker view's data source and delegate: one component per calendar field, titled the way
// the locale writes that field in a full date ("December", "15", "2026"; "12月", "15日", "2026年").
class UIDatePicker::Wheels : public UIPickerViewDataSource, public UIPickerViewDelegate {
public:
  explicit Wheels(UIDatePicker &owner) : m_owner(owner) {}

  struct Column {
    Field field;
    QString pattern; // the field's letters in the locale's date pattern
    QString suffix;  // what the locale writes right after the field, spaces and commas left out
  };

  // Reads the locale's pattern for a full date; false when nothing changed.
  bool learnLocale(const NSLocalePtr &locale, const NSCalendarPtr &calendar) {
    const QString id = locale->localeIdentifier() + u'|' + calendar->calendarIdentifier() + u'|' +
                       (calendar->timeZone() ? calendar->timeZone()->name() : QString());
    if (id == m_learnt) return false;
    m_learnt = id;
    m_columns = columnsOf(NSDateFormatter::dateFormatFromTemplate(QStringLiteral("yMMMMd"), 0, locale));
    m_formatters.clear();
    for (const Column &column : m_columns) {
      auto formatter = std::make_shared<NSDateFormatter>();
      formatter->setLocale(locale);
      formatter->setTimeZone(calendar->timeZone());
      // Month names stand alone on their wheel.
      QString pattern = column.pattern;
      if (column.field == Field::Month) pattern.replace(u'M', u'L');
      formatter->setDateFormat(pattern);
      m_formatters.push_back(formatter);
    }
    m_calendar = calendar;
    return true;
  }

  const std::vector<Column> &columns() const { return m_columns; }

  NSInteger componentOf(Field field) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
      if (m_columns[i].field == field) return NSInteger(i);
    return -1;
  }

  static NSInteger rowCount(Field field) {
    switch (field) {
    case Field::Year: return kLastYear - kFirstYear + 1;
    case Field::Month: return 12;
    case Field::Day: return 31;
    }
    return 0;
  }

  NSInteger numberOfComponentsInPickerView(const UIPickerViewPtr &) override { return NSInteger(m_columns.size()); }
  NSInteger numberOfRowsInComponent(const UIPickerViewPtr &, NSInteger component) override {
    return component >= 0 && component < NSInteger(m_columns.size()) ? rowCount(m_columns[std::size_t(component)].field)
                                                                     : 0;
  }

  QString titleForRowForComponent(const UIPickerViewPtr &, NSInteger row, NSInteger component) override {
    if (component < 0 || component >= NSInteger(m_columns.size()) || !m_calendar) return {};
    const Column &column = m_columns[std::size_t(component)];
    // A day of a month of 31 days in a year that has every month, for the field's value.
    NSDateComponents parts;
    parts.setYear(2001);
    parts.setMonth(1);
    parts.setDay(1);
    parts.setHour(12);
    switch (column.field) {
    case Field::Year: parts.setYear(kFirstYear + row); break;
    case Field::Month: parts.setMonth(row + 1); break;
    case Field::Day: parts.setDay(row + 1); break;
    }
    const std::optional<NSDate> date = m_calendar->dateFromComponents(parts);
    if (!date) return {};
    return m_formatters[std::size_t(component)]->stringFromDate(*date) + column.suffix;
  }

  std::optional<CGFloat> widthForComponent(const UIPickerViewPtr &picker, NSInteger component) override {
    if (component < 0 || component >= NSInteger(m_columns.size())) return std::nullopt;
    const auto count = CGFloat(m_columns.size());
    const CGFloat usable = std::max<CGFloat>(0, picker->bounds().size.width - 2 * UIPickerView::kMargin -
                                                    UIPickerView::kComponentSpacing * (count - 1));
    switch (m_columns[std::size_t(component)].field) {
    case Field::Year: return std::floor(usable * kYearShare);
    case Field::Month: return std::floor(usable * kMonthShare);
    case Field::Day: return std::floor(usable * kDayShare);
    }
    return std::nullopt;
  }

  void didSelectRowInComponent(const UIPickerViewPtr &, NSInteger, NSInteger) override { m_owner.userTurnedWheels(); }

private:
  // The year, month and day fields of a date pattern, in its order, with what follows each.
  static std::vector<Column> columnsOf(const QString &pattern) {
    std::vector<Column> columns;
    QString literal;
    const auto closeLiteral = [&] {
      if (!columns.empty() && columns.back().suffix.isEmpty()) {
        QString suffix = literal;
        suffix.remove(u',');
        columns.back().suffix = suffix.trimmed();
      }
      literal.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
      const QChar c = pattern[i];
      if (c == u'\'') {
        const qsizetype end = pattern.indexOf(u'\'', i + 1);
        literal +=
            end < 0 ? pattern.mid(i + 1) : (end == i + 1 ? QStringLiteral("'") : pattern.mid(i + 1, end - i - 1));
        i = end < 0 ? pattern.size() : end + 1;
        continue;
      }
      if (!c.isLetter() || c.unicode() > 0x7f) {
        literal += c;
        ++i;
        continue;
      }
      qsizetype j = i;
      while (j < pattern.size() && pattern[j] == c)
        ++j;
      const QString letters = pattern.mid(i, j - i);
      i = j;
      std::optional<Field> field;
      if (c == u'y' || c == u'u') field = Field::Year;
      if (c == u'M' || c == u'L') field = Field::Month;
      if (c == u'd') field = Field::Day;
      if (!field) continue;
      closeLiteral();
      columns.push_back({*field, letters, {}});
    }
    closeLiteral();
    // A pattern lacking a field still gets a wheel for it, at the end.
    for (Field f : {Field::Month, Field::Day, Field::Year})
      if (std::none_of(columns.begin(), columns.end(), [f](const Column &c) { return c.field == f; }))
        columns.push_back({f,
                           f == Field::Year    ? QStringLiteral("y")
                           : f == Field::Month ? QStringLiteral("MMMM")
                                               : QStringLiteral("d"),
                           {}});
    return columns;
  }

  UIDatePicker &m_owner;
  QString m_learnt;
  std::vector<Column> m_columns;
  std::vector<NSDateFormatterPtr> m_formatters;
  NSCalendarPtr m_calendar;
};

UIDatePicker::UIDatePicker(const CGRect &frame)
    : UIControl(frame), m_date(NSDate::date()), m_wheels(std::make_shared<Wheels>(*this)) {}

UIDatePicker::~UIDatePicker() = default;

void UIDatePicker::setDatePickerMode(UIDatePickerMode mode) {
  m_mode = mode;
  if (mode != UIDatePickerModeDate) {
    static std::once_flag once;
    std::call_once(once,
                   [] { NSLog(QStringLiteral("UIDatePicker: only the date mode is built; showing its wheels")); });
  }
}

NSCalendarPtr UIDatePicker::effectiveCalendar() const {
  return m_calendar ? m_calendar : NSCalendar::currentCalendar();
}

NSDate UIDatePicker::clampedToMinimum(const NSDate &date) const {
  return m_minimumDate && date < *m_minimumDate ? *m_minimumDate : date;
}

void UIDatePicker::setDateAnimated(const NSDate &date, bool animated) {
  m_date = clampedToMinimum(date);
  showDate(animated);
}

void UIDatePicker::setMinimumDate(const std::optional<NSDate> &date) {
  m_minimumDate = date;
  const NSDate clamped = clampedToMinimum(m_date);
  if (clamped == m_date) return;
  m_date = clamped;
  showDate(false);
}

void UIDatePicker::setLocale(const NSLocalePtr &locale) {
  m_locale = locale;
  setNeedsLayout();
}

void UIDatePicker::setCalendar(const NSCalendarPtr &calendar) {
  m_calendar = calendar;
  setNeedsLayout();
}

std::vector<UIDatePicker::Field> UIDatePicker::fieldOrder() const {
  m_wheels->learnLocale(m_locale ? m_locale : NSLocale::currentLocale(), effectiveCalendar());
  std::vector<Field> order;
  for (const auto &column : m_wheels->columns())
    order.push_back(column.field);
  return order;
}

void UIDatePicker::layoutSubviews() {
  UIControl::layoutSubviews();
  if (m_mode != UIDatePickerModeDate) {
    static std::once_flag once;
    std::call_once(once,
                   [] { NSLog(QStringLiteral("UIDatePicker: only the date mode is built; showing its wheels")); });
  }
  const bool fresh = !m_picker;
  if (fresh) {
    m_picker = std::make_shared<UIPickerView>();
    m_picker->setDataSource(m_wheels);
    m_picker->setDelegate(m_wheels);
    addSubview(m_picker);
  }
  m_picker->setFrame(bounds());
  if (m_wheels->learnLocale(m_locale ? m_locale : NSLocale::currentLocale(), effectiveCalendar()) || fresh) {
    m_picker->reloadAllComponents();
    showDate(false);
  }
  m_picker->layoutIfNeeded();
}

void UIDatePicker::showDate(bool animated) {
  if (!m_picker || m_wheels->columns().empty()) return;
  const auto parts = effectiveCalendar()->components(kDateUnits, m_date);
  const std::pair<Field, NSInteger> rows[] = {
      {Field::Year, parts->year() - kFirstYear}, {Field::Month, parts->month() - 1}, {Field::Day, parts->day() - 1}};
  for (const auto &[field, row] : rows) {
    const NSInteger component = m_wheels->componentOf(field);
    if (component >= 0 && m_picker->selectedRowInComponent(component) != row)
      m_picker->selectRowInComponentAnimated(row, component, animated);
  }
}

void UIDatePicker::userTurnedWheels() {
  const NSCalendarPtr calendar = effectiveCalendar();
  auto parts = calendar->components(kAllUnits, m_date);
  const auto rowOf = [this](Field field) { return m_picker->selectedRowInComponent(m_wheels->componentOf(field)); };
  NSDateComponents first;
  first.setYear(kFirstYear + rowOf(Field::Year));
  first.setMonth(rowOf(Field::Month) + 1);
  first.setDay(1);
  first.setHour(12);
  // A day the month does not have turns back to the month's last day.
  NSInteger day = rowOf(Field::Day) + 1;
  if (const std::optional<NSDate> start = calendar->dateFromComponents(first)) {
    const NSRange days = calendar->rangeOfUnit(NSCalendarUnitDay, NSCalendarUnitMonth, *start);
    if (days.length > 0) day = std::min<NSInteger>(day, NSInteger(days.location + days.length - 1));
  }
  parts->setYear(first.year());
  parts->setMonth(first.month());
  parts->setDay(day);
  const std::optional<NSDate> picked = calendar->dateFromComponents(*parts);
  if (!picked) return;
  const NSDate before = m_date;
  m_date = clampedToMinimum(*picked);
  const UIControlPtr keep = std::static_pointer_cast<UIControl>(shared_from_this());
  showDate(true);
  if (!(m_date == before)) sendActionsForControlEvents(UIControlEventValueChanged);
}

CGSize UIDatePicker::sizeThatFits(const CGSize &size) const {
  return {size.width > 0 ? size.width : 320, UIPickerView::kDefaultHeight};
}
