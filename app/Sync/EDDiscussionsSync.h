#pragma once
// Brings the discussions of one course into the course store: the list (pruning what the server
// no longer lists), the follow marks of discussions and posts, and the read statuses, merged so
// that reading progress never goes back; then sends the read positions the server does not know
// yet, each course's to its own host. Posts kEDDiscussionsSyncDidGetDiscussionsNotification when
// the run ends.

#include "Network/EDDiscussionStatusGetRequest.h"
#include "Network/EDDiscussionStatusPutRequest.h"
#include "Network/EDDiscussionsGetRequest.h"
#include "Network/EDFollowedGetRequest.h"
#include "Sync/EDSyncOperation.h"

#include <atomic>
#include <functional>

inline const QString kEDDiscussionsSyncDidGetDiscussionsNotification =
    QStringLiteral("kEDDiscussionsSyncDidGetDiscussionsNotification");

class EDDiscussion;
class EDEnhancedCourse;

class EDDiscussionsSync : public EDSyncOperation,
                          public EDDiscussionsGetRequestDelegate,
                          public EDFollowedGetRequestDelegate,
                          public EDDiscussionStatusGetRequestDelegate,
                          public EDDiscussionStatusPutRequestDelegate {
public:
  EDDiscussionsSync(QString courseID, QString hostname);

  const QString &courseID() const { return m_courseID; }
  const QString &hostname() const { return m_hostname; }
  const NSURL &statusRefreshURL() const { return m_statusRefreshURL; }
  void setStatusRefreshURL(const NSURL &url) { m_statusRefreshURL = url; }
  bool shouldProcessAuthRequest() const { return m_processAuth; }
  void setShouldProcessAuthRequest(bool value) { m_processAuth = value; }

  void main() override;

  // Steps of the run, on the operation's thread.
  bool requestDiscussions();
  void syncDiscussionsWithDatabase(const std::vector<EDDiscussionResponsePtr> &discussions);
  void removeDatabaseDiscussionsWithCourseID(const QString &courseID, const QStringList &exclusionIDList);
  bool requestFollowedDiscussions();
  void syncDiscussionFollowStatusWithDatabase(const QStringList &ids);
  bool requestFollowedPosts();
  void syncPostFollowStatusWithDatabase(const QStringList &ids);
  bool requestDiscussionStatuses();
  void syncStatusesWithDatabase(const EDDiscussionStatusResponsePtr &response);
  // Every flagged read position of every course, one send per course; a course's flags are
  // cleared only once its server confirmed them.
  void updateDiscussionStatuses();
  void updateDiscussionStatusesForCourse(const std::vector<std::shared_ptr<EDDiscussion>> &discussions,
                                         const std::shared_ptr<EDEnhancedCourse> &course);

  // The requests' answers, on the main thread: the result first, then the marker is cleared.
  void discussionsGetRequestDidFinish(const std::shared_ptr<EDDiscussionsGetRequest> &request,
                                      const std::optional<std::vector<EDDiscussionResponsePtr>> &result,
                                      const NSErrorPtr &error) override;
  void followedGetRequestDidFinish(const std::shared_ptr<EDFollowedGetRequest> &request,
                                   const std::optional<QVariantList> &result, const NSErrorPtr &error) override;
  void discussionStatusRequestDidFinish(const std::shared_ptr<EDDiscussionStatusGetRequest> &request,
                                        const EDDiscussionStatusResponsePtr &result, const NSErrorPtr &error) override;
  void discussionStatusPutRequestDidFinish(const std::shared_ptr<EDDiscussionStatusPutRequest> &request,
                                           const NSErrorPtr &error) override;

private:
  bool canRequest() const;
  // Saves read-state decisions made on what this context read. A row another context changed
  // since is read again and handed to `decideAgain`, so that a read position is replaced only by
  // a later one and a position recorded meanwhile keeps its flag. False when nothing was saved.
  [[nodiscard]] bool saveReadStates(const std::function<void(EDDiscussion &row)> &decideAgain);
  bool requestFollowed(qint32 type, const char *methodName);
  // Sends `request` (already the marker) and waits until the marker is cleared.
  template <class Request>
  void sendAndWait(const std::shared_ptr<Request> &request, std::shared_ptr<Request> &marker, const char *methodName);
  std::shared_ptr<EDDiscussionsSync> sharedSelf() {
    return std::static_pointer_cast<EDDiscussionsSync>(shared_from_this());
  }

  QString m_courseID;
  QString m_hostname;
  NSURL m_statusRefreshURL;
  bool m_processAuth = false;

  // Markers and result slots, shared with the main thread under the lock.
  std::mutex m_mutex;
  std::shared_ptr<EDDiscussionsGetRequest> m_discussionsGetRequest;
  std::shared_ptr<EDFollowedGetRequest> m_followedDiscussionsGetRequest;
  std::shared_ptr<EDFollowedGetRequest> m_followedPostsGetRequest;
  std::optional<std::vector<EDDiscussionResponsePtr>> m_discussionsResult;
  std::optional<QStringList> m_followedDiscussionsResult;
  std::optional<QStringList> m_followedPostsResult;
  std::shared_ptr<EDDiscussionStatusGetRequest> m_discussionStatusGetRequest;
  std::shared_ptr<EDDiscussionStatusPutRequest> m_discussionStatusPutRequest;
  EDDiscussionStatusResponsePtr m_discussionStatusResponse;
  bool m_statusPutConfirmed = false;
};

using EDDiscussionsSyncPtr = std::shared_ptr<EDDiscussionsSync>;
