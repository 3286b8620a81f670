// Two devices of one account (child processes of this binary, each with its own data folder) edit
// the same course's notes, a book's highlights, an AV note, viewed/read/completed values and the
// feed course list at the same time against this process's key/value service, through a resign
// and an activation; once both have synced again they hold the same records, the newest edit of
// each winning, the deletions travelling (a deleted feed course is not brought back) and the
// conflicts merged and sent again.

#include "CloudSyncChild.h"

#include "CloudSync/EDCloudSyncNode.h"
#include "UIKit/UIApplication.h"

using namespace lumora::test;

namespace {
const char kDevice[] = "LUMORA_CLOUD_TWO_DEVICE"; // "A" or "B"
const char kStep[] = "LUMORA_CLOUD_TWO_STEP";     // "edit" or "finish"
} // namespace

class CloudSyncTwoDeviceChild : public CloudSyncChildTest {
protected:
  // What both devices hold from an earlier sync: the course and three annotations, last changed
  // 100 s ago.
  void seed() {
    addCourseC1();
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
  void addFeed(const QString &id) {
    addLegacy("https://feeds.lumora.test/" + id, "Feed " + id);
    save();
    EDNimbralCourseList::sharedInstance()->updateCloudSyncModificationDate();
  }
  void sync(bool push) {
    if (push) {
      manager->setForCourseID("c1");
      manager->setCourseList();
      settleQueues();
    }
    manager->getForCourseID("c1");
    manager->getCourseList();
    settleQueues();
  }
};

TEST_F(CloudSyncTwoDeviceChild, EditsAndSyncs) {
  const bool a = qEnvironmentVariable(kDevice) == QLatin1String("A");
  const bool edit = qEnvironmentVariable(kStep) == QLatin1String("edit");
  giveURLs();
  if (edit) seed();
  makeManager();
  settleQueues(); // the first course-list GET
  if (edit) {
    if (a) {
      at(10);
      editNote("N1", "c1", "A's edit");
      m1->setViewed(1);
      touch(*m1);
      p1->setRead(true);
      touch(*p1);
      addFeed("fa");
      at(12);
      addNote("V-A", "A1", kAEAnnotationCreatorIdentifierLumoraAV, "A's AV note");
      at(30);
      editNote("H1", "A1", "A's later edit");
    } else {
      at(15);
      editNote("H1", "A1", "B's earlier edit");
      at(20);
      editNote("N1", "c1", "B's edit");
      m1->setViewed(2);
      touch(*m1);
      a1->setCompleted(true);
      touch(*a1);
      addFeed("fb");
      // The user deletes the feed course the cloud brought: no merge of this activation adds it back.
      const auto brought = ED::fetchRows<EDLegacyCourse>(
          main, EDLegacyCourse::entityName, NSPredicate::predicateWithFormat(QStringLiteral("feedURLID == 'fc'")));
      ASSERT_EQ(brought.size(), 1u);
      library->handleUserCourseDelete(brought.front(), true);
      at(25);
      deleteNote("D1", "A1");
      addNote("N-B", "c1", kAEAnnotationCreatorIdentifierLumora, "B's note");
    }
    sync(true);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification);
  }
  sync(false);
  report(edit ? "edit.plist" : "finish.plist");
}

class CloudSyncTwoDeviceTest : public CloudSyncAppTest {
protected:
  std::unique_ptr<QProcess> start(const QString &device, const char *step) {
    return startChildTest("CloudSyncTwoDeviceChild.EditsAndSyncs",
                          {{kCloudSyncChildDirectory, folder(device)},
                           {kCloudSyncChildPort, QString::number(server->port())},
                           {kDevice, device},
                           {kStep, step}});
  }
  QString folder(const QString &device) const { return QDir(dataDir()).filePath(device); }
};

TEST_F(CloudSyncTwoDeviceTest, BothDevicesEndWithTheNewestOfEachRecord) {
  ASSERT_TRUE(QDir().mkpath(folder("A")) && QDir().mkpath(folder("B")));
  // A feed course an earlier device put in the cloud list; B's user deletes it.
  kvs->putPayload(kStudent, EDCloudSyncNode::kCourseListKey,
                  QVariantMap{{"cloudSyncModificationDate", 400000000.0},
                              {"legacyList", QVariantList{QVariantMap{{"name", "From the cloud"},
                                                                      {"subscribed", true},
                                                                      {"feedURL", "https://feeds.lumora.test/fc"},
                                                                      {"feedURLID", "fc"}}}}});
  // Both edit and sync at once, then each syncs once more, one after the other.
  auto a = start("A", "edit"), b = start("B", "edit");
  ASSERT_FALSE(finishChildTest(*a));
  ASSERT_FALSE(finishChildTest(*b));
  ASSERT_FALSE(finishChildTest(*start("A", "finish")));
  ASSERT_FALSE(finishChildTest(*start("B", "finish")));

  const QVariantMap onA = cloudSyncChildReport(folder("A"), "finish.plist");
  const QVariantMap onB = cloudSyncChildReport(folder("B"), "finish.plist");
  for (const QVariantMap *side : {&onA, &onB}) {
    const QVariantMap annotations = side->value("annotations").toMap();
    EXPECT_EQ(side->value("annotationRows").toInt(), annotations.size()) << "a uuid twice";
    EXPECT_EQ(annotations.keys(), (QStringList{"D1", "H1", "N-B", "N1", "V-A"}));
    EXPECT_EQ(annotations.value("N1").toMap().value("annotationNote").toString(), "B's edit");
    EXPECT_EQ(annotations.value("H1").toMap().value("annotationNote").toString(), "A's later edit");
    EXPECT_TRUE(annotations.value("D1").toMap().value("annotationDeleted").toBool()) << "the deletion travels";
    EXPECT_EQ(annotations.value("V-A").toMap().value("annotationCreatorIdentifier").toString(),
              kAEAnnotationCreatorIdentifierLumoraAV);
    EXPECT_EQ(side->value("materials").toMap().value("m1").toMap().value("viewed").toInt(), 2);
    EXPECT_TRUE(side->value("posts").toMap().value("p1").toMap().value("read").toBool());
    EXPECT_TRUE(side->value("assignments").toMap().value("a1").toMap().value("completed").toBool());
    EXPECT_TRUE(side->value("feeds").toMap().contains("fa"));
    EXPECT_TRUE(side->value("feeds").toMap().contains("fb"));
    const QVariantMap deleted = side->value("feeds").toMap().value("fc").toMap();
    EXPECT_TRUE(deleted.isEmpty() || deleted.value("hidden").toInt() == 3) << "the deleted course stays deleted";
  }
  expectSameCloudSyncReport(onA.value("annotations").toMap(), onB.value("annotations").toMap());
  // One of the two pushed second: its keys met 1198, and what it merged went up again.
  size_t conflicts = 0;
  for (const auto &r : kvs->requestsTo("/putall"))
    conflicts += r.status == 1198;
  EXPECT_GT(conflicts, 0u);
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
  QStringList listed;
  for (const QVariant &entry :
       KeyValueFixture::payloadOf(kvs->entry(kStudent, kKeyValueDomain, EDCloudSyncNode::kCourseListKey)->value)
           .toMap()
           .value("legacyList")
           .toList())
    listed << entry.toMap().value("feedURLID").toString();
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"fa", "fb"}));
  EXPECT_EQ(onServer, (QMap<QString, QString>{{"D1", "deleted"},
                                              {"H1", "A's later edit"},
                                              {"N-B", "B's note"},
                                              {"N1", "B's edit"},
                                              {"V-A", "A's AV note"}}));
}
