#include "Controllers/Teacher/EDAddCourseStep1View.h"

#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {
// The default spacing between two stacked views.
constexpr CGFloat kEDStep1Spacing = 8;
constexpr double kEDStep1KeyboardAnimation = 0.33;

EDCellTextFieldPtr EDAddCourseStep1View_row(const char *title, const char *factoryPlaceholder, const char *placeholder,
                                            const std::shared_ptr<UITextFieldDelegate> &delegate) {
  auto row = EDTeacherFormSheetConstants::newTextFieldWithTitle(NSLocalizedString(QString::fromUtf8(title)),
                                                                NSLocalizedString(QString::fromUtf8(factoryPlaceholder)),
                                                                delegate);
  CGRect frame = row->frame();
  frame.size.height = 44;
  row->setFrame(frame);
  row->setHideLeftLabel(true);
  row->rightTextField()->setPlaceholder(NSLocalizedString(QString::fromUtf8(placeholder)));
  return row;
}
} // namespace

EDAddCourseStep1ViewPtr EDAddCourseStep1View::make(const CGRect &frame) {
  auto view = std::make_shared<EDAddCourseStep1View>(frame);
  view->build();
  return view;
}

EDAddCourseStep1View::~EDAddCourseStep1View() {
  if (m_observingKeyboard) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

QString EDAddCourseStep1View::descriptionPlaceholderString() { return NSLocalizedString(QStringLiteral("Enter description")); }

NSAttributedStringPtr EDAddCourseStep1View::descriptionPlaceholderText() {
  return std::make_shared<NSAttributedString>(
      descriptionPlaceholderString(),
      QVariantMap{{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::lightGrayColor())},
                  {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(17))}});
}

void EDAddCourseStep1View::build() {
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto me = std::static_pointer_cast<EDAddCourseStep1View>(shared_from_this());
  const auto fieldDelegate = std::static_pointer_cast<UITextFieldDelegate>(me);
  m_courseInfoContainer = EDContainerView::viewWithFrame();

  m_courseNameTextField = EDAddCourseStep1View_row("Course Name", "Enter Course Name", "Course Name", fieldDelegate);
  m_courseNameTextField->setTopBorderHidden(true);
  m_shortNameTextField =
      EDAddCourseStep1View_row("Short Name", "Enter Short Name", "Short Name - e.g., “Bio 101”", fieldDelegate);
  m_departmentTextField = EDAddCourseStep1View_row("Department", "Enter Department", "Department", fieldDelegate);
  m_departmentTextField->setBottomBorderHidden(true);

  m_coursePreviewImageView = std::make_shared<UIImageView>(CGRectZero);
  m_coursePreviewImageView->setContentMode(UIViewContentModeScaleAspectFill);
  m_coursePreviewImageView->setClipsToBounds(true);
  m_coursePreviewImageView->setAutoresizesSubviews(false);
  addSubview(m_coursePreviewImageView);
  m_coursePreviewImageTitleBox = std::make_shared<UIView>(CGRectZero);
  m_coursePreviewImageTitleBox->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellButtonBorderColor());
  m_coursePreviewImageView->addSubview(m_coursePreviewImageTitleBox);
  m_coursePreviewImageTitle = std::make_shared<UILabel>(CGRectZero);
  m_coursePreviewImageTitle->setTextAlignment(NSTextAlignmentCenter);
  m_coursePreviewImageTitle->setNumberOfLines(2);
  m_coursePreviewImageTitle->setBackgroundColor(UIColor::clearColor());
  m_coursePreviewImageTitle->setFont(UIFont::boldSystemFontOfSize(12));
  m_coursePreviewImageTitle->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  m_coursePreviewImageView->addSubview(m_coursePreviewImageTitle);

  m_editButton = UIButton::buttonWithType(UIButtonTypeSystem);
  m_editButton->setTitleForState(NSLocalizedString(QStringLiteral("Edit")), UIControlStateNormal);
  m_editButton->setTitleColorForState(tintColor(), UIControlStateNormal);
  m_editButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  m_editButton->setHidden(true);
  addSubview(m_editButton);

  m_descriptionTextView = LMRRichTextView::make(CGRectZero);
  m_descriptionTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(me));
  m_descriptionTextView->setFont(UIFont::systemFontOfSize(16));
  m_descriptionTextView->setAttributedText(descriptionPlaceholderText());
  m_descriptionTextView->setBackgroundColor(UIColor::whiteColor());
  m_descriptionTextView->layer()->setCornerRadius(6);
  m_descriptionTextView->setTextContainerInset(UIEdgeInsetsMake(8, 8, 8, 8));

  m_requiredFieldsLabel = std::make_shared<UILabel>(CGRectZero);
  m_requiredFieldsLabel->setNumberOfLines(0);
  m_requiredFieldsLabel->setAttributedText(EDTeacherFormSheetConstants::explanationAttributedStringForString(
      NSLocalizedString(QStringLiteral("All fields are required unless marked optional. Settings can be changed later "
                                       "in Course Settings."))));
  m_courseDescriptionLabel =
      EDTeacherFormSheetConstants::inputSectionLabelWithTitle(NSLocalizedString(QStringLiteral("COURSE DESCRIPTION")));

  for (const auto &row : {m_courseNameTextField, m_shortNameTextField, m_departmentTextField})
    m_courseInfoContainer->addSubview(row);
  addSubview(m_courseInfoContainer);
  addSubview(m_requiredFieldsLabel);
  addSubview(m_courseDescriptionLabel);
  addSubview(m_descriptionTextView);

  setNeedsLayout();
  registerForKeyboardNotifications();
  for (const auto &row : {m_courseNameTextField, m_shortNameTextField, m_departmentTextField})
    row->rightTextField()->addTargetActionForControlEvents(me, QStringLiteral("textFieldDidChange:"),
                                                           &EDAddCourseStep1View::textFieldDidChange,
                                                           UIControlEventEditingChanged);
}

void EDAddCourseStep1View::setValid(bool valid) {
  if (valid == m_valid) return;
  m_valid = valid;
  if (const auto delegate = validationDelegate()) delegate->validationStateChanged(valid);
}

void EDAddCourseStep1View::validateForm() {
  const QString description = m_descriptionTextView->text();
  setValid(!LMR::isEmptyString(m_shortNameTextField->rightTextField()->text()) &&
           !LMR::isEmptyString(m_courseNameTextField->rightTextField()->text()) &&
           !LMR::isEmptyString(m_departmentTextField->rightTextField()->text()) && !LMR::isEmptyString(description) &&
           description != descriptionPlaceholderString());
}

void EDAddCourseStep1View::textFieldDidChange(const UIControlPtr &) { validateForm(); }
void EDAddCourseStep1View::textViewDidChange(const UITextViewPtr &) { validateForm(); }

void EDAddCourseStep1View::textViewDidBeginEditing(const UITextViewPtr &) {
  if (m_descriptionTextView->text() == descriptionPlaceholderString()) {
    m_descriptionTextView->setText(QString());
    m_descriptionTextView->setTextColor(UIColor::blackColor());
  }
  if (!CGRectIsEmpty(m_keyboardRect))
    scrollRectToVisibleInViewVerticalPadding(m_descriptionTextView->UIView::frame(),
                                             std::static_pointer_cast<UIView>(shared_from_this()), 10);
}

void EDAddCourseStep1View::textViewDidEndEditing(const UITextViewPtr &) {
  if (LMR::isEmptyString(m_descriptionTextView->text())) m_descriptionTextView->setAttributedText(descriptionPlaceholderText());
}

bool EDAddCourseStep1View::isFirstResponder() const {
  if (UIScrollView::isFirstResponder()) return true;
  for (const UIViewPtr &view : subviews())
    if (view->isFirstResponder()) return true;
  return false;
}

bool EDAddCourseStep1View::resignFirstResponder() {
  bool resigned = UIScrollView::resignFirstResponder();
  for (const UIViewPtr &view : std::vector<UIViewPtr>(subviews()))
    if (view->isFirstResponder() && view->resignFirstResponder()) resigned = true;
  return resigned;
}

void EDAddCourseStep1View::registerForKeyboardNotifications() {
  const auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<EDAddCourseStep1View> weak = std::static_pointer_cast<EDAddCourseStep1View>(shared_from_this());
  center->addObserver(
      this,
      [weak](const NSNotification &notification) {
        if (const auto me = weak.lock())
          me->keyboardWillShow(notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>());
      },
      UIKeyboardWillShowNotification);
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto me = weak.lock()) me->keyboardWillHide();
      },
      UIKeyboardWillHideNotification);
  m_observingKeyboard = true;
}

UIViewPtr EDAddCourseStep1View::rootView() const {
  const auto w = window();
  const auto root = w ? w->rootViewController() : nullptr;
  return root ? root->view() : nullptr;
}

void EDAddCourseStep1View::keyboardWillShow(const CGRect &keyboardEndFrameInWindow) {
  const auto root = rootView();
  if (!root) return;
  const auto me = std::static_pointer_cast<UIView>(shared_from_this());
  m_keyboardRect = root->convertRectFromView(keyboardEndFrameInWindow, nullptr);
  CGRect description = CGRectZero;
  if (m_descriptionTextView->isFirstResponder()) {
    description = root->convertRectFromView(m_descriptionTextView->UIView::frame(), me);
    description.size.height += 8;
  }
  CGRect explanation = root->convertRectFromView(m_requiredFieldsLabel->frame(), me);
  explanation.size.height += 32;
  const CGFloat keyboardTop = CGRectGetMinY(m_keyboardRect);
  if (CGRectGetMaxY(explanation) <= keyboardTop) return;
  const CGFloat needed = CGRectGetMaxY(explanation) - keyboardTop + contentOffset().y;
  const CGFloat available = contentSize().height - UIView::frame().size.height;
  if (available < needed) {
    m_bottomMargin = kBottomMargin + (needed - available);
    setNeedsLayout();
    layoutIfNeeded();
  }
  if (!CGRectIsEmpty(description)) {
    const CGFloat y = CGRectGetMaxY(description) - keyboardTop + contentOffset().y;
    const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        kEDStep1KeyboardAnimation, 0, UIViewAnimationOptionBeginFromCurrentState,
        [weak, y] {
          if (const auto view = weak.lock()) view->setContentOffset(CGPointMake(0, y));
        },
        {});
  }
}

void EDAddCourseStep1View::keyboardWillHide() {
  m_keyboardRect = CGRectZero;
  m_bottomMargin = kBottomMargin;
  setNeedsLayout();
  const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kEDStep1KeyboardAnimation, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak] {
        if (const auto view = weak.lock()) {
          view->layoutIfNeeded();
          view->setContentOffset(CGPointZero);
        }
      },
      {});
}

void EDAddCourseStep1View::scrollRectToVisibleInViewVerticalPadding(const CGRect &rect, const UIViewPtr &view,
                                                                     CGFloat padding) {
  if (CGRectIsEmpty(m_keyboardRect)) return;
  const auto root = rootView();
  if (!root) return;
  CGRect target = root->convertRectFromView(rect, view);
  target = CGRectInset(target, 0, -padding);
  const CGRect form = root->convertRectFromView(UIView::frame(), superview());
  CGFloat y = contentOffset().y;
  if (CGRectGetMinY(target) < CGRectGetMinY(form))
    y += CGRectGetMinY(target) - CGRectGetMinY(form);
  else if (CGRectGetMaxY(target) > CGRectGetMinY(m_keyboardRect))
    y += CGRectGetMaxY(target) - CGRectGetMinY(m_keyboardRect);
  else
    return;
  if (y == 0) return;
  const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kEDStep1KeyboardAnimation, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak, y] {
        if (const auto scroll = weak.lock()) scroll->setContentOffset(CGPointMake(0, y));
      },
      {});
}

void EDAddCourseStep1View::layoutSubviews() {
  UIScrollView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  if (width <= 0 || bounds().size.height <= 0) return;
  const CGFloat containerHeight = m_courseInfoContainer->intrinsicContentSize().height;
  m_courseInfoContainer->setFrame(CGRectMake(kCourseInfoContainerLeftPadding, kTopPadding,
                                             width - kCourseInfoContainerLeftPadding - kRightPadding, containerHeight));
  m_coursePreviewImageView->setFrame(CGRectMake(kLeftPadding, kTopPadding, kPreviewWidth, kPreviewHeight));
  m_editButton->setFrame(CGRectMake(kLeftPadding, kTopPadding + kPreviewHeight, kPreviewWidth, kEditButtonHeight));
  m_coursePreviewImageTitle->setFrame(CGRectMake(6, 97, 92, 38));
  m_coursePreviewImageTitleBox->setFrame(CGRectMake(0, 97, 102, 38));

  const CGSize caption = m_courseDescriptionLabel->sizeThatFits(CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX));
  m_courseDescriptionLabel->setFrame(CGRectMake(kInfoLabelLeftPadding,
                                                CGRectGetMaxY(m_courseInfoContainer->frame()) + kTopPadding,
                                                std::ceil(caption.width), std::ceil(caption.height)));
  m_descriptionTextView->setFrame(CGRectMake(kLeftPadding, CGRectGetMaxY(m_courseDescriptionLabel->frame()) + kEDStep1Spacing,
                                             width - kLeftPadding - kRightPadding, kBioTextViewHeight));
  const CGFloat explanationWidth = width - 2 * kDescriptionTextLeftPadding;
  const CGSize explanation = m_requiredFieldsLabel->sizeThatFits(CGSizeMake(explanationWidth, CGFLOAT_MAX));
  m_requiredFieldsLabel->setFrame(CGRectMake(kDescriptionTextLeftPadding,
                                             CGRectGetMaxY(m_descriptionTextView->UIView::frame()) + kEDStep1Spacing,
                                             explanationWidth, std::ceil(explanation.height)));
  setContentSize(CGSizeMake(width, CGRectGetMaxY(m_requiredFieldsLabel->frame()) + m_bottomMargin));
}
