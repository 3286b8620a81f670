#pragma once
// The slow and remote half of deleting a course the library has marked (hidden 3 and the flags of
// what the deletion owes): removes its downloaded content and its own folders, unenrols the
// student when that is owed and the network is there, and then deletes the row or reduces it to a
// cloud-only shell, in one save. Until that save the course keeps its mark, so an interrupted
// deletion is done again by the next run.

#include "CoreData/NSManagedObjectID.h"
#include "Network/EDCUPRequest.h"
#include "Sync/EDSyncOperation.h"
#include "Sync/EDSyncRequestSlot.h"

class EDBaseCourse;

class EDCourseDeleteOperation : public EDSyncOperation, public EDCUPRequestDelegate {
public:
  explicit EDCourseDeleteOperation(NSManagedObjectIDPtr courseObjectID);

  const NSManagedObjectIDPtr &courseObjectID() const { return m_courseObjectID; }
  EDCUPRequestPtr unenrollRequest() const { return m_unenroll.request(); }
  // Set when the unenrol answer arrived without error.
  bool unenrollSuccessful() const { return m_unenroll.result().has_value(); }

  void main() override;

  // Removes the course's folder under Documents (only <Documents>/<its course ID>, never what a
  // link there points to); a failure is logged and the deletion goes on.
  void removeCourseDirectory(const std::shared_ptr<EDBaseCourse> &course);
  // True when the server confirmed the unenrolment; false without a host or request, when the send
  // failed, the server refused, or the operation was cancelled while waiting.
  bool unenrollCourse(const std::shared_ptr<EDBaseCourse> &course);

  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;

private:
  void run();
  std::shared_ptr<EDCourseDeleteOperation> sharedSelf() {
    return std::static_pointer_cast<EDCourseDeleteOperation>(shared_from_this());
  }

  NSManagedObjectIDPtr m_courseObjectID;
  EDSyncRequestSlot<EDCUPRequest, bool> m_unenroll;
};

using EDCourseDeleteOperationPtr = std::shared_ptr<EDCourseDeleteOperation>;
