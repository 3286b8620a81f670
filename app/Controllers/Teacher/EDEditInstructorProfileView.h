#pragma once
// The one form of a teacher's instructor profile, in one of three modes: 1 sign-up (picture,
// institution name and type, biography), 2 the teacher's own profile (names locked, institution
// from the teacher's list, the store account shown), 4 a course's instructor (names, job title,
// the students' e-mail permission and address, a rich-text biography). It only collects and
// checks: after every change it works out whether the form is complete and tells its delegate
// when that answer changes. What is edited is kept above the keyboard.

#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDAvatarView.h"
#include "Shell/Views/EDContainerView.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextView.h"

#include <memory>

class EDEditInstructorProfileView;
class EDGenericPropertyListViewController;
class EDInstitutionPickerViewController;
class LMRGenericProperty;
class UINavigationController;
using EDEditInstructorProfileViewPtr = std::shared_ptr<EDEditInstructorProfileView>;

class EDEditInstructorProfileViewDelegate {
public:
  virtual ~EDEditInstructorProfileViewDelegate() = default;
  virtual void editInstructorProfileViewValidationStatusDidChange(EDEditInstructorProfileView *view, NSInteger status) {
    (void)view, (void)status;
  }
};

class EDEditInstructorProfileView : public UIScrollView,
                                    public UITextFieldDelegate,
                                    public UITextViewDelegate,
                                    public EDAvatarViewDelegate,
                                    public LMRPhotoUtilDelegate {
public:
  static constexpr NSInteger kModeSignUp = 1;
  static constexpr NSInteger kModeProfile = 2;
  static constexpr NSInteger kModeCourseInstructor = 4;
  static constexpr NSInteger kStatusIncomplete = 2;
  static constexpr NSInteger kStatusComplete = 4;
  static constexpr CGFloat kSidePadding = 32;
  static constexpr CGFloat kDescriptionPadding = 42;
  static constexpr CGFloat kBioHeight = 200;
  static constexpr CGFloat kRowHeight = 44;
  static constexpr CGFloat kBottomPadding = 32;

  // initWithFrame:mode:navigationController:.
  static EDEditInstructorProfileViewPtr make(const CGRect &frame, NSInteger mode,
                                             const std::shared_ptr<UINavigationController> &navigationController);
  EDEditInstructorProfileView(const CGRect &frame, NSInteger mode);
  ~EDEditInstructorProfileView() override;

  NSInteger mode() const { return m_mode; }
  std::shared_ptr<UINavigationController> navigationController() const { return m_navigationController.lock(); }
  std::shared_ptr<EDEditInstructorProfileViewDelegate> editProfileViewDelegate() const { return m_delegate.lock(); }
  void setEditProfileViewDelegate(const std::weak_ptr<EDEditInstructorProfileViewDelegate> &d) { m_delegate = d; }
  NSInteger validationStatus() const { return m_validationStatus; }

  QString prefix() const;
  void setPrefix(const QString &prefix);
  QString firstName() const;
  void setFirstName(const QString &name);
  QString lastName() const;
  void setLastName(const QString &name);
  QString title() const;
  void setTitle(const QString &title);
  QString institution() const;
  void setInstitution(const QString &institution);
  const std::shared_ptr<LMRGenericProperty> &institutionType() const { return m_institutionType; }
  void setInstitutionType(const std::shared_ptr<LMRGenericProperty> &type);
  const QVariant &institutionTypeCode() const { return m_institutionTypeCode; }
  bool allowStudentsToEmail() const;
  void setAllowStudentsToEmail(bool allow);
  // Empty while the permission is off, whatever the row holds.
  QString email() const;
  void setEmail(const QString &email);
  // Null while the placeholder shows; HTML in mode 4, plain text otherwise.
  QString bio();
  void setBio(const QString &bio);
  UIImagePtr avatarImage() const;
  void setAvatarImage(const UIImagePtr &image);
  void setAvatarImageURL(const QString &url);
  bool avatarImageChanged() const { return m_avatarImageChanged; }
  const QString &zelvarId() const { return m_zelvarId; }
  void setZelvarId(const QString &zelvarId);

  // The names, title and biography onto a teacher or course teacher being saved, and the picture
  // only where it changed here (sent inline, with the stored references cleared).
  template <class Teacher> void writeProfileInto(Teacher &teacher) {
    teacher.setSalutation(prefix());
    teacher.setFirstName(firstName());
    teacher.setLastName(lastName());
    teacher.setTitle(title());
    teacher.setDescription(bio());
    if (!avatarImageChanged()) return;
    const auto image = avatarImage();
    teacher.setOriginalFilename(QStringLiteral("profile-pic.jpg"));
    teacher.setImageURL(image ? ED::base64Image(image) : QString());
    teacher.setImageUrl(QString());
    teacher.setImageRef(QString());
  }

  static QString bioPlaceholderString();
  // Japanese, Chinese and Korean devices put the family name first.
  static bool namesFamilyFirst();

  // The parts (nil where the mode has none).
  const EDAvatarViewPtr &avatarView() const { return m_avatarView; }
  const UIButtonPtr &editButton() const { return m_editButton; }
  const UILabelPtr &zelvarIdLabel() const { return m_zelvarIdLabel; }
  const EDContainerViewPtr &basicInfoContainer() const { return m_basicInfoContainer; }
  const EDCellTextFieldPtr &prefixRow() const { return m_prefixRow; }
  const EDCellTextFieldPtr &firstNameRow() const { return m_firstNameRow; }
  const EDCellTextFieldPtr &lastNameRow() const { return m_lastNameRow; }
  const EDCellTextFieldPtr &titleRow() const { return m_titleRow; }
  const UILabelPtr &courseExplanationLabel() const { return m_courseExplanationLabel; }
  const EDContainerViewPtr &institutionContainer() const { return m_institutionContainer; }
  const EDCellButtonPtr &institutionButton() const { return m_institutionButton; }
  const EDCellTextFieldPtr &institutionRow() const { return m_institutionRow; }
  const EDCellButtonPtr &institutionTypeButton() const { return m_institutionTypeButton; }
  const EDContainerViewPtr &emailContainer() const { return m_emailContainer; }
  const EDCellButtonPtr &emailPermissionButton() const { return m_emailPermissionButton; }
  const std::shared_ptr<UISwitch> &emailSwitch() const { return m_emailSwitch; }
  const EDCellTextFieldPtr &emailRow() const { return m_emailRow; }
  const UILabelPtr &bioCaption() const { return m_bioCaption; }
  const UITextViewPtr &bioTextView() const { return m_bioTextView; }
  const UILabelPtr &bioExplanationLabel() const { return m_bioExplanationLabel; }
  const std::shared_ptr<EDInstitutionPickerViewController> &institutionPicker() const { return m_institutionPicker; }
  const std::shared_ptr<EDGenericPropertyListViewController> &institutionTypePicker() const {
    return m_institutionTypePicker;
  }
  const LMRPhotoUtilPtr &photoUtil() const { return m_photoUtil; }
  CGFloat bottomPadding() const { return m_bottomPadding; }

  void validate();
  void institutionButtonTapped();
  void institutionTypeButtonTapped();
  void editTapped();
  void emailSwitchChanged();
  void textFieldDidChange(const UIControlPtr &sender);

  bool becomeFirstResponder() override;
  bool isFirstResponder() const override;
  bool resignFirstResponder() override;
  UIViewControllerPtr parentViewController() const;
  void keyboardWillShow(const CGRect &keyboardEndFrameInWindow);
  void keyboardWillHide();

  void textViewDidChange(const UITextViewPtr &textView) override;
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  void avatarViewDidTapAvatarPhotoFromRect(const EDAvatarViewPtr &view, const CGRect &rect) override;
  void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) override;
  void layoutSubviews() override;

private:
  void build(const std::shared_ptr<UINavigationController> &navigationController);
  void buildBasicInfo(const std::shared_ptr<UITextFieldDelegate> &fieldDelegate);
  void showBioPlaceholder();
  bool showsBioPlaceholder() const;
  void presentPhotoChoicesFromRect(const CGRect &rect);
  void takePickerChoices();
  void layoutParts(CGFloat width);
  UIViewPtr rootView() const;
  std::shared_ptr<EDEditInstructorProfileView> self() {
    return std::static_pointer_cast<EDEditInstructorProfileView>(shared_from_this());
  }

  NSInteger m_mode;
  std::weak_ptr<UINavigationController> m_navigationController;
  std::weak_ptr<EDEditInstructorProfileViewDelegate> m_delegate;
  NSInteger m_validationStatus = 0;
  std::shared_ptr<LMRGenericProperty> m_institutionType;
  QVariant m_institutionTypeCode;
  bool m_avatarImageChanged = false;
  QString m_zelvarId;
  CGFloat m_bottomPadding = kBottomPadding;
  bool m_observingKeyboard = false;
  bool m_takingPickerChoices = false;

  EDAvatarViewPtr m_avatarView;
  UIButtonPtr m_editButton;
  UILabelPtr m_zelvarIdLabel;
  EDContainerViewPtr m_basicInfoContainer;
  EDCellTextFieldPtr m_prefixRow, m_firstNameRow, m_lastNameRow, m_titleRow;
  UILabelPtr m_courseExplanationLabel;
  EDContainerViewPtr m_institutionContainer;
  EDCellButtonPtr m_institutionButton;
  EDCellTextFieldPtr m_institutionRow;
  EDCellButtonPtr m_institutionTypeButton;
  EDContainerViewPtr m_emailContainer;
  EDCellButtonPtr m_emailPermissionButton;
  std::shared_ptr<UISwitch> m_emailSwitch;
  EDCellTextFieldPtr m_emailRow;
  UILabelPtr m_bioCaption;
  UITextViewPtr m_bioTextView;
  LMRRichTextViewPtr m_richBioTextView;
  UILabelPtr m_bioExplanationLabel;
  std::shared_ptr<EDInstitutionPickerViewController> m_institutionPicker;
  std::shared_ptr<EDGenericPropertyListViewController> m_institutionTypePicker;
  LMRPhotoUtilPtr m_photoUtil;
};
