#pragma once
// The instructor info page of a course: the owner's photo (a bordered placeholder without one),
// name, title and institution, the contributors and the owner's biography, and "Email Instructor",
// which opens the mail composer addressed to the owner with the course's short name as subject, or
// says that the device cannot send mail. The student's Info tab reads it from the course store
// (`moc` and `infoPageID` set); otherwise it shows the teacher session's course, where a tap on the
// photo changes or deletes it.

#include "Controllers/Courses/EDInfoInstructorView.h"
#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"

#include "Services/Mail/MFMailComposeViewController.h"
#include "Teacher/LMRCourseTeacher.h"
#include "Teacher/LMRPage.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDInfoInstructorViewController : public UIViewController,
                                       public MFMailComposeViewControllerDelegate,
                                       public EDInfoPageViewControllerProtocol,
                                       public LMRPhotoUtilDelegate {
public:
  EDInfoInstructorViewController() = default;
  ~EDInfoInstructorViewController() override;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  void setMoc(const NSManagedObjectContextPtr &moc) override { m_moc = moc; }
  QString infoPageID() const override { return m_infoPageID; }
  void setInfoPageID(const QString &pageID) override;
  // Teacher side: only the page's title is shown.
  const LMRPagePtr &page() const { return m_page; }
  void setPage(const LMRPagePtr &page) { m_page = page; }
  // From the store when both `moc` and `infoPageID` are set (a page that is not found leaves the
  // view as it was), else from the teacher session.
  void reloadInfoPageData() override;

  const QString &emailSubject() const { return m_emailSubject; }
  const QString &instructorEmail() const { return m_instructorEmail; }
  EDInfoInstructorViewPtr instructorView();
  const LMRPhotoUtilPtr &photoUtil() const { return m_photoUtil; }

  // Teacher side: loads the owner's photo from its image address.
  void setInstructorImageView(const LMRCourseTeacherPtr &owner);
  // Starts the photo flow over the photo.
  void instructorImageTapped();
  // Shows the new photo (nil: deleted), puts it on the session course's owner and sends the owner;
  // a failure brings the previous photo and the owner's picture fields back.
  void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) override;

  void emailButtonTapped();
  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;

  void loadView() override;
  void viewDidLoad() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  void reloadFromStore();
  void reloadFromTeacherSession();

  NSManagedObjectContextPtr m_moc;
  QString m_infoPageID;
  QString m_emailSubject;
  QString m_instructorEmail;
  LMRPagePtr m_page;
  std::shared_ptr<UITapGestureRecognizer> m_imageTapGesture;
  LMRPhotoUtilPtr m_photoUtil;
  unsigned m_photoUpdates = 0; // only the latest update's failure restores the photo
};
using EDInfoInstructorViewControllerPtr = std::shared_ptr<EDInfoInstructorViewController>;
