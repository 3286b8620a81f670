#pragma once
// The application delegate: the launch (the fixed order of steps before the first screen, the
// slow start-up work behind the placeholder, then the root), activation, resign and termination,
// push payloads and handed-over URLs, the view state kept across launches and the one-time
// upgrade tasks. It also answers the annotations engine (AEAppInfoMgr) and tells the cloud-sync
// processors where their merge blocks run.

#include "Shell/App/EDControllerEnvironment.h"

#include "AssetsEngine/AEAssetEngine.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Device/Reachability.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class UIWindow;
class UIViewController;
class QVFileWatcherEntry;

// Defaults keys of the delegate.
inline const QString kEDLastLaunchedAppVersionKey = QStringLiteral("kEDLastLaunchedAppVersionKey");
inline const QString kEDAnnotationsMigratedKey = QStringLiteral("com.zelvar.lumora.AEAnnotationsMigratedTo1.3");
inline const QString kEDBuildPreferenceKey = QStringLiteral("build_preference");
inline const QString kEDBuildPreferenceValue = QStringLiteral("0.11");
// The system-wide books-sync notifications the course library hears through the default centre.
inline const QString kEDBooksSyncBegan = QStringLiteral("com.zelvar.sync.books.began");
inline const QString kEDBooksSyncFinished = QStringLiteral("com.zelvar.sync.books.finished");

class EDController : public UIApplicationDelegate,
                     public AEAppInfoMgr,
                     public EDCloudSyncProcessorDelegate,
                     public std::enable_shared_from_this<EDController> {
public:
  explicit EDController(std::shared_ptr<EDControllerEnvironment> environment = EDControllerEnvironment::real());
  ~EDController() override;

  // The application's delegate when it is an EDController.
  static std::shared_ptr<EDController> sharedController();

  // UIApplicationDelegate.
  bool didFinishLaunchingWithOptions(UIApplication &application, const QVariantMap &launchOptions) override;
  void applicationWillEnterForeground(UIApplication &application) override;
  void applicationWillResignActive(UIApplication &application) override;
  void applicationWillTerminate(UIApplication &application) override;
  void didRegisterForRemoteNotificationsWithDeviceToken(UIApplication &application, const QByteArray &token) override;
  void didFailToRegisterForRemoteNotificationsWithError(UIApplication &application, const NSErrorPtr &error) override;
  void didReceiveRemoteNotification(UIApplication &application, const QVariantMap &payload) override;
  bool openURL(UIApplication &application, const NSURL &url, const QString &sourceApplication,
               const QVariant &annotation) override;

  // AEAppInfoMgr.
  bool isLaunching() const override { return false; }
  void setIsLaunching(bool) override {}
  QString osBuildVersion() const override { return QString(QLatin1String("")); }
  // The store demo-mode setting, read once per process.
  bool isRunningInStoreDemoMode() override;
  std::shared_ptr<UIViewController> mainViewController() const override;

  // EDCloudSyncProcessorDelegate: course-list blocks on the library's sync queue, annotation
  // blocks on the annotation store's queue; NO (not run) for any other node.
  bool dispatchAsyncWithName(EDCloudSyncProcessor *processor, const QString &nodeName,
                             std::function<void()> block) override;

  const std::shared_ptr<UIWindow> &window() const { return m_window; }
  ReachabilityPtr reachabilityObject() const;
  QByteArray pushDeviceToken() const;
  // Set while start-up is under way.
  const std::shared_ptr<UIViewController> &startupController() const { return m_startupController; }
  const NSURL &urlForOpenRequest() const { return m_urlForOpenRequest; }
  const QString &sourceApplicationForOpenRequest() const { return m_sourceApplicationForOpenRequest; }

  // Activation: the refreshes, then a URL held during start-up goes to the root.
  void _activateApplication();

  // View state and upgrade tasks.
  void saveViewState();
  void restoreViewState();
  bool navigateToMostRecentCourse();
  void determineIsFirstUpgradeLaunch();
  void setupTeacherDefaults();
  // True when the migration succeeded (nothing to do counts): only then is it marked done.
  [[nodiscard]] bool upgradeAnnotations();
  void relocateBookshelfImageCacheAsNeeded();
  void rewriteSyncSidecar();
  void mergeSyncSidecar();

  // The start-up group waits this long for its file tasks, then logs and goes on (60 s).
  static void setStartupGroupTimeout(double seconds);
  // Runs once start-up has finished (now, when it already has).
  void whenStartupFinished(std::function<void()> block);
  bool isStartupFinished() const { return m_startupFinished.load(); }

private:
  void handleLaunchRemoteNotification(const QVariantMap &payload);
  // The start-up group: the file tasks on other queues, then finishStartup() on the main queue.
  void startStartupTasks(bool migrate);
  void finishStartup(bool migrationSucceeded);
  // Lets the placeholder go once the root has taken the window.
  void releaseStartupController();
  void installInProcessURLHandlers();

  std::shared_ptr<EDControllerEnvironment> m_env;
  std::shared_ptr<UIWindow> m_window;
  std::shared_ptr<UIViewController> m_startupController;
  QByteArray m_pushDeviceToken;
  NSURL m_urlForOpenRequest;
  QString m_sourceApplicationForOpenRequest;
  NSNotificationObserverToken m_booksSyncBegan, m_booksSyncFinished;
  std::once_flag m_versionOnce, m_watchOnce, m_demoOnce;
  bool m_demoMode = false;
  std::shared_ptr<QVFileWatcherEntry> m_sidecarWatch;
  std::atomic<bool> m_startupFinished{false};
  std::vector<std::function<void()>> m_startupWaiters;
};
