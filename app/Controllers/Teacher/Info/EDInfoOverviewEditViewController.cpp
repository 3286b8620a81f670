#include "Controllers/Teacher/Info/EDInfoOverviewEditViewController.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/EDInstitutionPickerViewController.h"
#include "Controllers/Teacher/Info/EDInfoKeyboardObserving.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRPage.h"
#include "Teacher/LMRPageService.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/dispatch.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace {
const QString EDInfoOverviewEdit_image = QStringLiteral("didTapCourseImage:");
const QString EDInfoOverviewEdit_institution = QStringLiteral("didTapInstitution:");
const QString EDInfoOverviewEdit_pickerCancel = QStringLiteral("didDissmissInstitutionPicker:");
const QString EDInfoOverviewEdit_pickerSave = QStringLiteral("didSaveInstitutionPicker:");

UIColorPtr EDInfoOverviewEdit_grey(int level) {
  return UIColor::colorWithRed(level / 255.0, level / 255.0, level / 255.0, 1);
}
UIImagePtr EDInfoOverviewEdit_defaultCover() { return UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside")); }

EDCellTextFieldPtr EDInfoOverviewEdit_field(const QString &title, const QString &placeholder) {
  auto field = EDCellTextField::make(CGRectMake(0, 0, 0, 44), title, placeholder);
  field->setTopBorderHidden(true);
  field->setBorderInsets(UIEdgeInsetsMake(0, 15, 0, 0));
  field->setLeftMarginLabel(15);
  field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return field;
}
} // namespace

EDInfoOverviewEditViewController::~EDInfoOverviewEditViewController() {
  if (m_observingKeyboard) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

const QVariantMap &EDInfoOverviewEditViewController::descriptionAttributes() {
  // The same styles as the overview the students read.
  return EDInfoDetailViewController::defaultInfoPageBodyAttributes();
}

void EDInfoOverviewEditViewController::setPage(const std::shared_ptr<LMRPage> &page) {
  m_page = page;
  m_pageLoaded = false;
}

// MARK: - Views, made on first use

const UIScrollViewPtr &EDInfoOverviewEditViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>(CGRectZero);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  return m_scrollView;
}

const UIImageViewPtr &EDInfoOverviewEditViewController::courseCoverImageView() {
  if (!m_courseCoverImageView) {
    m_courseCoverImageView = std::make_shared<UIImageView>(CGRectZero);
    m_courseCoverImageView->setContentMode(UIViewContentModeScaleAspectFill);
    m_courseCoverImageView->setClipsToBounds(true);
    m_courseCoverImageView->setUserInteractionEnabled(true);
    m_courseCoverImageView->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>(std::static_pointer_cast<UIActionTarget>(self()), EDInfoOverviewEdit_image));
  }
  return m_courseCoverImageView;
}

const UIButtonPtr &EDInfoOverviewEditViewController::editButton() {
  if (!m_editButton) {
    m_editButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_editButton->setTitleForState(NSLocalizedString(QStringLiteral("Change Image")), UIControlStateNormal);
    m_editButton->setTitleColorForState(view()->tintColor(), UIControlStateNormal);
    m_editButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    m_editButton->titleLabel()->setNumberOfLines(0);
    m_editButton->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
    m_editButton->setContentVerticalAlignment(UIControlContentVerticalAlignmentTop);
    m_editButton->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(self()),
                                                  EDInfoOverviewEdit_image, UIControlEventTouchUpInside);
  }
  return m_editButton;
}

const EDCellTextFieldPtr &EDInfoOverviewEditViewController::courseNameTextfield() {
  if (!m_courseNameTextfield) {
    m_courseNameTextfield = EDInfoOverviewEdit_field(NSLocalizedString(QStringLiteral("Course Name")),
                                                     NSLocalizedString(QStringLiteral("Course name")));
    m_courseNameTextfield->rightTextField()->addTargetActionForControlEvents(
        self(), QStringLiteral("textFieldDidChange:"), &EDInfoOverviewEditViewController::textFieldDidChange,
        UIControlEventEditingChanged);
  }
  return m_courseNameTextfield;
}

const EDCellTextFieldPtr &EDInfoOverviewEditViewController::shortNameTextfield() {
  if (!m_shortNameTextfield) {
    m_shortNameTextfield = EDInfoOverviewEdit_field(NSLocalizedString(QStringLiteral("Short Name")),
                                                    NSLocalizedString(QStringLiteral("Short name")));
    m_shortNameTextfield->rightTextField()->addTargetActionForControlEvents(
        self(), QStringLiteral("textFieldDidChange:"), &EDInfoOverviewEditViewController::textFieldDidChange,
        UIControlEventEditingChanged);
  }
  return m_shortNameTextfield;
}

const EDCellButtonPtr &EDInfoOverviewEditViewController::institutionButton() {
  if (!m_institutionButton) {
    m_institutionButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Institution")));
    m_institutionButton->setFrame(CGRectMake(0, 0, 0, 44));
    m_institutionButton->setRightTitleTextColor(UIColor::blackColor());
    m_institutionButton->setIsShowCarrot(false);
    m_institutionButton->setIsTopBorderHidden(true);
    m_institutionButton->setIsBottomBorderHidden(true);
    m_institutionButton->setIsLabelLeftAligned(true);
    m_institutionButton->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_institutionButton->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(self()),
                                                         EDInfoOverviewEdit_institution, UIControlEventTouchUpInside);
  }
  return m_institutionButton;
}

const EDContainerViewPtr &EDInfoOverviewEditViewController::courseWrapperView() {
  if (!m_courseWrapperView) {
    m_courseWrapperView = EDContainerView::viewWithFrame();
    m_courseWrapperView->addSubview(courseNameTextfield());
    m_courseWrapperView->addSubview(shortNameTextfield());
    m_courseWrapperView->addSubview(institutionButton());
  }
  return m_courseWrapperView;
}

const std::shared_ptr<EDInstitutionPickerViewController> &EDInfoOverviewEditViewController::institutionPickerViewController() {
  if (!m_institutionPickerViewController) {
    const auto session = LMRQXSession::sharedInstance();
    const auto teacher = session ? session->teacherSessionData()->teacher() : nullptr;
    m_institutionPickerViewController =
        std::make_shared<EDInstitutionPickerViewController>(teacher ? teacher->institutions() : QList<LMRInstitutionPtr>());
    m_institutionPickerViewController->setShowBackButton(false);
    m_institutionPickerViewController->setNavigationTitle(NSLocalizedString(QStringLiteral("Institution")));
    const auto me = std::static_pointer_cast<UIActionTarget>(self());
    const auto item = m_institutionPickerViewController->navigationItem();
    item->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, me, EDInfoOverviewEdit_pickerCancel));
    item->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemSave, me, EDInfoOverviewEdit_pickerSave));
  }
  return m_institutionPickerViewController;
}

const UILabelPtr &EDInfoOverviewEditViewController::generalInformationLabel() {
  if (!m_generalInformationLabel) {
    m_generalInformationLabel = std::make_shared<UILabel>(CGRectZero);
    m_generalInformationLabel->setText(
        NSLocalizedString(QStringLiteral("Changing the information above will affect Course Settings. To change other "
                                         "information that appears on the top part of this page, tap Admin and go to "
                                         "Course Settings.")));
    m_generalInformationLabel->setNumberOfLines(0);
    m_generalInformationLabel->setFont(UIFont::systemFontOfSize(14));
    m_generalInformationLabel->setTextColor(EDInfoOverviewEdit_grey(83));
  }
  return m_generalInformationLabel;
}

const UILabelPtr &EDInfoOverviewEditViewController::courseDescriptionTitleLabel() {
  if (!m_courseDescriptionTitleLabel) {
    m_courseDescriptionTitleLabel = std::make_shared<UILabel>(CGRectZero);
    m_courseDescriptionTitleLabel->setText(NSLocalizedString(QStringLiteral("COURSE DESCRIPTION")));
    m_courseDescriptionTitleLabel->setNumberOfLines(1);
    m_courseDescriptionTitleLabel->setFont(UIFont::systemFontOfSize(14));
    m_courseDescriptionTitleLabel->setTextColor(EDInfoOverviewEdit_grey(83));
  }
  return m_courseDescriptionTitleLabel;
}

const LMRRichTextViewPtr &EDInfoOverviewEditViewController::courseDescriptionTextView() {
  if (!m_courseDescriptionTextView) {
    m_courseDescriptionTextView = LMRRichTextView::make(CGRectZero);
    m_courseDescriptionTextView->setTextColor(UIColor::blackColor());
    m_courseDescriptionTextView->setBackgroundColor(UIColor::whiteColor());
    m_courseDescriptionTextView->setTextContainerInset(UIEdgeInsetsMake(8, 8, 8, 8));
    m_courseDescriptionTextView->layer()->setCornerRadius(6);
    m_courseDescriptionTextView->setClipsToBounds(true);
    m_courseDescriptionTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(self()));
  }
  return m_courseDescriptionTextView;
}

void EDInfoOverviewEditViewController::loadView() {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 703, 704));
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(root);
  root->addSubview(scrollView());
  for (const UIViewPtr &v : std::initializer_list<UIViewPtr>{courseCoverImageView(), editButton(), courseWrapperView(),
                                                             generalInformationLabel(), courseDescriptionTitleLabel(),
                                                             courseDescriptionTextView()})
    m_scrollView->addSubview(v);
  layoutViews();
}

void EDInfoOverviewEditViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  layoutViews();
}

void EDInfoOverviewEditViewController::layoutViews() {
  const auto root = view();
  root->setBackgroundColor(EDInfoOverviewEdit_grey(238));
  if (const auto parent = parentViewController(); parent && parent->isViewLoaded() && root->frame() != parent->view()->frame())
    root->setFrame(parent->view()->frame());
  const CGSize size = root->bounds().size;
  const CGFloat V = size.width, H = size.height;
  scrollView()->setFrame(root->bounds());
  courseCoverImageView()->setFrame(CGRectMake(48, 26, 138, 138));
  const CGRect cover = m_courseCoverImageView->frame();
  const CGFloat buttonHeight = editButton()->sizeThatFits(CGSizeMake(138, CGFLOAT_MAX)).height;
  m_editButton->setFrame(CGRectMake(48, CGRectGetMaxY(cover) + 2, 138, buttonHeight));
  const CGFloat boxX = CGRectGetMaxX(cover) + 20;
  const CGFloat boxWidth = V - CGRectGetMaxX(cover) - 28 - 20;
  courseWrapperView()->setFrame(
      EDRectPixelAligned(CGRectMake(boxX, 28, boxWidth, m_courseWrapperView->intrinsicContentSize().height)));
  const CGRect box = m_courseWrapperView->frame();
  const CGSize note = generalInformationLabel()->sizeThatFits(CGSizeMake(box.size.width - 30, CGFLOAT_MAX));
  m_generalInformationLabel->setFrame(EDRectPixelAligned(
      CGRectMake(box.origin.x + 15, CGRectGetMaxY(box) + 8, std::min(note.width, box.size.width - 30), note.height)));
  courseDescriptionTitleLabel()->setFrame(
      EDRectPixelAligned(CGRectMake(28, CGRectGetMaxY(m_generalInformationLabel->frame()) + 30, V - 56, 20)));
  const CGFloat y = CGRectGetMaxY(m_courseDescriptionTitleLabel->frame()) + 5;
  const CGFloat height = CGRectIsEmpty(m_keyboardRect) ? H - y - 20 : H - m_keyboardRect.size.height - kKeyboardGap;
  courseDescriptionTextView()->setFrame(EDRectPixelAligned(CGRectMake(28, y, V - 56, height)));
  m_scrollView->setContentSize(CGSizeMake(V, CGRectGetMaxY(m_courseDescriptionTextView->UIView::frame())));
}

// MARK: - Appearing and filling the form

void EDInfoOverviewEditViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (!m_pageLoaded) loadPage();
  if (m_observingKeyboard) return;
  m_observingKeyboard = true;
  EDInfoObserveKeyboard(self());
}

void EDInfoOverviewEditViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (m_pageLoaded) return;
  m_pageLoaded = true;
  courseNameTextfield()->becomeFirstResponder();
}

void EDInfoOverviewEditViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  m_pageIsDirty = false;
  if (!m_observingKeyboard) return;
  m_observingKeyboard = false;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDInfoOverviewEditViewController::loadPage() {
  view();
  m_course = LMRQXSession::currentCourse();
  m_institution = m_course ? m_course->institution() : nullptr;
  courseNameTextfield()->rightTextField()->setText(m_course ? m_course->longName() : QString());
  shortNameTextfield()->rightTextField()->setText(m_course ? m_course->shortName() : QString());
  setCourseDescription(m_page ? m_page->body() : QString());
  // The editor's own export of the stored text: the stored HTML itself seldom reads back the same.
  m_loadedDescription = courseDescription();
  institutionButton()->setRightTitleText(m_institution ? m_institution->name() : QString());
  m_courseImage = nullptr;
  m_courseCoverChanged = false;
  const QString url = m_course ? m_course->coverArtUrl() : QString();
  const unsigned load = ++m_loads;
  if (LMR::isEmptyString(url)) {
    courseCoverImageView()->setImage(EDInfoOverviewEdit_defaultCover());
    return;
  }
  // The download answers off the main thread; the cover is shown on the main queue, nothing waits.
  const std::weak_ptr<EDInfoOverviewEditViewController> weak = self();
  LMRImageUtils::imageForURL(url, [weak, load](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weak, load, image] {
      const auto me = weak.lock();
      if (!me || load != me->m_loads || me->m_courseCoverChanged) return;
      me->m_courseImage = image;
      me->courseCoverImageView()->setImage(image ? image : EDInfoOverviewEdit_defaultCover());
    });
  });
}

// MARK: - Description

void EDInfoOverviewEditViewController::showPlaceholder() {
  const auto text = courseDescriptionTextView();
  m_showsPlaceholder = true;
  text->setText(NSLocalizedString(QStringLiteral("Enter description")));
  text->setFont(UIFont::systemFontOfSize(16));
  text->setTextColor(UIColor::lightGrayColor());
}

void EDInfoOverviewEditViewController::setCourseDescription(const QString &html) {
  if (LMR::isEmptyString(html)) {
    showPlaceholder();
    return;
  }
  m_showsPlaceholder = false;
  courseDescriptionTextView()->setTextColor(UIColor::blackColor());
  courseDescriptionTextView()->setAttributedText(LMR::attributedStringByConvertingHTML(html, descriptionAttributes()));
}

QString EDInfoOverviewEditViewController::courseDescription() {
  return m_showsPlaceholder ? QString() : courseDescriptionTextView()->htmlString();
}

QString EDInfoOverviewEditViewController::courseDescriptionText() {
  return m_showsPlaceholder ? QString() : courseDescriptionTextView()->text();
}

void EDInfoOverviewEditViewController::textViewDidChange(const UITextViewPtr &) {
  if (const auto d = delegate()) d->canSavePage(validate());
}

void EDInfoOverviewEditViewController::textViewDidBeginEditing(const UITextViewPtr &) {
  if (m_showsPlaceholder) {
    m_showsPlaceholder = false;
    courseDescriptionTextView()->setText(QString());
    courseDescriptionTextView()->setTextColor(UIColor::blackColor());
  }
  if (m_keyboardVisible) scrollRectToVisible(courseDescriptionTextView()->UIView::frame(), m_scrollView, 10);
}

void EDInfoOverviewEditViewController::textViewDidEndEditing(const UITextViewPtr &) {
  if (courseDescriptionTextView()->text().isEmpty()) showPlaceholder();
}

// MARK: - Validity and saving

int EDInfoOverviewEditViewController::validateStringLength(const QString &text) { return int(text.trimmed().size()); }

bool EDInfoOverviewEditViewController::validate() {
  return validateStringLength(courseNameTextfield()->rightTextField()->text()) > 0 &&
         validateStringLength(shortNameTextfield()->rightTextField()->text()) > 0 &&
         validateStringLength(courseDescriptionText()) > 0;
}

bool EDInfoOverviewEditViewController::validateAndCheckForChanges() {
  if (!validate()) return false;
  return !m_course || courseNameTextfield()->rightTextField()->text() != m_course->longName() ||
         shortNameTextfield()->rightTextField()->text() != m_course->shortName() ||
         courseDescription() != m_loadedDescription || m_courseCoverChanged;
}

void EDInfoOverviewEditViewController::textFieldDidChange() {
  if (const auto d = delegate()) d->canSavePage(validate());
}

void EDInfoOverviewEditViewController::setBarEnabled(bool enabled) {
  if (const auto done = m_doneBarButtonItem.lock()) done->setEnabled(enabled);
  if (const auto cancel = m_cancelBarButtonItem.lock()) cancel->setEnabled(enabled);
}

void EDInfoOverviewEditViewController::save() {
  const auto d = delegate();
  if (!validateAndCheckForChanges() && !m_pageIsDirty) {
    if (d) d->didNotNeedToSavePage();
    return;
  }
  // An institution change alone does not make blank names or a blank description savable.
  if (!validate() || !m_course) {
    if (d) d->canSavePage(false);
    return;
  }
  setBarEnabled(false);
  // Copies go out: the session's course and page change only through the refetch.
  const auto course = std::static_pointer_cast<LMRCourse>(m_course->deepCopy());
  course->setLongName(courseNameTextfield()->rightTextField()->text());
  course->setShortName(shortNameTextfield()->rightTextField()->text());
  course->setInstitution(m_institution);
  if (m_courseCoverChanged && m_courseImage) {
    course->setCoverArtRef(ED::base64Image(m_courseImage));
    course->setOriginalFilename(QStringLiteral("CourseImage.jpg"));
  }
  const std::weak_ptr<EDInfoOverviewEditViewController> weak = self();
  LMRCourseService().updateCourse(course, [weak](const LMRCoursePtr &, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, error] {
      const auto me = weak.lock();
      if (!me) return;
      if (error)
        me->saveFailed(error);
      else
        me->sendPage();
    });
  });
}

void EDInfoOverviewEditViewController::sendPage() {
  auto page = m_page ? std::static_pointer_cast<LMRPage>(m_page->deepCopy()) : std::make_shared<LMRPage>();
  // A missing description goes as an empty one (the service wraps it in <div></div>).
  page->setBody(courseDescription().isNull() ? QStringLiteral("") : courseDescription());
  const std::weak_ptr<EDInfoOverviewEditViewController> weak = self();
  LMRPageService().updatePage(page, [weak](const LMRPagePtr &result, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, result, error] {
      const auto me = weak.lock();
      if (!me) return;
      if (error) {
        me->saveFailed(error);
        return;
      }
      me->setBarEnabled(true);
      if (const auto d = me->delegate()) d->didUpdatePage(result);
    });
  });
}

// A failed save stays in edit mode with the input: never reported as one that was not needed.
void EDInfoOverviewEditViewController::saveFailed(const NSErrorPtr &error) {
  setBarEnabled(true);
  const auto d = delegate();
  if (!d) return;
  if (ED::isErrorPresentedToUser(error))
    d->canSavePage(true);
  else
    d->didErrorOnUpdate(error);
}

// MARK: - Institution

void EDInfoOverviewEditViewController::didTapInstitution() {
  const auto picker = institutionPickerViewController();
  picker->setSelectedInstitution(m_institution);
  auto navigation = std::make_shared<UINavigationController>(std::static_pointer_cast<UIViewController>(picker));
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  presentViewControllerAnimatedCompletion(navigation, true);
}

void EDInfoOverviewEditViewController::didDissmissInstitutionPicker() { dismissViewControllerAnimatedCompletion(true); }

void EDInfoOverviewEditViewController::didSaveInstitutionPicker() {
  const auto picked = institutionPickerViewController()->selectedInstitution();
  const auto stored = m_course ? m_course->institution() : nullptr;
  if (picked && (!stored || picked->name() != stored->name())) {
    m_pageIsDirty = true;
    // Still only with valid names and description.
    if (const auto d = delegate()) d->canSavePage(validate());
    m_institution = picked;
    institutionButton()->setRightTitleText(picked->name());
  }
  dismissViewControllerAnimatedCompletion(true);
}

// MARK: - Cover image

void EDInfoOverviewEditViewController::didTapCourseImage() {
  for (const auto &subview : scrollView()->subviews())
    if (subview->isFirstResponder()) subview->resignFirstResponder();
  m_photoUtil = LMRPhotoUtil::make();
  if (!m_photoUtil) return;
  m_photoUtil->setDelegate(std::static_pointer_cast<LMRPhotoUtilDelegate>(self()));
  m_photoUtil->setImage(m_courseImage);
  m_photoUtil->setHasCancel(true);
  m_photoUtil->setHasDelete(false);
  m_photoUtil->setHasEdit(false);
  m_photoUtil->setShowCircularCrop(false);
  m_photoUtil->setUseFrontCamera(false);
  m_photoUtil->setOutputImageSize(kCoverOutputSize);
  m_photoUtil->presentActionSheetPopoverFromRect(CGRectOffset(courseCoverImageView()->frame(), 0, -5), m_scrollView,
                                                 std::static_pointer_cast<UIViewController>(self()));
}

void EDInfoOverviewEditViewController::didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) {
  m_courseImage = photo;
  m_courseCoverChanged = true;
  courseCoverImageView()->setImage(photo);
  if (const auto d = delegate()) d->canSavePage(validate());
}

// MARK: - Keyboard

void EDInfoOverviewEditViewController::keyboardWillShow(const NSNotification &notification) {
  const CGRect end = notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  const auto window = view()->window();
  const auto root = window ? window->rootViewController() : nullptr;
  m_keyboardRect = root ? root->view()->convertRectFromView(end, nullptr) : end;
  const CGRect mine = root ? root->view()->convertRectFromView(view()->bounds(), view()) : view()->frame();
  const CGFloat overlap = CGRectGetMaxY(mine) - CGRectGetMinY(m_keyboardRect);
  const std::weak_ptr<EDInfoOverviewEditViewController> weak = self();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak, overlap] {
        const auto me = weak.lock();
        if (!me) return;
        if (overlap > 0) me->scrollView()->setContentInset(UIEdgeInsetsMake(0, 0, overlap + 5, 0));
        me->layoutViews();
      },
      {});
  m_keyboardVisible = true;
  if (m_hasHeldScroll) {
    m_hasHeldScroll = false;
    scrollRectToVisible(m_rectToScrollTo, m_viewForRectToScrollTo.lock(), m_verticalPaddingForRectToScrollTo);
  }
}

void EDInfoOverviewEditViewController::keyboardWillHide(const NSNotification &) {
  m_keyboardRect = CGRectZero;
  view()->setNeedsLayout();
  const std::weak_ptr<UIScrollView> weak = scrollView();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak] {
        if (const auto scroll = weak.lock()) scroll->setContentInset(UIEdgeInsetsZero);
      },
      {});
  m_keyboardVisible = false;
}

void EDInfoOverviewEditViewController::scrollRectToVisible(const CGRect &rect, const UIViewPtr &inView,
                                                          CGFloat verticalPadding) {
  if (!m_keyboardVisible) {
    m_hasHeldScroll = true;
    m_rectToScrollTo = rect;
    m_viewForRectToScrollTo = inView;
    m_verticalPaddingForRectToScrollTo = float(verticalPadding);
    return;
  }
  const auto window = view()->window();
  const auto root = window ? window->rootViewController() : nullptr;
  if (!root || !inView) return;
  CGRect target = root->view()->convertRectFromView(rect, inView);
  target = CGRectInset(target, 0, -verticalPadding);
  const auto scroll = scrollView();
  const CGRect scrollFrame = root->view()->convertRectFromView(scroll->bounds(), scroll);
  CGFloat delta = 0;
  if (CGRectGetMinY(target) < CGRectGetMinY(scrollFrame))
    delta = CGRectGetMinY(target) - CGRectGetMinY(scrollFrame);
  else if (CGRectGetMaxY(target) > CGRectGetMinY(m_keyboardRect))
    delta = CGRectGetMaxY(target) - CGRectGetMinY(m_keyboardRect);
  else
    return;
  const CGFloat offset = scroll->contentOffset().y;
  if (delta + offset != 0) scroll->setContentOffsetAnimated(CGPointMake(0, delta + offset), true);
}

void EDInfoOverviewEditViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (m_keyboardVisible && courseDescriptionTextView()->isFirstResponder())
    scrollRectToVisible(m_courseDescriptionTextView->UIView::frame(), m_scrollView, 10);
}

bool EDInfoOverviewEditViewController::performActionWithSenderForEvent(const QString &action,
                                                                       const UIActionTargetPtr &sender,
                                                                       const std::shared_ptr<UIEvent> &event) {
  if (action == EDInfoOverviewEdit_image) {
    didTapCourseImage();
  } else if (action == EDInfoOverviewEdit_institution) {
    didTapInstitution();
  } else if (action == EDInfoOverviewEdit_pickerCancel) {
    didDissmissInstitutionPicker();
  } else if (action == EDInfoOverviewEdit_pickerSave) {
    didSaveInstitutionPicker();
  } else {
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}
