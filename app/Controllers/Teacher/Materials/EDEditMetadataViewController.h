#pragma once
// "Edit Material Info": the name, author, description (plain text; "<br>" line breaks on the
// server), explicit flag and licence of an existing material that is not a web link, saved with
// one PUT. The edits go into a copy of the material that replaces the form's material only when
// the server has taken it; a failed save leaves the form editable with what was typed. Outcomes go
// out as the material notifications; the delegate hears when the form has gone.

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Controllers/Teacher/Materials/EDFormKeyboardInset.h"
#include "Controllers/Teacher/Materials/EDLicenseType.h"
#include "Controllers/Teacher/Materials/EDLicenseViewController.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Controls/EDNetworkBarButtonItem.h"
#include "Shell/Views/EDLoadingView.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRMaterialService.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <vector>

class UIAlertView;

using EDEditMetadataViewDelegate = EDTeacherAddMaterialDelegate;

class EDEditMetadataViewController : public UIViewController,
                                     public EDMaterialLicenseViewControllerDelegate,
                                     public UITextViewDelegate {
public:
  EDEditMetadataViewController();

  const LMRMaterialPtr &material() const { return m_material; }
  // Fills the form (loads the view).
  void setMaterial(const LMRMaterialPtr &material);
  std::weak_ptr<EDEditMetadataViewDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::weak_ptr<EDEditMetadataViewDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<LMRMaterialService> &service() const { return m_service; }
  const std::vector<EDLicenseTypePtr> &licenses() const { return m_licenses; }
  const EDLicenseTypePtr &currentLicense() const { return m_currentLicense; }
  // The explicit switch or the licence differs from the material.
  bool isDirty() const;
  bool isSaving() const { return m_saving; }

  // Made on first use and kept.
  const UIScrollViewPtr &scrollView();
  const UIViewPtr &materialHeaderWrapper();
  const EDCellTextFieldPtr &materialNameField();
  const EDCellTextFieldPtr &materialAuthorField();
  const UILabelPtr &descriptionLabel();
  const UITextViewPtr &materialDescriptionTextView();
  const UIViewPtr &explicitMaterialWrapper();
  const UILabelPtr &explicitMaterialLabel();
  const UISwitchPtr &explicitMaterialSwitch();
  const EDCellButtonPtr &chooseLicenseButton();
  const UIBarButtonItemPtr &cancelBarButtonItem();
  const EDNetworkBarButtonItemPtr &saveBarButtonItem();
  const EDLoadingViewPtr &loadingView();
  // The form's last alert (a failed save).
  const std::shared_ptr<UIAlertView> &shownAlert() const { return m_alert; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void didSelectLicense(const EDLicenseTypePtr &license) override;
  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                              const QString &text) override;
  void textViewDidChange(const UITextViewPtr &textView) override;

  void didTapCancel();
  void didTapSave();
  void didTapLicense();
  void explicitChanged();
  void validateNameField();

  bool readyForSave() const;
  void updateNavigationbar();
  // The length after trimming spaces and tabs at both ends.
  static qsizetype validateStringLength(const QString &text);

private:
  std::shared_ptr<EDEditMetadataViewController> me();
  void setupNavigationbar();
  // The form's values in a copy of the material.
  LMRMaterialPtr updateMaterialData() const;
  void showLoadingView();
  void hideLoadingView();
  void saveFailed(const NSErrorPtr &error);
  void showLicense(const EDLicenseTypePtr &license);
  UIViewPtr overlayHost();

  LMRMaterialPtr m_material;
  std::weak_ptr<EDEditMetadataViewDelegate> m_delegate;
  std::shared_ptr<LMRMaterialService> m_service;
  std::vector<EDLicenseTypePtr> m_licenses;
  EDLicenseTypePtr m_currentLicense;
  QString m_filledDescription;
  bool m_switchTouched = false, m_saving = false;
  UIScrollViewPtr m_scrollView;
  UIViewPtr m_materialHeaderWrapper, m_explicitMaterialWrapper;
  EDCellTextFieldPtr m_materialNameField, m_materialAuthorField;
  UILabelPtr m_descriptionLabel, m_explicitMaterialLabel;
  UITextViewPtr m_materialDescriptionTextView;
  UISwitchPtr m_explicitMaterialSwitch;
  EDCellButtonPtr m_chooseLicenseButton;
  UIBarButtonItemPtr m_cancelBarButtonItem;
  EDNetworkBarButtonItemPtr m_saveBarButtonItem;
  EDLoadingViewPtr m_loadingView;
  std::shared_ptr<UIAlertView> m_alert;
  EDFormKeyboardInset m_keyboard;
};
