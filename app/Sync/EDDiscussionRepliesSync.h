#pragma once
// Brings the replies of one discussion into the course store, removing those the server no longer
// lists. Posts kEDDiscussionRepliesSyncDidGetRepliesNotification when the run ends.

#include "Network/EDRepliesGetRequest.h"
#include "Sync/EDSyncOperation.h"

inline const QString kEDDiscussionRepliesSyncDidGetRepliesNotification =
    QStringLiteral("kEDDiscussionRepliesSyncDidGetRepliesNotification");

class EDDiscussionRepliesSync : public EDSyncOperation, public EDRepliesGetRequestDelegate {
public:
  EDDiscussionRepliesSync(QString courseID, QString hostname, QString discussionID);

  const QString &courseID() const { return m_courseID; }
  const QString &hostname() const { return m_hostname; }
  const QString &discussionID() const { return m_discussionID; }
  bool shouldProcessAuthRequest() const { return m_processAuth; }
  void setShouldProcessAuthRequest(bool value) { m_processAuth = value; }

  void main() override;

  // Steps of the run, on the operation's thread.
  void syncRepliesWithDiscussionID(const QString &discussionID);
  bool requestRepliesWithDiscussionID(const QString &discussionID);
  void syncRepliesWithDatabase(const std::vector<EDReplyResponsePtr> &replies, const QString &discussionID);
  void removeDatabaseRepliesWithDiscussionID(const QString &discussionID, const QStringList &exclusionIDList);
  void postRepliesDidGetRepliesNotification();

  // On the main thread: the result first, then the marker is cleared.
  void repliesGetRequestDidFinish(const std::shared_ptr<EDRepliesGetRequest> &request,
                                  const std::optional<std::vector<EDReplyResponsePtr>> &result,
                                  const NSErrorPtr &error) override;

private:
  QString m_courseID;
  QString m_hostname;
  QString m_discussionID;
  bool m_processAuth = false;

  std::mutex m_mutex;
  std::shared_ptr<EDRepliesGetRequest> m_repliesGetRequest;
  std::optional<std::vector<EDReplyResponsePtr>> m_repliesResult;
};

using EDDiscussionRepliesSyncPtr = std::shared_ptr<EDDiscussionRepliesSync>;
