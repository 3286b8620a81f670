#include "Sync/EDServerSubscribedCourseSync.h"

#include "Foundation/NSLog.h"

void EDServerSubscribedCourseSync::main() { NSLog(QStringLiteral("EDServerSubscribedCourseSync: not built yet")); }
void EDServerSubscribedCourseSync::run() {}
bool EDServerSubscribedCourseSync::requestCourseList() { return false; }
void EDServerSubscribedCourseSync::processRegisterRequestUntilDone() {}
void EDServerSubscribedCourseSync::processUnregisterRequestUntilDone() {}
void EDServerSubscribedCourseSync::didFinishWithData(const EDCUPRequestPtr &request,
                                                     const std::optional<QByteArray> &data, const NSErrorPtr &error) {
  (void)request, (void)data, (void)error;
}
