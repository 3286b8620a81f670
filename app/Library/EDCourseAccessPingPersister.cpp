#include "Library/EDCourseAccessPingPersister.h"

#include "Categories/NSData+QVAdditions.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Network/Reachability+EDAdditions.h"
#include "UIKit/UIApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kPendingPingsFileName = QStringLiteral("pendingPings.plist");
const QString kHostKey = QStringLiteral("host");
const QString kTimeKey = QStringLiteral("time");

bool isOffline() {
  const auto reachability = ED::sharedReachability();
  return reachability && reachability->currentReachabilityStatus() == 0;
}

std::optional<NSDate> dateOf(const QVariant &value) {
  if (value.typeId() == qMetaTypeId<NSDate>()) return value.value<NSDate>();
  if (value.typeId() == QMetaType::QDateTime) return NSDate::fromQDateTime(value.toDateTime());
  return std::nullopt;
}

// The entries of a read file that are pings; a corrupt entry is dropped, not sent.
QVariantMap pendingPingsOf(const QVariant &plist) {
  QVariantMap pings;
  const QVariantMap map = plist.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QVariantMap ping = it.value().toMap();
    const QVariant host = ping.value(kHostKey);
    const auto time = dateOf(ping.value(kTimeKey));
    if (it.key().isEmpty() || host.typeId() != QMetaType::QString || host.toString().isEmpty() || !time) continue;
    pings.insert(it.key(), QVariantMap{{kHostKey, host}, {kTimeKey, QVariant::fromValue(*time)}});
  }
  return pings;
}

} // namespace

std::shared_ptr<EDCourseAccessPingPersister> EDCourseAccessPingPersister::create() {
  auto persister = std::make_shared<EDCourseAccessPingPersister>();
  std::weak_ptr<EDCourseAccessPingPersister> weak = persister;
  NSNotificationCenter::defaultCenter()->addObserver(
      persister.get(),
      [weak](const NSNotification &) {
        if (auto self = weak.lock()) self->didEnterBackground();
      },
      UIApplicationDidEnterBackgroundNotification);
  persister->m_observing = true;
  return persister;
}

EDCourseAccessPingPersister::EDCourseAccessPingPersister() = default;

EDCourseAccessPingPersister::~EDCourseAccessPingPersister() {
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
  std::lock_guard lock(m_mutex);
  (void)saveLocked();
}

QString EDCourseAccessPingPersister::pendingPingAbsoluteFilePath() {
  const QString documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).value(0);
  return QDir(documents).filePath(kPendingPingsFileName);
}

QVariantMap &EDCourseAccessPingPersister::loadedPendingPings() const {
  if (!m_pendingPings) {
    const QString path = pendingPingAbsoluteFilePath();
    QVariantMap pings;
    if (QFileInfo::exists(path)) {
      NSErrorPtr error;
      const QVariant plist = NSPropertyListSerialization::propertyListWithContentsOfFile(path, &error);
      if (plist.typeId() == QMetaType::QVariantMap)
        pings = pendingPingsOf(plist);
      else
        NSLog(QStringLiteral("EDCourseAccessPingPersister: starting with no pending pings; %@ is unreadable"),
              kPendingPingsFileName);
    }
    m_pendingPings = std::move(pings);
  }
  return *m_pendingPings;
}

QVariantMap EDCourseAccessPingPersister::pendingPings() const {
  std::lock_guard lock(m_mutex);
  // A copy of its own: a shared one read after the lock races with an answer's removal on the store
  // thread, which finds the list unshared by a relaxed count and edits its nodes in place.
  QVariantMap copy = loadedPendingPings();
  copy.detach();
  return copy;
}

bool EDCourseAccessPingPersister::isFileDirty() const {
  std::lock_guard lock(m_mutex);
  return m_fileDirty;
}

void EDCourseAccessPingPersister::sendPingWithCourseID(const QString &courseID, const QString &hostname) {
  sendPingWithCourseID(courseID, hostname, NSDate::date(), true);
}

void EDCourseAccessPingPersister::sendPingWithCourseID(const QString &courseID, const QString &hostname,
                                                       const NSDate &timestamp, bool persist) {
  if (courseID.isEmpty() || hostname.isEmpty()) return;
  {
    // A ping in flight for the course takes no second one.
    std::lock_guard lock(m_mutex);
    if (m_outstandingPingRequests.count(courseID)) return;
  }
  if (persist) persistPendingPingWithCourseID(courseID, hostname, timestamp);
  if (isOffline()) return;
  const auto request = EDCUPRequest::requestForLastAccessedPingWithCourseID(courseID, hostname, timestamp);
  if (!request) {
    // Never sendable (no template or no signed-in student): kept, it would wait forever.
    removePendingPingWithCourseID(courseID);
    return;
  }
  request->setDelegate(weak_from_this());
  {
    // Recorded before the send: the answer may come on the store thread before send returns.
    std::lock_guard lock(m_mutex);
    if (!m_outstandingPingRequests.try_emplace(courseID, request).second) return;
  }
  if (!request->send()) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_outstandingPingRequests.find(courseID);
        it != m_outstandingPingRequests.end() && it->second == request)
      m_outstandingPingRequests.erase(it);
  }
}

void EDCourseAccessPingPersister::attemptToSendPendingPings() {
  if (isOffline()) return;
  const QVariantMap pings = pendingPings();
  for (auto it = pings.begin(); it != pings.end(); ++it) {
    const QVariantMap ping = it.value().toMap();
    const auto time = dateOf(ping.value(kTimeKey));
    if (time) sendPingWithCourseID(it.key(), ping.value(kHostKey).toString(), *time, false);
  }
}

void EDCourseAccessPingPersister::persistPendingPingWithCourseID(const QString &courseID, const QString &hostname,
                                                                 const NSDate &timestamp) {
  if (courseID.isEmpty() || hostname.isEmpty()) return;
  std::lock_guard lock(m_mutex);
  QVariantMap &pings = loadedPendingPings();
  QVariantMap ping = pings.value(courseID).toMap();
  if (ping.isEmpty()) ping.insert(kHostKey, hostname);
  ping.insert(kTimeKey, QVariant::fromValue(timestamp));
  pings.insert(courseID, ping);
  m_fileDirty = true;
  (void)saveLocked();
}

void EDCourseAccessPingPersister::removePendingPingWithCourseID(const QString &courseID) {
  if (courseID.isNull()) return;
  std::lock_guard lock(m_mutex);
  loadedPendingPings().remove(courseID);
  m_fileDirty = true;
  (void)saveLocked();
}

bool EDCourseAccessPingPersister::savePendingPingsToFile() {
  std::lock_guard lock(m_mutex);
  return saveLocked();
}

bool EDCourseAccessPingPersister::saveLocked() {
  if (!m_fileDirty) return true;
  const QString path = pendingPingAbsoluteFilePath();
  NSErrorPtr error;
  if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
      !NSPropertyListSerialization::writePropertyListToFile(loadedPendingPings(), path, NSPropertyListXMLFormat_v1_0,
                                                            true, &error)) {
    NSLog(QStringLiteral("EDCourseAccessPingPersister: could not write %@; trying again at the next change"),
          kPendingPingsFileName);
    if (error) QV::logRecursively(error);
    return false;
  }
  m_fileDirty = false;
  return true;
}

QString EDCourseAccessPingPersister::courseIDForRequest(const EDCUPRequestPtr &request) const {
  std::lock_guard lock(m_mutex);
  for (const auto &[courseID, outstanding] : m_outstandingPingRequests)
    if (outstanding == request) return courseID;
  return {};
}

bool EDCourseAccessPingPersister::hasOutstandingRequestForCourseID(const QString &courseID) const {
  std::lock_guard lock(m_mutex);
  return m_outstandingPingRequests.count(courseID) > 0;
}

void EDCourseAccessPingPersister::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &,
                                                    const NSErrorPtr &error) {
  const QString courseID = courseIDForRequest(request);
  if (courseID.isNull()) return;
  if (!error) removePendingPingWithCourseID(courseID);
  std::lock_guard lock(m_mutex);
  m_outstandingPingRequests.erase(courseID);
}

void EDCourseAccessPingPersister::didEnterBackground() {
  (void)savePendingPingsToFile(); // a failure is logged; the next change or backgrounding tries again
}
