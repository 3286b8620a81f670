#include "EDController.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "AssetsEngine/AEAnnotationSidecar.h"
#include "Categories/NSData+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Files/QVFileWatcher.h"
#include "Library/EDCourseLibrary.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "CoreFoundation/CFNotificationCenter.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Services/Books/BooksLibrary.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
std::atomic<double> g_EDController_startupTimeout{60.0};

const QString kEDControllerReaderSidecarName = QStringLiteral("com.zelvar.paginet-sync.plist");

// A payload's course: a string, or a number written as an integer; null for anything else.
QString EDController_payloadCourseID(const QVariantMap &payload) {
  const QVariant value = payload.value(QStringLiteral("courseId"));
  switch (value.typeId()) {
  case QMetaType::QString: return value.toString();
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong: return QString::number(value.toLongLong());
  case QMetaType::Double: {
    const double d = value.toDouble();
    return d == double(qint64(d)) ? QString::number(qint64(d)) : QString();
  }
  default: return {};
  }
}

QString EDController_payloadString(const QVariantMap &payload, const char *key) {
  const QVariant value = payload.value(QLatin1String(key));
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Ends a background task at most once, whether its work or its expiration comes first.
struct EDController_BackgroundTask {
  std::mutex mutex;
  UIBackgroundTaskIdentifier identifier = UIBackgroundTaskInvalid;

  static std::function<void()> begin() {
    auto task = std::make_shared<EDController_BackgroundTask>();
    auto end = [task] {
      UIBackgroundTaskIdentifier id;
      {
        std::lock_guard lock(task->mutex);
        id = task->identifier;
        task->identifier = UIBackgroundTaskInvalid;
      }
      if (id == UIBackgroundTaskInvalid) return;
      if (auto app = UIApplication::sharedApplication()) app->endBackgroundTask(id);
    };
    if (auto app = UIApplication::sharedApplication()) {
      const auto id = app->beginBackgroundTaskWithExpirationHandler(end);
      std::lock_guard lock(task->mutex);
      task->identifier = id;
    }
    return end;
  }
};
} // namespace

EDController::EDController(std::shared_ptr<EDControllerEnvironment> environment) : m_env(std::move(environment)) {}

EDController::~EDController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_booksSyncBegan) CFNotificationCenterGetDarwinNotifyCenter()->removeObserver(m_booksSyncBegan);
  if (m_booksSyncFinished) CFNotificationCenterGetDarwinNotifyCenter()->removeObserver(m_booksSyncFinished);
  // The watcher outlives the controller; a watch left behind would fire at the watcher's own end.
  if (m_sidecarWatch) QVFileWatcher::defaultWatcher()->removeWatcher(m_sidecarWatch);
}

std::shared_ptr<EDController> EDController::sharedController() {
  const auto app = UIApplication::sharedApplication();
  return app ? std::dynamic_pointer_cast<EDController>(UIKit::delegate(*app)) : nullptr;
}

void EDController::setStartupGroupTimeout(double seconds) { g_EDController_startupTimeout = seconds; }

ReachabilityPtr EDController::reachabilityObject() const { return ED::sharedReachability(); }

QByteArray EDController::pushDeviceToken() const { return m_pushDeviceToken; }

std::shared_ptr<UIViewController> EDController::mainViewController() const { return m_env->rootViewController(); }

// --- Launch

bool EDController::didFinishLaunchingWithOptions(UIApplication &application, const QVariantMap &launchOptions) {
  // What landed parts wait for (presenters, the token, the screens) before anything can call them.
  m_env->installLandedHooks(*this);
  installInProcessURLHandlers();

  determineIsFirstUpgradeLaunch();
  if (m_env->teacherFeaturesSupported()) setupTeacherDefaults();

  if (QVSystemVersionAtLeast8_0()) {
    UIKit::registerForRemoteNotifications(application);
    UIKit::registerUserNotificationSettings(application,
                                            UIUserNotificationSettings::settingsForTypes(UIUserNotificationTypeAlert));
  } else {
    UIKit::registerForRemoteNotificationTypes(application, UIRemoteNotificationTypeAlert);
  }

  m_env->setupAssetsEngine(std::static_pointer_cast<AEAppInfoMgr>(shared_from_this()));
  (void)reachabilityObject();

  // Re-posted on the default centre for the course library; dropped while suspended.
  auto repost = [](const NSNotification &notification) {
    const auto app = UIApplication::sharedApplication();
    if (app && app->applicationState() == UIApplicationStateBackground) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(notification.name());
  };
  const auto darwin = CFNotificationCenterGetDarwinNotifyCenter();
  m_booksSyncBegan = darwin->addObserverForName(kEDBooksSyncBegan, {}, nullptr, repost);
  m_booksSyncFinished = darwin->addObserverForName(kEDBooksSyncFinished, {}, nullptr, repost);

  (void)application.becomeFirstResponder();
  m_env->prepareAnnotationStore();

  m_window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  m_window->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
  m_window->setBackgroundColor(nullptr);
  m_startupController = m_env->makeStartupController();
  m_window->setRootViewController(m_startupController);
  m_window->makeKeyAndVisible();

  const QVariant payload = launchOptions.value(UIApplicationLaunchOptionsRemoteNotificationKey);
  if (payload.typeId() == QMetaType::QVariantMap) handleLaunchRemoteNotification(payload.toMap());

  startStartupTasks(!NSUserDefaults::standardUserDefaults()->boolForKey(kEDAnnotationsMigratedKey));

  m_env->setAudioSessionCategoryPlayback();
  m_env->createStoreAccountTracker();
  return true;
}

void EDController::startStartupTasks(bool migrate) {
  // The limit counts from before the tasks start: taken after them, a task that began at once
  // would move it on by however long this thread took to get here.
  const double timeout = g_EDController_startupTimeout.load();
  const auto deadline = dispatch_time(DISPATCH_TIME_NOW, std::int64_t(timeout * 1e9));
  const auto queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
  const auto group = dispatch_group_create();
  auto migrated = std::make_shared<std::atomic<bool>>(!migrate);
  std::weak_ptr<EDController> weak = weak_from_this();
  dispatch_group_async(group, queue, [weak] {
    if (auto self = weak.lock()) {
      self->m_env->willRunStartupTask(QStringLiteral("relocateBookshelfImageCache"));
      self->relocateBookshelfImageCacheAsNeeded();
    }
  });
  if (migrate)
    dispatch_group_async(group, queue, [weak, migrated] {
      if (auto self = weak.lock()) {
        self->m_env->willRunStartupTask(QStringLiteral("upgradeAnnotations"));
        *migrated = self->upgradeAnnotations();
      }
    });
  // The main queue hears of the tasks' end or of the limit, whichever comes first; no thread sits
  // waiting for them in between.
  auto continued = std::make_shared<std::atomic<bool>>(false);
  const auto limit = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
  dispatch_source_set_event_handler(limit, [weak, continued, timeout, limit = std::weak_ptr(limit)] {
    if (const auto source = limit.lock()) dispatch_source_cancel(source);
    if (continued->exchange(true)) return;
    NSLogString(
        QStringLiteral("Start-up: the file tasks are still running after %1 s; starting without them").arg(timeout));
    // A migration still running has not succeeded: it runs again next launch.
    if (auto self = weak.lock()) self->finishStartup(false);
  });
  dispatch_source_set_timer(limit, deadline, DISPATCH_TIME_FOREVER, 0);
  dispatch_resume(limit);
  dispatch_group_notify(group, dispatch_get_main_queue(), [weak, continued, migrated, limit] {
    dispatch_source_cancel(limit);
    if (continued->exchange(true)) return;
    if (auto self = weak.lock()) self->finishStartup(migrated->load());
  });
}

void EDController::finishStartup(bool migrationSucceeded) {
  if (migrationSucceeded) NSUserDefaults::standardUserDefaults()->setBool(true, kEDAnnotationsMigratedKey);
  m_window->setRootViewController(m_env->rootViewController());
  m_env->scrollBookshelfToTop();
  m_window->makeKeyAndVisible();
  releaseStartupController();
  if (m_urlForOpenRequest.isNil()) restoreViewState();
  m_env->configureCloudSync(std::static_pointer_cast<EDCloudSyncProcessorDelegate>(shared_from_this()));
  mergeSyncSidecar();
  _activateApplication();

  m_startupFinished = true;
  auto waiters = std::move(m_startupWaiters);
  m_startupWaiters.clear();
  for (auto &w : waiters)
    w();
}

void EDController::releaseStartupController() {
  // The placeholder's picture is a whole screen of pixels: its last reference goes on another
  // thread once the placeholder has gone, so that handing its memory back does not hold up the
  // first frame.
  UIImagePtr picture;
  if (m_startupController && m_startupController->isViewLoaded())
    if (const auto imageView = std::dynamic_pointer_cast<UIImageView>(m_startupController->view()))
      picture = imageView->image();
  m_startupController.reset();
  if (picture)
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0),
                   [picture]() mutable { picture.reset(); });
}

void EDController::whenStartupFinished(std::function<void()> block) {
  if (!block) return;
  if (m_startupFinished) {
    block();
    return;
  }
  m_startupWaiters.push_back(std::move(block));
}

void EDController::installInProcessURLHandlers() {
  std::weak_ptr<EDController> weak = weak_from_this();
  const QString self = NSBundle::mainBundle()->bundleIdentifier();
  for (const char *scheme : {"lmr-nav", "cvms-lumora", "cvms-lumoras"}) {
    platform::setInProcessURLHandler(QLatin1String(scheme), [weak, self](const NSURL &url) {
      const auto controller = weak.lock();
      const auto app = UIApplication::sharedApplication();
      return controller && app && controller->openURL(*app, url, self, {});
    });
  }
}

// --- Activation, foreground, resign, termination

void EDController::_activateApplication() {
  m_env->registerPhonyURLProtocol(true);
  if (m_urlForOpenRequest.isNil()) {
    const QString opened = m_env->openedCourseID();
    if (!opened.isEmpty()) m_env->cloudGetForCourseID(opened);
    m_env->refreshActiveStudentProfile();
    m_env->syncServerCourseList();
    m_env->syncWithMediaLibrary();
    m_env->syncWithBooksLibrary();
    m_env->syncServerSubscribedCourses();
    m_env->refreshEnhancedCoursesInDatabase();
    m_env->refreshAllDiscussions();
    m_env->processPendingPings();
    m_env->refreshDownloadStatesForApps();
    m_env->refreshMaterialUpdates();
  }
  m_env->loadStoreBagValues();
  m_env->cloudGetCourseList();
  m_env->processDownloadQueue();
  m_env->deleteOrphanedMediaLibraryFiles();
  if (!m_urlForOpenRequest.isNil()) {
    const NSURL url = m_urlForOpenRequest;
    const QString source = m_sourceApplicationForOpenRequest;
    m_urlForOpenRequest = NSURL();
    m_sourceApplicationForOpenRequest.clear();
    (void)m_env->handleURL(url, source);
  }
}

void EDController::applicationWillEnterForeground(UIApplication &) {
  if (!m_startupController) _activateApplication();
  if (m_env->teacherFeaturesSupported()) m_env->reauthTeacherIfNecessary();
}

void EDController::applicationWillResignActive(UIApplication &) {
  m_env->setNeedUpdateForNextCourseOpen(false);
  m_env->registerPhonyURLProtocol(false);
  saveViewState();
  rewriteSyncSidecar();
  m_env->cloudSetCourseList();
}

void EDController::applicationWillTerminate(UIApplication &application) {
  const auto darwin = CFNotificationCenterGetDarwinNotifyCenter();
  if (m_booksSyncBegan) darwin->removeObserver(m_booksSyncBegan);
  if (m_booksSyncFinished) darwin->removeObserver(m_booksSyncFinished);
  m_booksSyncBegan.reset();
  m_booksSyncFinished.reset();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_env->deactivateAudioSession();
  UIKit::endReceivingRemoteControlEvents(application);
  (void)application.resignFirstResponder();
}

// --- Push and URLs

void EDController::didRegisterForRemoteNotificationsWithDeviceToken(UIApplication &, const QByteArray &token) {
  m_pushDeviceToken = token;
}

void EDController::didFailToRegisterForRemoteNotificationsWithError(UIApplication &, const NSErrorPtr &) {}

void EDController::didReceiveRemoteNotification(UIApplication &application, const QVariantMap &payload) {
  const QString course = EDController_payloadCourseID(payload);
  const QString type = EDController_payloadString(payload, "type");
  bool tappedTest = true;
  if (type == QLatin1String("accepted")) {
    m_env->syncServerCourseList();
  } else if (type == QLatin1String("blocked")) {
    m_env->syncServerCourseList();
    tappedTest = false;
  } else if (type == QLatin1String("reply")) {
    if (!course.isEmpty()) {
      m_env->syncDiscussionsWithCourseID(course, true, false);
      m_env->syncRepliesWithCourseID(course, EDController_payloadString(payload, "discussionId"), true, false);
    }
  } else if (type == QLatin1String("discussion")) {
    if (!course.isEmpty()) m_env->syncDiscussionsWithCourseID(course, true, false);
  } else if (!course.isEmpty()) {
    m_env->refreshEnhancedCourseWithID(course, true);
  }
  if (!tappedTest || course.isEmpty() || application.applicationState() != UIApplicationStateInactive) return;
  m_env->setNavigationStateToCourseWithID(course, 1);
  // After the event that delivered the notification.
  std::weak_ptr<EDController> weak = weak_from_this();
  NSRunLoop::performSelectorAfterDelay(
      this, QStringLiteral("restoreViewState"),
      [weak] {
        if (auto self = weak.lock()) self->restoreViewState();
      },
      0);
}

void EDController::handleLaunchRemoteNotification(const QVariantMap &payload) {
  const QString course = EDController_payloadCourseID(payload);
  const QString type = EDController_payloadString(payload, "type");
  if (type == QLatin1String("accepted") || type == QLatin1String("blocked")) {
    m_env->syncServerCourseList();
    return;
  }
  if (course.isEmpty()) return;
  if (type == QLatin1String("reply")) {
    m_env->syncDiscussionsWithCourseID(course, true, false);
    m_env->syncRepliesWithCourseID(course, EDController_payloadString(payload, "discussionId"), true, false);
  } else if (type == QLatin1String("discussion")) {
    m_env->syncDiscussionsWithCourseID(course, true, false);
  } else {
    m_env->refreshEnhancedCourseWithID(course, true);
  }
  m_env->setNavigationStateToCourseWithID(course, 1);
}

bool EDController::openURL(UIApplication &, const NSURL &url, const QString &sourceApplication, const QVariant &) {
  if (m_startupController) {
    m_urlForOpenRequest = url;
    m_sourceApplicationForOpenRequest = sourceApplication;
    return false;
  }
  return m_env->handleURL(url, sourceApplication);
}

bool EDController::dispatchAsyncWithName(EDCloudSyncProcessor *, const QString &nodeName, std::function<void()> block) {
  return EDCloudSyncManager::dispatchAsyncByNodeName(
      nodeName, std::move(block), [this](std::function<void()> b) { m_env->performLibraryBlock(std::move(b)); });
}

// --- View state

void EDController::saveViewState() {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  const QString opened = m_env->showingNotebook() ? m_env->openedCourseID() : QString();
  if (!opened.isEmpty()) {
    defaults->setObject(opened, kEDOpenCourseKey);
    m_env->cloudSetForCourseID(opened);
  } else {
    defaults->removeObjectForKey(kEDOpenCourseKey);
  }
  m_env->saveLibraryContext();
}

void EDController::restoreViewState() {
  if (!navigateToMostRecentCourse()) m_env->presentLibrary(true);
}

bool EDController::navigateToMostRecentCourse() {
  const QString courseID = NSUserDefaults::standardUserDefaults()->stringForKey(kEDOpenCourseKey);
  return !courseID.isEmpty() && m_env->openCourseWithID(courseID);
}

// --- Upgrade tasks

void EDController::determineIsFirstUpgradeLaunch() {
  std::call_once(m_versionOnce, [] {
    const auto defaults = NSUserDefaults::standardUserDefaults();
    const QString running =
        NSBundle::mainBundle()->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
    const QVariant stored = defaults->objectForKey(kEDLastLaunchedAppVersionKey);
    if (stored.isValid() && stored.toString() == running) return;
    defaults->setObject(running, kEDLastLaunchedAppVersionKey);
    (void)defaults->synchronize();
  });
}

void EDController::setupTeacherDefaults() {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->stringForKey(kEDBuildPreferenceKey) != kEDBuildPreferenceValue) {
    defaults->setBool(true, QStringLiteral("use_store_auth_for_teacher_preference"));
    defaults->setBool(false, QStringLiteral("verbose_REST_enabled_preference"));
    defaults->setBool(false, QStringLiteral("verbose_logging_enabled_preference"));
    LMRDefaultsTeacherStatus::setAccountID(QString(QLatin1String("")));
    LMRDefaultsTeacherStatus::setTeacher(false);
    (void)LMRDefaultsTeacherStatus::setQxAuthToken(QString(QLatin1String(""))); // a failure is logged there
  }
  defaults->setObject(kEDBuildPreferenceValue, kEDBuildPreferenceKey);
}

bool EDController::upgradeAnnotations() {
  const auto provider = AEAnnotationProvider::sharedInstance();
  const auto moc = provider->newManagedObjectContext();
  if (!moc || !provider->fillMissingUserModificationDates(moc)) return false;
  if (!moc->hasChanges()) return true;
  NSErrorPtr error;
  if (!moc->save(&error)) {
    QV::logRecursively(error);
    return false;
  }
  return true;
}

void EDController::relocateBookshelfImageCacheAsNeeded() {
  // The database and its two logs are one unit: a database already in Documents wins and the
  // Caches copies go; otherwise the logs move before the database, so that a move cut short
  // leaves every file in one of the two places and the next launch finishes it.
  const QString caches = QV::applicationCacheDirectory(), documents = QV::applicationDocumentsDirectory();
  const QString database = QStringLiteral("ic-bookshelf-0.cache");
  const QStringList logs = {database + QStringLiteral("-wal"), database + QStringLiteral("-shm")};
  auto at = [](const QString &dir, const QString &name) { return QDir(dir).filePath(name); };
  auto fail = [](const QString &what, const QString &path) {
    NSLogString(QStringLiteral("Bookshelf cache: cannot %1 %2").arg(what, path));
  };
  const bool cachedDatabase = QFileInfo::exists(at(caches, database));
  if (QFileInfo::exists(at(documents, database))) {
    const QStringList unit = QStringList(logs) << database;
    for (const QString &name : unit) {
      const QString path = at(caches, name);
      if (QFileInfo::exists(path) && !QFile::remove(path)) fail(QStringLiteral("delete"), path);
    }
    return;
  }
  if (!cachedDatabase) {
    // Logs without their database are of no use; a move cut short after the logs has moved them.
    return;
  }
  if (!QDir().mkpath(documents)) {
    fail(QStringLiteral("make"), documents);
    return;
  }
  for (const QString &name : logs) {
    const QString from = at(caches, name), to = at(documents, name);
    if (!QFileInfo::exists(from)) continue;
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
      fail(QStringLiteral("replace"), to);
      return;
    }
    if (!QFile::rename(from, to)) {
      fail(QStringLiteral("move"), from);
      return;
    }
  }
  if (!QFile::rename(at(caches, database), at(documents, database))) fail(QStringLiteral("move"), at(caches, database));
}

bool EDController::isRunningInStoreDemoMode() {
  std::call_once(m_demoOnce, [this] {
    const QVariant value = NSUserDefaults::standardUserDefaults()
                               ->persistentDomainForName(QStringLiteral("com.zelvar.demo-settings"))
                               .value(QStringLiteral("StoreDemoMode"));
    m_demoMode = value.typeId() == QMetaType::Bool && value.toBool();
  });
  return m_demoMode;
}

void EDController::rewriteSyncSidecar() {
  if (isRunningInStoreDemoMode()) return;
  auto end = EDController_BackgroundTask::begin();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [end] {
    const QString name = NSBundle::mainBundle()->bundleIdentifier().toLower() + QStringLiteral("-sync.plist");
    if (NSBundle::mainBundle()->bundleIdentifier().isEmpty()) {
      end();
      return;
    }
    AEAnnotationSidecarProducer::makeProducer(name)->rewriteWithAnnotationProvider(
        AEAnnotationProvider::sharedInstance(), end);
  });
}

void EDController::mergeSyncSidecar() {
  if (isRunningInStoreDemoMode()) return;
  std::call_once(m_watchOnce, [this] {
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    const QString path =
        QDir(AEAnnotationSidecarProducer::defaultSidecarDirectory()).filePath(kEDControllerReaderSidecarName);
    std::weak_ptr<EDController> weak = weak_from_this();
    m_sidecarWatch = QVFileWatcher::defaultWatcher()->watchFileAtPath(path, queue, [weak](NSInteger change) {
      if (change != 1 && change != 3) return;
      if (auto self = weak.lock()) self->mergeSyncSidecar();
    });
  });
  auto end = EDController_BackgroundTask::begin();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [end] {
    dispatch_async(QVUbiquitousDataProvider::ubiquityQueue(), [end] {
      AEAnnotationSidecarConsumer::makeConsumer(kEDControllerReaderSidecarName)
          ->mergeIntoAnnotationProvider(AEAnnotationProvider::sharedInstance(), end);
    });
  });
}
