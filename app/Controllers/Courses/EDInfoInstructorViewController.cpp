#include "Controllers/Courses/EDInfoInstructorViewController.h"

#include "Controllers/Courses/EDComposeMailData.h"
#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSLog.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDWebPage.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

EDInfoInstructorViewController::~EDInfoInstructorViewController() {
  if (isViewLoaded()) instructorView()->emailButton()->removeTargetActionForControlEvents(nullptr, QString(), UIControlEventAllEvents);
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
      std::static_pointer_cast<EDInfoInstructorViewController>(shared_from_this()), QStringLiteral("emailButtonTapped:"),
      &EDInfoInstructorViewController::emailButtonTapped, UIControlEventTouchUpInside);
}

void EDInfoInstructorViewController::setInfoPageID(const QString &pageID) {
  if (pageID == m_infoPageID) return;
  m_infoPageID = pageID;
  if (isViewLoaded()) reloadInfoPageData();
}

void EDInfoInstructorViewController::reloadInfoPageData() {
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
  view->instructorImageView()->setImage(photo ? photo : UIImage::imageNamed(QStringLiteral("placeholder_instr-image_sq")));
  view->instructorImageView()->layer()->setBorderWidth(photo ? 0 : 1);

  view->setInstructorName(owner ? owner->displayName() : QString());
  view->setInstructorTitle(owner ? owner->title() : QString());
  view->setInstitutionName(course ? course->institutionName() : QString());
  view->setContributorNames(course ? course->contributorsList() : QStringList());
  const QString body = page->body();
  view->setInstructorBio(
      body.trimmed().isEmpty()
          ? nullptr
          : LMR::attributedStringByConvertingHTML(body, EDInfoDetailViewController::defaultInfoPageBodyAttributes()));
  navigationItem()->setTitle(page->title());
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
