#include "Sync/EDDiscussionsSync.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/CoreDataErrors.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDFetchRows.h"

#include <map>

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

// One status item merged into its row: reading progress only rises, and a read position is
// replaced only by a later one (a newer local one stays, flagged for the send).
void mergeStatusIntoRow(EDDiscussion &row, const EDDiscussionStatusItem &status) {
  if (status.isDiscussionRead() && !row.read()) row.setRead(true);
  if (status.totalRepliesCount() != row.totalRepliesCount()) row.setTotalRepliesCount(status.totalRepliesCount());
  if (status.readRepliesCount() != row.readRepliesCount() && status.readRepliesCount() > row.numberReadReplies())
    row.setReadRepliesCount(status.readRepliesCount());

  const QString latest = status.latestItemCreateTimeString();
  if (latest.isNull() || latest != row.latestItemCreateTimeString()) {
    if (status.latestItemCreateTime()) {
      row.setLatestItemCreateTimeString(latest);
      row.setLatestItemCreateTime(status.latestItemCreateTime());
    } else {
      row.setLatestItemCreateTimeString(row.createDateString());
      row.setLatestItemCreateTime(row.createDate());
    }
    const auto time = row.latestItemCreateTime();
    const QString week = time ? EDDiscussionUtil::weekIdentifierForDate(*time) : QStringLiteral("0");
    if (row.weekIdentifier() != week) row.setWeekIdentifier(week);
  }

  const QString viewed = status.latestViewedItemCreateTimeString();
  if (viewed.isNull() || viewed != row.latestViewedItemCreateTimeString()) {
    const auto serverTime = status.latestViewedItemCreateTime();
    const auto localTime = row.latestViewedItemCreateTime();
    const bool keepLocal =
        serverTime ? (localTime && *serverTime < *localTime) : !row.latestViewedItemCreateTimeString().isEmpty();
    if (keepLocal) {
      if (!row.latestViewedItemCreateTimeRequiresSync()) row.setLatestViewedItemCreateTimeRequiresSync(true);
    } else {
      if (row.latestViewedItemCreateTimeString() != viewed) row.setLatestViewedItemCreateTimeString(viewed);
      if (row.latestViewedItemCreateTime() != serverTime) row.setLatestViewedItemCreateTime(serverTime);
      if (row.latestViewedItemCreateTimeRequiresSync()) row.setLatestViewedItemCreateTimeRequiresSync(false);
    }
  }
}

// A save that keeps losing to other writers gives up; the next sync decides again.
constexpr int kReadStateSaveAttempts = 4;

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
    syncDiscussionsWithDatabase(*m_discussionsResult);
    for (const auto &discussion : *m_discussionsResult)
      ids.append(discussion->discussionID());
    if (!isCancelled()) removeDatabaseDiscussionsWithCourseID(m_courseID, ids);
    if (!isCancelled()) (void)saveContextIfNeeded();
    if (!isCancelled() && requestFollowedDiscussions())
      syncDiscussionFollowStatusWithDatabase(*m_followedDiscussionsResult);
    if (!isCancelled() && requestFollowedPosts()) syncPostFollowStatusWithDatabase(*m_followedPostsResult);
    if (!isCancelled()) {
      if (requestDiscussionStatuses()) syncStatusesWithDatabase(m_discussionStatusResponse);
      updateDiscussionStatuses();
    }
  } catch (...) {
    finish();
    releasePrivateContext();
    throw;
  }
  finish();
  releasePrivateContext();
}

template <class Request>
void EDDiscussionsSync::sendAndWait(const std::shared_ptr<Request> &request, std::shared_ptr<Request> &marker,
                                    const char *methodName) {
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
  // Stopped by cancellation or the time-out: a late answer finds no marker and is dropped.
  std::lock_guard lock(m_mutex);
  marker.reset();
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
  sendAndWait(request, m_discussionsGetRequest, "-[EDDiscussionsSync requestDiscussions]");
  std::lock_guard lock(m_mutex);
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

void EDDiscussionsSync::syncDiscussionsWithDatabase(const std::vector<EDDiscussionResponsePtr> &discussions) {
  EDDiscussionUtil::syncDiscussionResponses(discussions, moc(), [this] { return isCancelled(); });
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
  sendAndWait(request, type == 0 ? m_followedDiscussionsGetRequest : m_followedPostsGetRequest, methodName);
  std::lock_guard lock(m_mutex);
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

bool EDDiscussionsSync::requestDiscussionStatuses() {
  const auto reachability = ED::sharedReachability();
  if (reachability && reachability->currentReachabilityStatus() == 0) return false;
  std::shared_ptr<EDDiscussionStatusGetRequest> request;
  if (!m_statusRefreshURL.isNil())
    request = std::make_shared<EDDiscussionStatusGetRequest>(m_statusRefreshURL);
  else if (!m_courseID.isEmpty() && !m_hostname.isEmpty())
    request = std::make_shared<EDDiscussionStatusGetRequest>(m_courseID, m_hostname);
  else
    return false;
  request->setDelegate(std::static_pointer_cast<EDDiscussionStatusGetRequestDelegate>(sharedSelf()));
  request->setShouldProcessAuthRequest(m_processAuth);
  sendAndWait(request, m_discussionStatusGetRequest, "-[EDDiscussionsSync requestDiscussionStatuses]");
  std::lock_guard lock(m_mutex);
  return !isCancelled() && m_discussionStatusResponse != nullptr;
}

void EDDiscussionsSync::discussionStatusRequestDidFinish(const std::shared_ptr<EDDiscussionStatusGetRequest> &request,
                                                         const EDDiscussionStatusResponsePtr &result,
                                                         const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_mutex);
    if (request != m_discussionStatusGetRequest) return;
    if (!error && result) m_discussionStatusResponse = result;
    m_discussionStatusGetRequest.reset();
  }
  wakeWaitingThread();
}

void EDDiscussionsSync::syncStatusesWithDatabase(const EDDiscussionStatusResponsePtr &response) {
  if (isCancelled() || !response || !response->validate()) return;
  const auto courses = ED::fetchRows<EDEnhancedCourse>(
      moc(), EDEnhancedCourse::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), response->courseID()), 1);
  const QString refresh = response->refreshURL().absoluteString();
  if (!courses.empty() && courses.front()->discussionStatusRefreshURL() != refresh)
    courses.front()->setDiscussionStatusRefreshURL(refresh);

  std::map<QString, EDDiscussionStatusItemPtr> byID;
  for (const auto &item : response->statuses())
    byID[item->discussionID()] = item;
  if (!byID.empty()) {
    QStringList ids;
    for (const auto &[id, item] : byID)
      ids.append(id);
    for (const auto &row : ED::fetchRows<EDDiscussion>(
             moc(), EDDiscussion::entityName,
             NSPredicate::predicateWithFormat(QStringLiteral("discussionID IN %@"), QVariant(ids))))
      mergeStatusIntoRow(*row, *byID.at(row->discussionID()));
  }
  (void)saveReadStates([&](EDDiscussion &row) {
    if (const auto found = byID.find(row.discussionID()); found != byID.end()) mergeStatusIntoRow(row, *found->second);
  });
}

bool EDDiscussionsSync::saveReadStates(const std::function<void(EDDiscussion &row)> &decideAgain) {
  const auto policy = moc()->mergePolicy();
  for (int attempt = 0; attempt < kReadStateSaveAttempts; ++attempt) {
    if (isCancelled() || !moc()->hasChanges()) return false;
    // A conflict is reported, not resolved by this context's values winning.
    moc()->setMergePolicy(NSErrorMergePolicy);
    NSErrorPtr error;
    const bool saved = moc()->save(&error);
    moc()->setMergePolicy(policy);
    if (saved) return true;
    const QVariantList conflicts =
        error ? error->userInfo().value(NSPersistentStoreSaveConflictsErrorKey).toList() : QVariantList();
    if (conflicts.isEmpty()) {
      QV::logRecursively(error);
      return false;
    }
    for (const QVariant &conflict : conflicts) {
      const auto objectID = conflict.toMap().value(QStringLiteral("sourceObject")).value<NSManagedObjectIDPtr>();
      const auto object = moc()->objectRegisteredForID(objectID);
      if (!object) continue;
      const auto row = std::dynamic_pointer_cast<EDDiscussion>(object);
      if (!row) {
        // Not read state: this context's changes go on top of what is stored now.
        moc()->refreshObject(object, true);
        continue;
      }
      // The row as stored now, decided again from there.
      moc()->refreshObject(object, false);
      NSErrorPtr missing;
      if (const auto now = std::dynamic_pointer_cast<EDDiscussion>(moc()->existingObjectWithID(objectID, &missing)))
        decideAgain(*now);
    }
  }
  NSLog(QStringLiteral("EDDiscussionsSync: read states changed under every save; the next sync tries again"));
  moc()->rollback();
  return false;
}

void EDDiscussionsSync::updateDiscussionStatuses() {
  const auto reachability = ED::sharedReachability();
  if (!moc() || (reachability && reachability->currentReachabilityStatus() == 0)) return;
  const auto flagged = ED::fetchRows<EDDiscussion>(
      moc(), EDDiscussion::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("latestViewedItemCreateTimeRequiresSync == %@"), true));
  // One run per course, in the order the courses first appear.
  std::vector<std::pair<std::shared_ptr<EDEnhancedCourse>, std::vector<std::shared_ptr<EDDiscussion>>>> runs;
  for (const auto &row : flagged) {
    const auto course = row->course();
    auto it = std::find_if(runs.begin(), runs.end(), [&](const auto &run) { return run.first == course; });
    if (it == runs.end()) it = runs.insert(runs.end(), {course, {}});
    it->second.push_back(row);
  }
  for (const auto &[course, rows] : runs) {
    if (isCancelled()) return;
    updateDiscussionStatusesForCourse(rows, course);
  }
}

void EDDiscussionsSync::updateDiscussionStatusesForCourse(const std::vector<std::shared_ptr<EDDiscussion>> &discussions,
                                                          const std::shared_ptr<EDEnhancedCourse> &course) {
  // Each course's statuses go to its own host; a course without one waits.
  if (isCancelled() || discussions.empty() || !course || course->hostname().isEmpty()) return;
  // What was sent: a row whose position moved on meanwhile stays flagged for the next send.
  std::map<QString, QString> sent;
  for (const auto &row : discussions)
    sent[row->discussionID()] = row->latestViewedItemCreateTimeString();
  auto request = std::make_shared<EDDiscussionStatusPutRequest>(course, discussions, course->hostname());
  request->setDelegate(std::static_pointer_cast<EDDiscussionStatusPutRequestDelegate>(sharedSelf()));
  {
    std::lock_guard lock(m_mutex);
    m_statusPutConfirmed = false;
  }
  sendAndWait(request, m_discussionStatusPutRequest, "-[EDDiscussionsSync updateDiscussionStatuses:forCourse:]");
  bool confirmed;
  {
    std::lock_guard lock(m_mutex);
    confirmed = m_statusPutConfirmed;
  }
  // Only what the server took is unflagged; the rest goes with the next sync.
  if (!confirmed) return;
  auto unflag = [&sent](EDDiscussion &row) {
    const auto found = sent.find(row.discussionID());
    if (found != sent.end() && found->second == row.latestViewedItemCreateTimeString() &&
        row.latestViewedItemCreateTimeRequiresSync())
      row.setLatestViewedItemCreateTimeRequiresSync(false);
  };
  for (const auto &row : discussions)
    unflag(*row);
  (void)saveReadStates(unflag);
}

void EDDiscussionsSync::discussionStatusPutRequestDidFinish(
    const std::shared_ptr<EDDiscussionStatusPutRequest> &request, const NSErrorPtr &error) {
  {
    std::lock_guard lock(m_mutex);
    if (request != m_discussionStatusPutRequest) return;
    m_statusPutConfirmed = !error;
    m_discussionStatusPutRequest.reset();
  }
  wakeWaitingThread();
}
