#include "CloudSyncAppTest.h"

#include "AssetsEngine/AEAnnotation.h"
#include "CloudSync/EDCloudSyncNode.h"
#include "CloudSync/EDUserDataCloudSyncProcessor.h"
#include "Model/EDMaterialAV.h"

using namespace lumora::test;

class EDUserDataCloudSyncProcessorTest : public CloudSyncAppTest {
protected:
  void SetUp() override {
    CloudSyncAppTest::SetUp();
    giveURLs();
    addCourseC1();
    makeManager();
    settleQueues(); // the first course-list GET
    kvs->clearRequests();
  }
  template <class T> std::shared_ptr<T> reread(const std::shared_ptr<T> &object) {
    main->refreshObject(object, false);
    return object;
  }
  std::shared_ptr<EDUserDataCloudSyncProcessor> processor() {
    auto p = EDCloudSyncProcessor::processorWithDelegate<EDUserDataCloudSyncProcessor>(manager);
    p->setCoursesDatabase(library->libraryDb());
    p->setAnnotationProvider(provider);
    p->setCourseID("c1");
    p->setCloudSyncController(manager->cloudSyncController());
    return p;
  }
};

TEST_F(EDUserDataCloudSyncProcessorTest, AGetMergesTheLaterDateAndAlwaysTakesTheServersVersion) {
  const double local = nowSinceReference();
  p1->setCloudSyncDirty(true);
  save();
  const QString vm1 = kvs->putPayload(kStudent, "ED-MAT-12162011-2-m1",
                                      QVariantMap{{"viewed", 2}, {"cloudSyncModificationDate", local + 100}});
  const QString vp1 = kvs->putPayload(kStudent, "ED-PST-12162011-1-p1",
                                      QVariantMap{{"read", true}, {"cloudSyncModificationDate", local}});
  kvs->putPayload(kStudent, "ED-ASMT-12162011-1-a1",
                  QVariantMap{{"completed", true}, {"cloudSyncModificationDate", local - 100}});
  const qulonglong unix = qulonglong(NSDate::date().timeIntervalSince1970());
  kvs->putPayload(kStudent, "ED-GN-12152011-1-c1",
                  QVariantList{QVariantMap{{"annotationUuid", "note-1"},
                                           {"annotationAssetID", "c1"},
                                           {"annotationCreatorIdentifier", kAEAnnotationCreatorIdentifierLumora},
                                           {"annotationDeleted", false},
                                           {"annotationType", 1},
                                           {"annotationNote", "from the other device"},
                                           {"plLocationRangeStart", 0},
                                           {"annotationCreationDate", unix},
                                           {"annotationModificationDate", unix}}});
  manager->getForCourseID("c1");
  manager->getForCourseID(QString()); // nothing
  settleQueues();

  const auto gets = requestsOf("/getall");
  ASSERT_EQ(gets.size(), 1u);
  QStringList keys = keysOf(gets[0]);
  // Materials first (in any order among them), then posts, assignments and annotation keys; the
  // material without an asset has no annotation key.
  ASSERT_EQ(keys.size(), 6);
  QStringList materials = keys.mid(0, 2);
  materials.sort();
  EXPECT_EQ(materials, (QStringList{"ED-MAT-12162011-2-m1", "ED-MAT-12162011-2-m2"}));
  EXPECT_EQ(keys.mid(2),
            (QStringList{"ED-PST-12162011-1-p1", "ED-ASMT-12162011-1-a1", "ED-GN-12152011-1-c1", "M-06132010-2-A1"}));

  reread(m1);
  EXPECT_EQ(m1->viewed(), 2);
  EXPECT_FALSE(m1->cloudSyncDirty());
  EXPECT_EQ(m1->cloudSyncVersion(), vm1);
  // The same date: the local state and its mark stay; the version follows the server.
  reread(p1);
  EXPECT_FALSE(p1->read());
  EXPECT_TRUE(p1->cloudSyncDirty());
  EXPECT_EQ(p1->cloudSyncVersion(), vp1);
  reread(a1);
  EXPECT_FALSE(a1->completed());
  // The course's annotations reached the annotation store.
  const auto notes = AEAnnotation::annotationsForAssetID("c1", false, provider->newManagedObjectContext());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->annotationNote(), "from the other device");
  reread(course);
  EXPECT_FALSE(course->cloudSyncVersion().isEmpty());
}

TEST_F(EDUserDataCloudSyncProcessorTest, ASetSendsTheDirtyObjectsAndTheReplyClearsWhatWasSent) {
  m1->setViewed(1); // stamps and marks it
  save();
  manager->setForCourseID("c1");
  settleQueues();
  const auto sets = requestsOf("/putall");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(keysOf(sets[0]), QStringList{"ED-MAT-12162011-2-m1"});
  const auto stored = kvs->entry(kStudent, kKeyValueDomain, "ED-MAT-12162011-2-m1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(KeyValueFixture::payloadOf(stored->value).toMap().value("viewed").toInt(), 1);
  reread(m1);
  EXPECT_FALSE(m1->cloudSyncDirty());
  EXPECT_EQ(m1->cloudSyncVersion(), stored->version);
  // Nothing dirty: no request at all.
  manager->setForCourseID("c1");
  settleQueues();
  EXPECT_EQ(requestsOf("/putall").size(), 1u);
}

// A push that meets the server's copy (1198): where the local change is the later one it stays
// marked and goes again at once under the server's version; a later server copy is taken.
TEST_F(EDUserDataCloudSyncProcessorTest, AConflictKeepingTheLocalChangeSendsItAgainAtOnce) {
  m1->setViewed(1);
  m2->setViewed(1);
  save();
  const double local = nowSinceReference();
  kvs->putPayload(kStudent, "ED-MAT-12162011-2-m1",
                  QVariantMap{{"viewed", 2}, {"cloudSyncModificationDate", local - 100}});
  kvs->putPayload(kStudent, "ED-MAT-12162011-2-m2",
                  QVariantMap{{"viewed", 2}, {"cloudSyncModificationDate", local + 100}});
  manager->setForCourseID("c1");
  settleQueues();
  const auto sets = requestsOf("/putall");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].status, 1198);
  EXPECT_EQ(sets[1].status, 0);
  EXPECT_EQ(keysOf(sets[1]), QStringList{"ED-MAT-12162011-2-m1"});
  const auto stored = kvs->entry(kStudent, kKeyValueDomain, "ED-MAT-12162011-2-m1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(KeyValueFixture::payloadOf(stored->value).toMap().value("viewed").toInt(), 1);
  reread(m1);
  EXPECT_EQ(m1->viewed(), 1);
  EXPECT_FALSE(m1->cloudSyncDirty());
  EXPECT_EQ(m1->cloudSyncVersion(), stored->version);
  reread(m2);
  EXPECT_EQ(m2->viewed(), 2);
  EXPECT_FALSE(m2->cloudSyncDirty());
}

// A video's record brings its resume position whatever its viewed state: an unviewed video keeps
// the position it carries (played a little after being marked unviewed); no position clears it.
TEST_F(EDUserDataCloudSyncProcessorTest, AVideosRecordBringsItsResumePosition) {
  const struct {
    const char *id;
    NSInteger viewed;
    std::optional<double> resume;
  } cases[] = {{"v1", 0, 30}, {"v2", 1, 12.5}, {"v3", 2, std::nullopt}};
  const double later = nowSinceReference() + 100;
  std::vector<EDMaterialAVPtr> videos;
  for (const auto &c : cases) {
    auto v = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
    v->setMaterialType(QStringLiteral("video"));
    v->setMaterialID(QLatin1String(c.id));
    v->setCourse(course);
    v->setViewed(2);
    v->setBookmarkTime(60);
    v->setCloudSyncDirty(false);
    videos.push_back(v);
    QVariantMap record{{"viewed", c.viewed}, {"cloudSyncModificationDate", later}};
    if (c.resume) record.insert("bookmarkTime", *c.resume);
    kvs->putPayload(kStudent, QStringLiteral("ED-MAT-12162011-2-") + QLatin1String(c.id), record);
  }
  save();
  manager->getForCourseID("c1");
  settleQueues();
  for (size_t i = 0; i < videos.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    const auto v = reread(videos[i]);
    EXPECT_EQ(v->viewed(), cases[i].viewed);
    const QVariant resume = v->valueForKey(QStringLiteral("bookmarkTime"));
    EXPECT_EQ(resume.isValid(), cases[i].resume.has_value());
    if (cases[i].resume) {
      EXPECT_EQ(resume.toDouble(), *cases[i].resume);
    }
    EXPECT_EQ(v->cloudSyncModificationDate()->timeIntervalSinceReferenceDate(), later);
    EXPECT_FALSE(v->cloudSyncDirty());
  }
}

// Sending a record changes nothing: a video without an asset ID goes out with the date of its
// last change, and the accepted reply leaves it clean under that same date (the devices agree, and
// nothing is sent again).
TEST_F(EDUserDataCloudSyncProcessorTest, ASentVideoKeepsTheDateItWasSentWith) {
  auto v = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
  v->setMaterialType(QStringLiteral("video"));
  v->setMaterialID(QStringLiteral("v1"));
  v->setCourse(course);
  v->setBookmarkTime(30); // stamps and marks it
  save();
  const double changed = v->cloudSyncModificationDate()->timeIntervalSinceReferenceDate();
  advance(5);
  manager->setForCourseID("c1");
  settleQueues();
  const auto stored = kvs->entry(kStudent, kKeyValueDomain, "ED-MAT-12162011-2-v1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(KeyValueFixture::payloadOf(stored->value).toMap().value("cloudSyncModificationDate").toDouble(), changed);
  reread(v);
  EXPECT_FALSE(v->cloudSyncDirty());
  EXPECT_EQ(v->cloudSyncModificationDate()->timeIntervalSinceReferenceDate(), changed);
  EXPECT_EQ(v->cloudSyncVersion(), stored->version);
  manager->setForCourseID("c1");
  settleQueues();
  EXPECT_EQ(requestsOf("/putall").size(), 1u);
}

TEST_F(EDUserDataCloudSyncProcessorTest, AnAcceptedValueClearsTheMarkOnlyIfNothingChangedSinceItWasSent) {
  m1->setViewed(1);
  save();
  auto t = std::make_shared<QVCloudSyncTransaction>(2, kKeyValueDomain, NSURL(), QStringList{});
  const auto merge = [&](const std::shared_ptr<EDUserDataCloudSyncProcessor> &p, const QString &key,
                         const std::optional<QByteArray> &data, const QString &version) {
    bool finished = false;
    p->mergeData(t, data, key, version, false, [&](bool changed) {
      EXPECT_FALSE(changed);
      finished = true;
    });
    EXPECT_TRUE(finished);
  };
  // Sent, then changed again before the reply: still dirty, the version taken.
  auto p = processor();
  QString version;
  ASSERT_TRUE(p->dataForSetTransaction(t, "ED-MAT-12162011-2-m1", &version));
  advance(3);
  m1->setViewed(2);
  save();
  merge(p, "ED-MAT-12162011-2-m1", QByteArray(), "v2");
  reread(m1);
  EXPECT_TRUE(m1->cloudSyncDirty());
  EXPECT_EQ(m1->cloudSyncVersion(), "v2");
  // Sent and unchanged: cleared.
  p = processor();
  ASSERT_TRUE(p->dataForSetTransaction(t, "ED-MAT-12162011-2-m1", &version));
  EXPECT_EQ(version, "v2");
  merge(p, "ED-MAT-12162011-2-m1", QByteArray(), "v3");
  reread(m1);
  EXPECT_FALSE(m1->cloudSyncDirty());
  EXPECT_EQ(m1->cloudSyncVersion(), "v3");

  // A key finds an object of its own kind only: a post named like a material is not the material.
  p1->setPostID("m2");
  save();
  EDCloudSyncNode node("ED-PST-12162011-1-m2", "v9", {});
  node.setDictionaryValue(QVariantMap{{"read", true}, {"cloudSyncModificationDate", nowSinceReference() + 50}});
  merge(processor(), node.key(), node.value(), "v9");
  reread(p1);
  reread(m2);
  EXPECT_TRUE(p1->read());
  EXPECT_EQ(p1->cloudSyncVersion(), "v9");
  EXPECT_NE(m2->cloudSyncVersion(), "v9");
}

// Before the launch has given the manager the course store (a course restored at start-up opens
// first), a processor asks for the course's annotations only and merges nothing else.
TEST_F(EDUserDataCloudSyncProcessorTest, WithoutACourseStoreOnlyTheCourseAnnotationsAreAskedFor) {
  auto p = EDCloudSyncProcessor::processorWithDelegate<EDUserDataCloudSyncProcessor>(manager);
  p->setAnnotationProvider(provider);
  p->setCourseID("c1");
  p->setCloudSyncController(manager->cloudSyncController());
  const auto get = std::make_shared<QVCloudSyncTransaction>(1, kKeyValueDomain, NSURL(), QStringList{});
  EXPECT_EQ(p->keysForTransaction(get), QStringList{"ED-GN-12152011-1-c1"});
  EXPECT_TRUE(p->versionForAssetID(*p->annotationsProcessor(), "A1", 1).isNull());
  const auto set = std::make_shared<QVCloudSyncTransaction>(2, kKeyValueDomain, NSURL(), QStringList{});
  bool finished = false;
  p->mergeData(set, QByteArray(), "ED-MAT-12162011-2-m1", "v5", false, [&](bool changed) {
    EXPECT_FALSE(changed);
    finished = true;
  });
  EXPECT_TRUE(finished);
  reread(m1);
  EXPECT_NE(m1->cloudSyncVersion(), "v5");
}
