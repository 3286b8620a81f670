#include "Sync/EDEnrollStatesSync.h"

#include "Foundation/NSLog.h"

qint64 EDEnrollStatesSync::enrollStateFromServerString(const QVariant &state) {
  (void)state;
  return -1;
}
void EDEnrollStatesSync::main() { NSLog(QStringLiteral("EDEnrollStatesSync: not built yet")); }
void EDEnrollStatesSync::run() {}
bool EDEnrollStatesSync::requestEnrollStates() { return false; }
void EDEnrollStatesSync::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                                           const NSErrorPtr &error) {
  (void)request, (void)data, (void)error;
}
