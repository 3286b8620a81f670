#include "AnnotationSyncTest.h"

#include "CloudSync/AEAnnotationCloudSyncProcessor.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"

#include <QFile>
#include <QMap>

#include <mutex>

using namespace lumora::test;

namespace {

const QString kCourse = QStringLiteral("ED-GN-12152011-1-");
const QString kMaterial = AEAnnotationCloudSyncNode::kUserAnnotationsPrefix;
const QString kGlobal = AEAnnotationCloudSyncNode::kGlobalAnnotationsPrefix;

// The data source a caller gives the processor: groups, versions and upload dates it keeps.
class TestAnnotationDataSource : public AEAnnotationCloudSyncProcessorDataSource {
public:
  struct Group {
    QString prefix;
    std::vector<NSInteger> types;
    QStringList assets;
    QVariantMap uploaded; // asset → NSDate or NSNull
    bool get = true;
  };
  struct Recorded {
    QString version;
    std::optional<NSDate> date;
    QString asset;
    int group;
  };

  int numberOfKeyGroupsForProcessor(AEAnnotationCloudSyncProcessor &) override { return int(groups.size()); }
  QString keyPrefixForKeyGroup(AEAnnotationCloudSyncProcessor &, int g) override { return groups[g].prefix; }
  std::vector<NSInteger> annotationTypesForKeyGroup(AEAnnotationCloudSyncProcessor &, int g) override {
    return groups[g].types;
  }
  QStringList assetIDsForKeyGroup(AEAnnotationCloudSyncProcessor &, int g) override { return groups[g].assets; }
  QVariantMap maxModificationDatesDictionaryForKeyGroup(AEAnnotationCloudSyncProcessor &, int g) override {
    std::lock_guard lock(mutex);
    return groups[g].uploaded;
  }
  QString versionForAssetID(AEAnnotationCloudSyncProcessor &, const QString &asset, int g) override {
    std::lock_guard lock(mutex);
    return versions.value(QString::number(g) + asset);
  }
  void setVersion(AEAnnotationCloudSyncProcessor &, const QString &version, const std::optional<NSDate> &date,
                  const QString &asset, int g) override {
    std::lock_guard lock(mutex);
    versions.insert(QString::number(g) + asset, version);
    if (date) groups[g].uploaded.insert(asset, QVariant::fromValue(*date));
    recorded.push_back({version, date, asset, g});
  }
  std::optional<bool> shouldGetKeysForKeyGroup(AEAnnotationCloudSyncProcessor &, int g) override {
    return groups[g].get;
  }

  std::vector<Recorded> recordedCopy() {
    std::lock_guard lock(mutex);
    return recorded;
  }

  std::mutex mutex;
  std::vector<Group> groups;
  QMap<QString, QString> versions;
  std::vector<Recorded> recorded;
};

class FinishCounter : public QVCloudSyncControllerDelegate {
public:
  void transactionDidFinish(QVCloudSyncController &, const QVCloudSyncTransactionPtr &) override { ++finished; }
  int finished = 0;
};

} // namespace

class AEAnnotationCloudSyncProcessorTest : public AnnotationSyncTest {
protected:
  void SetUp() override {
    AnnotationSyncTest::SetUp();
    moc = provider->newManagedObjectContext();
    controller->setDelegate(delegate);
    dataSource->groups = {{kCourse, {1, 2}, {}, {}},
                          {kMaterial, {1, 2}, {}, {}},
                          {kGlobal, {3}, {}, {}}};
  }

  AEAnnotationPtr note(const QString &asset, const QString &uuid, NSInteger type, const QString &text) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(asset, kAEAnnotationCreatorIdentifierLumora, uuid, moc);
    a->setAnnotationType(type);
    a->setAnnotationNote(text);
    return a;
  }
  void save() { ASSERT_TRUE(provider->saveManagedObjectContext(moc)); }
  // One transaction through the controller, with a processor made for it as callers do.
  AEAnnotationCloudSyncProcessorPtr run(qint32 type, const QStringList &keys = {},
                                        const AEAnnotationProviderPtr &store = nullptr) {
    auto processor = AEAnnotationCloudSyncProcessor::initWithDataSource(dataSource);
    processor->setAnnotationProvider(store ? store : provider);
    const int before = delegate->finished;
    if (type == QVCloudSyncTransactionTypeGet)
      controller->scheduleGetTransactionWithKeys(keys, processor);
    else
      controller->scheduleSetTransactionWithKeys(keys, processor);
    EXPECT_TRUE(runUntil([&] { return delegate->finished > before && controller->isIdle(); }, 0));
    settle();
    return processor;
  }
  QStringList keysSent(const char *path, size_t index) const {
    QStringList keys;
    std::vector<KeyValueRequest> matching;
    for (const auto &r : kvs->requests())
      if (r.path == QLatin1String(path)) matching.push_back(r);
    if (index < matching.size())
      for (const QVariant &entry : matching[index].keys)
        keys << entry.toMap().value(QStringLiteral("key")).toString();
    return keys;
  }
  QVariant stored(const QString &key) const {
    const auto entry = kvs->entry(kStudent, kKeyValueDomain, key);
    return entry ? KeyValueFixture::payloadOf(entry->value) : QVariant();
  }
  QStringList uuidsOf(const QVariant &payload) const {
    QStringList uuids;
    for (const QVariant &d : payload.toList())
      uuids << AEAnnotation::annotationUuidFromDictionaryRepresentation(d.toMap());
    uuids.sort();
    return uuids;
  }
  // An annotation as another device wrote it (its dictionary form).
  QVariantMap fromElsewhere(const QString &asset, const QString &uuid, NSInteger type, const QString &text,
                            double secondsAgo) {
    auto scratch = std::make_shared<AEAnnotationProvider>(
        NSURL::fileURLWithPath(dataDir() + QStringLiteral("/elsewhere-%1.sqlite").arg(uuid)));
    auto other = scratch->newManagedObjectContext();
    auto a = AEAnnotation::insertAnnotationWithAssetID(asset, kAEAnnotationCreatorIdentifierLumora, uuid, other);
    a->setAnnotationType(type);
    a->setAnnotationNote(text);
    a->setAnnotationModificationDate(NSDate::dateWithTimeIntervalSinceNow(-secondsAgo));
    return a->dictionaryRepresentation();
  }

  std::shared_ptr<FinishCounter> delegate = std::make_shared<FinishCounter>();
  std::shared_ptr<TestAnnotationDataSource> dataSource = std::make_shared<TestAnnotationDataSource>();
  NSManagedObjectContextPtr moc;
};

TEST_F(AEAnnotationCloudSyncProcessorTest, ASetUploadsTheAssetsChangedSinceTheirLastUploadOnly) {
  note(QStringLiteral("c1"), QStringLiteral("N1"), 1, QStringLiteral("course note"));
  auto gone = note(QStringLiteral("c1"), QStringLiteral("N2"), 1, QStringLiteral("deleted"));
  provider->deleteAnnotation(gone);
  note(QStringLiteral("m1"), QStringLiteral("H1"), 2, QStringLiteral("highlight"));
  note(QStringLiteral("m2"), QStringLiteral("H2"), 2, QStringLiteral("sent before"));
  note(QStringLiteral("m3"), QStringLiteral("X1"), 5, QStringLiteral("of another type"));
  save();
  const QVariant never = QVariant::fromValue(NSNull());
  dataSource->groups[0].uploaded = {{QStringLiteral("c1"), never}};
  dataSource->groups[1].uploaded = {
      {QStringLiteral("m1"), QVariant::fromValue(NSDate::dateWithTimeIntervalSinceNow(-100))},
      {QStringLiteral("m2"), QVariant::fromValue(NSDate::dateWithTimeIntervalSinceNow(100))},
      {QStringLiteral("m3"), never},
      {QStringLiteral("m4"), never}};

  auto processor = run(QVCloudSyncTransactionTypeSet);
  EXPECT_EQ(keysSent("/putall", 0), (QStringList{kCourse + "c1", kMaterial + "m1"}));
  EXPECT_EQ(uuidsOf(stored(kCourse + "c1")), (QStringList{"N1", "N2"})) << "the tombstone travels";
  EXPECT_EQ(uuidsOf(stored(kMaterial + "m1")), QStringList{"H1"});

  // Each sent asset's version and the date that was sent are recorded.
  const auto recorded = dataSource->recordedCopy();
  ASSERT_EQ(recorded.size(), 2u);
  const auto latest = AEAnnotation::maxModificationDateForAssetsWithPredicate(
      AEAnnotation::predicateForAnnotationsWithAssetIDInList({"c1", "m1"}, true), moc);
  for (const auto &r : recorded) {
    const QString key = (r.group == 0 ? kCourse : kMaterial) + r.asset;
    EXPECT_EQ(r.version, kvs->entry(kStudent, kKeyValueDomain, key)->version) << qPrintable(key);
    ASSERT_TRUE(r.date) << qPrintable(key);
    EXPECT_EQ(*r.date, latest.value(r.asset).value<NSDate>()) << qPrintable(key);
  }
  EXPECT_EQ(processor->sentMaxModificationDates().keys(), (QStringList{"c1", "m1"}));

  // Nothing changed since: no key, no request.
  const size_t requests = kvs->requests().size();
  run(QVCloudSyncTransactionTypeSet);
  EXPECT_EQ(kvs->requests().size(), requests);

  // Explicit keys are used as they are, also for a SET; a global key of an asset without a global
  // annotation carries the wrapper alone.
  run(QVCloudSyncTransactionTypeSet, {kGlobal + "b2"});
  EXPECT_EQ(keysSent("/putall", 1), QStringList{kGlobal + "b2"});
  const auto wrapperOnly = kvs->entry(kStudent, kKeyValueDomain, kGlobal + "b2");
  ASSERT_TRUE(wrapperOnly);
  EXPECT_FALSE(KeyValueFixture::payloadOf(wrapperOnly->value).isValid());
}

TEST_F(AEAnnotationCloudSyncProcessorTest, AGetAsksForTheDataSourcesAssetsAndMergesWhatComesBack) {
  note(QStringLiteral("b1"), QStringLiteral("G1"), 3, QStringLiteral("old place"))
      ->setAnnotationModificationDate(NSDate::dateWithTimeIntervalSinceNow(-500));
  save();
  const QString m1 = kvs->putPayload(kStudent, kMaterial + "m1",
                                     QVariantList{fromElsewhere("m1", "S1", 2, "from the tablet", 10)});
  const QString b1 = kvs->putPayload(kStudent, kGlobal + "b1", fromElsewhere("b1", "G1", 3, "new place", 10));
  kvs->putPayload(kStudent, kCourse + "c1", QVariantList{fromElsewhere("c1", "S2", 1, "declined", 10)});
  // Written by a newer client: read as nothing, and left alone from then on.
  kvs->putPayload(kStudent, kMaterial + "m9", QVariantList{fromElsewhere("m9", "S9", 2, "v5", 10)}, 5);
  dataSource->groups[0].assets = {"c1"};
  dataSource->groups[0].get = false;
  dataSource->groups[1].assets = {"m1", "m9"};
  dataSource->groups[2].assets = {"b1"};

  run(QVCloudSyncTransactionTypeGet);
  EXPECT_EQ(keysSent("/getall", 0), (QStringList{kMaterial + "m1", kMaterial + "m9", kGlobal + "b1"}));
  auto check = provider->newManagedObjectContext();
  ASSERT_TRUE(AEAnnotation::annotationWithUUID("S1", "m1", check));
  EXPECT_EQ(AEAnnotation::annotationWithUUID("S1", "m1", check)->annotationNote(), "from the tablet");
  EXPECT_EQ(AEAnnotation::globalAnnotationForAssetID("b1", check)->annotationNote(), "new place")
      << "the global key's one dictionary merged by its time";
  EXPECT_FALSE(AEAnnotation::annotationWithUUID("S2", "c1", check)) << "a declined group is not asked for";
  EXPECT_FALSE(AEAnnotation::annotationWithUUID("S9", "m9", check));
  EXPECT_TRUE(QVCloudSyncNode::isServerRevisionNewerThanClient(kMaterial + "m9"));

  QMap<QString, QString> versions;
  for (const auto &r : dataSource->recordedCopy()) {
    EXPECT_FALSE(r.date) << "a GET records no upload date";
    versions.insert(r.asset, r.version);
  }
  EXPECT_EQ(versions.value("m1"), m1);
  EXPECT_EQ(versions.value("b1"), b1);
  EXPECT_TRUE(versions.contains("m9")) << "the version is recorded though nothing merged";

  run(QVCloudSyncTransactionTypeGet);
  EXPECT_EQ(keysSent("/getall", 1), (QStringList{kMaterial + "m1", kGlobal + "b1"}));
  // A declined group still uploads.
  note(QStringLiteral("c1"), QStringLiteral("N1"), 1, QStringLiteral("mine"));
  save();
  dataSource->groups[0].uploaded = {{"c1", QVariant::fromValue(NSNull())}};
  run(QVCloudSyncTransactionTypeSet);
  EXPECT_EQ(keysSent("/putall", 0), QStringList{kCourse + "c1"});
}

// The server's version stands for the merged data: recorded only once that data is saved.
TEST_F(AEAnnotationCloudSyncProcessorTest, WithoutItsStoreNothingSyncsAndNoVersionIsRecorded) {
  // A store that cannot be attached: its folder is a file.
  QFile blocker(dataDir() + QStringLiteral("/blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto unattached =
      std::make_shared<AEAnnotationProvider>(NSURL::fileURLWithPath(blocker.fileName() + QStringLiteral("/a.sqlite")));
  unattached->loadCoreData();
  ASSERT_FALSE(unattached->isReady());
  const QString version =
      kvs->putPayload(kStudent, kMaterial + "m1", QVariantList{fromElsewhere("m1", "S1", 2, "from the tablet", 10)});
  dataSource->groups[1].assets = {"m1"};
  dataSource->groups[1].uploaded = {{"m1", QVariant::fromValue(NSNull())}};

  // Neither a GET nor a SET asks for anything.
  run(QVCloudSyncTransactionTypeGet, {}, unattached);
  run(QVCloudSyncTransactionTypeSet, {}, unattached);
  EXPECT_TRUE(keysSent("/getall", 0).isEmpty());
  EXPECT_TRUE(keysSent("/putall", 0).isEmpty());
  // A key asked for by name comes, but its merge cannot be saved: the version stays as it was.
  run(QVCloudSyncTransactionTypeGet, {kMaterial + "m1"}, unattached);
  EXPECT_EQ(keysSent("/getall", 0), QStringList{kMaterial + "m1"});
  EXPECT_TRUE(dataSource->recordedCopy().empty());
  EXPECT_TRUE(dataSource->versions.value("1m1").isNull());

  // With its store the next GET brings the note again, and only now is its version recorded.
  run(QVCloudSyncTransactionTypeGet);
  EXPECT_EQ(keysSent("/getall", 1), QStringList{kMaterial + "m1"});
  const auto check = provider->newManagedObjectContext();
  ASSERT_TRUE(AEAnnotation::annotationWithUUID("S1", "m1", check));
  EXPECT_EQ(AEAnnotation::annotationWithUUID("S1", "m1", check)->annotationNote(), "from the tablet");
  EXPECT_EQ(dataSource->versions.value("1m1"), version);
}

TEST_F(AEAnnotationCloudSyncProcessorTest, AConflictWhereThisDeviceIsNewerKeepsTheAssetDirtyAndIsSentAgain) {
  // The server holds an older copy of H1 that this device never saw.
  kvs->putPayload(kStudent, kMaterial + "m1", QVariantList{fromElsewhere("m1", "H1", 2, "older", 300)});
  note(QStringLiteral("m1"), QStringLiteral("H1"), 2, QStringLiteral("newer here"));
  save();
  dataSource->groups[1].uploaded = {{"m1", QVariant::fromValue(NSNull())}};

  run(QVCloudSyncTransactionTypeSet);
  const auto recorded = dataSource->recordedCopy();
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_FALSE(recorded.front().date) << "after 1198 with a newer local copy no date is recorded";
  ASSERT_TRUE(recorded.back().date) << "the resend is accepted and its date recorded";
  EXPECT_EQ(recorded.back().version, kvs->entry(kStudent, kKeyValueDomain, kMaterial + "m1")->version);
  const QVariantList server = stored(kMaterial + "m1").toList();
  ASSERT_EQ(server.size(), 1);
  EXPECT_EQ(server[0].toMap().value(QStringLiteral("annotationNote")).toString(), "newer here");
  EXPECT_EQ(AEAnnotation::annotationsForAssetID("m1", true, provider->newManagedObjectContext()).size(), 1u);
}

TEST_F(AEAnnotationCloudSyncProcessorTest, KeyGroupsAndKeys) {
  EXPECT_THROW(AEAnnotationCloudSyncProcessor::init(), NSException);
  auto processor = AEAnnotationCloudSyncProcessor::initWithDataSource(dataSource);
  ASSERT_EQ(processor->keyGroups().size(), 3u);
  EXPECT_EQ(processor->keyGroups()[1].keyPrefix(), kMaterial);
  EXPECT_EQ(processor->keyGroups()[2].index(), 2);
  EXPECT_TRUE(processor->canProcessKey(kCourse + "c1"));
  EXPECT_TRUE(processor->canProcessKey(kGlobal + "b1"));
  EXPECT_FALSE(processor->canProcessKey(QStringLiteral("ED-MAT-12162011-2-m1")));
  EXPECT_EQ(processor->keyForAssetID("m1", 1), kMaterial + "m1");
  EXPECT_EQ(processor->assetIDForKey(kMaterial + "m1", 1), "m1");
  QVCloudSyncNode::setServerRevisionNewerThanClient(kMaterial + "newer");
  EXPECT_TRUE(processor->keyForAssetID("newer", 1).isNull());
}
