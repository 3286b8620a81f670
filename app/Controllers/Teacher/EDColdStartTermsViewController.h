#pragma once
// The terms step of teacher onboarding: the terms text the server asks to be agreed (also sent by
// e-mail as plain text), Agree with its confirmation, then the save. Opened alone it updates the
// session's teacher and offers Cancel; pushed from the sign-up step it saves that step's teacher
// and goes Back. Agree works before the text has arrived, and without one.

#include "Controllers/Teacher/EDColdStartCommonViewController.h"

#include "Services/Mail/MFMailComposeViewController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

class EDColdStartTermsViewController : public EDColdStartCommonViewController, public MFMailComposeViewControllerDelegate {
public:
  // initWithTeacher:nexStep:completion: (a nil teacher: the session's).
  EDColdStartTermsViewController(const std::shared_ptr<LMRTeacher> &teacher, NSUInteger nextStep, Completion completion);

  const QString &tos() const { return m_tos; }
  void setTos(const QString &tos);
  const UILabelPtr &titleLabel() const { return m_titleLabel; }
  const UIButtonPtr &emailButton() const { return m_emailButton; }
  const UILabelPtr &tosLabel() const { return m_tosLabel; }
  const std::shared_ptr<MFMailComposeViewController> &mailComposeController() const { return m_mailComposeController; }
  const UIAlertViewPtr &confirmation() const { return m_confirmation; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void agreeTapped();
  void emailButtonTapped();
  void cancelButtonTapped();
  void backButtonTapped();
  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  QString m_tos;
  UILabelPtr m_titleLabel, m_tosLabel;
  UIButtonPtr m_emailButton;
  std::shared_ptr<MFMailComposeViewController> m_mailComposeController;
  UIAlertViewPtr m_confirmation;
  CGRect m_oldBounds = CGRectZero;
};
