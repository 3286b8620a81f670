#include "Controllers/Teacher/EDAddCourseStep2View.h"

#include "Controllers/Teacher/Materials/EDLicenseType.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Teacher/LMRGenericProperty.h"
#include "Teacher/LMRInstitution.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cmath>

namespace {
QString EDAddCourseStep2View_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

UIViewPtr EDAddCourseStep2View_section() {
  auto section = std::make_shared<UIView>(CGRectZero);
  section->layer()->setCornerRadius(6);
  section->setClipsToBounds(true);
  return section;
}
} // namespace

EDAddCourseStep2ViewPtr EDAddCourseStep2View::make(const CGRect &frame,
                                                   const std::shared_ptr<EDAddCourseStep2ViewDelegate> &delegate) {
  auto view = std::make_shared<EDAddCourseStep2View>(frame);
  view->m_delegate = delegate;
  view->setDelegate(delegate);
  view->m_topSection = EDAddCourseStep2View_section();
  view->m_categorySection = EDAddCourseStep2View_section();
  view->addSubview(view->m_topSection);
  view->addSubview(view->m_categorySection);
  return view;
}

EDCellButtonPtr EDAddCourseStep2View::standardCellButtonWithTitle(const QString &title) {
  auto row = EDCellButton::buttonWithTitle(title);
  row->setIsShowCarrot(true);
  row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  row->setIsTopBorderHidden(true);
  row->setRightTitleTextColor(UIColor::grayColor());
  return row;
}

EDCellButtonPtr &EDAddCourseStep2View::drillInRow(EDCellButtonPtr &row, const char *title, const char *placeholder,
                                                  void (EDAddCourseStep2ViewDelegate::*action)(const UIControlPtr &)) {
  if (!row) {
    row = standardCellButtonWithTitle(EDAddCourseStep2View_text(title));
    row->setRightTitleText(EDAddCourseStep2View_text(placeholder));
    if (const auto target = delegate())
      row->addTargetActionForControlEvents(target, QString::fromUtf8(title), action, UIControlEventTouchUpInside);
  }
  return row;
}

EDCellButtonPtr &EDAddCourseStep2View::switchRow(EDCellButtonPtr &row, UISwitchPtr &toggle, const char *title,
                                                 void (EDAddCourseStep2ViewDelegate::*action)(const UIControlPtr &)) {
  if (!row) {
    row = EDCellButton::buttonWithTitle(EDAddCourseStep2View_text(title));
    row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
    row->setIsTopBorderHidden(true);
    row->setIsBottomBorderHidden(true);
    toggle = std::make_shared<UISwitch>(CGRectZero);
    if (const auto target = delegate())
      toggle->addTargetActionForControlEvents(target, QString::fromUtf8(title), action, UIControlEventValueChanged);
    row->setCustomRightView(toggle);
  }
  return row;
}

const EDCellButtonPtr &EDAddCourseStep2View::institutionButton() {
  if (!m_institutionButton) {
    drillInRow(m_institutionButton, "Institution", "Choose an Institution", &EDAddCourseStep2ViewDelegate::institutionTapped);
    m_topSection->addSubview(m_institutionButton);
  }
  return m_institutionButton;
}

const EDCellButtonPtr &EDAddCourseStep2View::levelButton() {
  if (!m_levelButton) {
    drillInRow(m_levelButton, "Level", "Choose a Level", &EDAddCourseStep2ViewDelegate::levelTapped);
    m_topSection->addSubview(m_levelButton);
  }
  return m_levelButton;
}

const EDCellButtonPtr &EDAddCourseStep2View::languageButton() {
  if (!m_languageButton) {
    drillInRow(m_languageButton, "Language", "Choose a Language", &EDAddCourseStep2ViewDelegate::languageTapped);
    m_topSection->addSubview(m_languageButton);
  }
  return m_languageButton;
}

const EDCellButtonPtr &EDAddCourseStep2View::explicitButton() {
  if (!m_explicitButton) {
    switchRow(m_explicitButton, m_explicitSwitch, "Contains Explicit Material",
              &EDAddCourseStep2ViewDelegate::explicitnessChanged);
    m_topSection->addSubview(m_explicitButton);
  }
  return m_explicitButton;
}

const UISwitchPtr &EDAddCourseStep2View::explicitSwitch() {
  explicitButton();
  return m_explicitSwitch;
}

const EDCellButtonPtr &EDAddCourseStep2View::categoryButton() {
  if (!m_categoryButton) {
    drillInRow(m_categoryButton, "Category", "Choose a Category", &EDAddCourseStep2ViewDelegate::categoryTapped);
    m_categoryButton->setIsBottomBorderHidden(true);
    m_categorySection->addSubview(m_categoryButton);
  }
  return m_categoryButton;
}

const EDCellButtonPtr &EDAddCourseStep2View::subcategoryButton() {
  if (!m_subcategoryButton) {
    drillInRow(m_subcategoryButton, "Subcategory", "Optional", &EDAddCourseStep2ViewDelegate::subcategoryTapped);
    m_subcategoryButton->setIsBottomBorderHidden(true);
    m_subcategoryButton->setIsTopBorderHidden(false);
    m_categorySection->addSubview(m_subcategoryButton);
  }
  return m_subcategoryButton;
}

const EDCellButtonPtr &EDAddCourseStep2View::courseTypeButton() {
  if (!m_courseTypeButton) {
    drillInRow(m_courseTypeButton, "Course Type", "Choose a Type", &EDAddCourseStep2ViewDelegate::courseTypeTapped);
    m_courseTypeButton->setIsBottomBorderHidden(true);
    m_courseTypeButton->layer()->setCornerRadius(6);
    addSubview(m_courseTypeButton);
  }
  return m_courseTypeButton;
}

const EDCellButtonPtr &EDAddCourseStep2View::discussionsButton() {
  if (!m_discussionsButton) {
    switchRow(m_discussionsButton, m_discussionsSwitch, "Discussions",
              &EDAddCourseStep2ViewDelegate::allowDiscussionsChanged);
    m_discussionsButton->layer()->setCornerRadius(6);
    addSubview(m_discussionsButton);
  }
  return m_discussionsButton;
}

const UISwitchPtr &EDAddCourseStep2View::discussionsSwitch() {
  discussionsButton();
  return m_discussionsSwitch;
}

const EDCellButtonPtr &EDAddCourseStep2View::licenseButton() {
  if (!m_licenseButton) {
    drillInRow(m_licenseButton, "License", "Choose a License", &EDAddCourseStep2ViewDelegate::licenseTapped);
    m_licenseButton->setIsBottomBorderHidden(true);
    m_licenseButton->layer()->setCornerRadius(6);
    addSubview(m_licenseButton);
  }
  return m_licenseButton;
}

NSAttributedStringPtr EDAddCourseStep2View::localizedFooterString() {
  return std::make_shared<NSAttributedString>(
      EDAddCourseStep2View_text("DiscussionDisclaimerMessage"),
      QVariantMap{{NSParagraphStyleAttributeName,
                   QVariant::fromValue(NSParagraphStylePtr(ED::mutableParagraphStyleWithExactLineHeight(15)))}});
}

const UITextViewPtr &EDAddCourseStep2View::footerLabel() {
  if (!m_footerLabel) {
    // As wide as the layout makes it, the look first and the text last in the attributes the look
    // gives: the text is laid out once, at its width, not again for each setting.
    m_footerLabel = std::make_shared<UITextView>(CGRectMake(0, 0, std::max<CGFloat>(0, bounds().size.width - 80), 0));
    m_footerLabel->setDataDetectorTypes(UIDataDetectorTypeLink);
    m_footerLabel->setFont(UIFont::systemFontOfSize(11.5));
    m_footerLabel->setTextColor(UIColor::colorWithWhite(0x66 / 255.0, 1));
    m_footerLabel->setTextAlignment(NSTextAlignmentLeft);
    m_footerLabel->setAttributedText(
        std::make_shared<NSAttributedString>(localizedFooterString()->string(), m_footerLabel->typingAttributes()));
    m_footerLabel->setEditable(false);
    m_footerLabel->setScrollEnabled(false);
    m_footerLabel->setBackgroundColor(UIColor::clearColor());
    addSubview(m_footerLabel);
  }
  return m_footerLabel;
}

void EDAddCourseStep2View::setCategory(const std::shared_ptr<LMRGenericProperty> &category) {
  categoryButton()->setRightTitleText(category ? category->localizedName() : QString());
}

void EDAddCourseStep2View::setSubcategory(const std::shared_ptr<LMRGenericProperty> &subcategory) {
  subcategoryButton()->setRightTitleText(subcategory ? subcategory->localizedName()
                                                     : EDAddCourseStep2View_text("Optional"));
}

void EDAddCourseStep2View::setLanguage(const std::shared_ptr<LMRGenericProperty> &language) {
  languageButton()->setRightTitleText(language ? language->localizedName() : QString());
}

void EDAddCourseStep2View::setEduLevel(const std::shared_ptr<LMRGenericProperty> &level) {
  levelButton()->setRightTitleText(level ? level->localizedName() : QString());
}

void EDAddCourseStep2View::setInstitution(const std::shared_ptr<LMRInstitution> &institution) {
  institutionButton()->setRightTitleText(institution ? institution->name() : QString());
}

void EDAddCourseStep2View::setLicenseType(const std::shared_ptr<EDLicenseType> &license) {
  licenseButton()->setRightTitleText(license ? license->name() : QString());
  setNeedsLayout();
}

void EDAddCourseStep2View::setCourseTypeButtonText(const QString &text) { courseTypeButton()->setRightTitleText(text); }

void EDAddCourseStep2View::setCourseTypeButtonTitleRightTitle(const QString &title, const QString &rightTitle) {
  courseTypeButton()->setTitleForState(title, UIControlStateNormal);
  courseTypeButton()->setRightTitleText(rightTitle);
}

void EDAddCourseStep2View::setCourseTypeButtonTitleText(const QString &title) {
  courseTypeButton()->setTitleForState(title, UIControlStateNormal);
}

void EDAddCourseStep2View::setShowsSubcategory(bool shows) {
  m_showsSubcategory = shows;
  setNeedsLayout();
}

void EDAddCourseStep2View::setIsCourseSettings(bool courseSettings) {
  m_courseSettings = courseSettings;
  setNeedsLayout();
}

void EDAddCourseStep2View::setIsCourseExplicit(bool isExplicit) {
  m_courseExplicit = isExplicit;
  explicitSwitch()->setOnAnimated(isExplicit, true);
  setNeedsLayout();
}

void EDAddCourseStep2View::setIsAllowingDiscussions(bool allowing) {
  m_allowDiscussions = allowing;
  discussionsSwitch()->setOnAnimated(allowing, false);
  setNeedsLayout();
}

bool EDAddCourseStep2View::isAllowingDiscussions() { return discussionsSwitch()->isOn(); }

void EDAddCourseStep2View::hideDiscussions() {
  m_discussionsHidden = true;
  discussionsButton()->setHidden(true);
  footerLabel()->setHidden(true);
  setNeedsLayout();
}

void EDAddCourseStep2View::layoutSubviews() {
  UIScrollView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  const CGFloat rowWidth = width - 2 * kSideMargin;
  m_topSection->setFrame(CGRectMake(kSideMargin, 0, rowWidth, 175));
  CGFloat y = 0;
  for (const auto &row : {institutionButton(), levelButton(), languageButton(), explicitButton()}) {
    row->setFrame(CGRectMake(0, y, rowWidth, kRowHeight));
    y += kRowHeight;
  }
  explicitSwitch()->setOn(m_courseExplicit);

  m_categorySection->setFrame(CGRectMake(kSideMargin, CGRectGetMaxY(m_topSection->frame()) + kSectionGap, rowWidth,
                                         m_showsSubcategory ? 2 * kRowHeight : kRowHeight));
  categoryButton()->setFrame(CGRectMake(0, 0, rowWidth, kRowHeight));
  subcategoryButton()->setFrame(CGRectMake(0, kRowHeight, rowWidth, kRowHeight));
  subcategoryButton()->setHidden(!m_showsSubcategory);

  courseTypeButton()->setFrame(
      CGRectMake(kSideMargin, CGRectGetMaxY(m_categorySection->frame()) + kSectionGap, rowWidth, kRowHeight));
  discussionsButton()->setFrame(
      CGRectMake(kSideMargin, CGRectGetMaxY(courseTypeButton()->frame()) + kSectionGap, rowWidth, kRowHeight));
  discussionsSwitch()->setOn(m_allowDiscussions);

  const CGSize fits = footerLabel()->sizeThatFits(CGSizeMake(width - 80, CGFLOAT_MAX));
  footerLabel()->setFrame(CGRectMake(40, CGRectGetMaxY(discussionsButton()->frame()), std::round(fits.width),
                                     std::round(fits.height)));

  licenseButton()->setFrame(CGRectMake(kSideMargin, CGRectGetMaxY(footerLabel()->UIView::frame()) + 15, rowWidth, kRowHeight));
  licenseButton()->setHidden(m_courseSettings);
  const CGFloat bottom = m_courseSettings ? CGRectGetMaxY(footerLabel()->UIView::frame()) : CGRectGetMaxY(licenseButton()->frame());
  setContentSize(CGSizeMake(width, bottom));
}
