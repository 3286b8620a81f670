#include "Controllers/Teacher/Info/EDDateTimePickerTableViewCell.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cmath>

namespace {
enum Component : NSInteger { kHours = 0, kMinutes = 1, kSeconds = 2 };

NSInteger intoMiddleRun(NSInteger row) {
  return EDDateTimePickerTableViewCell::kMiddleRunStart + ((row % 60) + 60) % 60;
}
} // namespace

EDDateTimePickerTableViewCell::EDDateTimePickerTableViewCell(UITableViewCellStyle style, QString reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {}

CGFloat EDDateTimePickerTableViewCell::heightForMode(int mode) {
  switch (mode) {
  case ModeDatePicker:
  case ModeTimePicker: return 180;
  default: return 44;
  }
}

void EDDateTimePickerTableViewCell::setMode(int mode) {
  // (Set here: the layer cannot be reached while the cell is being made.)
  setClipsToBounds(true);
  if (mode == m_mode) return;
  m_mode = mode;
  setNeedsLayout();
}

UILabelPtr EDDateTimePickerTableViewCell::makeLabel(CGFloat size, NSTextAlignment alignment) {
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(size));
  label->setTextAlignment(alignment);
  contentView()->addSubview(label);
  return label;
}

const UILabelPtr &EDDateTimePickerTableViewCell::titleLabel() {
  if (!m_titleLabel) m_titleLabel = makeLabel(17, NSTextAlignmentLeft);
  return m_titleLabel;
}

const UILabelPtr &EDDateTimePickerTableViewCell::detailLabel() {
  if (!m_detailLabel) m_detailLabel = makeLabel(17, NSTextAlignmentRight);
  return m_detailLabel;
}

const UIButtonPtr &EDDateTimePickerTableViewCell::button() {
  if (!m_button) {
    m_button = UIButton::buttonWithType(UIButtonTypeSystem);
    m_button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    m_button->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
    contentView()->addSubview(m_button);
  }
  return m_button;
}

const UIDatePickerPtr &EDDateTimePickerTableViewCell::datePicker() {
  if (!m_datePicker) {
    m_datePicker = std::make_shared<UIDatePicker>();
    m_datePicker->setDatePickerMode(UIDatePickerModeDate);
    m_datePicker->setMinimumDate(NSDate::date());
    contentView()->addSubview(m_datePicker);
  }
  return m_datePicker;
}

const UIPickerViewPtr &EDDateTimePickerTableViewCell::timePicker() {
  if (!m_timePicker) {
    m_timePicker = std::make_shared<UIPickerView>();
    const auto me = self();
    m_timePicker->setDataSource(std::static_pointer_cast<UIPickerViewDataSource>(me));
    m_timePicker->setDelegate(std::static_pointer_cast<UIPickerViewDelegate>(me));
    contentView()->addSubview(m_timePicker);
    setTimeIntervalAnimated(0, false);
  }
  return m_timePicker;
}

const UILabelPtr &EDDateTimePickerTableViewCell::timePickerColonLabel1() {
  if (!m_colon1) {
    m_colon1 = makeLabel(19, NSTextAlignmentCenter);
    m_colon1->setText(QStringLiteral(":"));
  }
  return m_colon1;
}

const UILabelPtr &EDDateTimePickerTableViewCell::timePickerColonLabel2() {
  if (!m_colon2) {
    m_colon2 = makeLabel(19, NSTextAlignmentCenter);
    m_colon2->setText(QStringLiteral(":"));
  }
  return m_colon2;
}

const std::shared_ptr<NSNumberFormatter> &EDDateTimePickerTableViewCell::numberFormatter() {
  if (!m_numberFormatter) {
    m_numberFormatter = std::make_shared<NSNumberFormatter>();
    m_numberFormatter->setNumberStyle(NSNumberFormatterDecimalStyle);
    m_numberFormatter->setLocale(NSLocale::currentLocale());
    m_numberFormatter->setMinimumIntegerDigits(2);
  }
  return m_numberFormatter;
}

int EDDateTimePickerTableViewCell::maxHours() const {
  return m_maxTimeInterval > 0 ? int(std::floor(m_maxTimeInterval / 3600)) : 0;
}

void EDDateTimePickerTableViewCell::setTimeIntervalAnimated(double t, bool animated) {
  if (!std::isfinite(t)) t = 0;
  m_timeInterval = std::clamp(t, 0.0, std::max(0.0, m_maxTimeInterval));
  const UIPickerViewPtr &picker = timePicker();
  for (const NSInteger component : {NSInteger(kMinutes), NSInteger(kSeconds)}) {
    const NSInteger row = picker->selectedRowInComponent(component);
    if (row >= 0 && (row < kMiddleRunStart || row >= kMiddleRunStart + 60))
      picker->selectRowInComponentAnimated(intoMiddleRun(row), component, false);
  }
  if (picker->numberOfRowsInComponent(kHours) != maxHours() + 1) picker->reloadComponent(kHours);

  const auto whole = static_cast<long long>(m_timeInterval);
  const NSInteger hours = NSInteger(whole / 3600), minutes = NSInteger((whole / 60) % 60),
                  seconds = NSInteger(whole % 60);
  if (picker->selectedRowInComponent(kHours) != hours) picker->selectRowInComponentAnimated(hours, kHours, animated);
  if (picker->selectedRowInComponent(kMinutes) % 60 != minutes)
    picker->selectRowInComponentAnimated(kMiddleRunStart + minutes, kMinutes, animated);
  if (picker->selectedRowInComponent(kSeconds) % 60 != seconds)
    picker->selectRowInComponentAnimated(kMiddleRunStart + seconds, kSeconds, animated);
}

void EDDateTimePickerTableViewCell::setMaxTimeInterval(double m) {
  m_maxTimeInterval = m;
  if (m < m_timeInterval) {
    setTimeIntervalAnimated(m, true);
    if (const auto d = delegate()) d->dateTimePickerTableViewCellDidUpdateTimeInterval(self(), m_timeInterval);
  } else if (m_timePicker && m_timePicker->numberOfRowsInComponent(kHours) != maxHours() + 1) {
    m_timePicker->reloadComponent(kHours);
  }
}

NSInteger EDDateTimePickerTableViewCell::numberOfComponentsInPickerView(const UIPickerViewPtr &) { return 3; }

NSInteger EDDateTimePickerTableViewCell::numberOfRowsInComponent(const UIPickerViewPtr &, NSInteger component) {
  return component == kHours ? maxHours() + 1 : kTimeWheelRows;
}

QString EDDateTimePickerTableViewCell::titleForRowForComponent(const UIPickerViewPtr &, NSInteger row,
                                                               NSInteger component) {
  return numberFormatter()->stringFromNumber(QVariant::fromValue<qlonglong>(component == kHours ? row : row % 60));
}

std::optional<CGFloat> EDDateTimePickerTableViewCell::widthForComponent(const UIPickerViewPtr &, NSInteger) {
  return kComponentWidth;
}

void EDDateTimePickerTableViewCell::didSelectRowInComponent(const UIPickerViewPtr &pickerView, NSInteger,
                                                            NSInteger) {
  const double t = double(pickerView->selectedRowInComponent(kHours)) * 3600 +
                   double(pickerView->selectedRowInComponent(kMinutes) % 60) * 60 +
                   double(pickerView->selectedRowInComponent(kSeconds) % 60);
  setTimeIntervalAnimated(t, true);
  if (const auto d = delegate()) d->dateTimePickerTableViewCellDidUpdateTimeInterval(self(), m_timeInterval);
}

void EDDateTimePickerTableViewCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect content = contentView()->bounds();
  const CGFloat width = content.size.width;
  // Only the current mode's views show; the others stay made but hidden.
  const auto show = [](const UIViewPtr &view, bool shown) {
    if (view) view->setHidden(!shown);
  };
  show(m_button, m_mode == ModeButton);
  show(m_titleLabel, m_mode == ModeLabel);
  show(m_detailLabel, m_mode == ModeLabel);
  show(m_datePicker, m_mode == ModeDatePicker);
  show(m_timePicker, m_mode == ModeTimePicker);
  show(m_colon1, m_mode == ModeTimePicker);
  show(m_colon2, m_mode == ModeTimePicker);
  switch (m_mode) {
  case ModeButton: button()->setFrame(content); break;
  case ModeDatePicker: datePicker()->setFrame(CGRectMake(0, 0, bounds().size.width, 180)); break;
  case ModeLabel: {
    const CGFloat valueWidth = detailLabel()->sizeThatFits({90, 44}).width;
    const CGFloat titleWidth = titleLabel()->sizeThatFits({width - valueWidth - 30, 44}).width;
    titleLabel()->setFrame(CGRectMake(10, 0, titleWidth, 44));
    detailLabel()->setFrame(CGRectMake(width - valueWidth - 10, 0, valueWidth, 44));
    break;
  }
  case ModeTimePicker:
    timePicker()->setFrame(CGRectMake(0, 0, width, 180));
    timePickerColonLabel1()->setFrame(CGRectIntegral(CGRectMake(width / 2 - 30, 75, 10, 30)));
    timePickerColonLabel2()->setFrame(CGRectIntegral(CGRectMake(width / 2 + 30, 75, 10, 30)));
    break;
  default: break;
  }
}
