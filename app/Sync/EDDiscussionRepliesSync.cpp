#include "Sync/EDDiscussionRepliesSync.h"

#include "Foundation/NSNotificationCenter.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussionReply.h"
#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDFetchRows.h"

EDDiscussionRepliesSync::EDDiscussionRepliesSync(QString courseID, QString hostname, QString discussionID)
    : m_courseID(std::move(courseID)), m_hostname(std::move(hostname)), m_discussionID(std::move(discussionID)) {}

void EDDiscussionRepliesSync::main() {
  if (isCancelled()) return;
  scheduleDummyTimer();
  if (isCancelled()) {
    postRepliesDidGetRepliesNotification();
    invalidateDummyTimer();
    return;
  }
  try {
    if (createPrivateContext()) syncRepliesWithDiscussionID(m_discussionID);
  } catch (...) {
    postRepliesDidGetRepliesNotification();
    removeDidSaveObserver();
    invalidateDummyTimer();
    releasePrivateContext();
    throw;
  }
  postRepliesDidGetRepliesNotification();
  removeDidSaveObserver();
  invalidateDummyTimer();
  releasePrivateContext();
}

void EDDiscussionRepliesSync::syncRepliesWithDiscussionID(const QString &discussionID) {
  if (!requestRepliesWithDiscussionID(discussionID)) return;
  QStringList ids;
  syncRepliesWithDatabase(*m_repliesResult, discussionID);
  for (const auto &reply : *m_repliesResult)
    ids.append(reply->replyID());
  if (!isCancelled()) removeDatabaseRepliesWithDiscussionID(discussionID, ids);
  if (!isCancelled()) (void)saveContextIfNeeded();
}

bool EDDiscussionRepliesSync::requestRepliesWithDiscussionID(const QString &discussionID) {
  const auto reachability = ED::sharedReachability();
  if (m_courseID.isEmpty() || m_hostname.isEmpty() || discussionID.isEmpty() ||
      (reachability && reachability->currentReachabilityStatus() == 0))
    return false;
  auto request = std::make_shared<EDRepliesGetRequest>(m_courseID, m_hostname, discussionID);
  request->setDelegate(std::static_pointer_cast<EDRepliesGetRequestDelegate>(
      std::static_pointer_cast<EDDiscussionRepliesSync>(shared_from_this())));
  request->setShouldProcessAuthRequest(m_processAuth);
  {
    std::lock_guard lock(m_mutex);
    m_repliesGetRequest = request;
  }
  request->send();
  waitWhile(
      [this] {
        std::lock_guard lock(m_mutex);
        return m_repliesGetRequest != nullptr;
      },
      "-[EDDiscussionRepliesSync requestRepliesWithDiscussionID:]");
  std::lock_guard lock(m_mutex);
  m_repliesGetRequest.reset();
  return !isCancelled() && m_repliesResult.has_value();
}

void EDDiscussionRepliesSync::repliesGetRequestDidFinish(const std::shared_ptr<EDRepliesGetRequest> &request,
                                                         const std::optional<std::vector<EDReplyResponsePtr>> &result,
                                                         const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_mutex);
    if (request != m_repliesGetRequest) return;
    if (!error && result) m_repliesResult = result;
    m_repliesGetRequest.reset();
  }
  wakeWaitingThread();
}

void EDDiscussionRepliesSync::syncRepliesWithDatabase(const std::vector<EDReplyResponsePtr> &replies,
                                                      const QString &discussionID) {
  EDDiscussionUtil::syncDiscussionReplyResponses(replies, moc(), discussionID, [this] { return isCancelled(); });
}

void EDDiscussionRepliesSync::removeDatabaseRepliesWithDiscussionID(const QString &discussionID,
                                                                    const QStringList &exclusionIDList) {
  if (discussionID.isNull() || !moc()) return;
  for (const auto &row : ED::fetchRows<EDDiscussionReply>(
           moc(), EDDiscussionReply::entityName,
           NSPredicate::predicateWithFormat(QStringLiteral("discussion.discussionID == %@ AND NOT (replyID IN %@)"),
                                            discussionID, QVariant(exclusionIDList))))
    moc()->deleteObject(row);
}

void EDDiscussionRepliesSync::postRepliesDidGetRepliesNotification() {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      kEDDiscussionRepliesSyncDidGetRepliesNotification, NSNotificationObject(this),
      {{QStringLiteral("courseID"), m_courseID}, {QStringLiteral("discussionID"), m_discussionID}});
}
