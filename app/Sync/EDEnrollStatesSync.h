#pragma once
// Fetches the enrolment state of every course of the account in one request and copies changed
// states into the local enhanced courses, queuing a course refresh where the new state needs one.

#include "Network/EDCUPRequest.h"
#include "Sync/EDSyncOperation.h"
#include "Sync/EDSyncRequestSlot.h"

#include <QVariantMap>

#include <optional>

class EDEnrollStatesSync : public EDSyncOperation, public EDCUPRequestDelegate {
public:
  EDEnrollStatesSync() = default;

  EDCUPRequestPtr enrollStatesRequest() const { return m_enrollStates.request(); }
  // Course ID to the server's state text; nothing until a JSON object arrived.
  const std::optional<QVariantMap> &enrollStates() const { return m_states; }

  // "ENROLLED" and "TEACHES" 0, "QUEUED" 1, "BLOCKED", "WITHDRAWN" and anything else -1 (the last
  // logged).
  static qint64 enrollStateFromServerString(const QVariant &state);

  void main() override;

  // True when an answer arrived and the operation is not cancelled.
  bool requestEnrollStates();

  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;

private:
  void run();
  std::shared_ptr<EDEnrollStatesSync> sharedSelf() {
    return std::static_pointer_cast<EDEnrollStatesSync>(shared_from_this());
  }

  EDSyncRequestSlot<EDCUPRequest, QByteArray> m_enrollStates;
  std::optional<QVariantMap> m_states;
};

using EDEnrollStatesSyncPtr = std::shared_ptr<EDEnrollStatesSync>;
