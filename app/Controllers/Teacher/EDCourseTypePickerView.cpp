#include "Controllers/Teacher/EDCourseTypePickerView.h"

#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Library/EDUtil.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIColor.h"

#include <cmath>

EDCourseTypePickerViewPtr EDCourseTypePickerView::make(const CGRect &frame) {
  auto view = std::make_shared<EDCourseTypePickerView>(frame);
  for (const UIViewPtr &child : {UIViewPtr(view->selfPacedButton()), UIViewPtr(view->inSessionButton()),
                                 UIViewPtr(view->courseTypeExplanation())})
    view->addSubview(child);
  return view;
}

EDCellButtonPtr EDCourseTypePickerView::standardCellButtonWithTitle(const QString &title) {
  auto row = EDCellButton::buttonWithTitle(title, EDCellButtonTypeCheck);
  row->setIsShowCarrot(true);
  row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  row->setIsTopBorderHidden(true);
  row->setBorderColor(EDThemeNotebook::sharedTheme()->teacherDividerLineColor());
  row->setRightTitleTextColor(UIColor::grayColor());
  row->addTargetActionForControlEvents(std::static_pointer_cast<EDCourseTypePickerView>(shared_from_this()),
                                       QStringLiteral("buttonSelected:"), &EDCourseTypePickerView::buttonSelected,
                                       UIControlEventTouchUpInside);
  return row;
}

const EDCellButtonPtr &EDCourseTypePickerView::selfPacedButton() {
  if (!m_selfPacedButton) {
    m_selfPacedButton = standardCellButtonWithTitle(NSLocalizedString(QStringLiteral("Self-Paced")));
    m_selfPacedButton->setRightTitleText(QString());
  }
  return m_selfPacedButton;
}

const EDCellButtonPtr &EDCourseTypePickerView::inSessionButton() {
  if (!m_inSessionButton) {
    m_inSessionButton = standardCellButtonWithTitle(NSLocalizedString(QStringLiteral("In-Session")));
    m_inSessionButton->setIsBottomBorderHidden(true);
    updateInSessionText();
  }
  return m_inSessionButton;
}

const UILabelPtr &EDCourseTypePickerView::courseTypeExplanation() {
  if (!m_courseTypeExplanation) {
    m_courseTypeExplanation = std::make_shared<UILabel>();
    m_courseTypeExplanation->setNumberOfLines(10);
    m_courseTypeExplanation->setAttributedText(EDTeacherFormSheetConstants::explanationAttributedStringForString(
        NSLocalizedString(QStringLiteral("COURSE_TYPE_EXPLANATION"))));
  }
  return m_courseTypeExplanation;
}

void EDCourseTypePickerView::setStartDate(const std::optional<NSDate> &date) {
  m_startDate = date;
  setNeedsLayout();
}

void EDCourseTypePickerView::setEndDate(const std::optional<NSDate> &date) {
  m_endDate = date;
  setNeedsLayout();
}

void EDCourseTypePickerView::setSelfPacedLength(int weeks) {
  m_selfPacedLength = weeks;
  setNeedsLayout();
}

void EDCourseTypePickerView::hideButton(unsigned int which) {
  inSessionButton()->setEnabled(which != 1);
  selfPacedButton()->setEnabled(which == 1);
}

void EDCourseTypePickerView::updateInSessionText() {
  // Either row may be asked for while the other is made.
  if (!m_selfPacedButton || !m_inSessionButton) return;
  if (m_inSessionButton->isChecked()) {
    if (m_startDate && m_endDate) {
      const auto formatter = EDThemeNotebook::sharedTheme()->courseShortDateFormatter();
      m_inSessionButton->setRightTitleText(NSStringWithFormat(NSLocalizedString(QStringLiteral("%@ - %@")),
                                                              formatter->stringFromDate(*m_startDate),
                                                              formatter->stringFromDate(*m_endDate)));
    }
    m_selfPacedButton->setRightTitleText(QString());
  } else {
    m_inSessionButton->setRightTitleText(QString());
    m_selfPacedButton->setRightTitleText(m_selfPacedLength > 0 ? EDUtil::localizedWeekString(m_selfPacedLength)
                                                               : QString());
  }
}

void EDCourseTypePickerView::buttonSelected(const EDCellButtonPtr &row) {
  const auto other = row == inSessionButton() ? selfPacedButton() : inSessionButton();
  other->setIsChecked(false);
  setNeedsLayout();
}

void EDCourseTypePickerView::layoutSubviews() {
  UIView::layoutSubviews();
  updateInSessionText();
  const CGFloat width = bounds().size.width - 64;
  const auto selfPaced = selfPacedButton();
  selfPaced->setFrame(CGRectMake(32, 32, width, 44));
  ED::setTopCornerRadius(selfPaced, 6);
  const auto inSession = inSessionButton();
  inSession->setFrame(CGRectMake(32, CGRectGetMaxY(selfPaced->frame()), width, 44));
  ED::setBottomCornerRadius(inSession, 6);
  const auto explanation = courseTypeExplanation();
  const CGFloat textWidth = bounds().size.width - 88;
  const CGFloat height = std::ceil(explanation->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX)).height);
  explanation->setFrame(CGRectMake(44, CGRectGetMaxY(inSession->frame()) + 8, textWidth, height));
}
