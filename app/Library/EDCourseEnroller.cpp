#include "Library/EDCourseEnroller.h"

EDCourseEnrollerPtr EDCourseEnroller::enrollerWithEnrollmentCode(const QString &code) {
  auto enroller = std::make_shared<EDCourseEnroller>();
  enroller->m_code = code;
  return enroller;
}
EDCourseEnrollerPtr EDCourseEnroller::enrollerWithAuditURL(const NSURL &auditURL, bool suppressUserInvolvement) {
  auto enroller = std::make_shared<EDCourseEnroller>();
  enroller->m_auditURL = auditURL;
  enroller->m_suppressUserInvolvement = suppressUserInvolvement;
  return enroller;
}
EDCourseEnroller::~EDCourseEnroller() = default;
std::shared_ptr<EDCourseEnrollerDelegate> EDCourseEnroller::delegate() const { return m_delegate.lock(); }
void EDCourseEnroller::setDelegate(const std::weak_ptr<EDCourseEnrollerDelegate> &delegate) { m_delegate = delegate; }
EDCUPRequestPtr EDCourseEnroller::enrollURLRequest() const { return nullptr; }
EDCUPRequestPtr EDCourseEnroller::nameRequest() const { return nullptr; }
EDCUPRequestPtr EDCourseEnroller::enrollRequest() const { return nullptr; }
void EDCourseEnroller::start() { qFatal("EDCourseEnroller::start is not built yet"); }
bool EDCourseEnroller::isTrustedEnrollmentURL(const NSURL &) { return false; }
QString EDCourseEnroller::displayedCourseName(const QString &name) { return name; }
void EDCourseEnroller::didFinishWithData(const EDCUPRequestPtr &, const std::optional<QByteArray> &,
                                         const NSErrorPtr &) {}
void EDCourseEnroller::clickedButtonAtIndex(const UIAlertViewPtr &, NSInteger) {}
void EDCourseEnroller::report(Outcome) {}
void EDCourseEnroller::clearAllRequests() {}
bool EDCourseEnroller::send(const EDCUPRequestPtr &) { return false; }
void EDCourseEnroller::showConfirmation(const QString &) {}
