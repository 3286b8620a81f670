#pragma once
// "Enter a Link": the first step of every link import. The typed or pasted address is trimmed,
// checked and completed with "http://", the server previews it, and the preview goes on to the
// store link review (a store item the server allows) or to the web-link form (anything else).
// Root of a modal navigation controller in the form-sheet style.

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Teacher/LMRMaterialService.h"
#include "Teacher/LMRURLPreview.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDEnhancedLinkMetadataViewController;
class UIAlertView;

class EDEnhancedLinkViewController : public UIViewController,
                                     public UITextFieldDelegate,
                                     public EDTeacherAddMaterialDelegate {
public:
  EDEnhancedLinkViewController() { setEdgesForExtendedLayout(UIRectEdgeNone); }

  EDTeacherAddMaterialDelegateWeak delegate() const { return m_delegate; }
  void setDelegate(const EDTeacherAddMaterialDelegateWeak &delegate) { m_delegate = delegate; }
  bool isAddingToPost() const { return m_isAddingToPost; }
  void setIsAddingToPost(bool adding) { m_isAddingToPost = adding; }

  // Made on first use and kept.
  const UITextFieldPtr &urlField();
  const UITextViewPtr &instructionTextView();
  const UIBarButtonItemPtr &enterButton();
  const UIBarButtonItemPtr &cancelButton();
  const UIViewPtr &loadingView();
  const std::shared_ptr<EDEnhancedLinkMetadataViewController> &enhancedLinkMetadataViewController();
  // The alert the screen showed last (invalid address, failed check).
  const std::shared_ptr<UIAlertView> &shownAlert() const { return m_alert; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void didTapEnterLink();
  void didTapCancel();
  void textFieldChanged();
  bool shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &textField, NSRange range,
                                                      const QString &string) override;
  bool textFieldShouldReturn(const UITextFieldPtr &textField) override;
  void didDismissViewController() override;

  void handleLinkTypeForPreViewUrl(const LMRURLPreviewPtr &preview);
  // A scheme and a host.
  static bool validateURLString(const QString &string);
  // Any white space, line break or control character.
  static bool checkForSpaces(const QString &string);
  bool isEmptyURL() const;
  void hideKeyboard();
  void prepopulateURLField();
  bool isChecking() const { return m_checking; }

private:
  std::shared_ptr<EDEnhancedLinkViewController> me();
  void updateEnterButton(const QString &text);
  void showChecking();
  void endChecking();
  void showAlert(const QString &message);
  void pushIfAbsent(const UIViewControllerPtr &controller);

  EDTeacherAddMaterialDelegateWeak m_delegate;
  bool m_isAddingToPost = false;
  bool m_checking = false;
  UITextFieldPtr m_urlField;
  UITextViewPtr m_instructionTextView;
  UIBarButtonItemPtr m_enterButton, m_cancelButton;
  UIViewPtr m_loadingView;
  std::shared_ptr<EDEnhancedLinkMetadataViewController> m_metadataViewController;
  std::shared_ptr<UIAlertView> m_alert;
};
