#pragma once
// Brings the library's enhanced courses in line with the signed-in student's course list on the
// course directory: decides whether the account teaches, queues a course sync for each listed
// course the device lacks, withdraws taught courses the list dropped, queues again the deletions
// whose unenrolment the server still owes, and copies changed enrolment states into the store.

#include "Network/EDCourseListRequest.h"
#include "Sync/EDSyncOperation.h"
#include "Sync/EDSyncRequestSlot.h"

#include <QVariantMap>

#include <optional>
#include <vector>

class EDServerCoursesSync : public EDSyncOperation, public EDCourseListRequestDelegate {
public:
  using CourseList = std::vector<EDCourseListResultItemPtr>;

  EDServerCoursesSync() = default;

  // Handed to the course-list request: a not-authorised answer may start one store sign-in.
  bool shouldProcessAuth() const { return m_shouldProcessAuth; }
  void setShouldProcessAuth(bool value) { m_shouldProcessAuth = value; }
  // The request in flight; null when none is.
  std::shared_ptr<EDCourseListRequest> courseListRequest() const { return m_courseList.request(); }
  // The server's answer; nothing until an answer without error arrived.
  std::optional<CourseList> coursesResult() const { return m_courseList.result(); }

  void main() override;

  // True when the course list arrived and the operation is not cancelled; false offline, after a
  // failed request and when cancelled.
  bool requestCourseList();
  // One map per local enhanced course: "objectID" (NSManagedObjectIDPtr) and "courseID".
  std::vector<QVariantMap> fetchAllLocalCourseIDsAndObjectIDs();

  // courseListRequest:didFinishWithResult:error:, on the main thread.
  void courseListRequestDidFinish(const std::shared_ptr<EDCourseListRequest> &request,
                                  const std::optional<CourseList> &result, const NSErrorPtr &error) override;

private:
  void run();
  std::shared_ptr<EDServerCoursesSync> sharedSelf() {
    return std::static_pointer_cast<EDServerCoursesSync>(shared_from_this());
  }

  bool m_shouldProcessAuth = false;
  EDSyncRequestSlot<EDCourseListRequest, CourseList> m_courseList;
};

using EDServerCoursesSyncPtr = std::shared_ptr<EDServerCoursesSync>;
