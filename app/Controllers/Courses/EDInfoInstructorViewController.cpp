#include "Controllers/Courses/EDInfoInstructorViewController.h"

#include "Controllers/Courses/EDComposeMailData.h"
#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDWebPage.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRTeacherService.h"
#include "Teacher/NSString+LMR.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

namespace {
const QString EDInfoInstructorViewController_imageTapped = QStringLiteral("instructorImageTapped:");
// The owner's picture fields that a new photo replaces.
const QStringList EDInfoInstructorViewController_imageKeys = {QStringLiteral("originalFilename"),
                                                              QStringLiteral("imageURL"), QStringLiteral("imageUrl"),
                                                              QStringLiteral("imageRef")};

UIImagePtr EDInfoInstructorViewController_placeholder() {
  return UIImage::imageNamed(QStringLiteral("placeholder_instr-image_sq"));
}

// The photo, unbordered, or the bordered placeholder.
void EDInfoInstructorViewController_showPhoto(const UIImageViewPtr &view, const UIImagePtr &photo) {
  view->setImage(photo ? photo : EDInfoInstructorViewController_placeholder());
  view->layer()->setBorderWidth(photo ? 0 : 1);
}

NSAttributedStringPtr EDInfoInstructorViewController_bio(const QString &html) {
  return html.trimmed().isEmpty()
             ? nullptr
             : LMR::attributedStringByConvertingHTML(html, EDInfoDetailViewController::defaultInfoPageBodyAttributes());
}
} // namespace

EDInfoInstructorViewController::~EDInfoInstructorViewController() {
  if (isViewLoaded())
    instructorView()->emailButton()->removeTargetActionForControlEvents(nullptr, QString(), UIControlEventAllEvents);
}

EDInfoInstructorViewPtr EDInfoInstructorViewController::instructorView() {
  return std::static_pointer_cast<EDInfoInstructorView>(view());
}

void EDInfoInstructorViewController::loadView() {
  auto view = EDInfoInstructorView::make(CGRectZero);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
}

void EDInfoInstructorViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  reloadInfoPageData();
  instructorView()->emailButton()->addTargetActionForControlEvents(
      std::static_pointer_cast<EDInfoInstructorViewController>(shared_from_this()),
      QStringLiteral("emailButtonTapped:"), &EDInfoInstructorViewController::emailButtonTapped,
      UIControlEventTouchUpInside);
}

void EDInfoInstructorViewController::setInfoPageID(const QString &pageID) {
  if (pageID == m_infoPageID) return;
  m_infoPageID = pageID;
  if (isViewLoaded()) reloadInfoPageData();
}

void EDInfoInstructorViewController::reloadInfoPageData() {
  if (m_moc && !m_infoPageID.isEmpty())
    reloadFromStore();
  else
    reloadFromTeacherSession();
}

void EDInfoInstructorViewController::reloadFromStore() {
  const auto page = fetchInfoPage(m_moc, m_infoPageID);
  if (!page) return;
  const auto course = page->course();
  std::shared_ptr<EDInstructor> owner;
  if (course) {
    for (const auto &instructor : course->instructors()) {
      if (instructor->role() == QLatin1String("owner")) {
        owner = instructor;
        break;
      }
    }
  }
  const auto view = instructorView();
  m_emailSubject = course ? course->shortName() : QString();
  m_instructorEmail = owner ? owner->email() : QString();
  view->emailButton()->setHidden(m_instructorEmail.isEmpty());

  UIImagePtr photo;
  if (owner && !owner->pictureData().isEmpty())
    photo = UIImage::imageWithData(owner->pictureData(), UIScreen::mainScreen()->scale());
  EDInfoInstructorViewController_showPhoto(view->instructorImageView(), photo);

  view->setInstructorName(owner ? owner->displayName() : QString());
  view->setInstructorTitle(owner ? owner->title() : QString());
  view->setInstitutionName(course ? course->institutionName() : QString());
  view->setContributorNames(course ? course->contributorsList() : QStringList());
  view->setInstructorBio(EDInfoInstructorViewController_bio(page->body()));
  navigationItem()->setTitle(page->title());
}

void EDInfoInstructorViewController::reloadFromTeacherSession() {
  const auto course = LMRQXSession::currentCourse();
  const auto owner = course ? course->courseOwner() : nullptr;
  const auto view = instructorView();
  m_emailSubject = course ? course->shortName() : QString();
  m_instructorEmail = owner ? owner->email() : QString();
  view->emailButton()->setHidden(m_instructorEmail.isEmpty());

  view->setInstructorName(owner ? owner->fullNameWithSalutation(true) : QString());
  view->setInstructorTitle(owner ? owner->title() : QString());
  const auto institution = course ? course->institution() : nullptr;
  view->setInstitutionName(institution ? institution->name() : QString());
  view->setContributorNames(course ? course->contributorLists() : QStringList());
  view->setInstructorBio(EDInfoInstructorViewController_bio(owner ? owner->description() : QString()));

  setInstructorImageView(owner);
  const auto &imageView = view->instructorImageView();
  if (!m_imageTapGesture) {
    m_imageTapGesture = std::make_shared<UITapGestureRecognizer>(
        std::static_pointer_cast<EDInfoInstructorViewController>(shared_from_this()),
        EDInfoInstructorViewController_imageTapped);
    m_imageTapGesture->setNumberOfTapsRequired(1);
    m_imageTapGesture->setCancelsTouchesInView(true);
  }
  imageView->setUserInteractionEnabled(true);
  imageView->addGestureRecognizer(m_imageTapGesture);
  if (m_page) navigationItem()->setTitle(m_page->title());
}

void EDInfoInstructorViewController::setInstructorImageView(const LMRCourseTeacherPtr &owner) {
  const std::weak_ptr<UIImageView> weakView = instructorView()->instructorImageView();
  const QString url = owner ? owner->imageUrl() : QString();
  // Without an address there is nothing to download: the placeholder at once.
  if (LMR::isEmptyString(url)) {
    if (const auto view = weakView.lock()) {
      EDInfoInstructorViewController_showPhoto(view, nullptr);
      view->setNeedsDisplay();
    }
    return;
  }
  const CGSize size = QVDeviceIsPadIdiom() ? CGSizeMake(140, 140) : CGSizeMake(83, 83);
  LMRImageUtils::imageForURL(url, size, [weakView](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weakView, image] {
      if (const auto view = weakView.lock()) {
        EDInfoInstructorViewController_showPhoto(view, image);
        view->setNeedsDisplay();
      }
    });
  });
}

bool EDInfoInstructorViewController::performActionWithSenderForEvent(const QString &action,
                                                                     const UIActionTargetPtr &sender,
                                                                     const std::shared_ptr<UIEvent> &event) {
  if (action == EDInfoInstructorViewController_imageTapped) {
    instructorImageTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDInfoInstructorViewController::instructorImageTapped() {
  m_photoUtil = LMRPhotoUtil::make();
  if (!m_photoUtil) return;
  m_photoUtil->setDelegate(std::static_pointer_cast<EDInfoInstructorViewController>(shared_from_this()));
  m_photoUtil->setHasCancel(true);
  const auto course = LMRQXSession::currentCourse();
  if (const auto owner = course ? course->courseOwner() : nullptr) {
    if (owner->isImageURLBase64EncodedImage())
      m_photoUtil->setImage(owner->profileImage());
    else
      m_photoUtil->setImageURL(owner->imageUrl());
  }
  const auto view = instructorView();
  m_photoUtil->presentActionSheetPopoverFromRect(view->instructorImageView()->frame(), view->scrollView(),
                                                 std::static_pointer_cast<UIViewController>(shared_from_this()));
}

void EDInfoInstructorViewController::didUpdatePhoto(LMRPhotoUtil *, const UIImagePtr &photo) {
  const auto &imageView = instructorView()->instructorImageView();
  const UIImagePtr shownBefore = imageView->image();
  const CGFloat borderBefore = imageView->layer()->borderWidth();
  imageView->setImage(photo);
  imageView->setNeedsDisplay();
  const auto session = LMRQXSession::sharedInstance();
  const auto course = LMRQXSession::currentCourse();
  const auto owner = course ? course->courseOwner() : nullptr;
  if (!owner) return;
  QVariantMap fieldsBefore;
  for (const QString &key : EDInfoInstructorViewController_imageKeys)
    fieldsBefore.insert(key, owner->valueForKey(key));
  const QString inlined = photo ? ED::base64Image(photo) : QString();
  owner->setOriginalFilename(QStringLiteral("profile-pic.jpg"));
  owner->setImageURL(inlined);
  owner->setImageUrl(QString());
  owner->setImageRef(QString());
  const unsigned update = ++m_photoUpdates;
  const auto weakSelf = std::weak_ptr<EDInfoInstructorViewController>(
      std::static_pointer_cast<EDInfoInstructorViewController>(shared_from_this()));
  const auto data = session->teacherSessionData();
  LMRTeacherService().updateCourseTeacher(
      owner, data ? data->currentLiteCourse() : nullptr, [=](const LMRCourseTeacherPtr &, const NSErrorPtr &error) {
        if (!error) return;
        NSLogString(QStringLiteral("Instructor photo: the update failed (%1 %2); the previous photo is back")
                        .arg(error->code())
                        .arg(error->localizedDescription()));
        // Unless a later photo replaced it meanwhile, the owner keeps no photo the server refused.
        if (owner->imageURL() == inlined) {
          for (auto it = fieldsBefore.cbegin(); it != fieldsBefore.cend(); ++it)
            owner->setValueForKey(it.key(), it.value());
        }
        const auto self = weakSelf.lock();
        if (!self || update != self->m_photoUpdates || !self->isViewLoaded()) return;
        const auto &view = self->instructorView()->instructorImageView();
        view->setImage(shownBefore);
        view->layer()->setBorderWidth(borderBefore);
        view->setNeedsDisplay();
      });
}

void EDInfoInstructorViewController::emailButtonTapped() {
  if (!MFMailComposeViewController::canSendMail() || m_instructorEmail.isEmpty()) {
    EDComposeMailData::showNoMailAccountAlert();
    return;
  }
  auto composer = std::make_shared<MFMailComposeViewController>();
  composer->setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate>(
      std::static_pointer_cast<EDInfoInstructorViewController>(shared_from_this())));
  composer->setToRecipients({m_instructorEmail});
  composer->setSubject(m_emailSubject);
  presentViewControllerAnimatedCompletion(composer, true);
}

void EDInfoInstructorViewController::didFinishWithResult(MFMailComposeViewController *, MFMailComposeResult result,
                                                         const NSErrorPtr &error) {
  if (result == MFMailComposeResultFailed)
    NSLogString(QStringLiteral("instructor page: the mail could not be sent: ") +
                (error ? error->localizedDescription() : QString()));
  dismissViewControllerAnimatedCompletion(true);
}
