#include "AssetsEngine/AEAnnotationProvider.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "LumoraTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class AEAnnotationProviderTest : public lumora::test::LumoraTest {
protected:
  static QString storePath() {
    return QV::applicationDocumentsDirectory() + QStringLiteral("/storeFiles/AEAnnotation_v10312011_1727_local.sqlite");
  }
  static AEAnnotationProviderPtr openProvider() {
    auto provider = std::make_shared<AEAnnotationProvider>(false);
    provider->loadCoreData();
    return provider;
  }
  static AEAnnotationPtr add(const NSManagedObjectContextPtr &moc, const char *asset, const char *uuid) {
    return AEAnnotation::insertAnnotationWithAssetID(QString::fromLatin1(asset), kAEAnnotationCreatorIdentifierLumora,
                                                     QString::fromLatin1(uuid), moc);
  }
};

class CountingDelegate : public AEAnnotationProviderDelegate {
public:
  std::optional<bool> acknowledgeMergingAnnotationsWithAssetVersionMismatch(AEAnnotationProvider &, const QString &,
                                                                            const QString &) override {
    ++asked;
    return answer;
  }
  int asked = 0;
  bool answer = true;
};

TEST_F(AEAnnotationProviderTest, OpensItsStoreFileInStoreFilesOnce) {
  auto provider = openProvider();
  EXPECT_TRUE(provider->isReady());
  EXPECT_EQ(provider->currentPersistentStoreType(), QVUbiquitousDataProvider::Local);
  EXPECT_TRUE(QFileInfo::exists(storePath()));
  auto store = provider->currentPersistentStore();
  provider->loadCoreData();
  auto moc = provider->newManagedObjectContext();
  EXPECT_EQ(provider->currentPersistentStore(), store) << "the second load attaches nothing";
  EXPECT_EQ(moc->mergePolicy(), NSMergeByPropertyObjectTrumpMergePolicy);
  EXPECT_FALSE(provider->isUbiquityEnabled());
  EXPECT_EQ(provider->ubiquityUUIDUserDefaultsKey(), QStringLiteral("AEAnnotation_UUID"));
}

TEST_F(AEAnnotationProviderTest, MetadataCountersAndCachedTimesSurviveReopening) {
  {
    auto provider = openProvider();
    EXPECT_EQ(provider->cachedMaxModificationDateForService(QStringLiteral("Never")),
              NSDate::dateWithTimeIntervalSince1970(0));
    provider->setAnnotationDirty();
    provider->setAnnotationDirty();
    EXPECT_TRUE(provider->annotationsDirty());
    provider->setGenerationValue(~0ull, QStringLiteral("wrap"));
    provider->incrementGeneration(QStringLiteral("wrap"));
    EXPECT_TRUE(provider->cacheMaxModificationDate(NSDate::dateWithTimeIntervalSince1970(1300000000.75),
                                                   QStringLiteral("Cloud")));
  }
  auto provider = openProvider();
  EXPECT_EQ(provider->annotationGeneration(), 2u);
  EXPECT_EQ(provider->cachedMaxModificationDateForService(QStringLiteral("DatabaseBackupFileService")),
            NSDate::dateWithTimeIntervalSince1970(2))
      << "that service reads the generation counter";
  EXPECT_EQ(provider->generationValue(QStringLiteral("wrap")), 0u) << "the largest value wraps";
  EXPECT_EQ(provider->cachedMaxModificationTimeIntervalSince1970ForService(QStringLiteral("Cloud")), 1300000000u);
  EXPECT_EQ(AEAnnotationProvider::cacheKeyForService(QStringLiteral("Cloud")),
            QStringLiteral("Cloud-MaxModification-TimeIntervalSince1970"));
  EXPECT_EQ(AEAnnotationProvider::cacheKeyForService(QString()),
            QStringLiteral("MaxModification-TimeIntervalSince1970"));
  EXPECT_TRUE(provider->cacheMaxModificationDate(std::nullopt, QStringLiteral("Cloud")));
  EXPECT_EQ(provider->cachedMaxModificationTimeIntervalSince1970ForService(QStringLiteral("Cloud")), 0u);
}

TEST_F(AEAnnotationProviderTest, MetadataWaitsForASaveThroughItsOwnCoordinator) {
  auto provider = openProvider();
  provider->setMetadataObject(QStringLiteral("v"), QStringLiteral("k"));
  auto other = std::make_shared<NSPersistentStoreCoordinator>(AEAnnotation::managedObjectModel());
  NSErrorPtr error;
  ASSERT_TRUE(other->addPersistentStoreWithType(NSInMemoryStoreType, QString(), QString(), {}, &error));
  auto foreign = NSManagedObjectContext::make();
  foreign->setPersistentStoreCoordinator(other);
  EXPECT_TRUE(provider->saveManagedObjectContext(foreign));
  auto stored = [&] {
    auto coordinator = provider->persistentStoreCoordinator();
    return coordinator->metadataForPersistentStore(provider->currentPersistentStore())
        .value(kQVUbiquitousDataProviderMetadataKey)
        .toMap()
        .value(QStringLiteral("k"));
  };
  EXPECT_FALSE(stored().isValid());
  EXPECT_TRUE(provider->saveManagedObjectContext(provider->newManagedObjectContext()));
  EXPECT_EQ(stored(), QStringLiteral("v"));
}

TEST_F(AEAnnotationProviderTest, MismatchesAreAcknowledgedOncePerAssetAndVersion) {
  auto provider = openProvider();
  EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(QStringLiteral("1"), QStringLiteral("A")))
      << "no delegate";
  auto delegate = std::make_shared<CountingDelegate>();
  provider->setDelegate(delegate);
  EXPECT_TRUE(
      provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(QStringLiteral("1"), QStringLiteral("A")));
  EXPECT_TRUE(
      provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(QStringLiteral("1"), QStringLiteral("A")));
  EXPECT_EQ(delegate->asked, 1);
  EXPECT_TRUE(
      provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(QStringLiteral("2"), QStringLiteral("A")));
  EXPECT_EQ(delegate->asked, 2);
  delegate->answer = false;
  EXPECT_FALSE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(QString(), QStringLiteral("B")));
  EXPECT_FALSE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(QString(), QStringLiteral("B")));
  EXPECT_EQ(delegate->asked, 4) << "a refusal is not remembered";
  EXPECT_EQ(provider->acknowledgedMismatchingAssetIDs(), (QSet<QString>{QStringLiteral("A:1"), QStringLiteral("A:2")}));
  EXPECT_TRUE(provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(QStringLiteral("1"), QString()));
}

TEST_F(AEAnnotationProviderTest, DeletionKeepsTheRowAsATombstoneAndExportCopiesIt) {
  auto provider = openProvider();
  auto moc = provider->newManagedObjectContext();
  add(moc, "A", "live")->setAnnotationNote(QStringLiteral("keep me"));
  auto gone = add(moc, "A", "gone");
  advance(30);
  provider->deleteAnnotation(gone);
  ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  auto fetched = AEAnnotation::annotationsForAssetID(QStringLiteral("A"), true, provider->newManagedObjectContext());
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_TRUE(fetched[1]->isAnnotationDeleted());
  EXPECT_EQ(fetched[1]->annotationModificationDate(), std::optional(NSDate::date()));
  EXPECT_EQ(AEAnnotation::annotationsForAssetID(QStringLiteral("A"), false, moc).size(), 1u);

  const NSURL target = NSURL::fileURLWithPath(dataDir() + QStringLiteral("/export/copy.sqlite"));
  NSErrorPtr error;
  EXPECT_FALSE(provider->exportAnnotationsMatchingPredicate(NSPredicate::predicateWithValue(true), target, 1, &error));
  EXPECT_FALSE(QFileInfo::exists(target.path())) << "an unknown type makes nothing";
  ASSERT_TRUE(provider->exportAnnotationsMatchingPredicate(NSPredicate::predicateWithValue(true), target, 0, &error));
  auto copy = std::make_shared<AEAnnotationProvider>(target);
  auto copied = AEAnnotation::annotationsForAssetID(QStringLiteral("A"), true, copy->newManagedObjectContext());
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0]->annotationNote(), QStringLiteral("keep me"));
  EXPECT_EQ(copied[0]->annotationModificationDate(), fetched[0]->annotationModificationDate()) << "dates are kept";
  EXPECT_EQ(copied[0]->userModificationDate(), fetched[0]->userModificationDate());
  EXPECT_TRUE(copied[1]->isAnnotationDeleted());
}

TEST_F(AEAnnotationProviderTest, ExportToAPlaceThatCannotHoldAStoreFails) {
  auto provider = openProvider();
  QFile blocker(dataDir() + QStringLiteral("/blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  NSErrorPtr error;
  EXPECT_FALSE(provider->exportAnnotationsMatchingPredicate(
      nullptr, NSURL::fileURLWithPath(dataDir() + QStringLiteral("/blocker/inside.sqlite")), 0, &error));
  ASSERT_TRUE(error);
}

TEST_F(AEAnnotationProviderTest, UserDatesAreFilledOnceFromTheModificationDate) {
  auto provider = openProvider();
  auto moc = provider->newManagedObjectContext();
  auto a = add(moc, "A", "a");
  a->setAnnotationModificationDate(NSDate(1000));
  ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  provider->upgradeAnnotationsIfNeeded();
  auto read = [&] {
    return AEAnnotation::annotationWithUUID(QStringLiteral("a"), QStringLiteral("A"),
                                            provider->newManagedObjectContext());
  };
  EXPECT_EQ(read()->userModificationDate(), std::optional(NSDate(1000)));
  auto b = add(moc, "A", "b");
  ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  provider->upgradeAnnotationsIfNeeded();
  EXPECT_FALSE(
      AEAnnotation::annotationWithUUID(QStringLiteral("b"), QStringLiteral("A"), provider->newManagedObjectContext())
          ->userModificationDate())
      << "the second run changes nothing";
  EXPECT_EQ(provider->metadataObjectForKey(AEAnnotationProvider::kUpdateVersionKey), QVariant(0));
}

} // namespace
