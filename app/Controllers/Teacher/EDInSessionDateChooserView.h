#pragma once
// The start and end dates of an in-session course: two rows, each opening its inline date picker
// (at most one open). The end date is always later than the start date: a pick that breaks the
// rule moves the end date to one day after the start.

#include "Shell/Controls/EDCellButton.h"

#include "Foundation/NSDate.h"
#include "UIKit/UIDatePicker.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>
#include <optional>

class EDInSessionDateChooserView;
using EDInSessionDateChooserViewPtr = std::shared_ptr<EDInSessionDateChooserView>;

class EDInSessionDateChooserView : public UIView {
public:
  // initWithFrame:: both dates now, both pickers closed.
  static EDInSessionDateChooserViewPtr make(const CGRect &frame);
  explicit EDInSessionDateChooserView(const CGRect &frame);

  NSDate startDate() const { return m_startDate; }
  NSDate endDate() const { return m_endDate; }
  // None: now.
  void setStartDate(const std::optional<NSDate> &date);
  // While a suggestion is held, the end date becomes the start date plus that many weeks once and
  // the suggestion is used up; otherwise the date given (none: now).
  void setEndDate(const std::optional<NSDate> &date);
  int suggestedDuration() const { return m_suggestedDuration; }
  void setSuggestedDuration(int weeks) { m_suggestedDuration = weeks; }

  const UILabelPtr &inSessionDatesLabel();
  const EDCellButtonPtr &startDateCellButton();
  const EDCellButtonPtr &endDateCellButton();
  const UIDatePickerPtr &startDatePicker();
  const UIDatePickerPtr &endDatePicker();
  bool isPresentStartPicker() const { return m_presentStartPicker; }
  bool isPresentEndPicker() const { return m_presentEndPicker; }
  bool pickersAreClosed() const { return !m_presentStartPicker && !m_presentEndPicker; }

  // A row's tap: its picker opens or closes, the other closes.
  void buttonSelected(const EDCellButtonPtr &row);
  void startDatePicked();
  void endDatePicked();

  void layoutSubviews() override;

private:
  void build();
  void layoutRows();
  void updateRowTexts();
  EDCellButtonPtr makeRow(const QString &title, bool bottomBorderShown);
  UIDatePickerPtr makePicker(const NSDate &date, const QString &action, void (EDInSessionDateChooserView::*picked)(),
                             UIViewPtr &box);

  NSDate m_startDate, m_endDate;
  int m_suggestedDuration = 0;
  bool m_presentStartPicker = false, m_presentEndPicker = false;
  UILabelPtr m_inSessionDatesLabel;
  EDCellButtonPtr m_startDateCellButton, m_endDateCellButton;
  UIDatePickerPtr m_startDatePicker, m_endDatePicker;
  UIViewPtr m_startDatePickerBackground, m_endDatePickerBackground;
};
