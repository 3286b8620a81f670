#pragma once
// One form for three hand-offs of a course to a person named by their Zelvar ID: a copy (type 0),
// a transfer to a new owner (type 1) and an invitation to contribute to the open course (type 2).
// Every server answer becomes a fixed text in the form's error line or an alert; a success pushes
// the confirmation. The recipient goes into every message as text, never as a format.

#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Shell/Controllers/EDBlockBasedModalViewController.h"
#include "Shell/Views/EDProgressView.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <functional>
#include <memory>

class LMRCourseTeacher;
class LMRLiteCourse;

class EDSendCourseCopyViewEmailFieldDelegate {
public:
  virtual ~EDSendCourseCopyViewEmailFieldDelegate() = default;
  virtual void textFieldDidChange(const std::shared_ptr<UITextField> &textField) = 0;
};

// The form's content: the error line, the caption, the recipient row and the explanation.
class EDSendCourseCopyView : public UIView {
public:
  static std::shared_ptr<EDSendCourseCopyView> make(const CGRect &frame,
                                                    const std::shared_ptr<EDSendCourseCopyViewEmailFieldDelegate> &delegate,
                                                    const QString &sectionTitle, const QString &sectionDescription);
  explicit EDSendCourseCopyView(const CGRect &frame) : UIView(frame) {}

  const EDCellTextFieldPtr &recipientEmailField();
  const UILabelPtr &recipientInfoLabel() const { return m_recipientInfoLabel; }
  const UILabelPtr &recipientDescriptionLabel() const { return m_recipientDescriptionLabel; }
  const UILabelPtr &sendErrorLabel() const { return m_sendErrorLabel; }

  void presentErrorMessage(const QString &text);
  void textFieldDidChange(const std::shared_ptr<UITextField> &textField);
  void layoutSubviews() override;

private:
  std::weak_ptr<EDSendCourseCopyViewEmailFieldDelegate> m_textFieldDelegate;
  UILabelPtr m_recipientInfoLabel, m_recipientDescriptionLabel, m_sendErrorLabel;
  EDCellTextFieldPtr m_recipientEmailField;
};

class EDSendCourseCopyViewController : public EDBlockBasedModalViewController,
                                       public EDSendCourseCopyViewEmailFieldDelegate,
                                       public UIAlertViewDelegate {
public:
  enum SendType : unsigned { SendCopy = 0, SendTransfer = 1, SendInvitation = 2 };
  static constexpr int kMaximumContributors = 5;
  using ContributorBlock = std::function<void(const std::shared_ptr<LMRCourseTeacher> &)>;

  // initWithLiteCourse:sendCourseType: (types 0 and 1) and initWithSendCourseType: (type 2).
  EDSendCourseCopyViewController(std::shared_ptr<LMRLiteCourse> course, unsigned sendType)
      : m_liteCourse(std::move(course)), m_sendType(sendType) {}
  explicit EDSendCourseCopyViewController(unsigned sendType) : m_sendType(sendType) {}

  unsigned sendType() const { return m_sendType; }
  const std::shared_ptr<LMRLiteCourse> &liteCourse() const { return m_liteCourse; }
  void setContributorBlock(ContributorBlock block) { m_contributorBlock = std::move(block); }
  const std::shared_ptr<EDSendCourseCopyView> &courseCopyView() const { return m_courseCopyView; }
  const UIBarButtonItemPtr &sendItem() const { return m_sendItem; }
  const UIBarButtonItemPtr &cancelItem() const { return m_cancelItem; }
  const UIAlertViewPtr &shownAlert() const { return m_alert; }
  QString recipient() const;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void loadMyViewNowThatMyBoundsAreCorrect();
  void textFieldDidChange(const std::shared_ptr<UITextField> &textField) override;
  void updateNextButton();
  void sendTapped();
  void cancelTapped();
  void presentSuccess();
  void handlePossibleTeacherAffiliationProblem(NSInteger result);
  void handleTransferResult(NSUInteger result);
  void handlePossibleContributorErrors(const NSErrorPtr &error);
  void startSendingAnimation();
  void stopSendingAnimation();
  void enableControls();
  void presentErrorLine(const QString &text);
  void genericError();
  void transferToRecipientAlreadyInProgress();

  void didDismissWithButtonIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  QString title() const;
  void setControlsEnabled(bool enabled);

  std::shared_ptr<LMRLiteCourse> m_liteCourse;
  unsigned m_sendType;
  ContributorBlock m_contributorBlock;
  std::shared_ptr<EDSendCourseCopyView> m_courseCopyView;
  EDProgressViewPtr m_checkingZelvarIdView;
  UIBarButtonItemPtr m_sendItem, m_cancelItem;
  UIAlertViewPtr m_alert;
  bool m_contentBuilt = false; // the content is built once, when the bounds are final
};
