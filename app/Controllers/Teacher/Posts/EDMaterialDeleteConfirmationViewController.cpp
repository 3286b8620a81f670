#include "Controllers/Teacher/Posts/EDMaterialDeleteConfirmationViewController.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"


void EDMaterialDeleteConfirmationViewController::setNumberOfSelectedMaterials(std::int32_t count) {
  m_numberOfSelectedMaterials = count;
  removeFromCourseButton()->setTitleForState(
      NSStringWithFormat(NSLocalizedString(QStringLiteral("Remove %@ From Course")),
                         QVLocalizedStringFromNumber(QVariant::fromValue(count))),
      UIControlStateNormal);
  view()->setNeedsLayout();
}

const UILabelPtr &EDMaterialDeleteConfirmationViewController::removeMessageLabel() {
  if (!m_removeMessageLabel) {
    m_removeMessageLabel = std::make_shared<UILabel>(CGRectZero);
    m_removeMessageLabel->setFont(UIFont::systemFontOfSize(14));
    m_removeMessageLabel->setTextColor(UIColor::grayColor());
    m_removeMessageLabel->setText(
        NSLocalizedString(QStringLiteral("Removing materials from a course makes them unavailable to students.")));
    m_removeMessageLabel->setNumberOfLines(0);
    m_removeMessageLabel->setTextAlignment(NSTextAlignmentCenter);
    view()->addSubview(m_removeMessageLabel);
  }
  return m_removeMessageLabel;
}

const UIButtonPtr &EDMaterialDeleteConfirmationViewController::removeFromCourseButton() {
  if (!m_removeFromCourseButton) {
    m_removeFromCourseButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_removeFromCourseButton->titleLabel()->setFont(UIFont::systemFontOfSize(22));
    m_removeFromCourseButton->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
    m_removeFromCourseButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDMaterialDeleteConfirmationViewController>(shared_from_this()),
        QStringLiteral("didTapRemoveMaterialsFromCourse:"),
        &EDMaterialDeleteConfirmationViewController::didTapRemoveMaterialsFromCourse, UIControlEventTouchUpInside);
    view()->addSubview(m_removeFromCourseButton);
  }
  return m_removeFromCourseButton;
}

const UIViewPtr &EDMaterialDeleteConfirmationViewController::dividerView() {
  if (!m_dividerView) {
    m_dividerView = std::make_shared<UIView>(CGRectZero);
    m_dividerView->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
    view()->addSubview(m_dividerView);
  }
  return m_dividerView;
}

void EDMaterialDeleteConfirmationViewController::layoutView() {
  const auto &label = removeMessageLabel();
  const CGSize fits = label->sizeThatFits(CGSizeMake(kMessageWidth, CGFLOAT_MAX));
  label->setFrame(ED::horizontallyCenteredFrameForChildFrame(view(), CGRectMake(0, 10, fits.width, fits.height)));
  const auto &divider = dividerView();
  CGRect line = divider->frame();
  line.origin.y = CGRectGetMaxY(label->frame()) + 15;
  line.size = CGSizeMake(kWidth, ED::onePixelForMainScreen());
  divider->setFrame(CGRectIntegral(line));
  const auto &button = removeFromCourseButton();
  button->setFrame(CGRectIntegral(CGRectMake(0, CGRectGetMaxY(divider->frame()) + 5, kWidth, 44)));
  setPreferredContentSize(CGSizeMake(kWidth, CGRectGetMaxY(button->frame()) + 5));
}

void EDMaterialDeleteConfirmationViewController::didTapRemoveMaterialsFromCourse(const UIActionTargetPtr &) {
  if (const auto listener = delegate()) listener->didTapRemoveFromCourse();
}

void EDMaterialDeleteConfirmationViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  layoutView();
}

void EDMaterialDeleteConfirmationViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  removeFromCourseButton()->titleLabel()->setText(QString());
}
