#include "Library/EDCourseLibrary.h"

#include "Bookshelf/QVSortKeyAdjustment.h"
#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Database/QVLibraryPlist.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Files/QVFileWatcher.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseSessionInfo.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Network/EDCUPRequest.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRTeacherSessionData.h"
#include "Network/Reachability+EDAdditions.h"
#include "Services/Books/BooksLibrary.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Store/KSAccountStore.h"
#include "Sync/EDBooksPListCoursesSync.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDLegacyRemoteSync.h"
#include "Sync/EDMaterialReporter.h"
#include "UIKit/UIApplication.h"

#include <QCoreApplication>

#include <mutex>

namespace {

std::mutex gSharedMutex;
std::shared_ptr<EDCourseLibrary> gShared;

NSOperationQueuePtr makeQueue(const QString &name, NSInteger maxConcurrent) {
  auto queue = std::make_shared<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(maxConcurrent);
  queue->setName(name);
  return queue;
}

bool optionIsSet(const QVariantMap &options, const QString &key) {
  const QVariant value = options.value(key);
  return value.isValid() && value.toBool();
}

const QString kLivePostFormat =
    QStringLiteral("course.inSession == YES AND course.hidden == %d AND course.enrollState != %d");
const QString kUnreadLivePostFormat =
    QStringLiteral("read != YES AND course.inSession == YES AND course.hidden == %d AND course.enrollState != %@");

// The shared library ends with the application object, while the services and the platform it
// lets go of are all still there; static destruction order would leave that to chance.
void releaseSharedAtApplicationEnd() {
  static std::once_flag registered;
  std::call_once(registered, [] { qAddPostRoutine([] { EDCourseLibrary::setSharedInstance(nullptr); }); });
}

} // namespace

EDCourseLibrary::EDCourseLibrary()
    : m_db(std::make_shared<EDDatabase>(QStringLiteral("Lumora"))),
      m_syncQueue(makeQueue(QStringLiteral("EDCourseLibrary.syncQueue"), 1)),
      m_serverCoursesSyncQueue(makeQueue(QStringLiteral("EDCourseLibrary.serverCoursesSyncQueue"), 1)),
      m_serverCourseListSyncQueue(makeQueue(QStringLiteral("EDCourseLibrary.serverCourseListSyncQueue"), 1)),
      m_enhancedFeedParseQueue(makeQueue(QStringLiteral("EDCourseLibrary.enhancedFeedParseQueue"), 4)) {}

EDCourseLibrary::~EDCourseLibrary() {
  if (const auto watch = m_booksPlistFileWatcher.lock()) QVFileWatcher::defaultWatcher()->removeWatcher(watch);
  for (const auto &token : m_observers)
    NSNotificationCenter::defaultCenter()->removeObserver(token);
  if (const auto media = m_notifyingMediaLibrary.lock()) media->endGeneratingLibraryChangeNotifications();
  // The syncs outlive the library: none may call back into it.
  const std::weak_ptr<EDCourseLibrary> self = weak_from_this();
  for (const auto &sync : queuedCourseSyncs()) {
    const auto delegate = sync->delegate();
    if (!delegate.owner_before(self) && !self.owner_before(delegate)) sync->setDelegate({});
  }
  for (const auto &queue :
       {m_syncQueue, m_serverCoursesSyncQueue, m_serverCourseListSyncQueue, m_enhancedFeedParseQueue})
    queue->cancelAllOperations();
}

std::shared_ptr<EDCourseLibrary> EDCourseLibrary::sharedInstance() {
  std::shared_ptr<EDCourseLibrary> library;
  {
    std::lock_guard lock(gSharedMutex);
    if (!gShared) {
      gShared = std::make_shared<EDCourseLibrary>();
      releaseSharedAtApplicationEnd();
    }
    library = gShared;
  }
  library->finishConstruction();
  return library;
}

void EDCourseLibrary::setSharedInstance(std::shared_ptr<EDCourseLibrary> library) {
  if (library) {
    library->finishConstruction();
    releaseSharedAtApplicationEnd();
  }
  std::shared_ptr<EDCourseLibrary> old;
  {
    std::lock_guard lock(gSharedMutex);
    old = std::exchange(gShared, std::move(library));
  }
  // Ended outside the lock: what its end waits on may ask for the shared library.
}

void EDCourseLibrary::finishConstruction() {
  // The controllers belong to the main context's thread.
  if (!NSThread::isMainThread()) {
    std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weakSelf] {
      if (const auto self = weakSelf.lock()) self->finishConstruction();
    });
    return;
  }
  std::call_once(m_finishConstruction, [this] {
    const std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();

    auto request = NSFetchRequest::fetchRequestWithEntityName(EDBaseCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("hidden != %d"), 0));
    m_hiddenCoursesFRC = std::make_shared<NSFetchedResultsController>(request, libraryMoc());
    m_hiddenCoursesFRC->setDelegate(weakSelf);
    NSErrorPtr error;
    if (!m_hiddenCoursesFRC->performFetch(&error)) QV::logRecursively(error);
    m_numHiddenCourses = quint32(m_hiddenCoursesFRC->fetchedObjects().size());

    if (const auto media = MPMediaLibrary::defaultMediaLibrary()) {
      media->beginGeneratingLibraryChangeNotifications();
      m_notifyingMediaLibrary = media;
    }
    const auto center = NSNotificationCenter::defaultCenter();
    auto observe = [&](const QString &name, void (EDCourseLibrary::*handler)(const NSNotification &)) {
      m_observers.push_back(
          center->addObserverForName(name, {}, NSNotificationDelivery(), [weakSelf, handler](const NSNotification &n) {
            if (const auto self = weakSelf.lock()) (self.get()->*handler)(n);
          }));
    };
    observe(MPMediaLibraryDidChangeNotification, &EDCourseLibrary::mediaLibraryChanged);
    m_observers.push_back(center->addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, {},
                                                     NSNotificationDelivery(), [weakSelf](const NSNotification &) {
                                                       if (const auto self = weakSelf.lock())
                                                         self->didReceiveMemoryWarning();
                                                     }));
    observe(platform::kBooksSyncBeganNotification, &EDCourseLibrary::atcSyncBegan);
    observe(platform::kBooksSyncFinishedNotification, &EDCourseLibrary::atcSyncFinished);
    observe(kEDStoreAccountDidChangeNotification, &EDCourseLibrary::accountChanged);
    observe(LMRCourseListChangedNotificationKey, &EDCourseLibrary::teacherCourseListChanged);

    m_booksPlistFileWatcher = QVFileWatcher::defaultWatcher()->watchFileAtPath(
        QVLibraryPlist::booksPlistPath(), NSOperationQueue::mainQueue(), [weakSelf](NSInteger change) {
          if (change != QVFileWatcherFileAppeared && change != QVFileWatcherFileModified) return;
          if (const auto self = weakSelf.lock()) self->syncWithBooksLibrary();
        });
  });
}

EDCourseLibraryServices EDCourseLibrary::services() const {
  std::lock_guard lock(m_servicesMutex);
  return m_services;
}

void EDCourseLibrary::setServices(EDCourseLibraryServices services) {
  std::lock_guard lock(m_servicesMutex);
  m_services = std::move(services);
}

void EDCourseLibrary::stampCloudCourseList() const {
  const auto hooks = services();
  if (serviceHookAvailable(bool(hooks.updateCloudSyncModificationDate), "updateCloudSyncModificationDate"))
    hooks.updateCloudSyncModificationDate();
}

void EDCourseLibrary::pushCloudCourseList() const {
  const auto hooks = services();
  if (serviceHookAvailable(bool(hooks.setCourseList), "setCourseList")) hooks.setCourseList();
}

bool EDCourseLibrary::serviceHookAvailable(bool present, const char *name) const {
  if (present) return true;
  std::lock_guard lock(m_servicesMutex);
  if (m_missingHooksLogged.insert(name).second)
    NSLog(QStringLiteral("Course library: no %@ hook yet; skipping"), QString::fromLatin1(name));
  return false;
}

void EDCourseLibrary::performBlock(std::function<void()> block) {
  if (!block) return;
  auto operation = NSBlockOperation::blockOperationWithBlock(std::move(block));
  operation->setQueuePriority(NSOperationQueuePriorityNormal);
  m_syncQueue->addOperation(operation);
}

quint64 EDCourseLibrary::nextSortOrderNumber() {
  return nextSortOrderNumberInStore(sharedInstance()->libraryDb()->persistentStoreCoordinator());
}

quint64 EDCourseLibrary::nextSortOrderNumberInStore(const NSPersistentStoreCoordinatorPtr &coordinator) {
  if (!coordinator) return 0;
  auto context = std::make_shared<NSManagedObjectContext>();
  context->setPersistentStoreCoordinator(coordinator);
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDBaseCourse::entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{NSExpressionDescription::make(
      QStringLiteral("maxSortOrder"),
      NSExpression::expressionForFunction(QStringLiteral("max:"),
                                          {NSExpression::expressionForKeyPath(QStringLiteral("sortOrder"))}),
      NSInteger64AttributeType)});
  NSErrorPtr error;
  const auto rows = context->executeFetchRequestForDictionaries(request, &error);
  if (error) QV::logRecursively(error);
  if (rows.empty()) return 0;
  return rows.front().value(QStringLiteral("maxSortOrder")).toULongLong() + 1000;
}

void EDCourseLibrary::mediaLibraryChanged(const NSNotification &) { syncWithMediaLibrary(); }

void EDCourseLibrary::atcSyncBegan(const NSNotification &) {
  std::shared_ptr<EDBooksPListCoursesSync> queued;
  {
    std::lock_guard lock(m_singleInstanceMutex);
    queued = std::exchange(m_booksSync, nullptr);
  }
  if (queued) queued->cancel();
}

void EDCourseLibrary::atcSyncFinished(const NSNotification &) {
  // The reader may still be writing its lists when it announces the end.
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC), dispatch_get_main_queue(), [weakSelf] {
    if (const auto self = weakSelf.lock()) self->syncWithBooksLibrary();
  });
}

void EDCourseLibrary::accountChanged(const NSNotification &) {
  const auto accounts = EDStoreAccountController::sharedInstance();
  if (!accounts || !accounts->isLoggedIn()) return;
  // Nothing queued for the previous account may run for this one.
  m_syncQueue->cancelAllOperations();
  refreshActiveStudentProfile();
  deleteCoursesNotOfSignedInUser();
  syncServerCourseList();
}

void EDCourseLibrary::teacherCourseListChanged(const NSNotification &) {
  if (EDUtil::teacherFeaturesSupported()) syncServerCourseList();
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

// --- Course sync scheduling

void EDCourseLibrary::setRefreshingEnhancedCourses(bool refreshing) {
  if (m_refreshingEnhancedCourses.exchange(refreshing) == refreshing) return;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      refreshing ? kEDEnhancedCoursesDidStartRefresh : kEDEnhancedCoursesDidFinishRefresh, NSNotificationObject(this));
}

void EDCourseLibrary::refreshEnhancedCoursesInDatabase(bool allowSignIn) {
  if (refreshingEnhancedCourses()) return;
  if (auto reachability = ED::sharedReachability();
      reachability && reachability->currentReachabilityStatus() == NotReachable)
    return;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(
      QStringLiteral("hidden != %d AND enrollState != %d AND subscribed == YES"), 2, -1));
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(QStringList{QStringLiteral("courseID")});
  NSErrorPtr error;
  const auto rows = libraryMoc()->executeFetchRequestForDictionaries(request, &error);
  if (error) QV::logRecursively(error);

  std::vector<EDEnhancedCourseSyncPtr> syncs;
  for (const auto &row : rows) {
    const QString courseID = row.value(QStringLiteral("courseID")).toString();
    if (courseID.isEmpty() || hasQueuedCourseSyncOperationWithCourseID(courseID)) continue;
    auto sync = std::make_shared<EDEnhancedCourseSync>(courseID);
    sync->setQueuePriority(NSOperationQueuePriorityLow);
    sync->setFailOnNeedAuth(!(syncs.empty() && allowSignIn));
    syncs.push_back(sync);
  }
  if (syncs.empty()) return;
  // Attached before anything is queued, so a last sync that ends (or is cancelled) at once still
  // ends the pass.
  std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
  syncs.back()->setCompletionBlock([weakSelf] {
    if (const auto self = weakSelf.lock()) self->setRefreshingEnhancedCourses(false);
  });
  setRefreshingEnhancedCourses(true);
  for (const auto &sync : syncs)
    queueEnhancedCourseSyncOperation(sync);
}

void EDCourseLibrary::queueEnhancedCourseSyncOperation(const std::shared_ptr<EDEnhancedCourseSync> &sync) {
  if (!sync) return;
  sync->setDelegate(weak_from_this());
  m_syncQueue->addOperation(sync);
  if (!sync->failOnNeedAuth())
    NSUserDefaults::standardUserDefaults()->setObject(QVariant::fromValue(NSDate::date()),
                                                      kEDLastAuthCourseUpdateTimeKey);
}

void EDCourseLibrary::refreshEnhancedCourseWithID(const QString &courseID, bool pushTriggered) {
  if (courseID.isEmpty()) return;
  auto sync = std::make_shared<EDEnhancedCourseSync>(courseID);
  sync->setPushTriggered(pushTriggered);
  sync->setQueuePriority(pushTriggered ? NSOperationQueuePriorityVeryHigh : NSOperationQueuePriorityNormal);
  queueEnhancedCourseSyncOperation(sync);
}

void EDCourseLibrary::addSyncOperationForCourseURL(const NSURL &courseURL, const QVariantMap &options) {
  auto sync = std::make_shared<EDEnhancedCourseSync>(courseURL);
  sync->setQueuePriority(NSOperationQueuePriorityHigh);
  const bool subscribe = optionIsSet(options, QStringLiteral("subscribe"));
  sync->setShouldSubscribeToNewCourse(subscribe);
  sync->setCoursePendingApproval(optionIsSet(options, QStringLiteral("pending")));
  if (subscribe && !optionIsSet(options, QStringLiteral("noDialogs")))
    sync->setShowDialogs(true);
  else
    sync->setFailOnNeedAuth(true);
  queueEnhancedCourseSyncOperation(sync);
}

std::vector<EDEnhancedCourseSyncPtr> EDCourseLibrary::queuedCourseSyncs() const {
  std::vector<EDEnhancedCourseSyncPtr> syncs;
  for (const auto &operation : m_syncQueue->operations())
    if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) syncs.push_back(std::move(sync));
  return syncs;
}

void EDCourseLibrary::withSyncQueueHeld(const std::function<void()> &scan) {
  std::lock_guard lock(m_syncQueueSuspensionMutex);
  const bool wasSuspended = m_syncQueue->isSuspended();
  m_syncQueue->setSuspended(true);
  scan();
  // The shelf's drag suspension stays in force.
  m_syncQueue->setSuspended(wasSuspended);
}

bool EDCourseLibrary::hasQueuedCourseSyncOperationWithCourseID(const QString &courseID) {
  if (courseID.isEmpty()) return false;
  bool found = false;
  withSyncQueueHeld([&] {
    for (const auto &sync : queuedCourseSyncs())
      if (sync->courseID() == courseID) {
        found = true;
        break;
      }
  });
  return found;
}

void EDCourseLibrary::cancelOperationsForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
  if (!enhanced) return;
  const QString courseID = enhanced->courseID();
  for (const auto &sync : queuedCourseSyncs())
    if (sync->courseID() == courseID) sync->cancel();
}

void EDCourseLibrary::suspendPendingCourseSyncExceptCourseID(const QString &courseID) {
  withSyncQueueHeld([&] {
    for (const auto &sync : queuedCourseSyncs()) {
      if (sync->isExecuting() || sync->isCancelled() || sync->courseID().isNull() || sync->courseID() == courseID)
        continue;
      {
        std::lock_guard lock(m_pendingCourseSyncMutex);
        m_pendingCourseSyncOperations.push_back(sync->setupDictionary());
      }
      sync->cancel();
    }
  });
}

void EDCourseLibrary::resumePendingCourseSync() {
  std::vector<QVariantMap> pending;
  {
    std::lock_guard lock(m_pendingCourseSyncMutex);
    pending.swap(m_pendingCourseSyncOperations);
  }
  for (const auto &setup : pending)
    queueEnhancedCourseSyncOperation(EDEnhancedCourseSync::initWithSetupDictionary(setup));
}

std::vector<QVariantMap> EDCourseLibrary::pendingCourseSyncOperations() const {
  std::lock_guard lock(m_pendingCourseSyncMutex);
  return m_pendingCourseSyncOperations;
}

void EDCourseLibrary::setCourseSyncingSuspended(bool suspended) {
  std::lock_guard lock(m_syncQueueSuspensionMutex);
  m_syncQueue->setSuspended(suspended);
}

bool EDCourseLibrary::isCourseSyncingSuspended() const {
  std::lock_guard lock(m_syncQueueSuspensionMutex);
  return m_syncQueue->isSuspended();
}

void EDCourseLibrary::enhancedCourseSyncDidSucceed(const EDEnhancedCourseSyncPtr &sync) {
  if (!sync) return;
  if (sync->courseBecameUnhidden()) pushCourseListToCloud();
  const QString courseID = sync->courseID();
  if (sync->syncedShelfPayloadOnly()) {
    if (!courseID.isEmpty() && !sync->coursePendingApproval()) {
      auto full = std::make_shared<EDEnhancedCourseSync>(courseID);
      full->setQueuePriority(NSOperationQueuePriorityVeryHigh);
      queueEnhancedCourseSyncOperation(full);
    } else if (!courseID.isEmpty() && sync->showDialogs()) {
      std::weak_ptr<EDCourseLibrary> weakSelf = weak_from_this();
      dispatch_async(dispatch_get_main_queue(), [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self) return;
        const auto hooks = self->services();
        if (self->serviceHookAvailable(bool(hooks.showCoursePendingApprovalAlert), "showCoursePendingApprovalAlert"))
          hooks.showCoursePendingApprovalAlert();
      });
    }
  } else if (!courseID.isEmpty() && !EDMaterialReporter::enrollReportingHandledCourseIDs().contains(courseID)) {
    const auto context = m_db->newManagedObjectContext();
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
    request->setFetchLimit(1);
    request->setResultType(NSDictionaryResultType);
    request->setPropertiesToFetch(QStringList{QStringLiteral("reportingParameters")});
    NSErrorPtr error;
    const auto rows = context->executeFetchRequestForDictionaries(request, &error);
    if (error) QV::logRecursively(error);
    const QString parameters =
        rows.empty() ? QString() : rows.front().value(QStringLiteral("reportingParameters")).toString();
    if (!parameters.isEmpty()) {
      const auto reporter = EDMaterialReporter::sharedInstance();
      reporter->addCourseIDToEnrollReportingHandledList(courseID);
      dispatch_async(dispatch_get_main_queue(),
                     [reporter, parameters] { reporter->sendAddToBookshelfReportingForCourse(parameters); });
    }
  }
  bool hasBook = false;
  bool hasAudioVideo = false;
  for (const auto &material : sync->newlyAddedMaterials()) {
    if (hasBook && hasAudioVideo) break;
    const QString uti = material->uti();
    const QString type = material->materialType();
    if (uti == QLatin1String("public.epub") || uti == QLatin1String("com.adobe.pdf")) hasBook = true;
    if (type == QLatin1String("video") || type == QLatin1String("audio")) hasAudioVideo = true;
  }
  if (hasBook) syncWithBooksLibrary();
  if (hasAudioVideo) syncWithMediaLibrary();
}

void EDCourseLibrary::didFailWithError(const EDEnhancedCourseSyncPtr &, const NSErrorPtr &error) {
  if (!error || error->domain() != kEDCUPRequestErrorDomain) return;
  const NSInteger code = error->code();
  if (code == EDCUPRequestErrorNotAuthorized) {
    const QVariant last = NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastAuthCourseUpdateTimeKey);
    if (!last.canConvert<NSDate>() || NSDate::date().timeIntervalSinceDate(last.value<NSDate>()) > 1800)
      setNeedUpdateForNextCourseOpen(true);
  }
  if (code != EDCUPRequestErrorNotAuthorized && code != EDCUPRequestErrorSignInCancelled) return;
  for (const auto &sync : queuedCourseSyncs())
    if (sync->failOnNeedAuth()) sync->cancel();
}

// --- Navigation state, session info, counts and queries

std::shared_ptr<EDCourseSessionInfo> EDCourseLibrary::sessionInfoForCourseID(const QString &courseID) {
  if (courseID.isEmpty()) return nullptr;
  auto &info = m_courseSessionInfo[courseID];
  if (!info) info = std::make_shared<EDCourseSessionInfo>();
  return info;
}

void EDCourseLibrary::didReceiveMemoryWarning() {
  QString openCourseID;
  const auto hooks = services();
  if (serviceHookAvailable(bool(hooks.openedCourseObjectID), "openedCourseObjectID"))
    if (const auto objectID = hooks.openedCourseObjectID()) {
      NSErrorPtr error;
      if (const auto course =
              std::dynamic_pointer_cast<EDBaseCourse>(libraryMoc()->existingObjectWithID(objectID, &error)))
        openCourseID = course->courseID();
    }
  const auto kept = sessionInfoForCourseID(openCourseID);
  m_courseSessionInfo.clear();
  if (kept) m_courseSessionInfo[openCourseID] = kept;
}

void EDCourseLibrary::setNavigationStateToCourseWithID(const QString &courseID, int tabIndex) {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  if (courseID.isNull())
    defaults->removeObjectForKey(kEDOpenCourseKey);
  else
    defaults->setObject(courseID, kEDOpenCourseKey);
  // The notebook has tabs 0 to 3; anything else names no tab.
  if (tabIndex < 0 || tabIndex > 3) return;
  if (const auto course = fetchCourseForID(courseID)) course->setLastOpenedTab(tabIndex);
}

std::shared_ptr<EDBaseCourse> EDCourseLibrary::fetchCourseForID(const QString &courseID) const {
  if (courseID.isNull()) return nullptr;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDBaseCourse::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
  request->setFetchLimit(1);
  NSErrorPtr error;
  const auto rows = libraryMoc()->executeFetchRequestOf<EDBaseCourse>(request, &error);
  if (error) QV::logRecursively(error);
  return rows.empty() ? nullptr : rows.back();
}

NSManagedObjectIDPtr EDCourseLibrary::currentStudentObjectID() {
  const QString personID = currentStudentPersonID();
  if (personID.isEmpty()) return nullptr;
  const auto context = sharedInstance()->libraryDb()->newManagedObjectContext();
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDStudent::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("personID == %@"), personID));
  request->setFetchLimit(1);
  request->setResultType(NSManagedObjectIDResultType);
  NSErrorPtr error;
  const auto ids = context->executeFetchRequestForIDs(request, &error);
  if (error) QV::logRecursively(error);
  return ids.empty() ? nullptr : ids.front();
}

void EDCourseLibrary::reSortKeysForCourses(const std::vector<std::shared_ptr<EDBaseCourse>> &courses) {
  if (!m_sortKeyAdjustment)
    m_sortKeyAdjustment = std::make_unique<QVSortKeyAdjustment>(QStringLiteral("sortOrder"), 1000);
  (void)m_sortKeyAdjustment->resortKeyValueCodingObjects(courses);
  const auto context = libraryMoc();
  if (!context->hasChanges()) return;
  NSErrorPtr error;
  if (!context->save(&error)) QV::logRecursively(error);
}

QString EDCourseLibrary::cacheDirectoryPathForCourseID(const QString &courseID) {
  // The course ID comes from the server: it names one folder inside courseCaches, nothing else.
  return EDUtil::pathForComponentInFolder(QV::applicationCacheDirectory() + QStringLiteral("/courseCaches"), courseID);
}

void EDCourseLibrary::removeCacheDirectoryForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (!course) return;
  const QString path = cacheDirectoryPathForCourseID(course->courseID());
  const auto files = NSFileManager::defaultManager();
  if (path.isEmpty() || !files->fileExistsAtPath(path)) return;
  NSErrorPtr error;
  if (!files->removeItemAtPath(path, &error))
    NSLog(QStringLiteral("Error removing cache directory for course %@"), course->courseID());
}

quint32 EDCourseLibrary::countPosts(const NSPredicatePtr &predicate) const {
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
  request->setPredicate(predicate);
  NSErrorPtr error;
  const NSUInteger count = libraryMoc()->countForFetchRequest(request, &error);
  if (error) QV::logRecursively(error);
  return count == NSNotFound ? 0 : quint32(count);
}

quint32 EDCourseLibrary::livePostCount() {
  if (!m_livePostFRC) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(kLivePostFormat, 0, 2));
    m_livePostCount = countPosts(request->predicate());
    m_livePostFRC = std::make_shared<NSFetchedResultsController>(request, libraryMoc());
    m_livePostFRC->setDelegate(weak_from_this());
    NSErrorPtr error;
    if (!m_livePostFRC->performFetch(&error)) QV::logRecursively(error);
  }
  return m_livePostCount;
}

quint32 EDCourseLibrary::unreadLivePostCount() {
  if (!m_unreadLivePostFRC) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(kUnreadLivePostFormat, 0, QVariant(2)));
    m_unreadLivePostCount = countPosts(request->predicate());
    m_unreadLivePostFRC = std::make_shared<NSFetchedResultsController>(request, libraryMoc());
    m_unreadLivePostFRC->setDelegate(weak_from_this());
    NSErrorPtr error;
    if (!m_unreadLivePostFRC->performFetch(&error)) QV::logRecursively(error);
  }
  return m_unreadLivePostCount;
}

void EDCourseLibrary::recountLivePosts() {
  if (!m_livePostFRC) return;
  const quint32 count = countPosts(m_livePostFRC->fetchRequest()->predicate());
  if (count == m_livePostCount) return;
  const bool crossedZero = count == 0 || m_livePostCount == 0;
  m_livePostCount = count;
  if (crossedZero)
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDCourseLibraryHasLivePostDidChange,
                                                                NSNotificationObject(this));
}

void EDCourseLibrary::recountUnreadLivePosts() {
  if (!m_unreadLivePostFRC) return;
  const quint32 count = countPosts(m_unreadLivePostFRC->fetchRequest()->predicate());
  if (count == m_unreadLivePostCount) return;
  m_unreadLivePostCount = count;
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDCourseLibraryUnreadLivePostCountDidChange,
                                                              NSNotificationObject(this));
}

void EDCourseLibrary::controllerDidChangeContent(NSFetchedResultsController *controller) {
  if (!controller) return;
  if (controller == m_hiddenCoursesFRC.get()) {
    const auto count = quint32(controller->fetchedObjects().size());
    if (count != m_numHiddenCourses) {
      m_numHiddenCourses = count;
      NSNotificationCenter::defaultCenter()->postNotificationName(kEDCourseLibraryHiddenCourseCountDidChange,
                                                                  NSNotificationObject(this));
    }
    // A course shown or hidden changes which posts are live.
    recountLivePosts();
    recountUnreadLivePosts();
  } else if (controller == m_livePostFRC.get()) {
    recountLivePosts();
  } else if (controller == m_unreadLivePostFRC.get()) {
    recountUnreadLivePosts();
  }
}
