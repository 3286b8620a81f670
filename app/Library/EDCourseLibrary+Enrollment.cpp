#include "Library/EDCourseLibrary.h"

#include "Foundation/NSLog.h"

namespace {

void notYet(const char *what) { NSLogString(QStringLiteral("EDCourseLibrary: %1 is not built yet").arg(what)); }

} // namespace

struct EDCourseLibrary::EnrollDelegate {};

std::shared_ptr<EDCourseLibrary::EnrollDelegate> EDCourseLibrary::enrollDelegate() { return nullptr; }

void EDCourseLibrary::enrollCourseWithCode(const QString &) { notYet("enrolment by code"); }

bool EDCourseLibrary::isInEnrollFlow() const {
  std::lock_guard lock(m_enrollMutex);
  return m_enrollPreviewRequest != nullptr;
}

std::shared_ptr<EDEnrollPreviewRequest> EDCourseLibrary::enrollPreviewRequest() const {
  std::lock_guard lock(m_enrollMutex);
  return m_enrollPreviewRequest;
}

void EDCourseLibrary::enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &,
                                             const std::shared_ptr<EDEnrollPreviewData> &, const NSErrorPtr &) {}

void EDCourseLibrary::enrollCourseWithAuditURL(const NSURL &, bool) { notYet("enrolment by audit URL"); }

std::shared_ptr<EDCourseEnroller> EDCourseLibrary::courseEnroller() const {
  std::lock_guard lock(m_enrollMutex);
  return m_courseEnroller;
}

void EDCourseLibrary::enrollerDidEnroll(const std::shared_ptr<EDCourseEnroller> &, const NSURL &) {}
void EDCourseLibrary::enrollerDidFail(const std::shared_ptr<EDCourseEnroller> &) {}
void EDCourseLibrary::enrollerDidCancel(const std::shared_ptr<EDCourseEnroller> &) {}

void EDCourseLibrary::subscribeCourseWithFeedURL(const NSURL &) { notYet("enrolment from a feed"); }
void EDCourseLibrary::enhancedCourseFeedParserDidFinish(const std::shared_ptr<EDEnhancedCourseFeedParser> &) {}

void EDCourseLibrary::deleteCourse(const std::shared_ptr<EDBaseCourse> &, const QVariantMap &) {
  notYet("deleting a course");
}
void EDCourseLibrary::handleUserCourseDelete(const std::shared_ptr<EDBaseCourse> &, bool) {
  notYet("deleting a course");
}
void EDCourseLibrary::autoRemoveEmptyCoursesInSet(const std::vector<NSManagedObjectIDPtr> &) {
  notYet("removing empty collections");
}
void EDCourseLibrary::queueDeleteOperationForCourseObjectID(const NSManagedObjectIDPtr &) {
  notYet("deleting a course");
}
void EDCourseLibrary::handleCloudSyncDSIDChanged() { notYet("forgetting hidden courses"); }
void EDCourseLibrary::pushCourseListToCloud() { notYet("the cloud course list"); }
