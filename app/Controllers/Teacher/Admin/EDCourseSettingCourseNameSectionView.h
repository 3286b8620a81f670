#pragma once
// The white card at the top of the course settings: the course name, short name and department
// as three text rows stacked from the card's top.

#include "Shell/Views/TextEntry/EDCellTextField.h"

#include "UIKit/UIView.h"

#include <memory>

class EDCourseSettingCourseNameSectionView;
using EDCourseSettingCourseNameSectionViewPtr = std::shared_ptr<EDCourseSettingCourseNameSectionView>;

class EDCourseSettingCourseNameSectionView : public UIView {
public:
  static constexpr CGFloat kRowHeight = 44;

  static EDCourseSettingCourseNameSectionViewPtr make(const CGRect &frame = CGRectZero);
  explicit EDCourseSettingCourseNameSectionView(const CGRect &frame) : UIView(frame) {}

  // Made on first use and added to the card.
  const EDCellTextFieldPtr &courseNameTextField();
  const EDCellTextFieldPtr &shortNameTextField();
  const EDCellTextFieldPtr &departmentTextField();

  void setCourseNameText(const QString &text);
  void setShortNameText(const QString &text);
  void setDepartmentText(const QString &text);

  void layoutSubviews() override;

private:
  EDCellTextFieldPtr &nameRow(EDCellTextFieldPtr &field, const QString &title, const QString &placeholder);

  EDCellTextFieldPtr m_courseNameTextField, m_shortNameTextField, m_departmentTextField;
};
