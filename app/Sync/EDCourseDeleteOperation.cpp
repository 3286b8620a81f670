#include "Sync/EDCourseDeleteOperation.h"

#include "Foundation/NSLog.h"

EDCourseDeleteOperation::EDCourseDeleteOperation(NSManagedObjectIDPtr courseObjectID)
    : m_courseObjectID(std::move(courseObjectID)) {}
void EDCourseDeleteOperation::main() { NSLog(QStringLiteral("EDCourseDeleteOperation: not built yet")); }
void EDCourseDeleteOperation::run() {}
void EDCourseDeleteOperation::removeCourseDirectory(const std::shared_ptr<EDBaseCourse> &course) { (void)course; }
bool EDCourseDeleteOperation::unenrollCourse(const std::shared_ptr<EDBaseCourse> &course) {
  (void)course;
  return false;
}
void EDCourseDeleteOperation::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                                                const NSErrorPtr &error) {
  (void)request, (void)data, (void)error;
}
