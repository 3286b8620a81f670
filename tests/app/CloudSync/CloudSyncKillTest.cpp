// Merges killed part way (SIGKILL of a child process of this binary on its own data folder,
// talking to this process's key/value service) and run again after restart end where a run that
// was never killed ends, and no version is recorded without the data it stands for.

#include "CloudSyncChild.h"

#include "CloudSync/EDCloudSyncNode.h"

#include <atomic>
#include <csignal>
#include <thread>

using namespace lumora::test;

namespace {

const char kChildScript[] = "LUMORA_CLOUD_KILL_CHILD_SCRIPT"; // "get" or "list"
const char kChildSeed[] = "LUMORA_CLOUD_KILL_CHILD_SEED";
const char kChildKillAt[] = "LUMORA_CLOUD_KILL_CHILD_KILL_AT"; // 0: never
// "data": right after that save of merged data; "version": right after the version it recorded
// (the next save of another store on the same thread).
const char kChildKillAfter[] = "LUMORA_CLOUD_KILL_CHILD_KILL_AFTER";

constexpr int kMaterials = 5, kPerAsset = 3, kCourseNotes = 2;
const QStringList kFreshFeeds{"f1", "f2", "f3", "f4", "f5"};

QVariantMap CloudSyncKillTest_note(const QString &asset, const QString &uuid, NSInteger type, qulonglong unix) {
  return {{"annotationUuid", uuid},
          {"annotationAssetID", asset},
          {"annotationCreatorIdentifier", kAEAnnotationCreatorIdentifierLumora},
          {"annotationDeleted", false},
          {"annotationType", type},
          {"annotationNote", "from the other device " + uuid},
          {"plLocationRangeStart", 0},
          {"annotationCreationDate", unix},
          {"annotationModificationDate", unix}};
}

QVariantMap CloudSyncKillTest_feed(const QString &id, const QString &name, bool subscribed = true) {
  return {
      {"name", name}, {"subscribed", subscribed}, {"feedURL", "https://feeds.lumora.test/" + id}, {"feedURLID", id}};
}

} // namespace

// The child's side: seeds its folder when asked, reports what its stores hold, runs a course's GET
// ("get") or the first course-list GET ("list") with the kill armed, and reports again.
class CloudSyncKillChild : public CloudSyncChildTest {
protected:
  void seedCourse() {
    addCourseC1();
    for (int i = 3; i <= kMaterials; ++i) {
      auto m = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName,
                                                                                        main);
      m->setMaterialID(QStringLiteral("m%1").arg(i));
      m->setAssetID(QStringLiteral("A%1").arg(i));
      m->setCourse(course);
      m->setCloudSyncModificationDate(NSDate::date());
      m->setCloudSyncDirty(false);
    }
    m2->setAssetID(QStringLiteral("A2"));
    save();
  }
  // Kills this process at the chosen save of the store the merge writes (`merged`).
  void armKill(const NSPersistentStoreCoordinatorPtr &merged) {
    const int killAt = qEnvironmentVariableIntValue(kChildKillAt);
    if (killAt == 0) return;
    const bool afterVersion = qEnvironmentVariable(kChildKillAfter) == QLatin1String("version");
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [this, merged, killAt, afterVersion](const NSNotification &n) {
          const auto moc = n.object().sharedAs<NSManagedObjectContext>();
          if (!moc) return;
          if (moc->persistentStoreCoordinator() == merged) {
            if (++m_saves != killAt) return;
            if (!afterVersion) std::raise(SIGKILL);
            m_armedThread = std::this_thread::get_id();
            m_armed = true;
          } else if (m_armed && m_armedThread == std::this_thread::get_id()) {
            std::raise(SIGKILL);
          }
        },
        NSManagedObjectContextDidSaveNotification);
  }
  std::atomic<int> m_saves{0};
  std::atomic<bool> m_armed{false};
  std::thread::id m_armedThread;
};

TEST_F(CloudSyncKillChild, SyncsUntilKilled) {
  const bool seed = qEnvironmentVariableIntValue(kChildSeed) != 0;
  giveURLs();
  if (qEnvironmentVariable(kChildScript) == QLatin1String("get")) {
    if (seed) seedCourse();
    makeManager();
    settleQueues(); // the course-list GET
    report("before.plist");
    armKill(provider->persistentStoreCoordinator());
    manager->getForCourseID("c1");
  } else {
    if (seed) {
      addLegacy("https://feeds.lumora.test/existing", "Existing", 0, true);
      save();
    }
    report("before.plist");
    armKill(library->libraryDb()->persistentStoreCoordinator());
    makeManager(); // the first course-list GET
  }
  settleQueues();
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  report("after.plist");
}

class CloudSyncKillTest : public CloudSyncAppTest {
protected:
  void SetUp() override {
    CloudSyncAppTest::SetUp();
    // What the other device left: each material's highlights, the course's notes and a newer
    // viewed state.
    const qulonglong unix = qulonglong(NSDate::date().timeIntervalSince1970());
    for (int i = 1; i <= kMaterials; ++i) {
      QVariantList highlights;
      for (int n = 0; n < kPerAsset; ++n)
        highlights << CloudSyncKillTest_note(QStringLiteral("A%1").arg(i), QStringLiteral("H%1-%2").arg(i).arg(n), 2,
                                             unix);
      kvs->putPayload(kStudent, QStringLiteral("M-06132010-2-A%1").arg(i), highlights);
    }
    kvs->putPayload(
        kStudent, "ED-GN-12152011-1-c1",
        QVariantList{CloudSyncKillTest_note("c1", "N1", 1, unix), CloudSyncKillTest_note("c1", "N2", 1, unix)});
    kvs->putPayload(kStudent, "ED-MAT-12162011-2-m1",
                    QVariantMap{{"viewed", 2}, {"cloudSyncModificationDate", nowSinceReference() + 100}});
  }
  // The course list of the existing feed course (unsubscribed there) and five new ones.
  void putCourseList() {
    QVariantList feeds{CloudSyncKillTest_feed("existing", "Existing", false)};
    for (const QString &id : kFreshFeeds)
      feeds << CloudSyncKillTest_feed(id, "Feed " + id);
    kvs->putPayload(kStudent, EDCloudSyncNode::kCourseListKey,
                    QVariantMap{{"cloudSyncModificationDate", 400000000.0}, {"legacyList", feeds}});
  }
  // Runs the child to its end on the folder (made when missing); true when it was killed.
  bool runChild(const QString &folder, const char *script, bool seed, int killAt = 0, const char *after = "data") {
    EXPECT_TRUE(QDir().mkpath(folder));
    return runChildTest("CloudSyncKillChild.SyncsUntilKilled", {{kCloudSyncChildDirectory, folder},
                                                                {kCloudSyncChildPort, QString::number(server->port())},
                                                                {kChildScript, script},
                                                                {kChildSeed, seed ? "1" : "0"},
                                                                {kChildKillAt, QString::number(killAt)},
                                                                {kChildKillAfter, after}});
  }
  QString folder(const QString &name) const { return QDir(dataDir()).filePath(name); }
  static QVariantMap reportOf(const QString &folder, const char *name) { return cloudSyncChildReport(folder, name); }
  static int rowsOfAsset(const QVariantMap &report, const QString &asset) {
    int n = 0;
    for (const QVariant &row : report.value("annotations").toMap())
      n += row.toMap().value("annotationAssetID").toString() == asset;
    return n;
  }
};

TEST_F(CloudSyncKillTest, AGetMergeKilledBetweenItsKeysEndsAfterRestartAsOneNeverKilled) {
  ASSERT_FALSE(runChild(folder("reference"), "get", true));
  const QVariantMap unkilled = reportOf(folder("reference"), "after.plist");
  ASSERT_EQ(unkilled.value("annotationRows").toInt(), kMaterials * kPerAsset + kCourseNotes);
  EXPECT_EQ(unkilled.value("annotations").toMap().size(), kMaterials * kPerAsset + kCourseNotes);
  EXPECT_EQ(unkilled.value("materials").toMap().value("m1").toMap().value("viewed").toInt(), 2);

  const struct {
    int killAt;
    const char *after;
  } cases[] = {{1, "data"}, {3, "data"}, {2, "version"}, {4, "version"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("kill after %1 of save %2").arg(c.after).arg(c.killAt).toStdString());
    const QString killed = folder(QStringLiteral("get-%1-%2").arg(c.after).arg(c.killAt));
    ASSERT_TRUE(runChild(killed, "get", true, c.killAt, c.after));
    ASSERT_FALSE(runChild(killed, "get", false));
    // What the kill left: part of the merge, and a version only where its data is whole.
    const QVariantMap left = reportOf(killed, "before.plist");
    const int rows = left.value("annotationRows").toInt();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, kMaterials * kPerAsset + kCourseNotes);
    const QVariantMap materials = left.value("materials").toMap();
    for (auto it = materials.cbegin(); it != materials.cend(); ++it) {
      const QVariantMap m = it.value().toMap();
      if (!m.value("cloudSyncAnnotationsVersion").toString().isEmpty()) {
        EXPECT_EQ(rowsOfAsset(left, m.value("assetID").toString()), kPerAsset) << qPrintable(it.key());
      }
    }
    if (!left.value("courses").toMap().value("c1").toMap().value("cloudSyncVersion").toString().isEmpty()) {
      EXPECT_EQ(rowsOfAsset(left, "c1"), kCourseNotes);
    }
    expectSameCloudSyncReport(reportOf(killed, "after.plist"), unkilled);
  }
}

TEST_F(CloudSyncKillTest, ACourseListMergeKilledBetweenItsCoursesEndsAfterRestartAsOneNeverKilled) {
  putCourseList();
  ASSERT_FALSE(runChild(folder("reference"), "list", true));
  const QVariantMap unkilled = reportOf(folder("reference"), "after.plist");
  const QVariantMap feeds = unkilled.value("feeds").toMap();
  ASSERT_EQ(feeds.size(), kFreshFeeds.size() + 1);
  EXPECT_FALSE(feeds.value("existing").toMap().value("subscribed").toBool());
  EXPECT_FALSE(unkilled.value("listVersion").toString().isEmpty());

  for (int killAt : {2, 4}) {
    SCOPED_TRACE(killAt);
    const QString killed = folder(QStringLiteral("list-%1").arg(killAt));
    ASSERT_TRUE(runChild(killed, "list", true, killAt));
    ASSERT_FALSE(runChild(killed, "list", false));
    const QVariantMap left = reportOf(killed, "before.plist");
    EXPECT_GT(left.value("feeds").toMap().size(), 1);
    EXPECT_LT(left.value("feeds").toMap().size(), kFreshFeeds.size() + 1);
    EXPECT_EQ(left.value("listVersion").toString(), "") << "no version kept for a list merged in part";
    expectSameCloudSyncReport(reportOf(killed, "after.plist"), unkilled);
  }
}
