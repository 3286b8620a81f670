#pragma once
// The form of a web-link material: name, author, link and description, with the feed
// subscription offered for a feed (add mode, a course open, not for a post) or the explicit switch
// (edit mode). Add files the previewed link in the open course or, with none open, in the
// teacher's own library; Save sends an edited web link. Outcomes go out as the material
// notifications; the delegate hears when the form has gone.

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Controllers/Teacher/Materials/EDFormKeyboardInset.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDLoadingView.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRURLPreview.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class UIAlertView;

class EDEnhancedLinkMetadataViewController : public UIViewController,
                                             public UITextFieldDelegate,
                                             public UITextViewDelegate {
public:
  EDEnhancedLinkMetadataViewController() { setEdgesForExtendedLayout(UIRectEdgeNone); }

  EDTeacherAddMaterialDelegateWeak delegate() const { return m_delegate; }
  void setDelegate(const EDTeacherAddMaterialDelegateWeak &delegate) { m_delegate = delegate; }
  const LMRURLPreviewPtr &previewUrl() const { return m_previewUrl; }
  void setPreviewUrl(const LMRURLPreviewPtr &preview) { m_previewUrl = preview; }
  bool isEditingMaterial() const { return m_isEditingMaterial; }
  void setIsEditingMaterial(bool editing) { m_isEditingMaterial = editing; }
  bool isAddingToPost() const { return m_isAddingToPost; }
  void setIsAddingToPost(bool adding) { m_isAddingToPost = adding; }
  const LMRMaterialPtr &material() const { return m_material; }
  void setMaterial(const LMRMaterialPtr &material) { m_material = material; }
  bool isCourseMaterial() const { return m_isCourseMaterial; }
  bool isDirty() const { return m_isDirty; }
  bool isSaving() const { return m_saving; }

  // Each loads the view.
  void setNameFieldText(const QString &text);
  void setAuthorFieldText(const QString &text);
  void setLinkFieldText(const QString &text);
  void setDescriptionFieldText(const QString &text);

  // Made on first use and kept.
  const UIScrollViewPtr &scrollView();
  const UIViewPtr &headerWrapper();
  const UITextFieldPtr &nameField();
  const UITextFieldPtr &authorField();
  const UITextFieldPtr &urlField();
  const UIImageViewPtr &previewImage();
  const UITextViewPtr &descriptionTextView();
  const UIViewPtr &rssWrapper();
  const EDCellButtonPtr &explictButton();
  const UISwitchPtr &explicitMaterialSwitch();
  const UIBarButtonItemPtr &addButton();
  const UIBarButtonItemPtr &saveButton();
  const UIBarButtonItemPtr &cancelButton();
  const EDLoadingViewPtr &loadingView();
  // The form's last alert (a failed save).
  const std::shared_ptr<UIAlertView> &shownAlert() const { return m_alert; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void didTapCancel();
  void didTapAdd();
  void didTapSave();
  void didTapSubscribe();
  void explicitChanged();
  void validateNameField();
  void textFieldDidBeginEditing(const UITextFieldPtr &textField) override;
  void textFieldDidEndEditing(const UITextFieldPtr &textField) override;
  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                              const QString &text) override;
  void textViewDidChange(const UITextViewPtr &textView) override;

  bool allowRSSSubscription() const;
  bool readyForSave() const;
  void displayWebLinkImage();
  // Empty for nil or white space; otherwise the text content of the HTML, trimmed.
  static QString parsedDescriptionText(const QString &text);

private:
  std::shared_ptr<EDEnhancedLinkMetadataViewController> me();
  void updateNavigationBarWithValidation();
  void updateNavigationbarItems();
  void updateImage(const UIImagePtr &image);
  void showVeil();
  void hideVeil();
  // Without an error: the veil goes, "didAddMaterial", the dismissal; YES then.
  bool addSucceeded(const LMRMaterialPtr &material, const NSErrorPtr &error);
  void addLinkToCourse();
  void addLinkToTeacherMaterials();
  void dismissViewController();
  void showServerError();
  void showGenericError();
  void showAlertThenDeselect(const QString &title);
  void saveFailed();
  UILabelPtr rowLabel(const QString &text, CGFloat y, CGFloat width);
  UITextFieldPtr rowField(const QString &placeholder, CGFloat y);

  EDTeacherAddMaterialDelegateWeak m_delegate;
  LMRURLPreviewPtr m_previewUrl;
  LMRMaterialPtr m_material;
  bool m_isEditingMaterial = false, m_isAddingToPost = false, m_isCourseMaterial = false, m_isDirty = false;
  bool m_saving = false;
  UIScrollViewPtr m_scrollView;
  UIViewPtr m_headerWrapper, m_rssWrapper;
  UITextFieldPtr m_nameField, m_authorField, m_urlField;
  UIImageViewPtr m_previewImage;
  UILabelPtr m_descriptionLabel;
  UITextViewPtr m_descriptionTextView;
  EDCellButtonPtr m_explictButton;
  UISwitchPtr m_explicitMaterialSwitch;
  UIBarButtonItemPtr m_addButton, m_saveButton, m_cancelButton;
  EDLoadingViewPtr m_loadingView;
  std::shared_ptr<UIAlertView> m_alert;
  EDFormKeyboardInset m_keyboard;
  QString m_shownImageURL;
};
