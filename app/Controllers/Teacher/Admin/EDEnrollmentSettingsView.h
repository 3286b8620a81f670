#pragma once
// The Enrollment pane's content: the Course Enrollment and Auto-Approve switches, the course's
// enrolment code with Share Code, and a footer that, while enrolment is open, links to a new
// code. Each switch is sent at once; once the server accepts it the view posts
// "courseEnrollmentDidChangeNotification". A refused switch goes back to where it was.

#include "Controllers/Teacher/Admin/EDGenerateNewCodeViewController.h"
#include "Shell/Controls/EDCellButton.h"
#include "Teacher/LMRCourseService.h"

#include "UIKit/UILabel.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

#include <memory>

inline const QString kEDCourseEnrollmentDidChangeNotification = QStringLiteral("courseEnrollmentDidChangeNotification");

class EDShareEnrollmentCodeViewController;
class EDEnrollmentSettingsView;
using EDEnrollmentSettingsViewPtr = std::shared_ptr<EDEnrollmentSettingsView>;

// Covers the pane while the course has no image: no one can join such a course.
class EDCourseImageRequiredView : public UIView {
public:
  static constexpr CGFloat kTextWidth = 435;
  using UIView::UIView;
  // The view with its text; a layer (for the background) needs the view shared first.
  static std::shared_ptr<EDCourseImageRequiredView> make(const CGRect &frame = CGRectZero);
  const UITextViewPtr &textView() const { return m_textView; }
  void layoutSubviews() override;

private:
  UITextViewPtr m_textView;
};
using EDCourseImageRequiredViewPtr = std::shared_ptr<EDCourseImageRequiredView>;

class EDEnrollmentSettingsView : public UIView,
                                 public UITextViewDelegate,
                                 public UIPopoverControllerDelegate,
                                 public EDGenerateNewCodeViewControllerDelegate {
public:
  static constexpr CGFloat kMargin = 28;
  static constexpr CGFloat kTextMargin = 37;
  static constexpr CGFloat kRowHeight = 45;
  static constexpr CGFloat kTop = 25;
  static constexpr std::uint32_t kTextColour = 0x535353;
  // The footer's link: never followed, only intercepted.
  static inline const QString kNewCodeURL = QStringLiteral("lumora-admin:new-enrollment-code");

  explicit EDEnrollmentSettingsView(const CGRect &frame = CGRectZero);
  ~EDEnrollmentSettingsView() override;
  // In the teacher forms' background.
  static EDEnrollmentSettingsViewPtr make(const CGRect &frame = CGRectZero);

  bool isCourseEnrollmentOn() const { return m_isCourseEnrollmentOn; }
  void setIsCourseEnrollmentOn(bool on) { m_isCourseEnrollmentOn = on; }
  bool isAutoApproveOn() const { return m_isAutoApproveOn; }
  void setIsAutoApproveOn(bool on) { m_isAutoApproveOn = on; }
  bool isCourseFull() const { return m_isCourseFull; }
  void setIsCourseFull(bool full) { m_isCourseFull = full; }
  bool containsCourseImage() const { return m_containsCourseImage; }
  void setContainsCourseImage(bool contains) { m_containsCourseImage = contains; }
  const QString &enrollmentCode() const { return m_enrollmentCode; }
  // Also the code row's title.
  void setEnrollmentCode(const QString &code);
  // YES from a switch's request until its answer.
  bool isChanging() const { return m_changing > 0; }

  // Made on first use.
  const EDCellButtonPtr &courseCode();
  const UISwitchPtr &courseEnrollmentSwitch();
  const EDCellButtonPtr &autoApprove();
  const UISwitchPtr &autoApproveSwitch();
  const UIViewPtr &containerView();
  const UILabelPtr &approvalSubText();
  const UILabelPtr &courseCodeTitle();
  const EDCellButtonPtr &courseEnrollment();
  const UILabelPtr &courseFullLabel();
  const UITextViewPtr &footerLabel();
  const std::shared_ptr<EDGenerateNewCodeViewController> &generateNewCodeViewController();
  const UIPopoverControllerPtr &popoverController() const { return m_popoverController; }
  const std::shared_ptr<EDShareEnrollmentCodeViewController> &shareController() const { return m_shareController; }

  static NSAttributedStringPtr footerText(bool newCode);
  void courseEnrollmentChanged(const UIActionTargetPtr &sender);
  void autoApproveSwitchChanged(const UIActionTargetPtr &sender);
  void shareButtonTap(const UIActionTargetPtr &sender);
  void layoutViewsForEnrollmentChange();

  bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) override;
  void didGenerateNewCode(const QString &code) override;
  void didTapCancel() override;
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover, CGRect *rect, UIViewPtr *view) override;
  void layoutSubviews() override;

private:
  std::shared_ptr<EDEnrollmentSettingsView> self() {
    return std::static_pointer_cast<EDEnrollmentSettingsView>(shared_from_this());
  }
  EDCellButtonPtr makeSwitchRow(const QString &titleKey, const UISwitchPtr &toggle);
  UILabelPtr makeGreyLabel(const QString &key);
  CGRect newCodeLinkRect() const;
  void alert(const QString &key);

  bool m_isCourseEnrollmentOn = false;
  bool m_isAutoApproveOn = false;
  bool m_isCourseFull = false;
  bool m_containsCourseImage = false;
  int m_changing = 0;
  QString m_enrollmentCode;
  EDCellButtonPtr m_courseCode, m_autoApprove, m_courseEnrollment;
  UISwitchPtr m_courseEnrollmentSwitch, m_autoApproveSwitch;
  UIViewPtr m_containerView;
  UILabelPtr m_approvalSubText, m_courseCodeTitle, m_courseFullLabel;
  UITextViewPtr m_footerLabel;
  UIPopoverControllerPtr m_popoverController;
  std::shared_ptr<EDGenerateNewCodeViewController> m_generateNewCodeViewController;
  std::shared_ptr<EDShareEnrollmentCodeViewController> m_shareController;
  std::unique_ptr<LMRCourseService> m_service;
};
