#pragma once
// Sends the last-accessed pings of private courses and loses none: each ping is kept in a pending
// list, written to "pendingPings.plist" in Documents on every change, until the server confirms
// it; undelivered pings go again at the next attemptToSendPendingPings. One ping per course.

#include "Foundation/NSDate.h"
#include "Network/EDCUPRequest.h"

#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>

class EDCourseAccessPingPersister : public EDCUPRequestDelegate,
                                    public std::enable_shared_from_this<EDCourseAccessPingPersister> {
public:
  // Observes the application's going to the background (saves the list then).
  static std::shared_ptr<EDCourseAccessPingPersister> create();
  EDCourseAccessPingPersister();
  ~EDCourseAccessPingPersister() override;
  EDCourseAccessPingPersister(const EDCourseAccessPingPersister &) = delete;
  EDCourseAccessPingPersister &operator=(const EDCourseAccessPingPersister &) = delete;

  // A ping stamped now, kept until confirmed.
  void sendPingWithCourseID(const QString &courseID, const QString &hostname);
  void sendPingWithCourseID(const QString &courseID, const QString &hostname, const NSDate &timestamp, bool persist);
  void attemptToSendPendingPings();

  void persistPendingPingWithCourseID(const QString &courseID, const QString &hostname, const NSDate &timestamp);
  void removePendingPingWithCourseID(const QString &courseID);
  // Writes the list when it changed; a failed write is logged and tried again at the next save.
  [[nodiscard]] bool savePendingPingsToFile();

  static QString pendingPingAbsoluteFilePath();

  // A copy of the pending list: course ID → {"host": string, "time": date}.
  QVariantMap pendingPings() const;
  bool isFileDirty() const;
  // The course whose outstanding request is this very object; null when none.
  QString courseIDForRequest(const EDCUPRequestPtr &request) const;
  bool hasOutstandingRequestForCourseID(const QString &courseID) const;

  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;
  void didEnterBackground();

private:
  // Callers hold m_mutex.
  QVariantMap &loadedPendingPings() const;
  bool saveLocked();

  mutable std::mutex m_mutex;
  mutable std::optional<QVariantMap> m_pendingPings; // loaded on first use
  std::map<QString, EDCUPRequestPtr> m_outstandingPingRequests;
  bool m_fileDirty = false;
  bool m_observing = false;
};
