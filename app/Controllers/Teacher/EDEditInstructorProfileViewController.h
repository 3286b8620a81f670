#pragma once
// "My Instructor Profile": the teacher's own profile in the form's mode 2, filled from the session's
// teacher; Save sends a copy of the teacher with the form's values (the picture only when it was
// changed here), and only a saved profile closes the sheet. A refused save keeps the input.

#include "Controllers/Teacher/EDEditInstructorProfileView.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDEditInstructorProfileViewController : public UIViewController, public EDEditInstructorProfileViewDelegate {
public:
  EDEditInstructorProfileViewController() = default;

  // Made on first use.
  const EDEditInstructorProfileViewPtr &editInstructorProfileView();
  const UIBarButtonItemPtr &cancelItem() const { return m_cancelItem; }
  const UIBarButtonItemPtr &saveItem() const { return m_saveItem; }
  const UIAlertViewPtr &shownAlert() const { return m_alert; }
  bool isSaving() const { return m_saving; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool disablesAutomaticKeyboardDismissal() const override { return false; }
  void loadInstructorInfo();
  void cancelTapped();
  void saveTapped();
  void editInstructorProfileViewValidationStatusDidChange(EDEditInstructorProfileView *view, NSInteger status) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDEditInstructorProfileViewController> self() {
    return std::static_pointer_cast<EDEditInstructorProfileViewController>(shared_from_this());
  }
  void fillForm();

  EDEditInstructorProfileViewPtr m_editInstructorProfileView;
  UIBarButtonItemPtr m_cancelItem, m_saveItem;
  UIAlertViewPtr m_alert;
  bool m_saving = false;
};
