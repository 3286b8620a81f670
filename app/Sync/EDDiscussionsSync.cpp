#include "Sync/EDDiscussionsSync.h"

#include "Foundation/NSNotificationCenter.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDPost.h"
#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDFetchRows.h"

namespace {

// Sets `followed` on the rows named in `ids`, then clears it on this course's other followed rows.
// Flags never written read as NO, so the tests are "!= YES".
template <class T>
void syncFollowMarks(EDSyncOperation &operation, const QString &idKey, const QString &visibleTest,
                     const QString &courseKey, const QString &courseID, const QStringList &ids) {
  const auto &moc = operation.moc();
  for (const auto &row : ED::fetchRows<T>(
           moc, T::entityName,
           NSPredicate::predicateWithFormat(
               visibleTest + QStringLiteral("followed != YES AND ") + idKey + QStringLiteral(" IN %@"), QVariant(ids))))
    row->setFollowed(true);
  if (operation.isCancelled()) return;
  for (const auto &row :
       ED::fetchRows<T>(moc, T::entityName,
                        NSPredicate::predicateWithFormat(courseKey + QStringLiteral(" == %@ AND ") + visibleTest +
                                                             QStringLiteral("followed == YES AND NOT (") + idKey +
                                                             QStringLiteral(" IN %@)"),
                                                         courseID, QVariant(ids))))
    row->setFollowed(false);
  if (operation.isCancelled()) return;
  (void)operation.saveContextIfNeeded();
}

} // namespace

EDDiscussionsSync::EDDiscussionsSync(QString courseID, QString hostname)
    : m_courseID(std::move(courseID)), m_hostname(std::move(hostname)) {}

void EDDiscussionsSync::main() {
  if (isCancelled()) return;
  scheduleDummyTimer();
  const auto finish = [this] {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDDiscussionsSyncDidGetDiscussionsNotification,
                                                                NSNotificationObject(this),
                                                                {{QStringLiteral("courseID"), m_courseID}});
    removeDidSaveObserver();
    invalidateDummyTimer();
  };
  try {
    if (isCancelled() || !requestDiscussions() || !createPrivateContext()) return finish();
    QStringList ids;
    for (const auto &discussion : *m_discussionsResult) {
      if (isCancelled()) break;
      syncDiscussionWithDatabase(discussion);
    }
    for (const auto &discussion : *m_discussionsResult)
      ids.append(discussion->discussionID());
    if (!isCancelled()) removeDatabaseDiscussionsWithCourseID(m_courseID, ids);
    if (!isCancelled()) (void)saveContextIfNeeded();
    if (!isCancelled() && requestFollowedDiscussions())
      syncDiscussionFollowStatusWithDatabase(*m_followedDiscussionsResult);
    if (!isCancelled() && requestFollowedPosts()) syncPostFollowStatusWithDatabase(*m_followedPostsResult);
  } catch (...) {
    finish();
    releasePrivateContext();
    throw;
  }
  finish();
  releasePrivateContext();
}

bool EDDiscussionsSync::canRequest() const {
  if (m_courseID.isEmpty() || m_hostname.isEmpty()) return false;
  const auto reachability = ED::sharedReachability();
  return !reachability || reachability->currentReachabilityStatus() != 0;
}

bool EDDiscussionsSync::requestDiscussions() {
  if (!canRequest()) return false;
  auto request = std::make_shared<EDDiscussionsGetRequest>(m_courseID, m_hostname);
  request->setDelegate(std::static_pointer_cast<EDDiscussionsGetRequestDelegate>(sharedSelf()));
  request->setShouldProcessAuthRequest(m_processAuth);
  {
    std::lock_guard lock(m_mutex);
    m_discussionsGetRequest = request;
  }
  request->send();
  waitWhile(
      [this] {
        std::lock_guard lock(m_mutex);
        return m_discussionsGetRequest != nullptr;
      },
      "-[EDDiscussionsSync requestDiscussions]");
  std::lock_guard lock(m_mutex);
  m_discussionsGetRequest.reset();
  return !isCancelled() && m_discussionsResult.has_value();
}

void EDDiscussionsSync::discussionsGetRequestDidFinish(
    const std::shared_ptr<EDDiscussionsGetRequest> &request,
    const std::optional<std::vector<EDDiscussionResponsePtr>> &result, const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_mutex);
    if (request != m_discussionsGetRequest) return;
    if (!error && result) m_discussionsResult = result;
    m_discussionsGetRequest.reset();
  }
  wakeWaitingThread();
}

void EDDiscussionsSync::syncDiscussionWithDatabase(const EDDiscussionResponsePtr &discussion) {
  if (isCancelled()) return;
  (void)EDDiscussionUtil::syncDiscussionResponse(discussion, moc());
}

void EDDiscussionsSync::removeDatabaseDiscussionsWithCourseID(const QString &courseID,
                                                              const QStringList &exclusionIDList) {
  if (courseID.isNull() || !moc()) return;
  for (const auto &row : ED::fetchRows<EDDiscussion>(
           moc(), EDDiscussion::entityName,
           NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == %@ AND NOT (discussionID IN %@)"),
                                            courseID, QVariant(exclusionIDList))))
    moc()->deleteObject(row);
}

bool EDDiscussionsSync::requestFollowed(qint32 type, const char *methodName) {
  if (!canRequest()) return false;
  auto request = std::make_shared<EDFollowedGetRequest>(m_courseID, m_hostname, type);
  request->setDelegate(std::static_pointer_cast<EDFollowedGetRequestDelegate>(sharedSelf()));
  auto &marker = type == 0 ? m_followedDiscussionsGetRequest : m_followedPostsGetRequest;
  {
    std::lock_guard lock(m_mutex);
    marker = request;
  }
  request->send();
  waitWhile(
      [this, &marker] {
        std::lock_guard lock(m_mutex);
        return marker != nullptr;
      },
      methodName);
  std::lock_guard lock(m_mutex);
  marker.reset();
  const auto &result = type == 0 ? m_followedDiscussionsResult : m_followedPostsResult;
  return !isCancelled() && result.has_value();
}

bool EDDiscussionsSync::requestFollowedDiscussions() {
  return requestFollowed(0, "-[EDDiscussionsSync requestFollowedDiscussions]");
}

bool EDDiscussionsSync::requestFollowedPosts() {
  return requestFollowed(1, "-[EDDiscussionsSync requestFollowedPosts]");
}

void EDDiscussionsSync::followedGetRequestDidFinish(const std::shared_ptr<EDFollowedGetRequest> &request,
                                                    const std::optional<QVariantList> &result,
                                                    const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_mutex);
    const bool discussions = request == m_followedDiscussionsGetRequest;
    if (!discussions && request != m_followedPostsGetRequest) return;
    QStringList ids;
    if (result)
      for (const QVariant &id : *result)
        if (id.typeId() == QMetaType::QString) ids.append(id.toString());
    // An empty list is no answer: the marks stay as they are.
    if (!error && !ids.isEmpty()) (discussions ? m_followedDiscussionsResult : m_followedPostsResult) = ids;
    (discussions ? m_followedDiscussionsGetRequest : m_followedPostsGetRequest).reset();
  }
  wakeWaitingThread();
}

void EDDiscussionsSync::syncDiscussionFollowStatusWithDatabase(const QStringList &ids) {
  if (isCancelled()) return;
  syncFollowMarks<EDDiscussion>(*this, QStringLiteral("discussionID"), QStringLiteral("hidden != YES AND "),
                                QStringLiteral("course.courseID"), m_courseID, ids);
}

void EDDiscussionsSync::syncPostFollowStatusWithDatabase(const QStringList &ids) {
  if (isCancelled()) return;
  syncFollowMarks<EDPost>(*this, QStringLiteral("postID"), QString(), QStringLiteral("course.courseID"), m_courseID,
                          ids);
}
