#pragma once
// One form for a course that becomes a new course of the teacher: Duplicate Course (name the copy,
// choose its type; Done sends the duplicate) and accepting an offered copy (name and type written
// into the offered course; Next goes on to the instructor choice, which sends the acceptance).
// The course name row with the roster note sits over the embedded course type picker.

#include "Controllers/Teacher/EDCourseTypePickerViewController.h"
#include "Shell/Controllers/EDBlockBasedModalViewController.h"
#include "Shell/Views/EDProgressView.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"
#include "Teacher/LMRCourseDuplicateRequest.h"

#include "Foundation/NSError.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

#include <functional>
#include <memory>

class LMRAlert;
class LMRLiteCourse;

// The name row and the note about the copy's roster.
class EDCourseNameAndTypeChooserView : public UIView {
public:
  // initWithFrame:liteCourse:.
  static std::shared_ptr<EDCourseNameAndTypeChooserView> make(const CGRect &frame,
                                                              const std::shared_ptr<LMRLiteCourse> &course);
  explicit EDCourseNameAndTypeChooserView(const CGRect &frame) : UIView(frame) {}

  const EDCellTextFieldPtr &courseNameTextField();
  const UILabelPtr &courseRosterInfoLabel();
  void setTextFieldDelegate(const std::weak_ptr<UITextFieldDelegate> &delegate);

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

private:
  EDCellTextFieldPtr m_courseNameTextField;
  UILabelPtr m_courseRosterInfoLabel;
  std::weak_ptr<UITextFieldDelegate> m_textFieldDelegate;
};

class EDCourseNameAndTypeChooserViewController : public EDBlockBasedModalViewController, public UITextFieldDelegate {
public:
  // initWithLiteCourse: (duplicate) and initWithAlert: (accept a copy); the form's modal dismiss
  // handler is given.
  using DismissHandler = std::function<void(NSUInteger reason)>;
  static UIViewControllerPtr makeWithLiteCourse(const std::shared_ptr<LMRLiteCourse> &course, DismissHandler dismissed);
  static UIViewControllerPtr makeWithAlert(const std::shared_ptr<LMRAlert> &alert);

  explicit EDCourseNameAndTypeChooserViewController(std::shared_ptr<LMRLiteCourse> course);
  explicit EDCourseNameAndTypeChooserViewController(const std::shared_ptr<LMRAlert> &alert);

  const std::shared_ptr<LMRLiteCourse> &liteCourse() const { return m_liteCourse; }
  const std::shared_ptr<LMRAlert> &alert() const { return m_alert; }
  bool isCreateCopy() const { return m_isCreateCopy; }
  const std::shared_ptr<EDCourseNameAndTypeChooserView> &acceptCourseView() const { return m_acceptCourseView; }
  const std::shared_ptr<EDCourseTypePickerViewController> &courseTypePickerVC() const { return m_courseTypePickerVC; }
  const LMRCourseDuplicateRequestPtr &duplicateRequest();
  const EDProgressViewPtr &duplicatingFeedbackView();
  const UIBarButtonItemPtr &rightItem() const { return m_rightItem; }
  const UIBarButtonItemPtr &cancelItem() const { return m_cancelItem; }
  const UIAlertViewPtr &shownAlert() const { return m_failureAlert; }
  // The duplicate request is on its way.
  bool isDuplicating() const { return m_duplicating; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void setupInitialValuesForPickers();
  void doneTapped();
  void nextTapped();
  void cancelTapped();
  void startDuplicatingAnimation();
  void stopDuplicatingAnimation();

  bool shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &textField, NSRange range,
                                                      const QString &string) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  QString title() const;
  void setFormEnabled(bool enabled);
  void duplicateFailed(const NSErrorPtr &error);

  std::shared_ptr<LMRLiteCourse> m_liteCourse;
  std::shared_ptr<LMRAlert> m_alert;
  bool m_isCreateCopy = true;
  bool m_duplicating = false;
  std::shared_ptr<EDCourseNameAndTypeChooserView> m_acceptCourseView;
  std::shared_ptr<EDCourseTypePickerViewController> m_courseTypePickerVC;
  LMRCourseDuplicateRequestPtr m_duplicateRequest;
  EDProgressViewPtr m_duplicatingFeedbackView;
  UIBarButtonItemPtr m_rightItem, m_cancelItem;
  UIAlertViewPtr m_failureAlert;
};
