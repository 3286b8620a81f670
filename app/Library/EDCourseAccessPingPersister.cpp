#include "Library/EDCourseAccessPingPersister.h"

std::shared_ptr<EDCourseAccessPingPersister> EDCourseAccessPingPersister::create() {
  return std::make_shared<EDCourseAccessPingPersister>();
}
EDCourseAccessPingPersister::EDCourseAccessPingPersister() = default;
EDCourseAccessPingPersister::~EDCourseAccessPingPersister() = default;
void EDCourseAccessPingPersister::sendPingWithCourseID(const QString &, const QString &) {}
void EDCourseAccessPingPersister::sendPingWithCourseID(const QString &, const QString &, const NSDate &, bool) {}
void EDCourseAccessPingPersister::attemptToSendPendingPings() {}
void EDCourseAccessPingPersister::persistPendingPingWithCourseID(const QString &, const QString &, const NSDate &) {}
void EDCourseAccessPingPersister::removePendingPingWithCourseID(const QString &) {}
bool EDCourseAccessPingPersister::savePendingPingsToFile() { return false; }
QString EDCourseAccessPingPersister::pendingPingAbsoluteFilePath() { return {}; }
QVariantMap EDCourseAccessPingPersister::pendingPings() const { return {}; }
bool EDCourseAccessPingPersister::isFileDirty() const { return false; }
QString EDCourseAccessPingPersister::courseIDForRequest(const EDCUPRequestPtr &) const { return {}; }
bool EDCourseAccessPingPersister::hasOutstandingRequestForCourseID(const QString &) const { return false; }
void EDCourseAccessPingPersister::didFinishWithData(const EDCUPRequestPtr &, const std::optional<QByteArray> &,
                                                    const NSErrorPtr &) {}
void EDCourseAccessPingPersister::didEnterBackground() {}
QVariantMap &EDCourseAccessPingPersister::loadedPendingPings() { return *m_pendingPings; }
bool EDCourseAccessPingPersister::saveLocked() { return false; }
