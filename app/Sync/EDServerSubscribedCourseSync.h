#pragma once
// Keeps the push registrations of this device in line with the library: asks which course IDs are
// registered for the device's token, unregisters those the device no longer follows and registers
// the followed ones missing. A course is followed while its row exists, is subscribed and is
// visible. Reads the store, never writes it; one request at a time.

#include "Network/EDCUPRequest.h"
#include "Sync/EDSyncOperation.h"
#include "Sync/EDSyncRequestSlot.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class EDServerSubscribedCourseSync : public EDSyncOperation, public EDCUPRequestDelegate {
public:
  EDServerSubscribedCourseSync() = default;

  // The device token of remote notifications, taken from the application at the start of the run.
  const QByteArray &pushDeviceToken() const { return m_pushDeviceToken; }
  EDCUPRequestPtr courseListRequest() const { return m_courseList.request(); }
  EDCUPRequestPtr registerRequest() const { return m_register.request(); }
  EDCUPRequestPtr unregisterRequest() const { return m_unregister.request(); }
  // The parsed registration list (its string entries, in order, repeats kept); nothing when the
  // answer was not a JSON array.
  const std::optional<QStringList> &serverCourseList() const { return m_serverCourseList; }

  void main() override;

  // True when the registration list arrived (even when it is not JSON) and the operation is not
  // cancelled.
  bool requestCourseList();
  // Send the request held in registerRequest / unregisterRequest and wait for its answer.
  void processRegisterRequestUntilDone();
  void processUnregisterRequestUntilDone();

  // request:didFinishWithData:error:, told apart by identity; errors of (un)registering are not
  // reported.
  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;

  // Callers fill a slot before the matching process* call.
  void setRegisterRequest(const EDCUPRequestPtr &request) { m_register.start(request); }
  void setUnregisterRequest(const EDCUPRequestPtr &request) { m_unregister.start(request); }

private:
  void run();
  std::shared_ptr<EDServerSubscribedCourseSync> sharedSelf() {
    return std::static_pointer_cast<EDServerSubscribedCourseSync>(shared_from_this());
  }

  QByteArray m_pushDeviceToken;
  EDSyncRequestSlot<EDCUPRequest, QByteArray> m_courseList;
  EDSyncRequestSlot<EDCUPRequest, QByteArray> m_register;
  EDSyncRequestSlot<EDCUPRequest, QByteArray> m_unregister;
  std::optional<QStringList> m_serverCourseList;
};

using EDServerSubscribedCourseSyncPtr = std::shared_ptr<EDServerSubscribedCourseSync>;
