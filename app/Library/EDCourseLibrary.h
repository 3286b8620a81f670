#pragma once
// The one coordinator of the local course library: the course store and its main context, the
// serial queue the course syncs run on, and the merging of background saves into the main
// context, and the discussion work of the courses (EDCourseLibrary+Discussions.cpp). So far only
// what the course and discussion syncs need; the scheduling, enrolment and queries of the library
// come with it.

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperation.h"
#include "Library/EDDatabase.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

class EDBaseCourse;
class EDBooksPListCoursesSync;
#include <optional>
#include <vector>

class EDCourseDataSource;
class EDDiscussionUpdateOperation;
class EDDiscussionsSync;
class EDEnhancedCourseSync;
class EDFollowOperation;
class EDLegacyRemoteSync;
class EDReplyUpdateOperation;

inline const QString EDCourseLibaryManagedObjectContextDidMergeUpdateNotification =
    QStringLiteral("EDCourseLibaryManagedObjectContextDidMergeUpdateNotification");
inline const QString kEDLastAuthCourseUpdateTimeKey = QStringLiteral("EDLastAuthCourseUpdateTimeKey");
// Posted (object: the course library) on the thread that changed the registry, each time an entry
// is added to or removed from it.
inline const QString kEDFollowOperationQueueDidChange = QStringLiteral("kEDFollowOperationQueueDidChange");
inline const QString kEDDiscussionUpdateOperationQueueDidChange =
    QStringLiteral("kEDDiscussionUpdateOperationQueueDidChange");
inline const QString kEDReplyUpdateOperationQueueDidChange = QStringLiteral("kEDReplyUpdateOperationQueueDidChange");
inline const QString kEDBagDiscussionsPassiveUpdateTimeKey = QStringLiteral("ostrane-discussions-passive-update-time");

class EDCourseLibrary : public std::enable_shared_from_this<EDCourseLibrary> {
public:
  EDCourseLibrary();
  ~EDCourseLibrary();
  EDCourseLibrary(const EDCourseLibrary &) = delete;
  EDCourseLibrary &operator=(const EDCourseLibrary &) = delete;

  // Made on first use, thread-safely; tests put a fresh one in its place (null: made again).
  static std::shared_ptr<EDCourseLibrary> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDCourseLibrary> library);

  // The course store "Lumora" and its main context.
  const EDDatabasePtr &libraryDb() const { return m_db; }
  NSManagedObjectContextPtr libraryMoc() const { return m_db->mainManagedObjectContext(); }
  // One operation at a time: course syncs and the other course operations.
  const NSOperationQueuePtr &syncQueue() const { return m_syncQueue; }

  // From any thread: merges the save into the main context on the main thread, waiting, when the
  // saving context works on the main context's coordinator; then posts
  // EDCourseLibaryManagedObjectContextDidMergeUpdateNotification (object: the main context).
  void mergeChangesFromContextDidSaveNotification(const NSNotification &notification);

  // Caches/courseCaches/<courseID>, made when missing; nil (logged) when it cannot be made or the
  // course ID cannot name a folder.
  static QString cacheDirectoryForCourse(const std::shared_ptr<EDBaseCourse> &course);
  static QString cacheDirectoryForCourseID(const QString &courseID);

  // The person ID of the signed-in store account; nil when signed out.
  static QString currentStudentPersonID();
  // The signed-in store account's identifier as text; nil when signed out.
  static QString currentStudentID();

  // Adds the sync to syncQueue; one that may ask for a sign-in records the time under
  // EDLastAuthCourseUpdateTimeKey.
  void queueEnhancedCourseSyncOperation(const std::shared_ptr<EDEnhancedCourseSync> &sync);
  // A sync of the course at normal priority, not push-triggered; nothing for a nil ID.
  void refreshEnhancedCourseWithID(const QString &courseID);
  // Queues a fresh legacy feed sync with the priority, cancelling the one still queued; nothing
  // while the network is not reachable.
  void syncWithLegacyCourseFeeds(bool ignoreLastUpdateTime, NSInteger priority);
  // Every legacy course is read again, whatever its last update time.
  void syncWithLegacyCourseFeedsIgnoreLastUpdateTime() {
    syncWithLegacyCourseFeeds(true, NSOperationQueuePriorityNormal);
  }

  // Discussion lists. The passive refresh (main thread) syncs every visible course the user is
  // enrolled in or teaches whose list is older than the bag's passive update time, skipping those
  // whose sync already waits, and stamps each with now.
  void refreshAllDiscussions();
  // Nothing for an ID that names no enhanced course.
  void syncDiscussionsWithCourseID(const QString &courseID, bool urgent, bool userTriggered);
  // Not urgent: nothing while a sync of the course at normal or higher priority waits or runs.
  void syncDiscussionsWithCourseDataSource(const std::shared_ptr<EDCourseDataSource> &course, bool urgent,
                                           bool userTriggered);
  // The discussions syncs of syncQueue (waiting or running) for the course at the minimum
  // priority or above; empty for an empty ID.
  std::vector<std::shared_ptr<EDDiscussionsSync>>
  queuedDiscussionsSyncOperationsForCourseID(const QString &courseID, NSInteger minimumPriority) const;

  // Replies: always queued, whether or not one waits and whether or not the course allows
  // discussion.
  void syncRepliesWithCourseID(const QString &courseID, const QString &discussionID, bool urgent, bool userTriggered);
  void syncRepliesWithCourseDataSource(const std::shared_ptr<EDCourseDataSource> &course, const QString &discussionID,
                                       bool urgent, bool userTriggered);

  // The user's changes, at priority 8, each registered by its item's ID until it finished; a newer
  // update of the same item replaces the entry. No value leaves that state unchanged.
  void updateDiscussionWithID(const QString &discussionID, const QString &courseID, const QString &hostname,
                              std::optional<bool> isRedacted, std::optional<bool> isVisible);
  void updateReplyWithID(const QString &replyID, const QString &discussionID, const QString &courseID,
                         const QString &hostname, std::optional<bool> isRedacted, std::optional<bool> isVisible);
  bool hasQueuedDiscussionUpdateOperationWithDiscussionID(const QString &discussionID) const;
  bool hasQueuedReplyUpdateOperationWithReplyID(const QString &replyID) const;
  // Nothing for a nil ID; otherwise removes the entry, if any, and announces the change.
  void removeQueuedDiscussionUpdateOperationWithID(const QString &discussionID);
  void removeQueuedReplyUpdateOperationWithID(const QString &replyID);

  // Following. While a follow or unfollow of an item is queued, another one for it is dropped.
  // Discussions and posts share one registry, told apart by the operation's followType.
  void followDiscussionWithID(const QString &discussionID, const QString &courseID, const QString &hostname);
  void unfollowDiscussionWithID(const QString &discussionID, const QString &courseID, const QString &hostname);
  void followPostWithID(const QString &postID, const QString &courseID, const QString &hostname);
  void unfollowPostWithID(const QString &postID, const QString &courseID, const QString &hostname);
  void queueOperationToFollowDiscussionID(bool follow, const QString &discussionID, const QString &courseID,
                                          const QString &hostname);
  void queueOperationToFollowPostID(bool follow, const QString &postID, const QString &courseID,
                                    const QString &hostname);
  bool hasQueuedFollowOperationWithDiscussionID(const QString &discussionID) const;
  bool hasQueuedFollowOperationWithPostID(const QString &postID) const;
  void removeQueuedFollowOperationWithID(const QString &itemID);

  // The registries, as copies taken under their lock.
  using FollowOperations = std::map<QString, std::shared_ptr<EDFollowOperation>>;
  using DiscussionUpdateOperations = std::map<QString, std::shared_ptr<EDDiscussionUpdateOperation>>;
  using ReplyUpdateOperations = std::map<QString, std::shared_ptr<EDReplyUpdateOperation>>;
  FollowOperations queuedFollowOperations() const;
  void setQueuedFollowOperations(FollowOperations operations);
  DiscussionUpdateOperations queuedDiscussionUpdateOperations() const;
  void setQueuedDiscussionUpdateOperations(DiscussionUpdateOperations operations);
  ReplyUpdateOperations queuedReplyUpdateOperations() const;
  void setQueuedReplyUpdateOperations(ReplyUpdateOperations operations);

  // Cancels the books-library sync still waiting in syncQueue and queues a new one.
  void syncWithBooksLibrary();
  // From now on a books-library sync follows, five seconds later, each end of a sync of books
  // from a computer that the e-book reader announces.
  void observeBooksLibrarySyncs();

  // --- Enrolment, deletion and the cloud course list (EDCourseLibrary+Enrollment.cpp)
  // --- end of enrolment

  // --- Device-library, course-list, ping and profile syncs (EDCourseLibrary+Syncs.cpp)
  // --- end of syncs

private:
  template <class Operation>
  void queueRegisteredOperation(const std::shared_ptr<Operation> &operation, const QString &key,
                                std::map<QString, std::shared_ptr<Operation>> &registry,
                                void (EDCourseLibrary::*remove)(const QString &), const QString &notification,
                                bool (*blocks)(const std::map<QString, std::shared_ptr<Operation>> &, const QString &));
  template <class Operation>
  void removeRegisteredOperation(std::map<QString, std::shared_ptr<Operation>> &registry, const QString &key,
                                 const QString &notification);
  void postRegistryChange(const QString &notification);

  EDDatabasePtr m_db;
  NSOperationQueuePtr m_syncQueue;
  std::mutex m_booksSyncMutex;
  std::shared_ptr<EDBooksPListCoursesSync> m_booksSync;
  NSNotificationObserverToken m_booksSyncObserver;
  // The registries are written on the queueing thread and by completions on operation threads.
  mutable std::mutex m_registryMutex;
  FollowOperations m_queuedFollowOperations;
  DiscussionUpdateOperations m_queuedDiscussionUpdateOperations;
  ReplyUpdateOperations m_queuedReplyUpdateOperations;
  std::mutex m_legacyFeedSyncMutex;
  std::shared_ptr<EDLegacyRemoteSync> m_legacyFeedSync;

  // --- Enrolment fields (EDCourseLibrary+Enrollment.cpp)
  // --- end of enrolment fields

  // --- Sync fields (EDCourseLibrary+Syncs.cpp)
  // --- end of sync fields
};
