#pragma once
// The two checkable course type rows, Self-Paced (with its length) and In-Session (with its
// dates), and the explanation under them. The checked row is the chosen type; none before one is.

#include "Shell/Controls/EDCellButton.h"

#include "Foundation/NSDate.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>
#include <optional>

class EDCourseTypePickerView;
using EDCourseTypePickerViewPtr = std::shared_ptr<EDCourseTypePickerView>;

class EDCourseTypePickerView : public UIView {
public:
  static EDCourseTypePickerViewPtr make(const CGRect &frame);
  using UIView::UIView;

  const EDCellButtonPtr &selfPacedButton();
  const EDCellButtonPtr &inSessionButton();
  const UILabelPtr &courseTypeExplanation();

  const std::optional<NSDate> &startDate() const { return m_startDate; }
  void setStartDate(const std::optional<NSDate> &date);
  const std::optional<NSDate> &endDate() const { return m_endDate; }
  void setEndDate(const std::optional<NSDate> &date);
  int selfPacedLength() const { return m_selfPacedLength; }
  void setSelfPacedLength(int weeks);

  // 1: the In-Session row off, Self-Paced on; otherwise the other way round. Nothing is hidden.
  void hideButton(unsigned int which);
  void updateInSessionText();
  // A row's tap: the other row is unchecked.
  void buttonSelected(const EDCellButtonPtr &row);

  void layoutSubviews() override;

private:
  EDCellButtonPtr standardCellButtonWithTitle(const QString &title);

  EDCellButtonPtr m_selfPacedButton, m_inSessionButton;
  UILabelPtr m_courseTypeExplanation;
  std::optional<NSDate> m_startDate, m_endDate;
  int m_selfPacedLength = 0;
};
