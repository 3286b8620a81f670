#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"

#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"
#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDUtil.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITapGestureRecognizer.h"

namespace {
const QString kEDStep1Cancel = QStringLiteral("cancelTapped:");
const QString kEDStep1Next = QStringLiteral("nextTapped:");
const QString kEDStep1Image = QStringLiteral("didTapCourseImage:");

QString EDAddCourseStep1_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }
} // namespace

QString EDAddCourseStep1ViewController::title() { return EDAddCourseStep1_text("New Course — 1 of 2"); }

void EDAddCourseStep1ViewController::loadView() {
  setEdgesForExtendedLayout(UIRectEdgeNone);
  m_step1View = EDAddCourseStep1View::make(CGRectZero);
  m_step1View->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  m_step1View->setValidationDelegate(std::static_pointer_cast<EDAddCourseStep1ViewValidation>(self()));
  m_step1View->editButton()->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(self()),
                                                              kEDStep1Image, UIControlEventTouchUpInside);
  setView(m_step1View);
}

void EDAddCourseStep1ViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  navigationItem()->setTitle(title());
  m_step1View->coursePreviewImageView()->setImage(
      createCoursePreviewImage(UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf"))));
  const auto caption = m_step1View->coursePreviewImageTitle();
  caption->setText(EDAddCourseStep1_text("Add Image"));
  caption->setTextColor(m_step1View->tintColor());
  caption->setFont(UIFont::systemFontOfSize(13));
  const auto preview = m_step1View->coursePreviewImageView();
  preview->setUserInteractionEnabled(true);
  preview->addGestureRecognizer(
      std::make_shared<UITapGestureRecognizer>(std::static_pointer_cast<UIActionTarget>(self()), kEDStep1Image));
  m_step1View->courseNameTextField()->rightTextField()->addTargetActionForControlEvents(
      self(), QStringLiteral("courseNameDidChange:"), &EDAddCourseStep1ViewController::courseNameDidChange,
      UIControlEventEditingChanged);
}

void EDAddCourseStep1ViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(self());
  if (!m_cancelItem) m_cancelItem = theme->doneButtonItemWithTitle(EDAddCourseStep1_text("Cancel"), me, kEDStep1Cancel);
  if (!m_nextItem) m_nextItem = theme->nextButtonItemWithTitle(EDAddCourseStep1_text("Next"), me, kEDStep1Next);
  navigationItem()->setLeftBarButtonItem(m_cancelItem);
  navigationItem()->setRightBarButtonItem(m_nextItem);
  if (m_step2VC) m_createCourseRequest = m_step2VC->createCourseRequest();
  validationStateChanged(m_step1View->isValid());
}

void EDAddCourseStep1ViewController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDAddCourseStep1ViewController::validationStateChanged(bool valid) {
  if (m_nextItem) m_nextItem->setEnabled(valid);
}

void EDAddCourseStep1ViewController::cancelTapped() { dismissViewControllerAnimatedCompletion(true, [] {}); }

void EDAddCourseStep1ViewController::nextTapped() {
  m_step1View->resignFirstResponder();
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(step2VC(), true);
}

const std::shared_ptr<EDAddCourseStep2ViewController> &EDAddCourseStep1ViewController::step2VC() {
  const auto request = createCourseRequestFromFormValues();
  if (!m_step2VC) m_step2VC = std::make_shared<EDAddCourseStep2ViewController>(request);
  return m_step2VC;
}

LMRCreateCourseRequestPtr EDAddCourseStep1ViewController::createCourseRequestFromFormValues() {
  if (!m_createCourseRequest) {
    m_createCourseRequest = std::make_shared<LMRCreateCourseRequest>();
    m_createCourseRequest->setOutlineNumberFormat(QStringLiteral("dec"));
  }
  const auto &request = m_createCourseRequest;
  request->setShortName(LMR::trim(m_step1View->shortNameTextField()->rightTextField()->text()));
  request->setDepartment(LMR::trim(m_step1View->departmentTextField()->rightTextField()->text()));
  request->setLongName(LMR::trim(m_step1View->courseNameTextField()->rightTextField()->text()));
  request->setDescriptionBody(m_step1View->descriptionTextView()->htmlString());
  const auto image = m_step1View->courseImage();
  request->setCoverArtRef(image ? ED::base64Image(image) : QString());
  request->setOriginalFilename(kCourseImageFilename);
  return request;
}

void EDAddCourseStep1ViewController::didTapCourseImage() {
  if (m_step1View->isFirstResponder()) {
    m_step1View->resignFirstResponder();
    const std::weak_ptr<EDAddCourseStep1ViewController> weak = self();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(0.2 * NSEC_PER_SEC)), dispatch_get_main_queue(), [weak] {
      if (const auto me = weak.lock()) me->presentPhotoChoice();
    });
    return;
  }
  presentPhotoChoice();
}

void EDAddCourseStep1ViewController::presentPhotoChoice() {
  m_photoUtil = LMRPhotoUtil::make();
  // The photo flow comes with media picking; without its maker a tap starts nothing.
  if (!m_photoUtil) return;
  m_photoUtil->setDelegate(std::static_pointer_cast<LMRPhotoUtilDelegate>(self()));
  m_photoUtil->setImage(m_step1View->courseImage());
  m_photoUtil->setHasCancel(true);
  m_photoUtil->setShowCircularCrop(false);
  m_photoUtil->setUseFrontCamera(false);
  m_photoUtil->setOutputImageSize(CGSizeMake(kCourseImageSide, kCourseImageSide));
  CGRect from = m_step1View->coursePreviewImageView()->frame();
  from.origin.y -= 5;
  m_photoUtil->presentActionSheetPopoverFromRect(from, m_step1View, self());
}

void EDAddCourseStep1ViewController::didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) {
  m_step1View->editButton()->setHidden(!photo);
  m_step1View->setNeedsLayout();
  m_step1View->setCourseImage(photo);
  m_step1View->coursePreviewImageView()->setImage(createCoursePreviewImage(photo));
  courseNameDidChange();
}

void EDAddCourseStep1ViewController::courseNameDidChange() {
  if (!m_step1View->courseImage()) return;
  const auto caption = m_step1View->coursePreviewImageTitle();
  caption->setText(LMR::trim(m_step1View->courseNameTextField()->rightTextField()->text()));
  caption->setFont(UIFont::systemFontOfSize(10));
  m_step1View->coursePreviewImageTitleBox()->setHidden(true);
}

UIImagePtr EDAddCourseStep1ViewController::createCoursePreviewImage(const UIImagePtr &image) {
  std::uint32_t binder = 0;
  const auto cover = EDCourseCoverGenerator::createCoverWithImage(image, 0, false, &binder);
  m_step1View->coursePreviewImageTitle()->setTextColor(
      EDUtil::colorNearWhite(binder) ? UIColor::colorWithRed(0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1)
                                     : UIColor::whiteColor());
  m_step1View->setNeedsLayout();
  return cover;
}

bool EDAddCourseStep1ViewController::performActionWithSenderForEvent(const QString &action,
                                                                     const UIActionTargetPtr &sender,
                                                                     const std::shared_ptr<UIEvent> &event) {
  if (action == kEDStep1Cancel)
    cancelTapped();
  else if (action == kEDStep1Next)
    nextTapped();
  else if (action == kEDStep1Image)
    didTapCourseImage();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}
