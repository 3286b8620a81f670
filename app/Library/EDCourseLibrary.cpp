#include "Library/EDCourseLibrary.h"

#include "CoreFoundation/CFNotificationCenter.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Network/Reachability+EDAdditions.h"
#include "Services/Books/BooksLibrary.h"
#include "Shell/NSString+EDAdditions.h"
#include "Store/KSAccountStore.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDLegacyRemoteSync.h"

#include <mutex>

namespace {

std::mutex gSharedMutex;
std::shared_ptr<EDCourseLibrary> gShared;

} // namespace

EDCourseLibrary::EDCourseLibrary()
    : m_db(std::make_shared<EDDatabase>(QStringLiteral("Lumora"))), m_syncQueue(std::make_shared<NSOperationQueue>()) {
  m_syncQueue->setMaxConcurrentOperationCount(1);
  m_syncQueue->setName(QStringLiteral("EDCourseLibrary.syncQueue"));
}

EDCourseLibrary::~EDCourseLibrary() {
  if (m_booksSyncObserver) CFNotificationCenterGetDarwinNotifyCenter()->removeObserver(m_booksSyncObserver);
}

std::shared_ptr<EDCourseLibrary> EDCourseLibrary::sharedInstance() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<EDCourseLibrary>();
  return gShared;
}

void EDCourseLibrary::setSharedInstance(std::shared_ptr<EDCourseLibrary> library) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(library);
}

void EDCourseLibrary::mergeChangesFromContextDidSaveNotification(const NSNotification &notification) {
  auto merge = [this, &notification] {
    auto main = libraryMoc();
    auto saver = notification.object().sharedAs<NSManagedObjectContext>();
    if (!main || !saver || saver->persistentStoreCoordinator() != main->persistentStoreCoordinator()) return;
    main->mergeChangesFromContextDidSaveNotification(notification);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        EDCourseLibaryManagedObjectContextDidMergeUpdateNotification, NSNotificationObject(main));
  };
  if (NSThread::isMainThread())
    merge();
  else
    dispatch_sync(dispatch_get_main_queue(), merge);
}

QString EDCourseLibrary::cacheDirectoryForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  return course ? cacheDirectoryForCourseID(course->courseID()) : QString();
}

QString EDCourseLibrary::cacheDirectoryForCourseID(const QString &courseID) {
  // The course ID comes from the server: it names one folder inside courseCaches, nothing else.
  const QString path =
      EDUtil::pathForComponentInFolder(QV::applicationCacheDirectory() + QStringLiteral("/courseCaches"), courseID);
  if (path.isEmpty() || !NSFileManager::defaultManager()->createDirectoryAtPath(path, true)) {
    NSLog(QStringLiteral("Error creating cache directory for course %@"), courseID);
    return QString();
  }
  return path;
}

QString EDCourseLibrary::currentStudentID() {
  auto store = KSAccountStore::defaultStore();
  auto account = store ? store->activeAccount() : nullptr;
  return account ? QString::number(account->uniqueIdentifier()) : QString();
}

QString EDCourseLibrary::currentStudentPersonID() {
  const QString dsid = currentStudentID();
  return dsid.isEmpty() ? QString() : ED::personIDFromDSID(dsid);
}

void EDCourseLibrary::queueEnhancedCourseSyncOperation(const std::shared_ptr<EDEnhancedCourseSync> &sync) {
  if (!sync) return;
  m_syncQueue->addOperation(sync);
  if (!sync->failOnNeedAuth())
    NSUserDefaults::standardUserDefaults()->setObject(QVariant::fromValue(NSDate::date()),
                                                      kEDLastAuthCourseUpdateTimeKey);
}

void EDCourseLibrary::refreshEnhancedCourseWithID(const QString &courseID) {
  if (courseID.isEmpty()) return;
  auto sync = std::make_shared<EDEnhancedCourseSync>(courseID);
  sync->setQueuePriority(NSOperationQueuePriorityNormal);
  sync->setPushTriggered(false);
  queueEnhancedCourseSyncOperation(sync);
}

void EDCourseLibrary::observeBooksLibrarySyncs() {
  if (m_booksSyncObserver) return;
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  m_booksSyncObserver = CFNotificationCenterGetDarwinNotifyCenter()->addObserverForName(
      platform::kBooksSyncFinishedNotification, {}, NSNotificationDelivery(), [weakSelf](const NSNotification &) {
        // The reader may still be writing its lists when it announces the end.
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC), dispatch_get_main_queue(), [weakSelf] {
          if (const auto self = weakSelf.lock()) self->syncWithBooksLibrary();
        });
      });
}
