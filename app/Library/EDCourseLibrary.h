#pragma once
// The one coordinator of the local course library: the course store and its main context, the
// serial queue the course syncs run on, and the merging of background saves into the main
// context. Only what the course sync needs so far; the scheduling, enrolment and queries of the
// library come with it.

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSOperation.h"
#include "Library/EDDatabase.h"

#include <QString>

#include <memory>
#include <mutex>

class EDBaseCourse;
class EDEnhancedCourseSync;
class EDLegacyRemoteSync;

inline const QString EDCourseLibaryManagedObjectContextDidMergeUpdateNotification =
    QStringLiteral("EDCourseLibaryManagedObjectContextDidMergeUpdateNotification");
inline const QString kEDLastAuthCourseUpdateTimeKey = QStringLiteral("EDLastAuthCourseUpdateTimeKey");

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

private:
  EDDatabasePtr m_db;
  NSOperationQueuePtr m_syncQueue;
  std::mutex m_legacyFeedSyncMutex;
  std::shared_ptr<EDLegacyRemoteSync> m_legacyFeedSync;
};
