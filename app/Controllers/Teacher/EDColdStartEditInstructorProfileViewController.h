#pragma once
// The sign-up step of teacher onboarding: the instructor form's sign-up mode (picture, institution
// and its type, biography), filled with the names of the wake answer. Next builds the teacher and
// either saves it here (no terms to agree) or pushes the terms step with it.

#include "Controllers/Teacher/EDColdStartCommonViewController.h"
#include "Controllers/Teacher/EDEditInstructorProfileView.h"

#include "UIKit/UIBarButtonItem.h"

class EDColdStartEditInstructorProfileViewController : public EDColdStartCommonViewController,
                                                        public EDEditInstructorProfileViewDelegate {
public:
  // initWithNextStep:completion:.
  EDColdStartEditInstructorProfileViewController(NSUInteger nextStep, Completion completion)
      : EDColdStartCommonViewController(nextStep, std::move(completion)) {}

  // Made on first use.
  const EDEditInstructorProfileViewPtr &editInstructorProfileView();
  const UIBarButtonItemPtr &cancelItem() const { return m_cancelItem; }
  const UIBarButtonItemPtr &nextItem() const { return m_nextItem; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void loadInstructorProfile();
  void cancelTapped();
  void nextTapped();
  void editInstructorProfileViewValidationStatusDidChange(EDEditInstructorProfileView *view, NSInteger status) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  EDEditInstructorProfileViewPtr m_editInstructorProfileView;
  UIBarButtonItemPtr m_cancelItem, m_nextItem;
};
