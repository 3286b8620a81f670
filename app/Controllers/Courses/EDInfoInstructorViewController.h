#pragma once
// The instructor info page of a course from the course store: the owner's photo (a bordered
// placeholder without one), name, title and institution, the contributors and the owner's
// biography, and "Email Instructor", which opens the mail composer addressed to the owner with the
// course's short name as subject, or says that the device cannot send mail.

#include "Controllers/Courses/EDInfoInstructorView.h"
#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"

#include "Services/Mail/MFMailComposeViewController.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDInfoInstructorViewController : public UIViewController,
                                       public MFMailComposeViewControllerDelegate,
                                       public EDInfoPageViewControllerProtocol {
public:
  EDInfoInstructorViewController() = default;
  ~EDInfoInstructorViewController() override;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  void setMoc(const NSManagedObjectContextPtr &moc) override { m_moc = moc; }
  QString infoPageID() const override { return m_infoPageID; }
  void setInfoPageID(const QString &pageID) override;
  // A page that is not found leaves the view as it was.
  void reloadInfoPageData() override;

  const QString &emailSubject() const { return m_emailSubject; }
  const QString &instructorEmail() const { return m_instructorEmail; }
  EDInfoInstructorViewPtr instructorView();

  void emailButtonTapped();
  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;

  void loadView() override;
  void viewDidLoad() override;

private:
  NSManagedObjectContextPtr m_moc;
  QString m_infoPageID;
  QString m_emailSubject;
  QString m_instructorEmail;
};
using EDInfoInstructorViewControllerPtr = std::shared_ptr<EDInfoInstructorViewController>;
