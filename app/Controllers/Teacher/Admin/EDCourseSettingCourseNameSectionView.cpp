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

EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::nameRow(EDCellTextFieldPtr &field, const QString &title,
                                                                  const QString &placeholder) {
  if (!field) {
    field = EDCellTextField::make(CGRectZero, title, placeholder);
    addSubview(field);
  }
  return field;
}

const EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::courseNameTextField() {
  const bool fresh = !m_courseNameTextField;
  auto &field = nameRow(m_courseNameTextField, NSLocalizedString(QStringLiteral("Course Name")),
                        NSLocalizedString(QStringLiteral("Enter Course Name")));
  if (fresh) {
    field->setTopBorderHidden(true);
    field->setBorderInsets(UIEdgeInsetsMake(0, 14, 0, 0));
  }
  return field;
}

const EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::shortNameTextField() {
  const bool fresh = !m_shortNameTextField;
  auto &field = nameRow(m_shortNameTextField, NSLocalizedString(QStringLiteral("Short Name")),
                        NSLocalizedString(QStringLiteral("Enter Short Name")));
  if (fresh) {
    field->setTopBorderHidden(true);
    field->setBottomBorderHidden(true);
  }
  return field;
}

const EDCellTextFieldPtr &EDCourseSettingCourseNameSectionView::departmentTextField() {
  const bool fresh = !m_departmentTextField;
  auto &field = nameRow(m_departmentTextField, NSLocalizedString(QStringLiteral("Department")),
                        NSLocalizedString(QStringLiteral("Enter Department")));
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
