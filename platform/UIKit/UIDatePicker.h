#pragma once
// A date picker: wheels of the calendar's fields over a picker view, in the order the locale
// writes a date (month, day, year in en_US; day, month, year in de_DE; year, month, day in
// ja_JP). A turn of the user's that comes to rest sends value-changed when the date changed; a
// date before the minimum turns the wheels back to the minimum. Setting the date sends nothing.

#include "UIControl.h"
#include "UIPickerView.h"

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"

#include <memory>
#include <optional>
#include <vector>

class UIDatePicker;
using UIDatePickerPtr = std::shared_ptr<UIDatePicker>;

enum UIDatePickerMode : NSInteger {
  UIDatePickerModeTime = 0,
  UIDatePickerModeDate = 1,
  UIDatePickerModeDateAndTime = 2,
  UIDatePickerModeCountDownTimer = 3,
};

class UIDatePicker : public UIControl {
public:
  // The years the year wheel offers.
  static constexpr NSInteger kFirstYear = 1;
  static constexpr NSInteger kLastYear = 9999;

  explicit UIDatePicker(const CGRect &frame = CGRectZero);
  ~UIDatePicker() override;

  // Only the date mode's wheels are built; a picker shown in another mode logs once and shows
  // them.
  UIDatePickerMode datePickerMode() const { return m_mode; }
  void setDatePickerMode(UIDatePickerMode mode);

  // Now when the picker is made. A date before the minimum is shown, and answered, as the
  // minimum.
  NSDate date() const { return m_date; }
  void setDate(const NSDate &date) { setDateAnimated(date, false); }
  void setDateAnimated(const NSDate &date, bool animated);
  std::optional<NSDate> minimumDate() const { return m_minimumDate; }
  // A later minimum moves a date before it up to it.
  void setMinimumDate(const std::optional<NSDate> &date);

  // Null: the user's current locale and calendar.
  NSLocalePtr locale() const { return m_locale; }
  void setLocale(const NSLocalePtr &locale);
  NSCalendarPtr calendar() const { return m_calendar; }
  void setCalendar(const NSCalendarPtr &calendar);

  void layoutSubviews() override;
  CGSize sizeThatFits(const CGSize &size) const override;

  // Test seam: the calendar fields in the order of the wheels.
  enum class Field { Year, Month, Day };
  std::vector<Field> fieldOrder() const;

  class Wheels;

private:
  friend class Wheels;
  void userTurnedWheels();
  void showDate(bool animated);
  NSCalendarPtr effectiveCalendar() const;
  NSDate clampedToMinimum(const NSDate &date) const;

  UIDatePickerMode m_mode = UIDatePickerModeDateAndTime;
  NSDate m_date;
  std::optional<NSDate> m_minimumDate;
  NSLocalePtr m_locale;
  NSCalendarPtr m_calendar;
  std::shared_ptr<Wheels> m_wheels; // the picker view's data source and delegate
  UIPickerViewPtr m_picker;
};
