// The course library's discussion work: list and replies syncs, and the user's moderation and
// follow changes with their registries.

#include "Library/EDCourseLibrary.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDStoreBagController.h"
#include "Sync/EDDiscussionRepliesSync.h"
#include "Sync/EDDiscussionUpdateOperation.h"
#include "Sync/EDDiscussionsSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDFollowOperation.h"
#include "Sync/EDReplyUpdateOperation.h"

namespace {

std::shared_ptr<EDEnhancedCourse> enhancedCourseForID(const QString &courseID, EDDatabase &database) {
  return std::dynamic_pointer_cast<EDEnhancedCourse>(EDBaseCourse::courseForCourseID(courseID, database));
}

template <class Operation> bool neverBlocks(const std::map<QString, std::shared_ptr<Operation>> &, const QString &) {
  return false;
}

bool followBlocks(const std::map<QString, std::shared_ptr<EDFollowOperation>> &registry, const QString &key,
                  qint32 followType) {
  if (key.isEmpty()) return false;
  const auto found = registry.find(key);
  return found != registry.end() && found->second && found->second->followType() == followType;
}

bool discussionFollowBlocks(const std::map<QString, std::shared_ptr<EDFollowOperation>> &registry, const QString &key) {
  return followBlocks(registry, key, 0);
}

bool postFollowBlocks(const std::map<QString, std::shared_ptr<EDFollowOperation>> &registry, const QString &key) {
  return followBlocks(registry, key, 1);
}

template <class Operation>
bool registryHolds(std::mutex &mutex, const std::map<QString, std::shared_ptr<Operation>> &registry,
                   const QString &key) {
  if (key.isEmpty()) return false;
  std::lock_guard lock(mutex);
  return registry.count(key) > 0;
}

} // namespace

// Discussion lists

void EDCourseLibrary::refreshAllDiscussions() {
  const QVariant age = EDStoreBagController::sharedInstance()->cachedValueForKey(kEDBagDiscussionsPassiveUpdateTimeKey);
  if (!age.isValid() || age.isNull()) return;
  const NSDate threshold = NSDate::dateWithTimeIntervalSinceNow(-age.toDouble());
  auto moc = libraryMoc();
  const auto courses = ED::fetchRows<EDEnhancedCourse>(
      moc, EDEnhancedCourse::entityName,
      NSPredicate::predicateWithFormat("allowsDiscussion == YES AND hidden == %d AND (enrollState == %d OR "
                                       "enrollState == %d) AND lastDiscussionSyncTime < %@",
                                       0, 0, 2, threshold));
  if (courses.empty()) return;
  const NSDate now = NSDate::date();
  for (const auto &course : courses) {
    syncDiscussionsWithCourseDataSource(course, false, false);
    course->setLastDiscussionSyncTime(now);
  }
  NSErrorPtr error;
  if (!moc->save(&error)) QV::logRecursively(error);
}

void EDCourseLibrary::syncDiscussionsWithCourseID(const QString &courseID, bool urgent, bool userTriggered) {
  if (auto course = enhancedCourseForID(courseID, *m_db))
    syncDiscussionsWithCourseDataSource(course, urgent, userTriggered);
}

void EDCourseLibrary::syncDiscussionsWithCourseDataSource(const std::shared_ptr<EDCourseDataSource> &course,
                                                          bool urgent, bool userTriggered) {
  if (!course || !course->isAllowingDiscussion()) return;
  const QString courseID = course->courseID();
  const QString refresh = course->discussionStatusRefreshURL();
  NSInteger priority = NSOperationQueuePriorityVeryHigh;
  if (!urgent) {
    // A sync of this course at normal or higher priority already waits or runs.
    if (!queuedDiscussionsSyncOperationsForCourseID(courseID, NSOperationQueuePriorityNormal).empty()) return;
    priority = NSOperationQueuePriorityNormal;
  }
  auto sync = std::make_shared<EDDiscussionsSync>(courseID, course->hostname());
  sync->setStatusRefreshURL(refresh.isNull() ? NSURL() : NSURL::URLWithString(refresh));
  sync->setShouldProcessAuthRequest(userTriggered);
  sync->setQueuePriority(priority);
  m_syncQueue->addOperation(sync);
}

std::vector<std::shared_ptr<EDDiscussionsSync>>
EDCourseLibrary::queuedDiscussionsSyncOperationsForCourseID(const QString &courseID, NSInteger minimumPriority) const {
  std::vector<std::shared_ptr<EDDiscussionsSync>> found;
  if (courseID.isEmpty()) return found;
  for (const auto &operation : m_syncQueue->operations()) {
    auto sync = std::dynamic_pointer_cast<EDDiscussionsSync>(operation);
    if (sync && sync->courseID() == courseID && sync->queuePriority() >= minimumPriority) found.push_back(sync);
  }
  return found;
}

// Replies

void EDCourseLibrary::syncRepliesWithCourseID(const QString &courseID, const QString &discussionID, bool urgent,
                                              bool userTriggered) {
  if (auto course = enhancedCourseForID(courseID, *m_db))
    syncRepliesWithCourseDataSource(course, discussionID, urgent, userTriggered);
}

void EDCourseLibrary::syncRepliesWithCourseDataSource(const std::shared_ptr<EDCourseDataSource> &course,
                                                      const QString &discussionID, bool urgent, bool userTriggered) {
  if (!course) return;
  auto sync = std::make_shared<EDDiscussionRepliesSync>(course->courseID(), course->hostname(), discussionID);
  sync->setShouldProcessAuthRequest(userTriggered);
  sync->setQueuePriority(urgent ? NSOperationQueuePriorityVeryHigh : NSOperationQueuePriorityNormal);
  m_syncQueue->addOperation(sync);
}

// The registered operations

void EDCourseLibrary::postRegistryChange(const QString &notification) {
  NSNotificationCenter::defaultCenter()->postNotificationName(notification, NSNotificationObject(this));
}

template <class Operation>
void EDCourseLibrary::queueRegisteredOperation(const std::shared_ptr<Operation> &operation, const QString &key,
                                               std::map<QString, std::shared_ptr<Operation>> &registry,
                                               void (EDCourseLibrary::*remove)(const QString &),
                                               const QString &notification,
                                               bool (*blocks)(const std::map<QString, std::shared_ptr<Operation>> &,
                                                              const QString &)) {
  operation->setQueuePriority(NSOperationQueuePriorityVeryHigh);
  // Runs on the thread where the operation finished (or its queue let a cancelled one go).
  operation->setCompletionBlock([weak = weak_from_this(), key, remove] {
    if (auto library = weak.lock()) ((*library).*remove)(key);
  });
  {
    // The check and the entry are one step, so two requests for one item cannot both pass.
    std::lock_guard lock(m_registryMutex);
    if (blocks(registry, key)) return;
    registry[key] = operation;
  }
  postRegistryChange(notification);
  m_syncQueue->addOperation(operation);
}

template <class Operation>
void EDCourseLibrary::removeRegisteredOperation(std::map<QString, std::shared_ptr<Operation>> &registry,
                                                const QString &key, const QString &notification) {
  if (key.isNull()) return;
  {
    std::lock_guard lock(m_registryMutex);
    registry.erase(key);
  }
  postRegistryChange(notification);
}

// Moderation updates

void EDCourseLibrary::updateDiscussionWithID(const QString &discussionID, const QString &courseID,
                                             const QString &hostname, std::optional<bool> isRedacted,
                                             std::optional<bool> isVisible) {
  auto operation = std::make_shared<EDDiscussionUpdateOperation>(discussionID, courseID, hostname);
  operation->setIsRedacted(isRedacted);
  operation->setIsVisible(isVisible);
  queueRegisteredOperation(operation, discussionID, m_queuedDiscussionUpdateOperations,
                           &EDCourseLibrary::removeQueuedDiscussionUpdateOperationWithID,
                           kEDDiscussionUpdateOperationQueueDidChange, &neverBlocks<EDDiscussionUpdateOperation>);
}

void EDCourseLibrary::updateReplyWithID(const QString &replyID, const QString &discussionID, const QString &courseID,
                                        const QString &hostname, std::optional<bool> isRedacted,
                                        std::optional<bool> isVisible) {
  auto operation = std::make_shared<EDReplyUpdateOperation>(replyID, discussionID, courseID, hostname);
  operation->setIsRedacted(isRedacted);
  operation->setIsVisible(isVisible);
  queueRegisteredOperation(operation, replyID, m_queuedReplyUpdateOperations,
                           &EDCourseLibrary::removeQueuedReplyUpdateOperationWithID,
                           kEDReplyUpdateOperationQueueDidChange, &neverBlocks<EDReplyUpdateOperation>);
}

bool EDCourseLibrary::hasQueuedDiscussionUpdateOperationWithDiscussionID(const QString &discussionID) const {
  return registryHolds(m_registryMutex, m_queuedDiscussionUpdateOperations, discussionID);
}

bool EDCourseLibrary::hasQueuedReplyUpdateOperationWithReplyID(const QString &replyID) const {
  return registryHolds(m_registryMutex, m_queuedReplyUpdateOperations, replyID);
}

void EDCourseLibrary::removeQueuedDiscussionUpdateOperationWithID(const QString &discussionID) {
  removeRegisteredOperation(m_queuedDiscussionUpdateOperations, discussionID,
                            kEDDiscussionUpdateOperationQueueDidChange);
}

void EDCourseLibrary::removeQueuedReplyUpdateOperationWithID(const QString &replyID) {
  removeRegisteredOperation(m_queuedReplyUpdateOperations, replyID, kEDReplyUpdateOperationQueueDidChange);
}

// Following

void EDCourseLibrary::followDiscussionWithID(const QString &discussionID, const QString &courseID,
                                             const QString &hostname) {
  queueOperationToFollowDiscussionID(true, discussionID, courseID, hostname);
}

void EDCourseLibrary::unfollowDiscussionWithID(const QString &discussionID, const QString &courseID,
                                               const QString &hostname) {
  queueOperationToFollowDiscussionID(false, discussionID, courseID, hostname);
}

void EDCourseLibrary::followPostWithID(const QString &postID, const QString &courseID, const QString &hostname) {
  queueOperationToFollowPostID(true, postID, courseID, hostname);
}

void EDCourseLibrary::unfollowPostWithID(const QString &postID, const QString &courseID, const QString &hostname) {
  queueOperationToFollowPostID(false, postID, courseID, hostname);
}

void EDCourseLibrary::queueOperationToFollowDiscussionID(bool follow, const QString &discussionID,
                                                         const QString &courseID, const QString &hostname) {
  queueRegisteredOperation(EDFollowOperation::initWithFollowDiscussionID(follow, discussionID, courseID, hostname),
                           discussionID, m_queuedFollowOperations, &EDCourseLibrary::removeQueuedFollowOperationWithID,
                           kEDFollowOperationQueueDidChange, &discussionFollowBlocks);
}

void EDCourseLibrary::queueOperationToFollowPostID(bool follow, const QString &postID, const QString &courseID,
                                                   const QString &hostname) {
  queueRegisteredOperation(EDFollowOperation::initWithFollowPostID(follow, postID, courseID, hostname), postID,
                           m_queuedFollowOperations, &EDCourseLibrary::removeQueuedFollowOperationWithID,
                           kEDFollowOperationQueueDidChange, &postFollowBlocks);
}

bool EDCourseLibrary::hasQueuedFollowOperationWithDiscussionID(const QString &discussionID) const {
  std::lock_guard lock(m_registryMutex);
  return discussionFollowBlocks(m_queuedFollowOperations, discussionID);
}

bool EDCourseLibrary::hasQueuedFollowOperationWithPostID(const QString &postID) const {
  std::lock_guard lock(m_registryMutex);
  return postFollowBlocks(m_queuedFollowOperations, postID);
}

void EDCourseLibrary::removeQueuedFollowOperationWithID(const QString &itemID) {
  removeRegisteredOperation(m_queuedFollowOperations, itemID, kEDFollowOperationQueueDidChange);
}

// Registry accessors

EDCourseLibrary::FollowOperations EDCourseLibrary::queuedFollowOperations() const {
  std::lock_guard lock(m_registryMutex);
  return m_queuedFollowOperations;
}

void EDCourseLibrary::setQueuedFollowOperations(FollowOperations operations) {
  std::lock_guard lock(m_registryMutex);
  m_queuedFollowOperations = std::move(operations);
}

EDCourseLibrary::DiscussionUpdateOperations EDCourseLibrary::queuedDiscussionUpdateOperations() const {
  std::lock_guard lock(m_registryMutex);
  return m_queuedDiscussionUpdateOperations;
}

void EDCourseLibrary::setQueuedDiscussionUpdateOperations(DiscussionUpdateOperations operations) {
  std::lock_guard lock(m_registryMutex);
  m_queuedDiscussionUpdateOperations = std::move(operations);
}

EDCourseLibrary::ReplyUpdateOperations EDCourseLibrary::queuedReplyUpdateOperations() const {
  std::lock_guard lock(m_registryMutex);
  return m_queuedReplyUpdateOperations;
}

void EDCourseLibrary::setQueuedReplyUpdateOperations(ReplyUpdateOperations operations) {
  std::lock_guard lock(m_registryMutex);
  m_queuedReplyUpdateOperations = std::move(operations);
}
