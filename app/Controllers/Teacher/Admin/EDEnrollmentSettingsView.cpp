#include "Controllers/Teacher/Admin/EDEnrollmentSettingsView.h"

#include "Controllers/Search/EDShareEnrollmentCodeViewController.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRAllowEnrollment.h"
#include "Teacher/LMRAutoApproveEnrollment.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSLayoutManager.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIPopoverBackgroundView.h"
#include "Views/UIColor+QVAdditions.h"

namespace {

const QString kEDEnrollmentEnableText = QStringLiteral(
    "Enable course enrollment to make this course available to students. Students can enroll using your course’s "
    "unique enroll code.");
const QString kEDEnrollmentNewCodePhrase = QStringLiteral("generate a new code");

UITextViewPtr EDEnrollmentSettings_textView() {
  auto text = std::make_shared<UITextView>(CGRectZero);
  text->setEditable(false);
  text->setScrollEnabled(false);
  text->setBackgroundColor(UIColor::clearColor());
  return text;
}

} // namespace

// MARK: - The image-required notice

std::shared_ptr<EDCourseImageRequiredView> EDCourseImageRequiredView::make(const CGRect &frame) {
  auto notice = std::make_shared<EDCourseImageRequiredView>(frame);
  notice->setBackgroundColor(UIColor::whiteColor());
  notice->m_textView = EDEnrollmentSettings_textView();
  notice->m_textView->setText(NSLocalizedString(QStringLiteral("CourseImageRequired")));
  notice->m_textView->setFont(UIFont::systemFontOfSize(17));
  notice->m_textView->setTextColor(EDThemeNotebook::sharedTheme()->postAssignmentTitleColor());
  notice->m_textView->setTextAlignment(NSTextAlignmentCenter);
  notice->addSubview(notice->m_textView);
  return notice;
}

void EDCourseImageRequiredView::layoutSubviews() {
  UIView::layoutSubviews();
  if (!m_textView) return;
  const CGSize size = m_textView->sizeThatFits(CGSizeMake(kTextWidth, CGFLOAT_MAX));
  const CGRect b = bounds();
  m_textView->setFrame(CGRectIntegral(CGRectMake((b.size.width - size.width) / 2, (b.size.height - size.height) / 2,
                                                 size.width, size.height)));
}

// MARK: - The pane's view

EDEnrollmentSettingsView::EDEnrollmentSettingsView(const CGRect &frame)
    : UIView(frame), m_service(std::make_unique<LMRCourseService>()) {}

EDEnrollmentSettingsViewPtr EDEnrollmentSettingsView::make(const CGRect &frame) {
  auto view = std::make_shared<EDEnrollmentSettingsView>(frame);
  view->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  return view;
}

EDEnrollmentSettingsView::~EDEnrollmentSettingsView() {
  if (m_shareController) m_shareController->setCourse(nullptr);
}

void EDEnrollmentSettingsView::setEnrollmentCode(const QString &code) {
  m_enrollmentCode = code;
  courseEnrollment()->setTitleForState(code, UIControlStateNormal);
}

EDCellButtonPtr EDEnrollmentSettingsView::makeSwitchRow(const QString &titleKey, const UISwitchPtr &toggle) {
  auto row = EDCellButton::buttonWithTitle(NSLocalizedString(titleKey));
  row->setCustomRightView(toggle);
  row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  row->setIsTopBorderHidden(true);
  containerView()->addSubview(row);
  return row;
}

const UISwitchPtr &EDEnrollmentSettingsView::courseEnrollmentSwitch() {
  if (!m_courseEnrollmentSwitch) {
    m_courseEnrollmentSwitch = std::make_shared<UISwitch>(CGRectZero);
    m_courseEnrollmentSwitch->addTargetActionForControlEvents(self(), QStringLiteral("courseEnrollmentChanged:"),
                                                              &EDEnrollmentSettingsView::courseEnrollmentChanged,
                                                              UIControlEventValueChanged);
  }
  return m_courseEnrollmentSwitch;
}

const UISwitchPtr &EDEnrollmentSettingsView::autoApproveSwitch() {
  if (!m_autoApproveSwitch) {
    m_autoApproveSwitch = std::make_shared<UISwitch>(CGRectZero);
    m_autoApproveSwitch->addTargetActionForControlEvents(self(), QStringLiteral("autoApproveSwitchChanged:"),
                                                         &EDEnrollmentSettingsView::autoApproveSwitchChanged,
                                                         UIControlEventValueChanged);
  }
  return m_autoApproveSwitch;
}

const EDCellButtonPtr &EDEnrollmentSettingsView::courseCode() {
  if (!m_courseCode) m_courseCode = makeSwitchRow(QStringLiteral("Course Enrollment"), courseEnrollmentSwitch());
  return m_courseCode;
}

const EDCellButtonPtr &EDEnrollmentSettingsView::autoApprove() {
  if (!m_autoApprove) {
    m_autoApprove = makeSwitchRow(QStringLiteral("Auto-Approve"), autoApproveSwitch());
    m_autoApprove->setIsBottomBorderHidden(true);
  }
  return m_autoApprove;
}

const UIViewPtr &EDEnrollmentSettingsView::containerView() {
  if (!m_containerView) {
    m_containerView = std::make_shared<UIView>(CGRectZero);
    m_containerView->setBackgroundColor(UIColor::whiteColor());
    m_containerView->layer()->setCornerRadius(5);
    m_containerView->setClipsToBounds(true);
    addSubview(m_containerView);
  }
  return m_containerView;
}

UILabelPtr EDEnrollmentSettingsView::makeGreyLabel(const QString &key) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setText(NSLocalizedString(key));
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(QV::colorWithHexValue(kTextColour));
  addSubview(label);
  return label;
}

const UILabelPtr &EDEnrollmentSettingsView::approvalSubText() {
  if (!m_approvalSubText) {
    m_approvalSubText = makeGreyLabel(QStringLiteral("Your approval will be required unless Auto-Approve is enabled."));
    m_approvalSubText->setNumberOfLines(0);
  }
  return m_approvalSubText;
}

const UILabelPtr &EDEnrollmentSettingsView::courseCodeTitle() {
  if (!m_courseCodeTitle) {
    m_courseCodeTitle = makeGreyLabel(QStringLiteral("COURSE CODE"));
    m_courseCodeTitle->sizeToFit();
  }
  return m_courseCodeTitle;
}

const EDCellButtonPtr &EDEnrollmentSettingsView::courseEnrollment() {
  if (!m_courseEnrollment) {
    m_courseEnrollment = EDCellButton::buttonWithTitle(m_enrollmentCode);
    m_courseEnrollment->setRightTitleText(NSLocalizedString(QStringLiteral("Share Code")));
    m_courseEnrollment->setRightTitleTextColor(EDThemeNotebook::sharedTheme()->keyColor());
    m_courseEnrollment->layer()->setCornerRadius(5);
    m_courseEnrollment->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
    m_courseEnrollment->setIsTopBorderHidden(true);
    m_courseEnrollment->setIsBottomBorderHidden(true);
    m_courseEnrollment->addTargetActionForControlEvents(self(), QStringLiteral("shareButtonTap:"),
                                                        &EDEnrollmentSettingsView::shareButtonTap,
                                                        UIControlEventTouchUpInside);
    addSubview(m_courseEnrollment);
  }
  return m_courseEnrollment;
}

const UILabelPtr &EDEnrollmentSettingsView::courseFullLabel() {
  if (!m_courseFullLabel) {
    m_courseFullLabel = std::make_shared<UILabel>(CGRectZero);
    m_courseFullLabel->setText(
        NSLocalizedString(QStringLiteral("Enrollment is closed because this course has the maximum number of students")));
    m_courseFullLabel->setFont(UIFont::systemFontOfSize(17));
    m_courseFullLabel->setTextColor(UIColor::redColor());
    m_courseFullLabel->setTextAlignment(NSTextAlignmentCenter);
    m_courseFullLabel->sizeToFit();
    m_courseFullLabel->setHidden(true);
    addSubview(m_courseFullLabel);
  }
  return m_courseFullLabel;
}

const UITextViewPtr &EDEnrollmentSettingsView::footerLabel() {
  if (!m_footerLabel) {
    m_footerLabel = EDEnrollmentSettings_textView();
    m_footerLabel->setDataDetectorTypes(UIDataDetectorTypeLink);
    m_footerLabel->setDelegate(std::weak_ptr<UITextViewDelegate>(self()));
    addSubview(m_footerLabel);
  }
  return m_footerLabel;
}

const std::shared_ptr<EDGenerateNewCodeViewController> &EDEnrollmentSettingsView::generateNewCodeViewController() {
  if (!m_generateNewCodeViewController) {
    m_generateNewCodeViewController = std::make_shared<EDGenerateNewCodeViewController>();
    m_generateNewCodeViewController->setDelegate(std::weak_ptr<EDGenerateNewCodeViewControllerDelegate>(self()));
    m_generateNewCodeViewController->setPreferredContentSize(CGSizeMake(285, 155));
  }
  return m_generateNewCodeViewController;
}

NSAttributedStringPtr EDEnrollmentSettingsView::footerText(bool newCode) {
  QString text = NSLocalizedString(kEDEnrollmentEnableText);
  const QString phrase = NSLocalizedString(kEDEnrollmentNewCodePhrase);
  if (newCode) text = NSLocalizedString(QStringLiteral("ProvideCodeMessage")).replace(QStringLiteral("%@"), phrase);
  auto attributed = std::make_shared<NSAttributedString>(text)->mutableCopy();
  const NSRange all = NSMakeRange(0, NSUInteger(text.size()));
  const auto paragraph = ED::mutableParagraphStyleWithExactLineHeight(16);
  paragraph->setAlignment(NSTextAlignmentLeft);
  attributed->addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(paragraph)), all);
  attributed->addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14)), all);
  attributed->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(QV::colorWithHexValue(kTextColour)), all);
  if (newCode)
    if (const qsizetype at = text.indexOf(phrase); at >= 0)
      attributed->addAttribute(NSLinkAttributeName, QVariant::fromValue(NSURL::URLWithString(kNewCodeURL)),
                               NSMakeRange(NSUInteger(at), NSUInteger(phrase.size())));
  return attributed;
}

// MARK: - Layout

void EDEnrollmentSettingsView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat w = bounds().size.width;
  const auto &full = courseFullLabel();
  full->setFrame(CGRectIntegral(CGRectMake(0, kTop, w, full->frame().size.height)));

  const bool open = m_containsCourseImage && m_isCourseEnrollmentOn;
  const bool showFull = m_containsCourseImage && m_isCourseFull;
  const CGFloat containerY = showFull ? CGRectGetMaxY(full->frame()) + 15 : kTop;
  const auto &container = containerView();
  container->setFrame(CGRectIntegral(CGRectMake(kMargin, containerY, w - 2 * kMargin, open ? 2 * kRowHeight : kRowHeight)));
  const CGFloat rowWidth = container->frame().size.width - 10;
  courseCode()->setFrame(CGRectIntegral(CGRectMake(5, 0, rowWidth, kRowHeight)));
  autoApprove()->setFrame(CGRectIntegral(CGRectMake(5, kRowHeight, rowWidth, kRowHeight)));

  const auto &approval = approvalSubText();
  const CGSize approvalSize = approval->sizeThatFits(CGSizeMake(w - 76, CGFLOAT_MAX));
  approval->setFrame(CGRectIntegral(
      CGRectMake(kTextMargin, CGRectGetMaxY(container->frame()) + 5, approvalSize.width, approvalSize.height)));
  const auto &title = courseCodeTitle();
  title->setFrame(CGRectIntegral(
      CGRectMake(kMargin, CGRectGetMaxY(approval->frame()) + 56, w - 2 * kMargin, title->frame().size.height)));
  const auto &code = courseEnrollment();
  code->setFrame(CGRectIntegral(CGRectMake(kMargin, CGRectGetMaxY(title->frame()) + 5, w - 2 * kMargin, kRowHeight)));

  const auto &enrollment = courseEnrollmentSwitch();
  const auto &autoSwitch = autoApproveSwitch();
  if (m_containsCourseImage && m_isCourseFull) {
    enrollment->setOn(false);
    enrollment->setEnabled(false);
    full->setHidden(false);
    autoSwitch->setOn(false);
    autoSwitch->setEnabled(false);
  } else if (m_containsCourseImage) {
    enrollment->setEnabled(true);
    autoSwitch->setEnabled(true);
    full->setHidden(true);
  } else {
    enrollment->setOn(false);
    autoSwitch->setOn(false);
    full->setHidden(true);
  }
  layoutViewsForEnrollmentChange();
}

void EDEnrollmentSettingsView::layoutViewsForEnrollmentChange() {
  const bool open = m_containsCourseImage && m_isCourseEnrollmentOn;
  for (const UIViewPtr &view : {UIViewPtr(autoApprove()), UIViewPtr(approvalSubText()), UIViewPtr(courseCodeTitle()),
                                UIViewPtr(courseEnrollment())})
    view->setHidden(!open);
  courseCode()->setIsBottomBorderHidden(!open);
  const auto &footer = footerLabel();
  footer->setAttributedText(footerText(open));
  const CGFloat w = bounds().size.width;
  const CGSize size = footer->sizeThatFits(CGSizeMake(w - 76, CGFLOAT_MAX));
  const CGFloat y = open ? CGRectGetMaxY(courseEnrollment()->frame()) : CGRectGetMaxY(containerView()->frame());
  footer->setFrame(CGRectIntegral(CGRectMake(kTextMargin, y, size.width, size.height)));
}

// MARK: - The switches

void EDEnrollmentSettingsView::alert(const QString &key) {
  std::make_shared<UIAlertView>(QString(), NSLocalizedString(key), std::weak_ptr<UIAlertViewDelegate>(),
                                NSLocalizedString(QStringLiteral("OK")))
      ->show();
}

void EDEnrollmentSettingsView::courseEnrollmentChanged(const UIActionTargetPtr &) {
  const auto &toggle = courseEnrollmentSwitch();
  if (!m_containsCourseImage) {
    m_isCourseEnrollmentOn = false;
    toggle->setOn(false);
    return;
  }
  const bool on = toggle->isOn();
  m_isCourseEnrollmentOn = on;
  toggle->setUserInteractionEnabled(false);
  if (!on) m_isAutoApproveOn = false;
  setNeedsLayout();
  auto allow = std::make_shared<LMRAllowEnrollment>();
  allow->setValue(on);
  ++m_changing;
  const std::weak_ptr<EDEnrollmentSettingsView> weak = self();
  m_service->updateAllowEnrollment(allow, [weak, on](const LMRAllowEnrollmentPtr &result, const NSErrorPtr &error) {
    const auto me = weak.lock();
    if (!me) return;
    --me->m_changing;
    me->courseEnrollmentSwitch()->setUserInteractionEnabled(true);
    if (error) {
      // Back to before the tap; the request layer has said what went wrong.
      me->m_isCourseEnrollmentOn = !on;
      me->courseEnrollmentSwitch()->setOn(!on);
      me->setNeedsLayout();
      me->layoutIfNeeded();
      return;
    }
    if (result)
      NSNotificationCenter::defaultCenter()->postNotificationName(kEDCourseEnrollmentDidChangeNotification, me);
    else
      me->alert(QStringLiteral("Unable to change course enrollment at this time."));
  });
}

void EDEnrollmentSettingsView::autoApproveSwitchChanged(const UIActionTargetPtr &) {
  const bool on = autoApproveSwitch()->isOn();
  m_isAutoApproveOn = on;
  setNeedsLayout();
  auto body = std::make_shared<LMRAutoApproveEnrollment>();
  body->setEnrollmentType(on ? QStringLiteral("automatic") : QStringLiteral("manual"));
  ++m_changing;
  const std::weak_ptr<EDEnrollmentSettingsView> weak = self();
  m_service->updateAutoApproveEnrollment(
      body, [weak, on](const LMRAutoApproveEnrollmentPtr &result, const NSErrorPtr &error) {
        const auto me = weak.lock();
        if (!me) return;
        --me->m_changing;
        if (error) {
          // A refused change is not shown as made: the switch goes back, as enrolment's does.
          me->m_isAutoApproveOn = !on;
          me->autoApproveSwitch()->setOn(!on);
          me->setNeedsLayout();
          return;
        }
        if (result)
          NSNotificationCenter::defaultCenter()->postNotificationName(kEDCourseEnrollmentDidChangeNotification, me);
        else
          me->alert(QStringLiteral("Unable to change auto-approve at this time."));
      });
}

// MARK: - Share Code and the new code

void EDEnrollmentSettingsView::shareButtonTap(const UIActionTargetPtr &sender) {
  if (m_shareController) m_shareController->setCourse(nullptr);
  m_shareController = std::make_shared<EDShareEnrollmentCodeViewController>();
  m_shareController->setCourse(LMRQXSession::currentCourse());
  const auto sheet = m_shareController->activityViewController();
  if (!sheet) return;
  m_popoverController = std::make_shared<UIPopoverController>(sheet);
  m_popoverController->setDelegate(std::weak_ptr<UIPopoverControllerDelegate>(self()));
  const auto button = std::dynamic_pointer_cast<EDCellButton>(sender);
  const auto view = std::dynamic_pointer_cast<UIView>(sender);
  if (!view) return;
  const CGRect rect = button ? button->rightLabel()->frame() : view->bounds();
  m_popoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view, UIPopoverArrowDirectionUp,
                                                                                    true);
}

CGRect EDEnrollmentSettingsView::newCodeLinkRect() const {
  if (!m_footerLabel) return CGRectZero;
  const QString text = m_footerLabel->text();
  const qsizetype at = text.indexOf(NSLocalizedString(kEDEnrollmentNewCodePhrase));
  if (at < 0) return CGRectZero;
  const NSRange range = NSMakeRange(NSUInteger(at), NSUInteger(NSLocalizedString(kEDEnrollmentNewCodePhrase).size()));
  const auto &layout = m_footerLabel->layoutManager();
  const NSRange glyphs = layout->glyphRangeForCharacterRange(range, nullptr);
  return layout->boundingRectForGlyphRange(glyphs, m_footerLabel->textContainer());
}

bool EDEnrollmentSettingsView::shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) {
  // Only our own link does anything, and it is never followed.
  if (url.absoluteString() != kNewCodeURL) return false;
  const auto &chooser = generateNewCodeViewController();
  chooser->setCode(courseEnrollment()->titleForState(UIControlStateNormal));
  m_popoverController = std::make_shared<UIPopoverController>(chooser);
  m_popoverController->setDelegate(std::weak_ptr<UIPopoverControllerDelegate>(self()));
  const auto &layout = textView->layoutManager();
  const CGRect rect =
      layout->boundingRectForGlyphRange(layout->glyphRangeForCharacterRange(range, nullptr), textView->textContainer());
  m_popoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, textView,
                                                                                    UIPopoverArrowDirectionDown, true);
  return false;
}

void EDEnrollmentSettingsView::didGenerateNewCode(const QString &code) {
  setEnrollmentCode(code);
  if (m_popoverController) m_popoverController->dismissPopoverAnimated(true);
}

void EDEnrollmentSettingsView::didTapCancel() {
  if (m_popoverController) m_popoverController->dismissPopoverAnimated(false);
}

void EDEnrollmentSettingsView::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover, CGRect *rect,
                                                                 UIViewPtr *view) {
  if (popover != m_popoverController || !rect || !view) return;
  if (const auto button = std::dynamic_pointer_cast<EDCellButton>(*view))
    *rect = button->rightLabel()->frame();
  else
    *rect = newCodeLinkRect();
}
