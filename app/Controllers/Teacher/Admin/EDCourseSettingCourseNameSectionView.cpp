#include "Controllers/Teacher/Admin/EDCourseSettingCourseNameSectionView.h"

#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UITextField.h"

#include <cmath>

EDCourseSettingCourseNameSectionViewPtr EDCourseSettingCourseNameSectionView::make(const CGRect &frame) {
  auto card = std::make_shared<EDCourseSettingCourseNameSectionView>(frame);
  card->setBackgroundColor(UIColor::whiteColor());
  card->layer()->setCornerRadius(5);
  card->setClipsToBounds(true);
  return card;
}

EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::row(EDCellTextFieldPtr &field, const char *title,
                                                              const char *placeholder) {
  if (!field) {
    field = EDCellTextField::make(CGRectZero, NSLocalizedString(QString::fromUtf8(title)),
                                  NSLocalizedString(QString::fromUtf8(placeholder)));
    addSubview(field);
  }
  return field;
}

const EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::courseNameTextField() {
  const bool fresh = !m_courseNameTextField;
  auto &field = row(m_courseNameTextField, "Course Name", "Enter Course Name");
  if (fresh) {
    field->setTopBorderHidden(true);
    field->setBorderInsets(UIEdgeInsetsMake(0, 14, 0, 0));
  }
  return field;
}

const EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::shortNameTextField() {
  const bool fresh = !m_shortNameTextField;
  auto &field = row(m_shortNameTextField, "Short Name", "Enter Short Name");
  if (fresh) {
    field->setTopBorderHidden(true);
    field->setBottomBorderHidden(true);
  }
  return field;
}

const EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::departmentTextField() {
  const bool fresh = !m_departmentTextField;
  auto &field = row(m_departmentTextField, "Department", "Enter Department");
  if (fresh) {
    field->setBottomBorderHidden(true);
    field->setBorderInsets(UIEdgeInsetsMake(0, 14, 0, 0));
  }
  return field;
}

void EDCourseSettingCourseNameSectionView::setCourseNameText(const QString &text) {
  courseNameTextField()->rightTextField()->setText(text);
}

void EDCourseSettingCourseNameSectionView::setShortNameText(const QString &text) {
  shortNameTextField()->rightTextField()->setText(text);
}

void EDCourseSettingCourseNameSectionView::setDepartmentText(const QString &text) {
  departmentTextField()->rightTextField()->setText(text);
}

void EDCourseSettingCourseNameSectionView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = std::round(bounds().size.width - 10);
  CGFloat y = 0;
  for (const EDCellTextFieldPtr &field : {courseNameTextField(), shortNameTextField(), departmentTextField()}) {
    field->setFrame(CGRectMake(0, y, width, kRowHeight));
    y += kRowHeight;
  }
}
