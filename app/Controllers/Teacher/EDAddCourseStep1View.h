#pragma once
// The texts of a new course: name, short name and department rows, the cover preview with its
// caption and Edit button, and the rich-text description. Valid while the four texts are filled;
// the description is kept above the keyboard.

#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "Shell/Views/EDContainerView.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"

#include "Foundation/NSNotification.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

#include <memory>

class EDAddCourseStep1ViewValidation {
public:
  virtual ~EDAddCourseStep1ViewValidation() = default;
  virtual void validationStateChanged(bool valid) = 0;
};

class EDAddCourseStep1View;
using EDAddCourseStep1ViewPtr = std::shared_ptr<EDAddCourseStep1View>;

class EDAddCourseStep1View : public UIScrollView, public UITextFieldDelegate, public UITextViewDelegate {
public:
  static constexpr CGFloat kTopPadding = 32;
  static constexpr CGFloat kLeftPadding = 32;
  static constexpr CGFloat kRightPadding = 32;
  static constexpr CGFloat kInfoLabelLeftPadding = 34;
  static constexpr CGFloat kDescriptionTextLeftPadding = 42;
  static constexpr CGFloat kBioTextViewHeight = 250;
  static constexpr CGFloat kEditButtonHeight = 24;
  static constexpr CGFloat kCourseInfoContainerLeftPadding = 32 + 108 + 28;
  static constexpr CGFloat kPreviewWidth = 108;
  static constexpr CGFloat kPreviewHeight = 135;
  static constexpr CGFloat kBottomMargin = 32;

  // initWithFrame:.
  static EDAddCourseStep1ViewPtr make(const CGRect &frame);
  explicit EDAddCourseStep1View(const CGRect &frame) : UIScrollView(frame) {}
  ~EDAddCourseStep1View() override;

  std::shared_ptr<EDAddCourseStep1ViewValidation> validationDelegate() const { return m_validationDelegate.lock(); }
  void setValidationDelegate(const std::weak_ptr<EDAddCourseStep1ViewValidation> &d) { m_validationDelegate = d; }

  const LMRRichTextViewPtr &descriptionTextView() const { return m_descriptionTextView; }
  const EDCellTextFieldPtr &courseNameTextField() const { return m_courseNameTextField; }
  const EDCellTextFieldPtr &shortNameTextField() const { return m_shortNameTextField; }
  const EDCellTextFieldPtr &departmentTextField() const { return m_departmentTextField; }
  const UIImageViewPtr &coursePreviewImageView() const { return m_coursePreviewImageView; }
  const UILabelPtr &coursePreviewImageTitle() const { return m_coursePreviewImageTitle; }
  const UIViewPtr &coursePreviewImageTitleBox() const { return m_coursePreviewImageTitleBox; }
  const UIImagePtr &courseImage() const { return m_courseImage; }
  void setCourseImage(const UIImagePtr &image) { m_courseImage = image; }
  const UIButtonPtr &editButton() const { return m_editButton; }
  const EDContainerViewPtr &courseInfoContainer() const { return m_courseInfoContainer; }
  const UILabelPtr &requiredFieldsLabel() const { return m_requiredFieldsLabel; }
  const UILabelPtr &courseDescriptionLabel() const { return m_courseDescriptionLabel; }
  const CGRect &keyboardRect() const { return m_keyboardRect; }
  CGFloat bottomMargin() const { return m_bottomMargin; }

  bool isValid() const { return m_valid; }
  void setValid(bool valid);
  void validateForm();
  static QString descriptionPlaceholderString();
  static NSAttributedStringPtr descriptionPlaceholderText();

  void textFieldDidChange(const UIControlPtr &sender);
  void textViewDidChange(const UITextViewPtr &textView) override;
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;

  bool isFirstResponder() const override;
  bool resignFirstResponder() override;

  void keyboardWillShow(const CGRect &keyboardEndFrameInWindow);
  void keyboardWillHide();
  void scrollRectToVisibleInViewVerticalPadding(const CGRect &rect, const UIViewPtr &view, CGFloat padding);

  void layoutSubviews() override;

private:
  void build();
  void registerForKeyboardNotifications();
  UIViewPtr rootView() const;

  std::weak_ptr<EDAddCourseStep1ViewValidation> m_validationDelegate;
  LMRRichTextViewPtr m_descriptionTextView;
  EDCellTextFieldPtr m_courseNameTextField, m_shortNameTextField, m_departmentTextField;
  UIImageViewPtr m_coursePreviewImageView;
  UILabelPtr m_coursePreviewImageTitle;
  UIViewPtr m_coursePreviewImageTitleBox;
  UIImagePtr m_courseImage;
  UIButtonPtr m_editButton;
  bool m_valid = false;
  EDContainerViewPtr m_courseInfoContainer;
  UILabelPtr m_requiredFieldsLabel, m_courseDescriptionLabel;
  CGRect m_keyboardRect = CGRectZero;
  CGFloat m_bottomMargin = kBottomMargin;
  bool m_observingKeyboard = false;
};
