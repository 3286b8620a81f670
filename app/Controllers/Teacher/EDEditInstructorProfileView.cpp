#include "Controllers/Teacher/EDEditInstructorProfileView.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/EDInstitutionPickerViewController.h"
#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Controllers/Teacher/Materials/EDGenericPropertyListViewController.h"
#include "Network/LMRQXSession.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRGenericProperty.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

#include <cmath>

namespace {
constexpr CGFloat kEDProfileSpacing = 8;
constexpr CGFloat kEDProfileLineHeight = 23;
constexpr double kEDProfileKeyboardAnimation = 0.33;

QString EDProfile_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

NSParagraphStylePtr EDProfile_bioParagraph() {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setMinimumLineHeight(kEDProfileLineHeight);
  style->setMaximumLineHeight(kEDProfileLineHeight);
  return style;
}

EDCellTextFieldPtr EDProfile_row(const char *title, const char *placeholder,
                                 const std::shared_ptr<UITextFieldDelegate> &delegate) {
  auto row = EDTeacherFormSheetConstants::newTextFieldWithTitle(EDProfile_text(title), EDProfile_text(placeholder), delegate);
  row->setFrame(CGRectMake(0, 0, 0, EDEditInstructorProfileView::kRowHeight));
  row->setBottomBorderHidden(true);
  return row;
}

EDCellButtonPtr EDProfile_button(const QString &title) {
  auto button = EDCellButton::buttonWithTitle(title);
  button->setFrame(CGRectMake(0, 0, 0, EDEditInstructorProfileView::kRowHeight));
  button->setIsShowCarrot(true);
  button->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  button->setBorderColor(EDThemeNotebook::sharedTheme()->teacherDividerLineColor());
  button->setRightTitleTextColor(UIColor::grayColor());
  return button;
}

UILabelPtr EDProfile_explanation(const QString &text) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setNumberOfLines(0);
  label->setAttributedText(EDTeacherFormSheetConstants::explanationAttributedStringForString(text));
  return label;
}

void EDProfile_lockRow(const EDCellTextFieldPtr &row, bool locked) {
  row->rightTextField()->setEnabled(!locked);
  const auto colour = locked ? EDThemeNotebook::sharedTheme()->topBorderColor() : UIColor::blackColor();
  row->setLabelColor(colour);
  row->leftLabel()->setTextColor(colour);
  if (locked) row->rightTextField()->setTextColor(colour);
}

CGFloat EDProfile_labelHeight(const UILabelPtr &label, CGFloat width) {
  return std::ceil(label->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height);
}
} // namespace

EDEditInstructorProfileViewPtr EDEditInstructorProfileView::make(const CGRect &frame, NSInteger mode,
                                                                 const std::shared_ptr<UINavigationController> &navigation) {
  auto view = std::make_shared<EDEditInstructorProfileView>(frame, mode);
  view->build(navigation);
  return view;
}

EDEditInstructorProfileView::EDEditInstructorProfileView(const CGRect &frame, NSInteger mode)
    : UIScrollView(frame), m_mode(mode) {}

EDEditInstructorProfileView::~EDEditInstructorProfileView() {
  if (m_observingKeyboard) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

QString EDEditInstructorProfileView::bioPlaceholderString() { return EDProfile_text("Enter bio"); }

bool EDEditInstructorProfileView::namesFamilyFirst() {
  const QStringList preferred = NSLocale::preferredLanguages();
  const QString language =
      preferred.isEmpty() ? NSLocale::currentLocale()->objectForKey(NSLocaleLanguageCode).toString() : preferred.first();
  for (const char *prefix : {"zh", "ja", "ko"})
    if (language.startsWith(QLatin1String(prefix))) return true;
  return false;
}

// MARK: - Building

void EDEditInstructorProfileView::build(const std::shared_ptr<UINavigationController> &navigation) {
  m_navigationController = navigation;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto me = self();
  const auto fieldDelegate = std::static_pointer_cast<UITextFieldDelegate>(me);

  m_avatarView = EDAvatarView::viewWithFallbackMode(m_mode == kModeSignUp ? EDAvatarView::kFallbackAddPhoto
                                                                          : EDAvatarView::kFallbackPlaceholder);
  m_avatarView->setHideLabels(m_mode != kModeSignUp);
  if (m_mode == kModeSignUp) m_avatarView->setLabelsMargin(12);
  m_avatarView->setDelegate(std::static_pointer_cast<EDAvatarViewDelegate>(me));
  addSubview(m_avatarView);
  if (m_mode != kModeSignUp) {
    m_editButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_editButton->setTitleForState(EDProfile_text(m_mode == kModeProfile ? "Edit" : "Change Image"), UIControlStateNormal);
    m_editButton->setTitleColorForState(tintColor(), UIControlStateNormal);
    m_editButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    m_editButton->addTargetActionForControlEvents(me, QStringLiteral("editTapped"), &EDEditInstructorProfileView::editTapped,
                                                  UIControlEventTouchUpInside);
    addSubview(m_editButton);
  }
  if (m_mode == kModeProfile) {
    m_zelvarIdLabel = EDProfile_explanation(QString());
    addSubview(m_zelvarIdLabel);
  }
  if (m_mode != kModeSignUp) buildBasicInfo(fieldDelegate);
  if (m_mode == kModeCourseInstructor) {
    m_courseExplanationLabel = std::make_shared<UILabel>(CGRectZero);
    m_courseExplanationLabel->setNumberOfLines(0);
    m_courseExplanationLabel->setAttributedText(EDTeacherFormSheetConstants::attributedStringWithHighlightColor(
        tintColor(),
        EDProfile_text("This information will be displayed on the instructor page for this course only. To change "
                       "institution for this course go to Overview or Course Settings."),
        {}));
    addSubview(m_courseExplanationLabel);
  }
  if (m_mode != kModeCourseInstructor) {
    m_institutionContainer = EDContainerView::viewWithFrame();
    if (m_mode == kModeProfile) {
      m_institutionButton = EDProfile_button(EDProfile_text("Institution"));
      m_institutionButton->setRightPlaceholderText(EDProfile_text("Choose an Institution"));
      m_institutionButton->setIsTopBorderHidden(true);
      m_institutionButton->setIsBottomBorderHidden(true);
      m_institutionButton->addTargetActionForControlEvents(me, QStringLiteral("institutionButtonTapped"),
                                                           &EDEditInstructorProfileView::institutionButtonTapped,
                                                           UIControlEventTouchUpInside);
      m_institutionContainer->addSubview(m_institutionButton);
    } else {
      m_institutionRow = EDProfile_row("Institution", "Name of school", fieldDelegate);
      m_institutionRow->setTopBorderHidden(true);
      m_institutionTypeButton = EDProfile_button(QString());
      m_institutionTypeButton->setHideTitleLabel(true);
      m_institutionTypeButton->setRightPlaceholderText(EDProfile_text("Choose an institution type"));
      m_institutionTypeButton->setIsBottomBorderHidden(true);
      m_institutionTypeButton->addTargetActionForControlEvents(me, QStringLiteral("institutionTypeButtonTapped"),
                                                               &EDEditInstructorProfileView::institutionTypeButtonTapped,
                                                               UIControlEventTouchUpInside);
      m_institutionContainer->addSubview(m_institutionRow);
      m_institutionContainer->addSubview(m_institutionTypeButton);
    }
    addSubview(m_institutionContainer);
  }
  if (m_mode == kModeCourseInstructor) {
    m_emailContainer = EDContainerView::viewWithFrame();
    m_emailPermissionButton = EDProfile_button(EDProfile_text("Allow Students To Email Instructor"));
    m_emailPermissionButton->setIsTopBorderHidden(true);
    m_emailPermissionButton->setIsBottomBorderHidden(true);
    m_emailSwitch = std::make_shared<UISwitch>();
    m_emailSwitch->addTargetActionForControlEvents(me, QStringLiteral("emailSwitchChanged"),
                                                   &EDEditInstructorProfileView::emailSwitchChanged,
                                                   UIControlEventValueChanged);
    m_emailPermissionButton->setCustomRightView(m_emailSwitch);
    m_emailRow = EDProfile_row("Email Address", "", fieldDelegate);
    const auto field = m_emailRow->rightTextField();
    field->setPlaceholder(QString());
    field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    field->setKeyboardType(UIKeyboardTypeEmailAddress);
    m_emailContainer->addSubview(m_emailPermissionButton);
    m_emailContainer->addSubview(m_emailRow);
    addSubview(m_emailContainer);
    setAllowStudentsToEmail(false);
  }

  m_bioCaption = EDProfile_explanation(EDProfile_text("INSTRUCTOR BIO"));
  addSubview(m_bioCaption);
  if (m_mode == kModeCourseInstructor) {
    m_richBioTextView = LMRRichTextView::make(CGRectZero);
    m_richBioTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(me));
    m_bioTextView = m_richBioTextView;
  } else {
    m_bioTextView = std::make_shared<UITextView>(CGRectZero);
    m_bioTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(me));
  }
  m_bioTextView->setFont(UIFont::systemFontOfSize(16));
  m_bioTextView->setTextColor(UIColor::blackColor());
  m_bioTextView->setBackgroundColor(UIColor::whiteColor());
  m_bioTextView->setTextContainerInset(UIEdgeInsetsMake(8, 8, 8, 8));
  m_bioTextView->layer()->setCornerRadius(6);
  m_bioTextView->setClipsToBounds(true);
  addSubview(m_bioTextView);
  showBioPlaceholder();
  if (m_mode != kModeCourseInstructor) {
    m_bioExplanationLabel = EDProfile_explanation(EDProfile_text(
        "This information will be used when you create a new course. All items are required, but can be edited later."));
    addSubview(m_bioExplanationLabel);
  }

  for (const auto &row : {m_prefixRow, m_firstNameRow, m_lastNameRow, m_titleRow, m_institutionRow, m_emailRow})
    if (row)
      row->rightTextField()->addTargetActionForControlEvents(me, QStringLiteral("textFieldDidChange:"),
                                                             &EDEditInstructorProfileView::textFieldDidChange,
                                                             UIControlEventEditingChanged);

  const auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<EDEditInstructorProfileView> weak = me;
  center->addObserver(
      this,
      [weak](const NSNotification &notification) {
        if (const auto form = weak.lock())
          form->keyboardWillShow(notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>());
      },
      UIKeyboardWillShowNotification);
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto form = weak.lock()) form->keyboardWillHide();
      },
      UIKeyboardWillHideNotification);
  m_observingKeyboard = true;
  setNeedsLayout();
}

void EDEditInstructorProfileView::buildBasicInfo(const std::shared_ptr<UITextFieldDelegate> &fieldDelegate) {
  m_basicInfoContainer = EDContainerView::viewWithFrame();
  m_prefixRow = EDProfile_row("Prefix", "optional", fieldDelegate);
  m_firstNameRow = EDProfile_row("First Name", "Enter first name", fieldDelegate);
  m_lastNameRow = EDProfile_row("Last Name", "Enter last name", fieldDelegate);
  m_titleRow = EDProfile_row("Job_Title", "optional", fieldDelegate);
  if (namesFamilyFirst()) {
    m_lastNameRow->setTopBorderHidden(true);
    for (const auto &row : {m_lastNameRow, m_firstNameRow, m_prefixRow, m_titleRow})
      m_basicInfoContainer->addSubview(row);
  } else {
    m_prefixRow->setTopBorderHidden(true);
    for (const auto &row : {m_prefixRow, m_firstNameRow, m_lastNameRow, m_titleRow})
      m_basicInfoContainer->addSubview(row);
  }
  if (m_mode == kModeProfile) {
    EDProfile_lockRow(m_firstNameRow, true);
    EDProfile_lockRow(m_lastNameRow, true);
  }
  addSubview(m_basicInfoContainer);
}

// MARK: - Values

QString EDEditInstructorProfileView::prefix() const { return m_prefixRow ? m_prefixRow->rightTextField()->text() : QString(); }
QString EDEditInstructorProfileView::firstName() const {
  return m_firstNameRow ? m_firstNameRow->rightTextField()->text() : m_avatarView->firstName();
}
QString EDEditInstructorProfileView::lastName() const {
  return m_lastNameRow ? m_lastNameRow->rightTextField()->text() : m_avatarView->lastName();
}
QString EDEditInstructorProfileView::title() const { return m_titleRow ? m_titleRow->rightTextField()->text() : QString(); }

void EDEditInstructorProfileView::setPrefix(const QString &prefix) {
  if (m_prefixRow) m_prefixRow->rightTextField()->setText(prefix);
  validate();
}

void EDEditInstructorProfileView::setFirstName(const QString &name) {
  if (m_firstNameRow) m_firstNameRow->rightTextField()->setText(name);
  m_avatarView->setFirstName(name);
  validate();
}

void EDEditInstructorProfileView::setLastName(const QString &name) {
  if (m_lastNameRow) m_lastNameRow->rightTextField()->setText(name);
  m_avatarView->setLastName(name);
  validate();
}

void EDEditInstructorProfileView::setTitle(const QString &title) {
  if (m_titleRow) m_titleRow->rightTextField()->setText(title);
  validate();
}

QString EDEditInstructorProfileView::institution() const {
  if (m_institutionButton) return m_institutionButton->rightTitleText();
  if (m_institutionRow) return m_institutionRow->rightTextField()->text();
  return QString();
}

void EDEditInstructorProfileView::setInstitution(const QString &institution) {
  if (m_institutionButton) m_institutionButton->setRightTitleText(institution);
  if (m_institutionRow) m_institutionRow->rightTextField()->setText(institution);
  validate();
}

void EDEditInstructorProfileView::setInstitutionType(const std::shared_ptr<LMRGenericProperty> &type) {
  m_institutionType = type;
  m_institutionTypeCode = type ? type->codeAsNumber() : QVariant();
  if (m_institutionTypeButton) m_institutionTypeButton->setRightTitleText(type ? type->localizedName() : QString());
  validate();
}

bool EDEditInstructorProfileView::allowStudentsToEmail() const { return m_emailSwitch && m_emailSwitch->isOn(); }

void EDEditInstructorProfileView::setAllowStudentsToEmail(bool allow) {
  if (!m_emailSwitch) return;
  m_emailSwitch->setOn(allow);
  const auto field = m_emailRow->rightTextField();
  field->setEnabled(allow);
  const auto locked = EDThemeNotebook::sharedTheme()->topBorderColor();
  field->setTextColor(allow ? UIColor::grayColor() : locked);
  field->setPlaceholder(allow ? EDProfile_text("required") : QString());
  m_emailRow->setLabelColor(allow ? UIColor::blackColor() : locked);
  m_emailRow->leftLabel()->setTextColor(allow ? UIColor::blackColor() : locked);
  validate();
}

void EDEditInstructorProfileView::emailSwitchChanged() { setAllowStudentsToEmail(m_emailSwitch->isOn()); }

QString EDEditInstructorProfileView::email() const {
  return allowStudentsToEmail() ? m_emailRow->rightTextField()->text() : QStringLiteral("");
}

void EDEditInstructorProfileView::setEmail(const QString &email) {
  if (m_emailRow) m_emailRow->rightTextField()->setText(email);
  m_avatarView->setEmail(email);
  validate();
}

bool EDEditInstructorProfileView::showsBioPlaceholder() const { return m_bioTextView->text() == bioPlaceholderString(); }

void EDEditInstructorProfileView::showBioPlaceholder() {
  m_bioTextView->setAttributedText(std::make_shared<NSAttributedString>(
      bioPlaceholderString(),
      QVariantMap{{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::lightGrayColor())},
                  {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
                  {NSParagraphStyleAttributeName, QVariant::fromValue(EDProfile_bioParagraph())}}));
  if (m_richBioTextView) m_richBioTextView->setHtmlString(QString());
}

QString EDEditInstructorProfileView::bio() {
  if (showsBioPlaceholder()) return QString();
  return m_richBioTextView ? m_richBioTextView->htmlString() : m_bioTextView->text();
}

void EDEditInstructorProfileView::setBio(const QString &bio) {
  if (LMR::isEmptyString(bio)) {
    showBioPlaceholder();
  } else if (m_richBioTextView) {
    const auto text =
        LMR::attributedStringByConvertingHTML(bio, EDInfoDetailViewController::defaultInfoPageBodyAttributes());
    text->addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(EDProfile_bioParagraph()),
                       NSMakeRange(0, text->length()));
    m_richBioTextView->setAttributedText(text);
  } else {
    m_bioTextView->setText(bio);
    m_bioTextView->setFont(UIFont::systemFontOfSize(16));
    m_bioTextView->setTextColor(UIColor::blackColor());
  }
  validate();
}

UIImagePtr EDEditInstructorProfileView::avatarImage() const { return m_avatarView->avatarImage(); }

void EDEditInstructorProfileView::setAvatarImage(const UIImagePtr &image) {
  m_avatarView->setAvatarImage(image);
  m_avatarImageChanged = false;
  validate();
}

void EDEditInstructorProfileView::setAvatarImageURL(const QString &url) {
  m_avatarView->setAvatarImageURL(NSURL::URLWithString(url));
  m_avatarImageChanged = false;
  validate();
}

void EDEditInstructorProfileView::setZelvarId(const QString &zelvarId) {
  m_zelvarId = zelvarId;
  if (m_zelvarIdLabel)
    m_zelvarIdLabel->setAttributedText(EDTeacherFormSheetConstants::explanationAttributedStringForString(
        EDProfile_text("Zelvar ID: %@").replace(QStringLiteral("%@"), zelvarId)));
  setNeedsLayout();
}

// MARK: - Validation

void EDEditInstructorProfileView::validate() {
  if (!m_bioTextView) return; // still building
  bool complete = true;
  if (m_mode == kModeSignUp || m_mode == kModeProfile) complete = complete && !LMR::isEmptyString(institution());
  if (m_mode == kModeCourseInstructor)
    complete = complete && !LMR::isEmptyString(firstName()) && !LMR::isEmptyString(lastName()) &&
               (!allowStudentsToEmail() || !LMR::isEmptyString(email()));
  if (m_mode == kModeSignUp) complete = complete && avatarImage() && m_institutionTypeCode.isValid();
  const QString text = m_bioTextView->text();
  complete = complete && !LMR::isEmptyString(text) && text != bioPlaceholderString();
  const NSInteger status = complete ? kStatusComplete : kStatusIncomplete;
  if (status == m_validationStatus) return;
  m_validationStatus = status;
  if (const auto delegate = editProfileViewDelegate())
    delegate->editInstructorProfileViewValidationStatusDidChange(this, status);
}

void EDEditInstructorProfileView::textFieldDidChange(const UIControlPtr &) { validate(); }
void EDEditInstructorProfileView::textViewDidChange(const UITextViewPtr &) { validate(); }

void EDEditInstructorProfileView::textViewDidBeginEditing(const UITextViewPtr &) {
  if (!showsBioPlaceholder()) return;
  m_bioTextView->setText(QString());
  m_bioTextView->setTextColor(UIColor::blackColor());
}

void EDEditInstructorProfileView::textViewDidEndEditing(const UITextViewPtr &) {
  if (m_bioTextView->text().isEmpty()) showBioPlaceholder();
}

// MARK: - Picture

void EDEditInstructorProfileView::editTapped() {
  avatarViewDidTapAvatarPhotoFromRect(m_avatarView, m_avatarView->avatarButton()->frame());
}

void EDEditInstructorProfileView::avatarViewDidTapAvatarPhotoFromRect(const EDAvatarViewPtr &, const CGRect &rect) {
  endEditing(true);
  presentPhotoChoicesFromRect(rect);
}

void EDEditInstructorProfileView::presentPhotoChoicesFromRect(const CGRect &rect) {
  m_photoUtil = LMRPhotoUtil::make();
  // The photo flow comes with media picking; without its maker a tap starts nothing.
  if (!m_photoUtil) return;
  m_photoUtil->setDelegate(std::static_pointer_cast<LMRPhotoUtilDelegate>(self()));
  m_photoUtil->setImage(avatarImage());
  m_photoUtil->setHasCancel(true);
  UIViewControllerPtr over = navigationController();
  if (!over) over = parentViewController();
  CGRect from = rect;
  from.origin.y -= 5;
  m_photoUtil->presentActionSheetPopoverFromRect(from, m_avatarView, over);
}

void EDEditInstructorProfileView::didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) {
  m_avatarView->setAvatarImage(photo);
  m_avatarImageChanged = true;
  validate();
}

// MARK: - Pickers

void EDEditInstructorProfileView::institutionButtonTapped() {
  const auto navigation = navigationController();
  if (!navigation) return;
  if (!m_institutionPicker) {
    const auto session = LMRQXSession::sharedInstance();
    const auto teacher = session ? session->teacher() : nullptr;
    const auto institutions = teacher ? teacher->institutions() : QList<std::shared_ptr<LMRInstitution>>();
    m_institutionPicker = std::make_shared<EDInstitutionPickerViewController>(institutions);
    m_institutionPicker->setShowBackButton(true);
    for (const auto &candidate : institutions)
      if (candidate && candidate->name() == institution()) {
        m_institutionPicker->setSelectedInstitution(candidate);
        break;
      }
  }
  navigation->pushViewControllerAnimated(m_institutionPicker, true);
}

void EDEditInstructorProfileView::institutionTypeButtonTapped() {
  const auto navigation = navigationController();
  if (!navigation) return;
  if (!m_institutionTypePicker) {
    const auto session = LMRQXSession::sharedInstance();
    const auto constants = session ? session->serverConstants() : nullptr;
    m_institutionTypePicker = std::make_shared<EDGenericPropertyListViewController>(
        constants ? constants->institutionTypes() : QList<LMRGenericPropertyPtr>(), EDProfile_text("Institution Type"));
  }
  navigation->pushViewControllerAnimated(m_institutionTypePicker, true);
}

void EDEditInstructorProfileView::takePickerChoices() {
  // A picker without a choice empties the value, as the teacher left it.
  if (m_institutionPicker) {
    const auto &chosen = m_institutionPicker->selectedInstitution();
    const QString name = chosen ? chosen->name() : QString();
    if (name != institution()) setInstitution(name);
  }
  if (m_institutionTypePicker && m_institutionTypePicker->selectedCategory() != m_institutionType)
    setInstitutionType(m_institutionTypePicker->selectedCategory());
}

// MARK: - Responders

bool EDEditInstructorProfileView::becomeFirstResponder() {
  return m_prefixRow ? m_prefixRow->becomeFirstResponder() : false;
}

bool EDEditInstructorProfileView::isFirstResponder() const {
  if (UIScrollView::isFirstResponder()) return true;
  for (const UIViewPtr &view : subviews())
    if (view->isFirstResponder()) return true;
  return false;
}

bool EDEditInstructorProfileView::resignFirstResponder() {
  bool resigned = UIScrollView::resignFirstResponder();
  for (const UIViewPtr &view : std::vector<UIViewPtr>(subviews()))
    if (view->isFirstResponder() && view->resignFirstResponder()) resigned = true;
  return resigned;
}

UIViewControllerPtr EDEditInstructorProfileView::parentViewController() const {
  for (UIResponderPtr responder = nextResponder(); responder; responder = responder->nextResponder()) {
    if (const auto controller = std::dynamic_pointer_cast<UIViewController>(responder)) return controller;
    if (!std::dynamic_pointer_cast<UIView>(responder)) return nullptr;
  }
  return nullptr;
}

// MARK: - Keyboard

UIViewPtr EDEditInstructorProfileView::rootView() const {
  const auto w = window();
  const auto root = w ? w->rootViewController() : nullptr;
  return root ? root->view() : nullptr;
}

void EDEditInstructorProfileView::keyboardWillShow(const CGRect &keyboardEndFrameInWindow) {
  layoutIfNeeded();
  const auto root = rootView();
  if (!root) return;
  const auto me = std::static_pointer_cast<UIView>(shared_from_this());
  const CGRect keyboard = root->convertRectFromView(keyboardEndFrameInWindow, nullptr);
  CGRect active = CGRectZero;
  if (m_emailRow && m_emailRow->isFirstResponder())
    active = m_emailContainer->frame();
  else if (m_bioTextView->isFirstResponder())
    active = m_bioTextView->UIView::frame();
  if (!CGRectIsEmpty(active)) {
    active = root->convertRectFromView(active, me);
    active.size.height += m_bioExplanationLabel ? 8 : 32;
  }
  const UIViewPtr last = m_bioExplanationLabel ? UIViewPtr(m_bioExplanationLabel) : UIViewPtr(m_bioTextView);
  CGRect lastRect = root->convertRectFromView(last->frame(), me);
  lastRect.size.height += 32;
  const CGFloat keyboardTop = CGRectGetMinY(keyboard);
  if (keyboardTop >= CGRectGetMaxY(lastRect)) return;
  const CGFloat needed = CGRectGetMaxY(lastRect) - keyboardTop + contentOffset().y;
  const CGFloat room = contentSize().height - UIView::frame().size.height;
  if (room < needed) {
    m_bottomPadding = needed - room + kBottomPadding;
    setNeedsLayout();
    layoutIfNeeded();
  }
  if (CGRectIsEmpty(active)) return;
  const CGFloat y = CGRectGetMaxY(active) - keyboardTop + contentOffset().y;
  const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kEDProfileKeyboardAnimation, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak, y] {
        if (const auto view = weak.lock()) view->setContentOffset(CGPointMake(0, y));
      },
      {});
}

void EDEditInstructorProfileView::keyboardWillHide() {
  m_bottomPadding = kBottomPadding;
  setNeedsLayout();
  const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kEDProfileKeyboardAnimation, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak] {
        if (const auto view = weak.lock()) {
          view->layoutIfNeeded();
          view->setContentOffset(CGPointZero);
        }
      },
      {});
}

// MARK: - Layout

void EDEditInstructorProfileView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (!m_takingPickerChoices) {
    m_takingPickerChoices = true;
    takePickerChoices();
    m_takingPickerChoices = false;
  }
  const CGFloat width = bounds().size.width;
  if (width > 0) layoutParts(width);
}

void EDEditInstructorProfileView::layoutParts(CGFloat width) {
  const CGFloat fullWidth = width - 2 * kSidePadding;
  const auto stackHeight = [](const EDContainerViewPtr &container) {
    return container->intrinsicContentSize().height;
  };
  CGFloat y = 0;
  if (m_mode == kModeSignUp) {
    m_avatarView->setFrame(CGRectMake(kSidePadding, 18, fullWidth, 110));
    y = 18 + 110 + 14;
    m_institutionContainer->setFrame(CGRectMake(kSidePadding, y, fullWidth, stackHeight(m_institutionContainer)));
    y = CGRectGetMaxY(m_institutionContainer->frame()) + 32;
  } else if (m_mode == kModeProfile) {
    const CGFloat labelLeft = kDescriptionPadding + 110 + 15;
    const CGFloat labelWidth = width - labelLeft - kDescriptionPadding;
    const CGFloat labelHeight = EDProfile_labelHeight(m_zelvarIdLabel, labelWidth);
    m_zelvarIdLabel->setFrame(CGRectMake(labelLeft, 15, labelWidth, labelHeight));
    const CGFloat top = 15 + labelHeight + 15;
    m_avatarView->setFrame(CGRectMake(kSidePadding, top, 110, 110));
    const CGFloat left = kSidePadding + 110 + 15;
    m_basicInfoContainer->setFrame(CGRectMake(left, top, width - left - kSidePadding, stackHeight(m_basicInfoContainer)));
    y = CGRectGetMaxY(m_basicInfoContainer->frame()) + 32;
    m_institutionContainer->setFrame(CGRectMake(kSidePadding, y, fullWidth, stackHeight(m_institutionContainer)));
    y = CGRectGetMaxY(m_institutionContainer->frame()) + 32;
  } else {
    m_avatarView->setFrame(CGRectMake(kSidePadding, 32, 170, 140));
    const CGFloat left = kSidePadding + 170 + 15;
    m_basicInfoContainer->setFrame(CGRectMake(left, 32, width - left - kSidePadding, stackHeight(m_basicInfoContainer)));
    const CGFloat labelLeft = kDescriptionPadding + 170 + 15;
    const CGFloat labelWidth = width - labelLeft - kDescriptionPadding;
    y = CGRectGetMaxY(m_basicInfoContainer->frame()) + kEDProfileSpacing;
    m_courseExplanationLabel->setFrame(
        CGRectMake(labelLeft, y, labelWidth, EDProfile_labelHeight(m_courseExplanationLabel, labelWidth)));
    y = CGRectGetMaxY(m_courseExplanationLabel->frame()) + 30;
    m_emailContainer->setFrame(CGRectMake(kSidePadding, y, fullWidth, stackHeight(m_emailContainer)));
    y = CGRectGetMaxY(m_emailContainer->frame()) + 32;
  }
  if (m_editButton) {
    const CGRect avatar = m_avatarView->frame();
    m_editButton->setFrame(CGRectMake(avatar.origin.x, CGRectGetMaxY(avatar), avatar.size.width, 28));
  }
  const CGSize caption = m_bioCaption->sizeThatFits(CGSizeMake(fullWidth, CGFLOAT_MAX));
  m_bioCaption->setFrame(CGRectMake(kSidePadding, y, std::ceil(caption.width), std::ceil(caption.height)));
  m_bioTextView->setFrame(
      CGRectMake(kSidePadding, CGRectGetMaxY(m_bioCaption->frame()) + kEDProfileSpacing, fullWidth, kBioHeight));
  CGFloat bottom = CGRectGetMaxY(m_bioTextView->UIView::frame());
  if (m_bioExplanationLabel) {
    const CGFloat labelWidth = width - 2 * kDescriptionPadding;
    m_bioExplanationLabel->setFrame(CGRectMake(kDescriptionPadding, bottom + kEDProfileSpacing, labelWidth,
                                               EDProfile_labelHeight(m_bioExplanationLabel, labelWidth)));
    bottom = CGRectGetMaxY(m_bioExplanationLabel->frame());
  }
  setContentSize(CGSizeMake(width, bottom + m_bottomPadding));
}
