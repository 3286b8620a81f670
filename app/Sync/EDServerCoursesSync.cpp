#include "Sync/EDServerCoursesSync.h"

#include "Foundation/NSLog.h"

void EDServerCoursesSync::main() { NSLog(QStringLiteral("EDServerCoursesSync: not built yet")); }
void EDServerCoursesSync::run() {}
bool EDServerCoursesSync::requestCourseList() { return false; }
std::vector<QVariantMap> EDServerCoursesSync::fetchAllLocalCourseIDsAndObjectIDs() { return {}; }
void EDServerCoursesSync::courseListRequestDidFinish(const std::shared_ptr<EDCourseListRequest> &request,
                                                     const std::optional<CourseList> &result, const NSErrorPtr &error) {
  (void)request, (void)result, (void)error;
}
