// Two devices of one account (child processes of this binary, each with its own data folder and
// the application delegate driven through the platform's resign and activation) edit the same
// course's notes, a book's highlights, AV notes, viewed/read/completed values, resume positions
// and the feed course list against this process's key/value service, through two resign and
// activation cycles each. A child runs the steps its parent writes to its input, so the parent
// chooses who pushes first where the order is the point (a conflict, a deleted feed course) and
// lets both run at once elsewhere. At the end both hold the same records, each uuid once, the
// newest edit of each winning, the deletions travelling, and every conflict merged and sent again.

#include "CloudSyncChild.h"

#include "CloudSync/EDCloudSyncNode.h"
#include "Model/EDMaterialAV.h"
#include "Shell/App/EDApplication.h"
#include "Shell/App/EDController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"

#include <iostream>
#include <optional>
#include <string>
#include <tuple>

using namespace lumora::test;

namespace {
const char kDevice[] = "LUMORA_CLOUD_TWO_DEVICE"; // "A" or "B"
// A child's line once it has run a step.
const char kStepDone[] = "@@two-device step done: ";

// What the delegate starts besides the cloud sync belongs to other parts (course directory, media
// and books libraries, downloads, the store bag's reload) and is left out. The study screen shows
// course c1 in its notebook.
class CloudSyncTwoDevice_Environment : public EDControllerEnvironment {
public:
  bool teacherFeaturesSupported() override { return false; }
  QString openedCourseID() override { return QStringLiteral("c1"); }
  bool showingNotebook() override { return true; }
  void reauthTeacherIfNecessary() override {}
  void refreshActiveStudentProfile() override {}
  void syncServerCourseList() override {}
  void syncWithMediaLibrary() override {}
  void syncWithBooksLibrary() override {}
  void syncServerSubscribedCourses() override {}
  void refreshEnhancedCoursesInDatabase() override {}
  void refreshAllDiscussions() override {}
  void processPendingPings() override {}
  void refreshDownloadStatesForApps() override {}
  void refreshMaterialUpdates() override {}
  void processDownloadQueue() override {}
  void deleteOrphanedMediaLibraryFiles() override {}
  void loadStoreBagValues() override {}
};
} // namespace

class CloudSyncTwoDeviceChild : public CloudSyncChildTest {
protected:
  void SetUp() override {
    CloudSyncChildTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The delegate's resign rewrites the sidecar from the shared annotation store: sync that one.
    provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EDCloudSyncManager::setSharedInstance(nullptr);
      AEAnnotationProvider::resetSharedInstanceForTesting();
    }
    v1.reset(), v2.reset();
    CloudSyncChildTest::TearDown();
    if (controller) platform::setSharedApplication(nullptr);
    controller.reset();
  }

  void runStep(bool a, const std::string &step) {
    if (step == "start")
      start();
    else if (step == "edit1")
      a ? editFirstOnA() : editFirstOnB();
    else if (step == "deleteFeed")
      deleteBroughtFeed();
    else if (step == "edit2")
      a ? editSecondOnA() : editSecondOnB();
    else if (step == "resign")
      resign();
    else if (step == "activate")
      activate();
    else if (step == "report")
      report("final.plist");
    else
      ADD_FAILURE() << "no step " << step;
  }

  // What both devices hold from an earlier sync (the course, two videos, one watched part way, the
  // other to its end, and three annotations), then the delegate as the end of start-up leaves it,
  // and its first activation.
  void start() {
    giveURLs();
    addCourseC1();
    v1 = addVideo("v1", 1, 60);
    v2 = addVideo("v2", 2, std::nullopt);
    save();
    const NSDate before = NSDate::dateWithTimeIntervalSinceNow(-100);
    auto moc = provider->newManagedObjectContext();
    for (const auto &[asset, uuid, type] :
         {std::tuple<QString, QString, NSInteger>{"c1", "N1", 1}, {"A1", "H1", 2}, {"A1", "D1", 2}}) {
      auto a = AEAnnotation::insertAnnotationWithAssetID(asset, kAEAnnotationCreatorIdentifierLumora, uuid, moc);
      a->setAnnotationType(type);
      a->setAnnotationNote("as synced");
      a->setAnnotationCreationDate(before);
      a->setAnnotationModificationDate(before);
    }
    ASSERT_TRUE(provider->saveManagedObjectContext(moc));

    controller = std::make_shared<EDController>(environment);
    platform::setSharedApplication(std::make_shared<EDApplication>());
    UIKit::setDelegate(*UIApplication::sharedApplication(), controller);
    environment->configureCloudSync(controller);
    manager = EDCloudSyncManager::sharedInstance();
    platform::applicationDidEnterBackground();
    activate();
  }
  void activate() {
    platform::applicationWillEnterForeground();
    platform::applicationDidBecomeActive();
    settleQueues();
  }
  void resign() {
    platform::applicationWillResignActive();
    platform::applicationDidEnterBackground();
    settleQueues();
    EXPECT_TRUE(runUntil([] { return platform::activeBackgroundTaskCount() == 0; }, 0)) << "the sidecar rewrite";
  }

  void editFirstOnA() {
    at(10);
    editNote("N1", "c1", "A's edit");
    m1->setViewed(1);
    touch(*m1);
    p1->setRead(true);
    touch(*p1);
    addFeed("fa");
    setResume(*v1, 120);
    at(12);
    addNote("V-A", "A1", kAEAnnotationCreatorIdentifierLumoraAV, "A's AV note");
    at(30);
    editNote("H1", "A1", "A's later edit");
  }
  void editFirstOnB() {
    at(15);
    editNote("H1", "A1", "B's earlier edit");
    at(20);
    editNote("N1", "c1", "B's edit");
    m1->setViewed(2);
    touch(*m1);
    a1->setCompleted(true);
    touch(*a1);
    addFeed("fb");
    setResume(*v1, 300);
    at(25);
    deleteNote("D1", "A1");
    addNote("N-B", "c1", kAEAnnotationCreatorIdentifierLumora, "B's note");
  }
  // The user deletes the feed course the cloud brought, and the library pushes its list as after
  // every library edit (its other half, the course directory's list, is not this test's).
  void deleteBroughtFeed() {
    at(26);
    const auto brought = ED::fetchRows<EDLegacyCourse>(
        main, EDLegacyCourse::entityName, NSPredicate::predicateWithFormat(QStringLiteral("feedURLID == 'fc'")));
    ASSERT_EQ(brought.size(), 1u);
    library->handleUserCourseDelete(brought.front(), true);
    library->pushCloudCourseList();
    settleQueues();
  }
  void editSecondOnA() {
    at(110);
    setResume(*v1, 450);
    editNote("N-B", "c1", "A's edit of B's note");
  }
  void editSecondOnB() {
    at(105);
    setResume(*v1, 200);
    at(108);
    p1->setRead(false);
    touch(*p1);
    // Marked unviewed, which forgets where it stood, then played for half a minute.
    at(115);
    v2->setViewed(0);
    setResume(*v2, 30);
    at(120);
    editNote("V-A", "A1", "B's edit of the AV note");
  }

  std::shared_ptr<EDMaterialAV> addVideo(const QString &id, NSInteger viewed, std::optional<double> resume) {
    auto v = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
    v->setMaterialType(QStringLiteral("video"));
    v->setMaterialID(id);
    v->setCourse(course);
    v->setViewed(viewed);
    if (resume) v->setBookmarkTime(*resume);
    v->setCloudSyncModificationDate(NSDate::date());
    v->setCloudSyncDirty(false);
    return v;
  }
  // At `seconds` after the start, on this device's clock.
  void at(double seconds) { advance(seconds - (NSDate::date().timeIntervalSinceReferenceDate() - kVirtualStart)); }
  void editNote(const QString &uuid, const QString &asset, const QString &text) {
    auto moc = provider->newManagedObjectContext();
    auto a = AEAnnotation::annotationWithUUID(uuid, asset, moc);
    ASSERT_TRUE(a) << qPrintable(uuid);
    a->setAnnotationNote(text);
    ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  }
  void addNote(const QString &uuid, const QString &asset, const QString &creator, const QString &text) {
    auto moc = provider->newManagedObjectContext();
    auto a = AEAnnotation::insertAnnotationWithAssetID(asset, creator, uuid, moc);
    a->setAnnotationType(1);
    a->setAnnotationNote(text);
    ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  }
  void deleteNote(const QString &uuid, const QString &asset) {
    auto moc = provider->newManagedObjectContext();
    auto a = AEAnnotation::annotationWithUUID(uuid, asset, moc);
    ASSERT_TRUE(a) << qPrintable(uuid);
    provider->deleteAnnotation(a);
    ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  }
  void touch(EDCloudSyncedObject &object) {
    object.setCloudSyncModificationDate(NSDate::date());
    object.setCloudSyncDirty(true);
    save();
  }
  // Where the player leaves a video: the position stamps the material's record.
  void setResume(EDMaterialAV &video, double seconds) {
    video.setBookmarkTime(seconds);
    save();
  }
  void addFeed(const QString &id) {
    addLegacy("https://feeds.lumora.test/" + id, "Feed " + id);
    save();
    EDNimbralCourseList::sharedInstance()->updateCloudSyncModificationDate();
  }

  std::shared_ptr<CloudSyncTwoDevice_Environment> environment = std::make_shared<CloudSyncTwoDevice_Environment>();
  std::shared_ptr<EDController> controller;
  std::shared_ptr<EDMaterialAV> v1, v2;
};

TEST_F(CloudSyncTwoDeviceChild, RunsTheStepsItsParentWrites) {
  const bool a = qEnvironmentVariable(kDevice) == QLatin1String("A");
  std::string step;
  while (std::getline(std::cin, step)) {
    runStep(a, step);
    std::cout << kStepDone << step << std::endl;
  }
}

class CloudSyncTwoDeviceTest : public CloudSyncAppTest {
protected:
  std::unique_ptr<QProcess> start(const QString &device) {
    EXPECT_TRUE(QDir().mkpath(folder(device)));
    return startChildTest("CloudSyncTwoDeviceChild.RunsTheStepsItsParentWrites",
                          {{kCloudSyncChildDirectory, folder(device)},
                           {kCloudSyncChildPort, QString::number(server->port())},
                           {kDevice, device}});
  }
  QString folder(const QString &device) const { return QDir(dataDir()).filePath(device); }

  // Hands the step to each device at once, then waits until each has run it; the requests the
  // service answered meanwhile.
  std::vector<KeyValueRequest> step(std::initializer_list<QProcess *> devices, const char *name) {
    const size_t before = kvs->requests().size();
    for (QProcess *d : devices) {
      d->write(QByteArray(name) + '\n');
      (void)d->waitForBytesWritten(10000);
    }
    for (QProcess *d : devices)
      EXPECT_TRUE(ranStep(*d, name)) << name;
    const auto all = kvs->requests();
    return {all.begin() + std::ptrdiff_t(before), all.end()};
  }
  // Reads the child's output up to its word that it ran the step, passing the rest on.
  static bool ranStep(QProcess &child, const char *name) {
    const QByteArray done = QByteArray(kStepDone) + name;
    for (;;) {
      while (child.canReadLine()) {
        const QByteArray line = child.readLine();
        if (line.trimmed() == done) return true;
        std::cout << line.constData();
      }
      if (!child.waitForReadyRead(120000)) return false; // it ended or hangs
    }
  }
  static void finish(QProcess &child) {
    child.closeWriteChannel();
    EXPECT_FALSE(finishChildTest(child));
    std::cout << child.readAll().constData();
  }
  // Among `requests`, a SET whose `key` met the server's newer version (1198), then a SET of the
  // key that the server took.
  static bool conflictSentAgain(const std::vector<KeyValueRequest> &requests, const QString &key) {
    bool conflict = false;
    for (const auto &r : requests) {
      if (r.path != QLatin1String("/putall") || !keysOf(r).contains(key)) continue;
      if (r.status == 1198)
        conflict = true;
      else if (conflict && r.status == 0)
        return true;
    }
    return false;
  }
  // The feed IDs of a course-list value.
  static QStringList listedFeeds(const QByteArray &stored) {
    QStringList listed;
    for (const QVariant &entry : KeyValueFixture::payloadOf(stored).toMap().value("legacyList").toList())
      listed << entry.toMap().value("feedURLID").toString();
    listed.sort();
    return listed;
  }
  // What the cloud carries of each object, as both devices must hold it.
  static QVariantMap synced(const QVariantMap &objects, const QStringList &attributes) {
    QVariantMap kept;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
      QVariantMap values;
      for (const QString &attribute : attributes)
        values.insert(attribute, it.value().toMap().value(attribute));
      kept.insert(it.key(), values);
    }
    return kept;
  }
};

TEST_F(CloudSyncTwoDeviceTest, BothDevicesEndWithTheNewestOfEachRecord) {
  // A feed course an earlier device put in the cloud list; B's user deletes it.
  kvs->putPayload(kStudent, EDCloudSyncNode::kCourseListKey,
                  QVariantMap{{"cloudSyncModificationDate", 400000000.0},
                              {"legacyList", QVariantList{QVariantMap{{"name", "From the cloud"},
                                                                      {"subscribed", true},
                                                                      {"feedURL", "https://feeds.lumora.test/fc"},
                                                                      {"feedURLID", "fc"}}}}});
  const auto a = start("A"), b = start("B");
  const QString listKey = EDCloudSyncNode::kCourseListKey;
  const QString courseNotes = "ED-GN-12152011-1-c1";

  step({a.get(), b.get()}, "start");
  // First cycle: both edit at once; A resigns first, so each of B's pushes meets A's values.
  step({a.get(), b.get()}, "edit1");
  step({a.get()}, "resign");
  const auto deleting = step({b.get()}, "deleteFeed");
  // B's list met A's, which still holds the deleted course: merged without bringing it back.
  EXPECT_TRUE(conflictSentAgain(deleting, listKey));
  for (const auto &r : deleting)
    for (const QVariant &entry : r.keys)
      if (r.path == QLatin1String("/putall") && entry.toMap().value("key").toString() == listKey) {
        EXPECT_FALSE(listedFeeds(entry.toMap().value("value").toByteArray()).contains("fc"));
      }
  const auto firstResign = step({b.get()}, "resign");
  EXPECT_TRUE(conflictSentAgain(firstResign, courseNotes));
  EXPECT_TRUE(conflictSentAgain(firstResign, "ED-MAT-12162011-2-v1")) << "B's newer resume position";
  step({a.get(), b.get()}, "activate");
  // Second cycle, all at once: whoever pushes second merges and sends again.
  step({a.get(), b.get()}, "edit2");
  const auto secondResign = step({a.get(), b.get()}, "resign");
  EXPECT_TRUE(conflictSentAgain(secondResign, listKey));
  step({a.get(), b.get()}, "activate");
  step({a.get(), b.get()}, "report");
  finish(*a);
  finish(*b);

  const QVariantMap onA = cloudSyncChildReport(folder("A"), "final.plist");
  const QVariantMap onB = cloudSyncChildReport(folder("B"), "final.plist");
  for (const QVariantMap *side : {&onA, &onB}) {
    SCOPED_TRACE(side == &onA ? "on A" : "on B");
    const QVariantMap annotations = side->value("annotations").toMap();
    EXPECT_EQ(side->value("annotationRows").toInt(), annotations.size()) << "a uuid twice";
    EXPECT_EQ(annotations.keys(), (QStringList{"D1", "H1", "N-B", "N1", "V-A"}));
    EXPECT_EQ(annotations.value("N1").toMap().value("annotationNote").toString(), "B's edit");
    EXPECT_EQ(annotations.value("H1").toMap().value("annotationNote").toString(), "A's later edit");
    EXPECT_EQ(annotations.value("N-B").toMap().value("annotationNote").toString(), "A's edit of B's note");
    EXPECT_EQ(annotations.value("V-A").toMap().value("annotationNote").toString(), "B's edit of the AV note");
    EXPECT_TRUE(annotations.value("D1").toMap().value("annotationDeleted").toBool()) << "the deletion travels";
    EXPECT_EQ(annotations.value("V-A").toMap().value("annotationCreatorIdentifier").toString(),
              kAEAnnotationCreatorIdentifierLumoraAV);
    const QVariantMap materials = side->value("materials").toMap();
    EXPECT_EQ(materials.value("m1").toMap().value("viewed").toInt(), 2);
    EXPECT_EQ(materials.value("v1").toMap().value("bookmarkTime").toDouble(), 450);
    EXPECT_EQ(materials.value("v2").toMap().value("viewed").toInt(), 0);
    EXPECT_EQ(materials.value("v2").toMap().value("bookmarkTime").toDouble(), 30) << "the position kept on receipt";
    // Every change was sent and taken: nothing is left to send again.
    for (const char *kind : {"materials", "posts", "assignments"}) {
      const QVariantMap objects = side->value(kind).toMap();
      for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        EXPECT_FALSE(it.value().toMap().value("cloudSyncDirty").toBool()) << kind << " " << qPrintable(it.key());
    }
    EXPECT_FALSE(side->value("posts").toMap().value("p1").toMap().value("read").toBool());
    EXPECT_TRUE(side->value("assignments").toMap().value("a1").toMap().value("completed").toBool());
    const QVariantMap feeds = side->value("feeds").toMap();
    for (const char *listed : {"fa", "fb"}) {
      EXPECT_TRUE(feeds.contains(listed)) << listed;
      EXPECT_NE(feeds.value(listed).toMap().value("hidden").toInt(), 3) << listed;
    }
    const QVariantMap deleted = feeds.value("fc").toMap();
    EXPECT_TRUE(deleted.isEmpty() || deleted.value("hidden").toInt() == 3) << "the deleted course stays deleted";
  }
  expectSameCloudSyncReport(onA.value("annotations").toMap(), onB.value("annotations").toMap());
  const QStringList userData =
      QStringLiteral("viewed bookmarkTime read completed cloudSyncModificationDate cloudSyncVersion").split(' ');
  for (const char *kind : {"materials", "posts", "assignments"}) {
    SCOPED_TRACE(kind);
    expectSameCloudSyncReport(synced(onA.value(kind).toMap(), userData), synced(onB.value(kind).toMap(), userData));
  }

  // What the service ends with.
  QMap<QString, QString> onServer;
  for (const QString key : {"M-06132010-2-A1", "ED-GN-12152011-1-c1"}) {
    const auto entry = kvs->entry(kStudent, kKeyValueDomain, key);
    ASSERT_TRUE(entry) << qPrintable(key);
    for (const QVariant &d : KeyValueFixture::payloadOf(entry->value).toList()) {
      const QVariantMap m = d.toMap();
      onServer.insert(m.value("annotationUuid").toString(),
                      m.value("annotationDeleted").toBool() ? "deleted" : m.value("annotationNote").toString());
    }
  }
  EXPECT_EQ(onServer, (QMap<QString, QString>{{"D1", "deleted"},
                                              {"H1", "A's later edit"},
                                              {"N-B", "A's edit of B's note"},
                                              {"N1", "B's edit"},
                                              {"V-A", "B's edit of the AV note"}}));
  const auto value = [&](const QString &key) {
    const auto entry = kvs->entry(kStudent, kKeyValueDomain, key);
    return entry ? KeyValueFixture::payloadOf(entry->value).toMap() : QVariantMap();
  };
  EXPECT_EQ(value("ED-MAT-12162011-2-v1").value("bookmarkTime").toDouble(), 450);
  EXPECT_EQ(value("ED-MAT-12162011-2-v2").value("bookmarkTime").toDouble(), 30);
  EXPECT_EQ(value("ED-PST-12162011-1-p1").value("read").toBool(), false);
  const auto list = kvs->entry(kStudent, kKeyValueDomain, listKey);
  ASSERT_TRUE(list);
  EXPECT_EQ(listedFeeds(list->value), (QStringList{"fa", "fb"}));
}
