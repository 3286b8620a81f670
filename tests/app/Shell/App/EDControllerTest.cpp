// The application delegate's orders of steps (launch, continuation, activation, resign,
// termination), push payloads, URLs held during start-up, the upgrade tasks and what survives a
// killed process. The delegate's collaborators are recorded through its environment.

#include "LumoraTest.h"

#include "AV/QVAVPlayer.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Library/EDCourseLibrary.h"
#include "Shell/App/EDApplication.h"
#include "Shell/App/EDController.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <mutex>

using namespace lumora::test;

namespace {

class RecordingEnvironment : public EDControllerEnvironment {
public:
  QStringList steps;
  QString openedCourse;  // the study screen's open course
  bool notebook = false; // a notebook shows
  QStringList knownCourses{QStringLiteral("c1"), QStringLiteral("c2")};
  bool teacher = false;
  std::function<void(const QString &)> onStartupTask;
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  std::shared_ptr<UIViewController> startup = std::make_shared<UIViewController>();

  void add(const QString &step) { steps << step; }
  QStringList take() { return std::exchange(steps, {}); }

  bool teacherFeaturesSupported() override { return teacher; }
  void installLandedHooks(EDController &) override { add("installLandedHooks"); }
  void setupAssetsEngine(const std::weak_ptr<AEAppInfoMgr> &) override { add("setupAssetsEngine"); }
  void prepareAnnotationStore() override { add("prepareAnnotationStore"); }
  std::shared_ptr<UIViewController> makeStartupController() override {
    add("makeStartupController");
    return startup;
  }
  void setAudioSessionCategoryPlayback() override { add("audioSessionPlayback"); }
  void createStoreAccountTracker() override { add("storeAccountTracker"); }
  void willRunStartupTask(const QString &name) override {
    if (onStartupTask) onStartupTask(name);
  }
  std::shared_ptr<UIViewController> rootViewController() override { return root; }
  void scrollBookshelfToTop() override { add("scrollBookshelfToTop"); }
  void configureCloudSync(const std::weak_ptr<EDCloudSyncProcessorDelegate> &) override { add("configureCloudSync"); }
  QString openedCourseID() override { return openedCourse; }
  bool showingNotebook() override { return notebook; }
  bool openCourseWithID(const QString &id) override {
    add("openCourse " + id);
    return knownCourses.contains(id);
  }
  void presentLibrary(bool) override { add("presentLibrary"); }
  void reauthTeacherIfNecessary() override { add("reauthTeacher"); }
  bool handleURL(const NSURL &url, const QString &source) override {
    add("handleURL " + url.absoluteString() + " from " + source);
    return true;
  }
  void refreshActiveStudentProfile() override { add("refreshActiveStudentProfile"); }
  void syncServerCourseList() override { add("syncServerCourseList"); }
  void syncWithMediaLibrary() override { add("syncWithMediaLibrary"); }
  void syncWithBooksLibrary() override { add("syncWithBooksLibrary"); }
  void syncServerSubscribedCourses() override { add("syncServerSubscribedCourses"); }
  void refreshEnhancedCoursesInDatabase() override { add("refreshEnhancedCoursesInDatabase"); }
  void refreshAllDiscussions() override { add("refreshAllDiscussions"); }
  void processPendingPings() override { add("processPendingPings"); }
  void setNeedUpdateForNextCourseOpen(bool need) override { add(need ? "needUpdate YES" : "needUpdate NO"); }
  void syncDiscussionsWithCourseID(const QString &id, bool urgent, bool user) override {
    add(QStringLiteral("syncDiscussions %1 %2 %3").arg(id).arg(urgent).arg(user));
  }
  void syncRepliesWithCourseID(const QString &id, const QString &discussion, bool urgent, bool user) override {
    add(QStringLiteral("syncReplies %1 %2 %3 %4").arg(id, discussion).arg(urgent).arg(user));
  }
  void refreshEnhancedCourseWithID(const QString &id, bool push) override {
    add(QStringLiteral("refreshCourse %1 %2").arg(id).arg(push));
  }
  void setNavigationStateToCourseWithID(const QString &id, int tab) override {
    add(QStringLiteral("navigationState %1 %2").arg(id).arg(tab));
    NSUserDefaults::standardUserDefaults()->setObject(id, kEDOpenCourseKey);
  }
  void saveLibraryContext() override { add("saveLibraryContext"); }
  void performLibraryBlock(std::function<void()> block) override {
    add("performLibraryBlock");
    block();
  }
  void refreshDownloadStatesForApps() override { add("refreshDownloadStatesForApps"); }
  void refreshMaterialUpdates() override { add("refreshMaterialUpdates"); }
  void processDownloadQueue() override { add("processDownloadQueue"); }
  void deleteOrphanedMediaLibraryFiles() override { add("deleteOrphanedMediaLibraryFiles"); }
  void loadStoreBagValues() override { add("loadStoreBagValues"); }
  void cloudGetForCourseID(const QString &id) override { add("cloudGet " + id); }
  void cloudSetForCourseID(const QString &id) override { add("cloudSet " + id); }
  void cloudGetCourseList() override { add("cloudGetCourseList"); }
  void cloudSetCourseList() override { add("cloudSetCourseList"); }
  void registerPhonyURLProtocol(bool on) override { add(on ? "registerPhony" : "unregisterPhony"); }
  void deactivateAudioSession() override { add("deactivateAudioSession"); }
};

const QStringList kFullRefresh = {"refreshActiveStudentProfile",  "syncServerCourseList",
                                  "syncWithMediaLibrary",         "syncWithBooksLibrary",
                                  "syncServerSubscribedCourses",  "refreshEnhancedCoursesInDatabase",
                                  "refreshAllDiscussions",        "processPendingPings",
                                  "refreshDownloadStatesForApps", "refreshMaterialUpdates"};
const QStringList kAlways = {"loadStoreBagValues", "cloudGetCourseList", "processDownloadQueue",
                             "deleteOrphanedMediaLibraryFiles"};

QStringList concat(std::initializer_list<QStringList> lists) {
  QStringList out;
  for (const auto &l : lists)
    out += l;
  return out;
}

const char kChildDirectory[] = "LUMORA_CONTROLLER_CHILD_DIR";
const char kChildScript[] = "LUMORA_CONTROLLER_CHILD_SCRIPT";

} // namespace

class EDControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    env = std::make_shared<RecordingEnvironment>();
  }
  void TearDown() override {
    if (controller) closeApplication();
    platform::setSharedApplication(nullptr);
    controller.reset();
    EDController::setStartupGroupTimeout(60);
    AEAnnotationProvider::resetSharedInstanceForTesting();
    LumoraTest::TearDown();
  }

  // Closes the application and waits for the work it left under background tasks (the launch's
  // sidecar merge, each resign's sidecar rewrite), which runs on other queues.
  void closeApplication() {
    platform::closeApplication();
    EXPECT_TRUE(runUntil([] { return platform::activeBackgroundTaskCount() == 0; }, 0));
  }

  // Launches and, unless told not to, runs until start-up has finished.
  void launch(QVariantMap options = {}, bool finish = true) {
    application = std::make_shared<EDApplication>();
    controller = std::make_shared<EDController>(env);
    platform::launchApplication(application, controller, std::move(options));
    if (finish) {
      ASSERT_TRUE(runUntil([&] { return controller->isStartupFinished(); }, 0));
    }
  }

  std::shared_ptr<RecordingEnvironment> env;
  std::shared_ptr<EDApplication> application;
  std::shared_ptr<EDController> controller;
};

TEST_F(EDControllerTest, LaunchRunsInItsOrderThenTheContinuationAndTheFirstActivation) {
  struct Case {
    const char *name;
    bool teacher;
    QString savedCourse; // "EDOpenCourseKey" before the launch
    QStringList restore;
  } cases[] = {
      {"first launch: the library", false, {}, {"presentLibrary"}},
      {"a saved course opens", true, "c2", {"openCourse c2"}},
      {"a deleted course shows the library", false, "gone", {"openCourse gone", "presentLibrary"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    env->take();
    env->teacher = c.teacher;
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kEDBuildPreferenceKey);
    NSUserDefaults::standardUserDefaults()->setObject(c.savedCourse.isEmpty() ? QVariant() : QVariant(c.savedCourse),
                                                      kEDOpenCourseKey);
    launch({}, false);
    // Before the continuation: the placeholder is the window's root.
    EXPECT_EQ(controller->startupController(), env->startup);
    EXPECT_EQ(controller->window()->rootViewController(), env->startup);
    EXPECT_EQ(env->take(), (QStringList{"installLandedHooks", "setupAssetsEngine", "prepareAnnotationStore",
                                        "makeStartupController", "audioSessionPlayback", "storeAccountTracker"}));
    ASSERT_TRUE(runUntil([&] { return controller->isStartupFinished(); }, 0));
    EXPECT_EQ(
        env->take(),
        concat({{"scrollBookshelfToTop"}, c.restore, {"configureCloudSync", "registerPhony"}, kFullRefresh, kAlways}));
    EXPECT_EQ(controller->startupController(), nullptr);
    EXPECT_EQ(controller->window()->rootViewController(), env->root);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(kEDAnnotationsMigratedKey));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastLaunchedAppVersionKey).isValid());
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(kEDBuildPreferenceKey),
              c.teacher ? kEDBuildPreferenceValue : QString());
    closeApplication();
    platform::setSharedApplication(nullptr);
  }
}

TEST_F(EDControllerTest, ActivationResignAndTerminationOrders) {
  env->openedCourse = "c1";
  env->notebook = true;
  env->teacher = true;
  launch();
  env->take();

  platform::applicationWillResignActive();
  EXPECT_EQ(env->take(), (QStringList{"needUpdate NO", "unregisterPhony", "cloudSet c1", "saveLibraryContext",
                                      "cloudSetCourseList"}));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(kEDOpenCourseKey), QStringLiteral("c1"));
  platform::applicationDidEnterBackground();
  platform::applicationWillEnterForeground();
  // A course open: its cloud values come before the library's refreshes; teachers sign in again.
  EXPECT_EQ(env->take(), concat({{"registerPhony", "cloudGet c1"}, kFullRefresh, kAlways, {"reauthTeacher"}}));
  platform::applicationDidBecomeActive();
  EXPECT_TRUE(env->take().isEmpty());

  // No notebook at the resign: the key goes, the next launch shows the library.
  env->notebook = false;
  UIKit::beginReceivingRemoteControlEvents(*application);
  closeApplication();
  EXPECT_EQ(env->take(), (QStringList{"needUpdate NO", "unregisterPhony", "saveLibraryContext", "cloudSetCourseList",
                                      "deactivateAudioSession"}));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kEDOpenCourseKey).isValid());
  EXPECT_FALSE(UIKit::isReceivingRemoteControlEvents(*application));
  EXPECT_FALSE(application->isFirstResponder());
}

TEST_F(EDControllerTest, AForegroundDuringStartUpDoesNotActivateButAsksTheTeacherToSignInAgain) {
  env->teacher = true;
  launch({}, false);
  env->take();
  controller->applicationWillEnterForeground(*application);
  EXPECT_EQ(env->take(), QStringList{"reauthTeacher"});
  ASSERT_TRUE(runUntil([&] { return controller->isStartupFinished(); }, 0));
  EXPECT_EQ(env->take().count("registerPhony"), 1);
}

TEST_F(EDControllerTest, AURLDuringStartUpIsHeldTheSecondWinsAndTheFirstActivationHandsItOver) {
  launch({}, false);
  env->take();
  EXPECT_FALSE(controller->openURL(*application, NSURL::URLWithString("cvms-lumoras://one"), "a.first", {}));
  EXPECT_FALSE(controller->openURL(*application, NSURL::URLWithString("cvms-lumoras://two"), "a.second", {}));
  ASSERT_TRUE(runUntil([&] { return controller->isStartupFinished(); }, 0));
  // No restore, no full refresh, the URL last.
  EXPECT_EQ(env->take(), concat({{"scrollBookshelfToTop", "configureCloudSync", "registerPhony"},
                                 kAlways,
                                 {"handleURL cvms-lumoras://two from a.second"}}));
  EXPECT_TRUE(controller->urlForOpenRequest().isNil());

  // Running: straight to the root, and the next activation refreshes fully again.
  EXPECT_TRUE(controller->openURL(*application, NSURL::URLWithString("lmr-nav://c1"), "x", {}));
  EXPECT_EQ(env->take(), QStringList{"handleURL lmr-nav://c1 from x"});
  platform::applicationWillResignActive();
  platform::applicationDidEnterBackground();
  env->take();
  platform::applicationWillEnterForeground();
  EXPECT_EQ(env->take(), concat({{"registerPhony"}, kFullRefresh, kAlways}));
}

TEST_F(EDControllerTest, AURLGivenAtLaunchAndTheShellsOwnSchemesReachTheRoot) {
  launch({{UIApplicationLaunchOptionsURLKey, QVariant::fromValue(NSURL::URLWithString("cvms-lumora://store/1"))},
          {UIApplicationLaunchOptionsSourceApplicationKey, "com.example.mail"}});
  EXPECT_EQ(env->take().last(), QStringLiteral("handleURL cvms-lumora://store/1 from com.example.mail"));
  EXPECT_TRUE(application->openURL(NSURL::URLWithString("lmr-nav://c2?tab=posts")));
  EXPECT_EQ(env->take(),
            QStringList{"handleURL lmr-nav://c2?tab=posts from " + NSBundle::mainBundle()->bundleIdentifier()});
}

TEST_F(EDControllerTest, PushPayloadsRunningTappedAndAtLaunch) {
  enum Delivery { Running, Tapped, AtLaunch };
  struct Case {
    const char *name;
    QVariantMap payload;
    Delivery delivery;
    QStringList syncs;
    bool opens; // navigation recorded and the course opened on its Posts tab
  } cases[] = {
      {"accepted, tapped", {{"type", "accepted"}, {"courseId", "c1"}}, Tapped, {"syncServerCourseList"}, true},
      {"accepted at launch", {{"type", "accepted"}, {"courseId", "c1"}}, AtLaunch, {"syncServerCourseList"}, false},
      {"blocked, tapped", {{"type", "blocked"}, {"courseId", "c1"}}, Tapped, {"syncServerCourseList"}, false},
      {"reply while running",
       {{"type", "reply"}, {"courseId", "c1"}, {"discussionId", "d9"}},
       Running,
       {"syncDiscussions c1 1 0", "syncReplies c1 d9 1 0"},
       false},
      {"reply, tapped",
       {{"type", "reply"}, {"courseId", "c1"}, {"discussionId", "d9"}},
       Tapped,
       {"syncDiscussions c1 1 0", "syncReplies c1 d9 1 0"},
       true},
      {"discussion at launch",
       {{"type", "discussion"}, {"courseId", "c2"}},
       AtLaunch,
       {"syncDiscussions c2 1 0"},
       true},
      {"update, tapped", {{"courseId", "c1"}}, Tapped, {"refreshCourse c1 1"}, true},
      {"update with a numeric course", {{"type", "new"}, {"courseId", 42}}, Running, {"refreshCourse 42 1"}, false},
      {"no course: nothing that needs one", {{"type", "discussion"}}, Tapped, {}, false},
      {"a course that is no string or number", {{"courseId", true}}, AtLaunch, {}, false},
  };
  const QStringList pushSteps = {"syncServerCourseList", "syncDiscussions", "syncReplies",   "refreshCourse",
                                 "navigationState",      "openCourse",      "presentLibrary"};
  auto pushOnly = [&](const QStringList &steps) {
    QStringList out;
    for (const QString &s : steps)
      if (pushSteps.contains(s.section(' ', 0, 0))) out << s;
    return out;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kEDOpenCourseKey);
    env->take();
    const QString course = c.payload.value("courseId").toString();
    if (c.delivery == AtLaunch) {
      launch({{UIApplicationLaunchOptionsRemoteNotificationKey, c.payload}}, false);
      QStringList expected = c.syncs;
      if (c.opens) expected << QStringLiteral("navigationState %1 1").arg(course);
      EXPECT_EQ(pushOnly(env->take()), expected);
      ASSERT_TRUE(runUntil([&] { return controller->isStartupFinished(); }, 0));
      // The continuation's restore opens the recorded course; then the activation's own syncs.
      const QStringList after = pushOnly(env->take());
      EXPECT_EQ(after.value(0), c.opens ? "openCourse " + course : QStringLiteral("presentLibrary"));
    } else {
      launch();
      env->take();
      platform::deliverRemoteNotification(c.payload, c.delivery == Tapped);
      QStringList steps = pushOnly(env->take());
      // A tapped delivery brings the application to the front: that activation's refresh.
      steps.removeAll("syncServerCourseList");
      QStringList expected = c.syncs;
      expected.removeAll("syncServerCourseList");
      if (c.opens) expected << QStringLiteral("navigationState %1 1").arg(course);
      EXPECT_EQ(steps, expected);
      // The course opens after the event that delivered the payload.
      advance(0.001);
      EXPECT_EQ(pushOnly(env->take()), c.opens ? QStringList{"openCourse " + course} : QStringList{});
    }
    closeApplication();
    platform::setSharedApplication(nullptr);
  }
}

TEST_F(EDControllerTest, TheTokenOfEachRegistrationIsKeptAndAFailureLeavesNone) {
  launch();
  ASSERT_TRUE(runUntil([&] { return !controller->pushDeviceToken().isEmpty(); }, 0));
  EXPECT_EQ(controller->pushDeviceToken(), platform::remoteNotificationDeviceToken());
  EXPECT_EQ(controller->pushDeviceToken().size(), 32);
  EXPECT_EQ(UIKit::currentUserNotificationSettings(*application).types, UIUserNotificationTypeAlert);

  closeApplication();
  platform::setRemoteNotificationRegistrationFails(true);
  launch();
  processEvents();
  EXPECT_TRUE(controller->pushDeviceToken().isEmpty());
  platform::setRemoteNotificationRegistrationFails(false);
}

TEST_F(EDControllerTest, CloudSyncBlocksRunWhereTheirNodeBelongs) {
  launch();
  env->take();
  bool courseList = false, annotations = false, other = false;
  EXPECT_TRUE(controller->dispatchAsyncWithName(nullptr, EDCloudSyncNodeName_EDAdditions_CourseList,
                                                [&] { courseList = true; }));
  EXPECT_EQ(env->take(), QStringList{"performLibraryBlock"});
  EXPECT_TRUE(courseList);
  std::atomic<bool> onQueue{false};
  EXPECT_TRUE(controller->dispatchAsyncWithName(nullptr, AEAnnotationCloudSyncNodeName_Annotations,
                                                [&] { onQueue = annotations = true; }));
  dispatch_sync(QVUbiquitousDataProvider::ubiquityQueue(), [] {});
  EXPECT_TRUE(onQueue);
  EXPECT_FALSE(controller->dispatchAsyncWithName(nullptr, "SomethingElse", [&] { other = true; }));
  EXPECT_FALSE(other);
}

// The start-up group is bounded: a migration still running after 60 s is left behind, the screen
// comes up, and the migration is not marked done, so it runs again next launch.
TEST_F(EDControllerTest, TheStartUpGroupWaitsAtMostSixtySecondsAndOnlyASucceededMigrationIsMarked) {
  auto release = dispatch_semaphore_create(0);
  std::atomic<bool> migrating{false};
  env->onStartupTask = [&](const QString &name) {
    if (name != QLatin1String("upgradeAnnotations")) return;
    migrating = true;
    dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
  };
  launch({}, false);
  ASSERT_TRUE(runUntil([&] { return migrating.load(); }, 0));
  advance(59.9);
  EXPECT_FALSE(controller->isStartupFinished());
  ASSERT_TRUE(runUntil([&] { return controller->isStartupFinished(); }, 0.1, 10));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(kEDAnnotationsMigratedKey));
  dispatch_semaphore_signal(release);

  // Next launch: due again, succeeds, marked.
  closeApplication();
  env->onStartupTask = nullptr;
  launch();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(kEDAnnotationsMigratedKey));
}

TEST_F(EDControllerTest, TheBookshelfCacheMovesAsOneUnit) {
  struct Case {
    const char *name;
    QStringList inCaches, inDocuments;
    QStringList cachesAfter, documentsAfter;
  } cases[] = {
      {"all three move", {"db", "wal", "shm"}, {}, {}, {"db", "wal", "shm"}},
      {"a database in Documents wins", {"db", "wal", "shm"}, {"db", "wal"}, {}, {"db", "wal"}},
      {"a move cut short after the logs finishes", {"db"}, {"wal", "shm"}, {}, {"db", "wal", "shm"}},
      {"stale logs in Documents give way to the database's own", {"db", "wal"}, {"wal"}, {}, {"db", "wal"}},
      {"logs without a database stay where they are", {"wal"}, {}, {"wal"}, {}},
  };
  const QMap<QString, QString> names = {
      {"db", "ic-bookshelf-0.cache"}, {"wal", "ic-bookshelf-0.cache-wal"}, {"shm", "ic-bookshelf-0.cache-shm"}};
  const QString caches = QV::applicationCacheDirectory(), documents = QV::applicationDocumentsDirectory();
  QDir().mkpath(caches);
  QDir().mkpath(documents);
  auto present = [&](const QString &dir) {
    QStringList out;
    for (const char *k : {"db", "wal", "shm"})
      if (QFileInfo::exists(QDir(dir).filePath(names[k]))) out << k;
    return out;
  };
  EDController controller(env);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString &n : names) {
      QFile::remove(QDir(caches).filePath(n));
      QFile::remove(QDir(documents).filePath(n));
    }
    auto write = [&](const QString &dir, const QStringList &keys, const QByteArray &tag) {
      for (const QString &k : keys) {
        QFile f(QDir(dir).filePath(names[k]));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tag + k.toUtf8());
      }
    };
    write(caches, c.inCaches, "caches-");
    write(documents, c.inDocuments, "documents-");
    controller.relocateBookshelfImageCacheAsNeeded();
    EXPECT_EQ(present(caches), c.cachesAfter);
    EXPECT_EQ(present(documents), c.documentsAfter);
    // Whatever moved kept its bytes; a database already in Documents kept its own.
    QFile db(QDir(documents).filePath(names["db"]));
    if (db.open(QIODevice::ReadOnly)) {
      EXPECT_EQ(db.readAll(), c.inDocuments.contains("db") ? QByteArray("documents-db") : QByteArray("caches-db"));
    }
  }
}

TEST_F(EDControllerTest, VersionAndTeacherDefaultsAreWrittenOncePerValue) {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject("0.10", kEDBuildPreferenceKey);
  defaults->setBool(false, "use_store_auth_for_teacher_preference");
  EDController first(env);
  first.setupTeacherDefaults();
  EXPECT_TRUE(defaults->boolForKey("use_store_auth_for_teacher_preference"));
  EXPECT_EQ(defaults->stringForKey(kEDBuildPreferenceKey), kEDBuildPreferenceValue);
  // The same marker: untouched.
  defaults->setBool(false, "use_store_auth_for_teacher_preference");
  first.setupTeacherDefaults();
  EXPECT_FALSE(defaults->boolForKey("use_store_auth_for_teacher_preference"));

  defaults->setObject("0.0.1-old", kEDLastLaunchedAppVersionKey);
  first.determineIsFirstUpgradeLaunch();
  const QString running = defaults->stringForKey(kEDLastLaunchedAppVersionKey);
  EXPECT_NE(running, QStringLiteral("0.0.1-old"));
  defaults->setObject("changed behind its back", kEDLastLaunchedAppVersionKey);
  first.determineIsFirstUpgradeLaunch(); // once per process
  EXPECT_EQ(defaults->stringForKey(kEDLastLaunchedAppVersionKey), QStringLiteral("changed behind its back"));
}

TEST_F(EDControllerTest, RemoteControlSubtypesDriveThePlayerOnlyWhileReceiving) {
  struct Player : QVAVPlayer {
    QStringList calls;
    void play() override { calls << "play"; }
    void pause() override { calls << "pause"; }
    void stop() override { calls << "stop"; }
    void togglePlayPause() override { calls << "toggle"; }
    void startSeek(bool forward) override { calls << (forward ? "seek forward" : "seek backward"); }
    void endSeek() override { calls << "endSeek"; }
    State state() const override { return None; }
  };
  auto player = std::make_shared<Player>();
  QVAVPlayer::setSharedPlayerFactory([player] { return player; });
  launch();
  const struct {
    UIEventSubtype subtype;
    const char *call;
  } cases[] = {{UIEventSubtypeRemoteControlPlay, "play"},
               {UIEventSubtypeRemoteControlPause, "pause"},
               {UIEventSubtypeRemoteControlStop, "stop"},
               {UIEventSubtypeRemoteControlTogglePlayPause, "toggle"},
               {UIEventSubtypeRemoteControlNextTrack, nullptr},
               {UIEventSubtypeRemoteControlPreviousTrack, nullptr},
               {UIEventSubtypeRemoteControlBeginSeekingBackward, "seek backward"},
               {UIEventSubtypeRemoteControlEndSeekingBackward, "endSeek"},
               {UIEventSubtypeRemoteControlBeginSeekingForward, "seek forward"},
               {UIEventSubtypeRemoteControlEndSeekingForward, "endSeek"},
               {UIEventSubtypeMotionShake, nullptr}};
  platform::sendRemoteControlEvent(UIEventSubtypeRemoteControlPlay);
  EXPECT_TRUE(player->calls.isEmpty()) << "not receiving yet";
  UIKit::beginReceivingRemoteControlEvents(*application);
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.subtype));
    player->calls.clear();
    platform::sendRemoteControlEvent(c.subtype);
    EXPECT_EQ(player->calls, c.call ? QStringList{c.call} : QStringList{});
  }
  QVAVPlayer::setSharedPlayerFactory(nullptr);
}

// The children: run only when a parent test starts this binary with the environment set.
class EDControllerChild : public EDControllerTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChildDirectory)) GTEST_SKIP() << "runs only as the child of a kill test";
    EDControllerTest::SetUp();
    platform::setDataDirectory(qEnvironmentVariable(kChildDirectory));
    NSUserDefaults::resetStandardUserDefaults();
  }
  void TearDown() override {}
};

TEST_F(EDControllerChild, RunsUntilKilled) {
  const QString script = qEnvironmentVariable(kChildScript);
  if (script == QLatin1String("resign")) {
    env->openedCourse = "c2";
    env->notebook = true;
    launch();
    platform::applicationWillResignActive();
    std::raise(SIGKILL);
  } else if (script == QLatin1String("migrate")) {
    env->onStartupTask = [](const QString &name) {
      if (name == QLatin1String("upgradeAnnotations")) std::raise(SIGKILL);
    };
    launch({}, false);
    runUntil([] { return false; }, 0);
  }
}

class EDControllerKillTest : public EDControllerTest {
protected:
  void runChild(const char *script) {
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildDirectory), dataDir());
    environment.insert(QString::fromLatin1(kChildScript), QString::fromLatin1(script));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=EDControllerChild.RunsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    NSUserDefaults::resetStandardUserDefaults();
  }
};

TEST_F(EDControllerKillTest, AfterAResignTheViewStateSurvivesAndMidMigrationItRunsAgain) {
  runChild("resign");
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(kEDOpenCourseKey), QStringLiteral("c2"));
  launch();
  EXPECT_TRUE(env->take().contains("openCourse c2"));
  closeApplication();
  platform::setSharedApplication(nullptr);

  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kEDAnnotationsMigratedKey);
  runChild("migrate");
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey(kEDAnnotationsMigratedKey));
  std::mutex mutex;
  QStringList tasks; // the two tasks run at the same time
  env->onStartupTask = [&](const QString &name) {
    std::lock_guard lock(mutex);
    tasks << name;
  };
  launch();
  EXPECT_TRUE(tasks.contains("upgradeAnnotations"));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(kEDAnnotationsMigratedKey));
}
