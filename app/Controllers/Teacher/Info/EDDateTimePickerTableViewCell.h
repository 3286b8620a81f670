#pragma once
// One row of the date and time picker; its mode chooses what it shows: a remove button, a title
// with a value, a date wheel, or a wheel of hours, minutes and seconds. Each view is made on
// first use and kept; layout places only the current mode's views.

#include "Foundation/NSNumberFormatter.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDatePicker.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPickerView.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDDateTimePickerTableViewCell;
using EDDateTimePickerTableViewCellPtr = std::shared_ptr<EDDateTimePickerTableViewCell>;

class EDDateTimePickerTableViewCellDelegate {
public:
  virtual ~EDDateTimePickerTableViewCellDelegate() = default;
  // dateTimePickerTableViewCell:didUpdateTimeInterval: (optional).
  virtual void dateTimePickerTableViewCellDidUpdateTimeInterval(const EDDateTimePickerTableViewCellPtr &cell,
                                                                double timeInterval) {
    (void)cell, (void)timeInterval;
  }
};

class EDDateTimePickerTableViewCell : public UITableViewCell,
                                      public UIPickerViewDataSource,
                                      public UIPickerViewDelegate {
public:
  enum Mode : int { ModeButton = 1, ModeLabel = 2, ModeDatePicker = 4, ModeTimePicker = 8 };
  // The minutes and seconds wheels hold twenty runs of 0…59; they rest in the middle run.
  static constexpr NSInteger kTimeWheelRows = 1200;
  static constexpr NSInteger kMiddleRunStart = 600;
  static constexpr CGFloat kComponentWidth = 60;

  explicit EDDateTimePickerTableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                         QString reuseIdentifier = {});

  static CGFloat heightForMode(int mode);

  int mode() const { return m_mode; }
  // Acts only on a change.
  void setMode(int mode);

  std::shared_ptr<EDDateTimePickerTableViewCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDDateTimePickerTableViewCellDelegate> &delegate) { m_delegate = delegate; }

  const UILabelPtr &titleLabel();
  const UILabelPtr &detailLabel();
  const UIButtonPtr &button();
  const UIDatePickerPtr &datePicker();
  const UIPickerViewPtr &timePicker();
  const UILabelPtr &timePickerColonLabel1();
  const UILabelPtr &timePickerColonLabel2();
  const std::shared_ptr<NSNumberFormatter> &numberFormatter();

  double timeInterval() const { return m_timeInterval; }
  void setTimeInterval(double t) { setTimeIntervalAnimated(t, true); }
  // Clamped to 0…maxTimeInterval; the wheels turn to it, the minutes and seconds in their middle run.
  void setTimeIntervalAnimated(double t, bool animated);
  double maxTimeInterval() const { return m_maxTimeInterval; }
  // A maximum below the shown time pulls the time down to it and reports it.
  void setMaxTimeInterval(double m);
  int maxHours() const;

  void layoutSubviews() override;

  NSInteger numberOfComponentsInPickerView(const UIPickerViewPtr &pickerView) override;
  NSInteger numberOfRowsInComponent(const UIPickerViewPtr &pickerView, NSInteger component) override;
  QString titleForRowForComponent(const UIPickerViewPtr &pickerView, NSInteger row, NSInteger component) override;
  std::optional<CGFloat> widthForComponent(const UIPickerViewPtr &pickerView, NSInteger component) override;
  void didSelectRowInComponent(const UIPickerViewPtr &pickerView, NSInteger row, NSInteger component) override;

private:
  EDDateTimePickerTableViewCellPtr self() {
    return std::static_pointer_cast<EDDateTimePickerTableViewCell>(shared_from_this());
  }
  UILabelPtr makeLabel(CGFloat size, NSTextAlignment alignment);

  int m_mode = 0;
  std::weak_ptr<EDDateTimePickerTableViewCellDelegate> m_delegate;
  UILabelPtr m_titleLabel, m_detailLabel, m_colon1, m_colon2;
  UIButtonPtr m_button;
  UIDatePickerPtr m_datePicker;
  UIPickerViewPtr m_timePicker;
  std::shared_ptr<NSNumberFormatter> m_numberFormatter;
  double m_timeInterval = 0;
  double m_maxTimeInterval = 0;
};
