#pragma once
// The one coordinator of the local course library: the course store and its main context, the
// four operation queues, the merging of background saves into the main context, the scheduling
// of course syncs, the counters and session state the screens read, and the discussion work of
// the courses (EDCourseLibrary+Discussions.cpp).

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSURL.h"
#include "Library/EDCourseLibraryServices.h"
#include "Library/EDDatabase.h"
#include "Sync/EDEnhancedCourseSync.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class EDBaseCourse;
class EDBooksPListCoursesSync;
class MPMediaLibrary;
class EDCourseSessionInfo;
class QVFileWatcherEntry;
class QVSortKeyAdjustment;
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
// Object: the course library; posted where the refresh pass starts and where its last sync ends.
inline const QString kEDEnhancedCoursesDidStartRefresh = QStringLiteral("kEDEnhancedCoursesDidStartRefresh");
inline const QString kEDEnhancedCoursesDidFinishRefresh = QStringLiteral("kEDEnhancedCoursesDidFinishRefresh");
// Object: the course library; main thread.
inline const QString kEDCourseLibraryHiddenCourseCountDidChange =
    QStringLiteral("kEDCourseLibraryHiddenCourseCountDidChange");
inline const QString kEDCourseLibraryHasLivePostDidChange = QStringLiteral("kEDCourseLibraryHasLivePostDidChange");
inline const QString kEDCourseLibraryUnreadLivePostCountDidChange =
    QStringLiteral("kEDCourseLibraryUnreadLivePostCountDidChange");
// User defaults: the course to reopen at the next launch.
inline const QString kEDOpenCourseKey = QStringLiteral("EDOpenCourseKey");

class EDCourseLibrary : public std::enable_shared_from_this<EDCourseLibrary>,
                        public EDEnhancedCourseSyncDelegate,
                        public NSFetchedResultsControllerDelegate {
public:
  // The store and the queues. The controllers, observers and the books-list watch need the
  // library's shared owner: sharedInstance and setSharedInstance add them (once).
  EDCourseLibrary();
  ~EDCourseLibrary() override;
  EDCourseLibrary(const EDCourseLibrary &) = delete;
  EDCourseLibrary &operator=(const EDCourseLibrary &) = delete;

  // Made on first use, thread-safely; tests put a fresh one in its place (null: made again).
  static std::shared_ptr<EDCourseLibrary> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDCourseLibrary> library);

  // What the shell and the cloud course list provide; a copy taken under a lock.
  EDCourseLibraryServices services() const;
  void setServices(EDCourseLibraryServices services);
  // The cloud course list's hooks, from any thread; a missing one is said once and skipped.
  void stampCloudCourseList() const;
  void pushCloudCourseList() const;

  // The course store "Lumora" and its main context.
  const EDDatabasePtr &libraryDb() const { return m_db; }
  NSManagedObjectContextPtr libraryMoc() const { return m_db->mainManagedObjectContext(); }
  // One operation at a time: course syncs and the other course operations.
  const NSOperationQueuePtr &syncQueue() const { return m_syncQueue; }
  // One at a time each: the server course-list sync, the push-registration course sync.
  const NSOperationQueuePtr &serverCoursesSyncQueue() const { return m_serverCoursesSyncQueue; }
  const NSOperationQueuePtr &serverCourseListSyncQueue() const { return m_serverCourseListSyncQueue; }
  // Up to four course feed parsers at a time.
  const NSOperationQueuePtr &enhancedFeedParseQueue() const { return m_enhancedFeedParseQueue; }

  // Runs the block on syncQueue at normal priority, in turn with the course operations.
  void performBlock(std::function<void()> block);
  // 1000 above the largest saved sortOrder of the shared library's store (1000 when it has no
  // course); 0 when the store cannot be read. Any thread.
  static quint64 nextSortOrderNumber();
  // The same over the given store.
  static quint64 nextSortOrderNumberInStore(const NSPersistentStoreCoordinatorPtr &coordinator);

  // Observers, registered once the library has its shared owner (see the constructor).
  // The media library changed: a media-library sync.
  void mediaLibraryChanged(const NSNotification &notification);
  // Keeps the session state of the open course only.
  void didReceiveMemoryWarning();
  // A books sync with a computer began: the books-library sync still waiting is cancelled.
  void atcSyncBegan(const NSNotification &notification);
  // ... and ended: a books-library sync five seconds later.
  void atcSyncFinished(const NSNotification &notification);
  // A signed-in account: everything waiting on syncQueue is cancelled, then the profile and the
  // course list are synced again. Signed out: nothing.
  void accountChanged(const NSNotification &notification);
  // The teacher's course list changed: the course list is synced when teacher features are on.
  void teacherCourseListChanged(const NSNotification &notification);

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

  // --- Course sync scheduling
  // Main thread. A low-priority sync of every subscribed course that is neither a cloud-only
  // shell nor withdrawn and has no sync queued; with allowSignIn the first of them may ask for a
  // sign-in. Nothing while a pass runs or the network is unreachable.
  void refreshEnhancedCoursesInDatabase(bool allowSignIn = false);
  // From the first sync of a pass queued to the end of its last one. The setter posts
  // kEDEnhancedCoursesDidStartRefresh / ...DidFinishRefresh when the value changes.
  bool refreshingEnhancedCourses() const { return m_refreshingEnhancedCourses.load(); }
  void setRefreshingEnhancedCourses(bool refreshing);
  // A sync failed for want of authorisation long after the last one allowed to ask for sign-in.
  bool needUpdateForNextCourseOpen() const { return m_needUpdateForNextCourseOpen.load(); }
  void setNeedUpdateForNextCourseOpen(bool v) { m_needUpdateForNextCourseOpen = v; }

  // Sets the library as the sync's delegate and adds it to syncQueue; one that may ask for a
  // sign-in records the time under EDLastAuthCourseUpdateTimeKey. Any thread.
  void queueEnhancedCourseSyncOperation(const std::shared_ptr<EDEnhancedCourseSync> &sync);
  // A sync of the course, at priority 8 when push-triggered, else normal; nothing for a nil ID.
  void refreshEnhancedCourseWithID(const QString &courseID, bool pushTriggered = false);
  // A sync of the course at the URL at priority 4. Options: "subscribe", "pending", "noDialogs"
  // (booleans). A subscribing sync with dialogs may ask for a sign-in; any other fails instead.
  void addSyncOperationForCourseURL(const NSURL &courseURL, const QVariantMap &options);
  // A course sync of the ID waits or runs on syncQueue; NO for an empty ID. The queue's
  // suspension is as it was before the call.
  bool hasQueuedCourseSyncOperationWithCourseID(const QString &courseID);
  // Cancels every course sync of the enhanced course, waiting or running; other rows: nothing.
  void cancelOperationsForCourse(const std::shared_ptr<EDBaseCourse> &course);
  // Parks (setup dictionary) and cancels every waiting sync of another course that has a course
  // ID; the queue's suspension is as it was before the call.
  void suspendPendingCourseSyncExceptCourseID(const QString &courseID);
  // Queues a new sync for each parked one, in order, and forgets them.
  void resumePendingCourseSync();
  std::vector<QVariantMap> pendingCourseSyncOperations() const;
  // The shelf's drag suspension of syncQueue.
  void setCourseSyncingSuspended(bool suspended);
  bool isCourseSyncingSuspended() const;

  // EDEnhancedCourseSyncDelegate, on the sync's thread.
  void enhancedCourseSyncDidSucceed(const EDEnhancedCourseSyncPtr &sync) override;
  void didFailWithError(const EDEnhancedCourseSyncPtr &sync, const NSErrorPtr &error) override;
  // --- end of course sync scheduling

  // --- Navigation state, session info, counts and queries (main thread unless said)
  using CourseSessionInfos = std::map<QString, std::shared_ptr<EDCourseSessionInfo>>;
  CourseSessionInfos courseSessionInfo() const { return m_courseSessionInfo; }
  void setCourseSessionInfo(CourseSessionInfos infos) { m_courseSessionInfo = std::move(infos); }
  // The course's entry, made when missing; nil for an empty ID.
  std::shared_ptr<EDCourseSessionInfo> sessionInfoForCourseID(const QString &courseID);

  // Stores the course ID under EDOpenCourseKey (empty: removes it) and, for a tab 0 to 3, the
  // course's lastOpenedTab (not saved). A negative or larger tab is not stored.
  void setNavigationStateToCourseWithID(const QString &courseID, int tabIndex);

  // The course row of the ID in the main context; nil when there is none.
  std::shared_ptr<EDBaseCourse> fetchCourseForID(const QString &courseID) const;
  // The signed-in student's row in a context of the calling thread; nil when signed out or
  // unknown. Any thread.
  static NSManagedObjectIDPtr currentStudentObjectID();

  // Repairs the sortOrder of the courses in their shelf order and saves the main context.
  void reSortKeysForCourses(const std::vector<std::shared_ptr<EDBaseCourse>> &courses);

  // Removes the course's cache folder and what it holds; a failure is logged. Any thread.
  static void removeCacheDirectoryForCourse(const std::shared_ptr<EDBaseCourse> &course);

  // Courses whose hidden code is not 0; current from the shared owner on.
  quint32 numHiddenCourses() const { return m_numHiddenCourses; }
  void setNumHiddenCourses(quint32 count) { m_numHiddenCourses = count; }
  const NSFetchedResultsControllerPtr &hiddenCoursesFRC() const { return m_hiddenCoursesFRC; }
  void setHiddenCoursesFRC(NSFetchedResultsControllerPtr controller) { m_hiddenCoursesFRC = std::move(controller); }
  // Posts of visible courses in session that the user does not teach (unread ones); counted on
  // the first call, kept current from then on.
  quint32 livePostCount();
  bool hasLivePost() { return livePostCount() != 0; }
  quint32 unreadLivePostCount();
  bool hasUnreadLivePost() { return unreadLivePostCount() != 0; }
  // NSFetchedResultsControllerDelegate: the counters follow their controllers.
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;
  // --- end of navigation state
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

  // --- Enrolment, deletion and the cloud course list (EDCourseLibrary+Enrollment.cpp)
  // Posted on the main thread (object nil) after an enrolment by audit URL succeeded.
  static inline const QString EDCourseLibraryDidSubscribeToCourse =
      QStringLiteral("EDCourseLibraryDidSubscribeToCourse");
  // Options of deleteCourse (booleans; absent means NO).
  static inline const QString kEDDeleteCourseSkipUnenrollOption = QStringLiteral("skipUnenroll");
  static inline const QString kEDDeleteCourseOnlyThisDeviceOption = QStringLiteral("onlyThisDevice");

  // By code (main thread): fetches the preview and has the study screen confirm it. Nothing for an
  // empty code or while a preview runs (isInEnrollFlow).
  void enrollCourseWithCode(const QString &code);
  bool isInEnrollFlow() const;
  std::shared_ptr<class EDEnrollPreviewRequest> enrollPreviewRequest() const;
  // The preview's answer (main thread): an alert on failure, else the confirmation screen.
  void enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &request,
                              const std::shared_ptr<class EDEnrollPreviewData> &result, const NSErrorPtr &error);

  // By audit URL: one enroller at a time, a later call meanwhile is dropped. Not verbose: no
  // alert and no question. Success posts EDCourseLibraryDidSubscribeToCourse and queues a sync
  // that subscribes the course by its URL.
  void enrollCourseWithAuditURL(const NSURL &auditURL) { enrollCourseWithAuditURL(auditURL, true); }
  void enrollCourseWithAuditURL(const NSURL &auditURL, bool verbose);
  std::shared_ptr<class EDCourseEnroller> courseEnroller() const;
  void enrollerDidEnroll(const std::shared_ptr<EDCourseEnroller> &enroller, const NSURL &courseURL);
  void enrollerDidFail(const std::shared_ptr<EDCourseEnroller> &enroller);
  void enrollerDidCancel(const std::shared_ptr<EDCourseEnroller> &enroller);

  // Silently, from a feed found in the device libraries: the feed is read on
  // enhancedFeedParseQueue; a course not yet in the store whose audit URL is on a host the store
  // trusts is enrolled without alerts.
  void subscribeCourseWithFeedURL(const NSURL &feedURL);
  // On the parser's thread.
  void enhancedCourseFeedParserDidFinish(const std::shared_ptr<class EDEnhancedCourseFeedParser> &parser);

  // Marks the course deleted (hidden 3, its unenrol/shell flags by the options), saves the row's
  // own context and queues its delete operation. Any thread, with a row of the caller's context;
  // waits for the main thread to close the course.
  void deleteCourse(const std::shared_ptr<EDBaseCourse> &course, const QVariantMap &options = {});
  // The user's delete: a collection is blacklisted in the cloud course list and removed from
  // every device when asked; everything else stays a cloud-only shell.
  void handleUserCourseDelete(const std::shared_ptr<EDBaseCourse> &course, bool removeFromServer);
  // Main thread: deletes the unsubscribed collections among the IDs that have no downloaded
  // material left.
  void autoRemoveEmptyCoursesInSet(const std::vector<NSManagedObjectIDPtr> &courseObjectIDs);
  // At priority 4 on syncQueue.
  void queueDeleteOperationForCourseObjectID(const NSManagedObjectIDPtr &courseObjectID);
  // Courses of other accounts are kept: nothing to do.
  void deleteCoursesNotOfSignedInUser() {}
  // Deletes every course whose hidden code is not 0 from the main context (on the main thread).
  void handleCloudSyncDSIDChanged();
  // Writes the course list to the cloud, then brings the push registrations in line with it.
  void pushCourseListToCloud();
  // --- end of enrolment

  // --- Device-library, course-list, ping and profile syncs (EDCourseLibrary+Syncs.cpp)
  // Posted (object: the course library) after every profile request, successful or not.
  static inline const QString kEDCurrentStudentProfileDidUpdateNotification =
      QStringLiteral("kEDCurrentStudentProfileDidUpdateNotification");

  // Single-instance syncs: a new request cancels the one queued before and takes its place. The
  // media-library and books syncs are followed by a feed refresh when they end. Any thread.
  void syncWithMediaLibrary();
  // On the calling thread's run loop, replacing the delayed media-library sync pending on it.
  void scheduleMediaLibrarySyncAfterTime(double seconds);
  void syncWithLegacyCourseFeeds() { syncWithLegacyCourseFeeds(false, NSOperationQueuePriorityNormal); }
  void syncWithLegacyCourseFeeds(bool ignoreLastUpdateTime) {
    syncWithLegacyCourseFeeds(ignoreLastUpdateTime, NSOperationQueuePriorityNormal);
  }
  void syncWithLegacyCourseFeedsUrgent() { syncWithLegacyCourseFeeds(false, NSOperationQueuePriorityVeryHigh); }
  // On serverCoursesSyncQueue; signing in only when asked.
  void syncServerCourseList() { syncServerCourseListSignInIfNeeded(false); }
  void syncServerCourseListSignInIfNeeded(bool signInIfNeeded);
  // On serverCourseListSyncQueue; nothing without a push device token.
  void syncServerSubscribedCourses();

  // Last-accessed pings, sent or kept by the ping persister.
  void processPendingPings();
  void sendLastAccessedPingForCourseID(const QString &courseID, const QString &hostname);

  // One profile request at a time; its answer is written to the student's row off the main
  // thread (avatar included) and announced with kEDCurrentStudentProfileDidUpdateNotification.
  void refreshActiveStudentProfile();
  void profileGetRequestDidFinish(const std::shared_ptr<class EDStudentProfileGetRequest> &request,
                                  const std::shared_ptr<class EDStudentProfileResponse> &result,
                                  const NSErrorPtr &error);

  // The single-instance fields, read and replaced under a lock.
  std::shared_ptr<class EDMediaLibrarySync> queuedMediaLibrarySync() const;
  void setQueuedMediaLibrarySync(std::shared_ptr<EDMediaLibrarySync> sync);
  std::shared_ptr<EDLegacyRemoteSync> queuedLegacyRemoteSync() const;
  void setQueuedLegacyRemoteSync(std::shared_ptr<EDLegacyRemoteSync> sync);
  std::shared_ptr<EDBooksPListCoursesSync> queuedBooksLibrarySync() const;
  void setQueuedBooksLibrarySync(std::shared_ptr<EDBooksPListCoursesSync> sync);
  std::shared_ptr<class EDServerCoursesSync> queuedServerCoursesSync() const;
  void setQueuedServerCoursesSync(std::shared_ptr<EDServerCoursesSync> sync);
  std::shared_ptr<class EDServerSubscribedCourseSync> serverSubscribedCourseSyncInstance() const;
  void setServerSubscribedCourseSyncInstance(std::shared_ptr<EDServerSubscribedCourseSync> sync);
  // Made on first use.
  std::shared_ptr<class EDCourseAccessPingPersister> courseAccessPingPersister();
  void setCourseAccessPingPersister(std::shared_ptr<EDCourseAccessPingPersister> persister);
  std::shared_ptr<EDStudentProfileGetRequest> studentProfileGetRequest() const;
  void setStudentProfileGetRequest(std::shared_ptr<EDStudentProfileGetRequest> request);
  // --- end of syncs

private:
  // What needs the shared owner: the counters' controller, the observers, the books-list watch.
  void finishConstruction();
  // `present` as is; a missing hook is said in the log once per name, and its step skipped.
  bool serviceHookAvailable(bool present, const char *name) const;
  // Runs `scan` with syncQueue suspended and restores the suspension it had.
  void withSyncQueueHeld(const std::function<void()> &scan);
  std::vector<EDEnhancedCourseSyncPtr> queuedCourseSyncs() const;
  // <Caches>/courseCaches/<courseID>, nothing made; nil when the ID cannot name a folder there.
  static QString cacheDirectoryPathForCourseID(const QString &courseID);
  quint32 countPosts(const NSPredicatePtr &predicate) const;
  void recountLivePosts();
  void recountUnreadLivePosts();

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
  NSOperationQueuePtr m_serverCoursesSyncQueue;
  NSOperationQueuePtr m_serverCourseListSyncQueue;
  NSOperationQueuePtr m_enhancedFeedParseQueue;
  std::once_flag m_finishConstruction;
  mutable std::mutex m_servicesMutex;
  EDCourseLibraryServices m_services;
  mutable std::set<std::string> m_missingHooksLogged; // under m_servicesMutex
  std::vector<NSNotificationObserverToken> m_observers;
  // The media library told to post changes, told again at the end (never looked up then).
  std::weak_ptr<MPMediaLibrary> m_notifyingMediaLibrary;
  std::weak_ptr<QVFileWatcherEntry> m_booksPlistFileWatcher;

  // Course sync scheduling. The scans and the shelf's suspension take the lock so that one
  // cannot restore a suspension the other just changed.
  mutable std::recursive_mutex m_syncQueueSuspensionMutex;
  mutable std::mutex m_pendingCourseSyncMutex;
  std::vector<QVariantMap> m_pendingCourseSyncOperations;
  std::atomic<bool> m_refreshingEnhancedCourses{false};
  std::atomic<bool> m_needUpdateForNextCourseOpen{false};

  // Screen state and counters (main thread).
  CourseSessionInfos m_courseSessionInfo;
  std::unique_ptr<QVSortKeyAdjustment> m_sortKeyAdjustment;
  NSFetchedResultsControllerPtr m_hiddenCoursesFRC;
  quint32 m_numHiddenCourses = 0;
  NSFetchedResultsControllerPtr m_livePostFRC;
  quint32 m_livePostCount = 0;
  NSFetchedResultsControllerPtr m_unreadLivePostFRC;
  quint32 m_unreadLivePostCount = 0;
  // The registries are written on the queueing thread and by completions on operation threads.
  mutable std::mutex m_registryMutex;
  FollowOperations m_queuedFollowOperations;
  DiscussionUpdateOperations m_queuedDiscussionUpdateOperations;
  ReplyUpdateOperations m_queuedReplyUpdateOperations;

  // --- Enrolment fields (EDCourseLibrary+Enrollment.cpp)
  // The preview, enroller and feed parser report to this, which forwards to the library.
  struct EnrollDelegate;
  std::shared_ptr<EnrollDelegate> enrollDelegate();
  mutable std::mutex m_enrollMutex;
  std::shared_ptr<EnrollDelegate> m_enrollDelegate;
  std::shared_ptr<EDEnrollPreviewRequest> m_enrollPreviewRequest;
  std::shared_ptr<EDCourseEnroller> m_courseEnroller;
  // --- end of enrolment fields

  // --- Sync fields (EDCourseLibrary+Syncs.cpp)
  struct ProfileDelegate;
  // Requests come from any thread and completions end on operation threads.
  mutable std::mutex m_singleInstanceMutex;
  std::shared_ptr<EDMediaLibrarySync> m_mediaLibrarySync;
  std::shared_ptr<EDBooksPListCoursesSync> m_booksSync;
  std::shared_ptr<EDLegacyRemoteSync> m_legacyFeedSync;
  std::shared_ptr<EDServerCoursesSync> m_serverCoursesSync;
  std::shared_ptr<EDServerSubscribedCourseSync> m_serverSubscribedCourseSync;
  std::shared_ptr<EDCourseAccessPingPersister> m_courseAccessPingPersister;
  std::shared_ptr<EDStudentProfileGetRequest> m_studentProfileGetRequest;
  std::shared_ptr<ProfileDelegate> m_profileDelegate;
  // --- end of sync fields
};
