#include "AssetsEngine/AEAnnotationProvider.h"
#include "Cache/QVUbiquitousFileCache.h"
#include "Database/NSManagedObjectContext+QVAdditions.h"
#include "Database/NSManagedObjectContext+QVUbiquitousDataProvider.h"
#include "Database/QVUbiquitousDataProvider.h"
#include "Database/QVUbiquitousFetchedResultsController.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Files/NSURL+QVUbiquity.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "TestFiles.h"
#include "Services/Cloud/NSFileManager+Ubiquity.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {

using lumora::test::writeDeviceSettings;

class QVUbiquitousCloudBranchTest : public lumora::test::LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    writeDeviceSettings({{platform::kDeviceSettingCloudDocuments, 1}});
    container = platform::URLForUbiquityContainerIdentifier(QStringLiteral("com.zelvar.lumora")).path();
  }
  static void write(const QString &path, const QByteArray &bytes) { lumora::test::writeTestFile(path, bytes); }
  static QByteArray read(const QString &path) { return lumora::test::readTestFile(path); }
  static QVUbiquitousPersistentStoreLoaderPtr cloudLoader() {
    auto loader = QVUbiquitousPersistentStoreLoader::initWithIdentifier(QStringLiteral("ubiquity"));
    loader->setStoreName(AEAnnotationProvider::storeName());
    loader->setUbiquitous(true);
    loader->setUbiquitousStoreIdentifier(QStringLiteral("com.zelvar.lumora"));
    loader->setUbiquitousContentName(QStringLiteral("AEAnnotation"));
    loader->setUbiquitousPeerIDOverride(QStringLiteral("peer-1"));
    return loader;
  }
  static void addNote(const AEAnnotationProviderPtr &provider, const QString &uuid) {
    auto moc = provider->newManagedObjectContext();
    AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("A"), kAEAnnotationCreatorIdentifierLumora, uuid, moc);
    ASSERT_TRUE(provider->saveManagedObjectContext(moc));
  }
  static QStringList uuids(const NSManagedObjectContextPtr &moc) {
    QStringList result;
    for (const QVariant &row : QV::copyEntityPropertyArray(moc, QStringLiteral("annotationUuid"),
                                                           AEAnnotation::entityName, nullptr))
      result << row.toMap().value(QStringLiteral("annotationUuid")).toString();
    result.sort();
    return result;
  }
  // Runs the cloud store's load on the ubiquity queue; true once its block ran.
  std::shared_ptr<std::atomic<bool>> loadCloudStore(const AEAnnotationProviderPtr &provider) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(QVUbiquitousDataProvider::ubiquityQueue(), [provider, done, started] {
      provider->loadUbiquityPersistentStoreWithCompletionBlock([done] { done->store(true); });
      started->store(true);
    });
    // The first attempt has run (and, when it waits for the baseline, set its timer).
    EXPECT_TRUE(runUntil([&] { return started->load(); }, 0));
    return done;
  }

  QString container;
};

TEST_F(QVUbiquitousCloudBranchTest, TheFileCacheKeepsCopiesOfCloudFilesByUUID) {
  auto cache = QVUbiquitousFileCache::initWithCacheName(QStringLiteral("Notes"));
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->cachePath(), QV::applicationCacheDirectory() + QStringLiteral("/UbiquityCache/Notes"));
  EXPECT_TRUE(QFileInfo(cache->cachePath()).isDir());

  const NSURL cloudA = NSURL::fileURLWithPath(container + QStringLiteral("/Documents/a.pdf"));
  const NSURL cloudB = NSURL::fileURLWithPath(container + QStringLiteral("/Documents/b.png"));
  write(cloudA.path(), "A1");
  write(cloudB.path(), "B1");
  const NSURL local = NSURL::fileURLWithPath(dataDir() + QStringLiteral("/plain.txt"));
  write(local.path(), "L");

  EXPECT_TRUE(cache->cacheUbiquitousURL(cloudA, QString()).isNil());
  EXPECT_EQ(cache->cacheUbiquitousURL(local, QStringLiteral("L")), local) << "a local file is used where it is";
  NSErrorPtr error;
  EXPECT_TRUE(cache->cacheUbiquitousURL(cloudA, QStringLiteral("../out"), &error).isNil());
  EXPECT_TRUE(error);

  // An item not downloaded yet is asked for, then copied.
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(cloudA, NSURLUbiquitousItemIsDownloadedKey, false));
  const NSURL copyA = cache->cacheUbiquitousURL(cloudA, QStringLiteral("UUID-A"));
  EXPECT_EQ(copyA.path(), cache->cachePath() + QStringLiteral("/UUID-A.pdf"));
  EXPECT_EQ(read(copyA.path()), "A1");
  EXPECT_TRUE(QV::isDownloaded(cloudA));

  // The second call answers the copy without reading the cloud file (which could not be read now).
  write(cloudA.path(), "A2");
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(cloudA, NSURLUbiquitousItemIsDownloadedKey, false));
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(cloudA, NSURLUbiquitousItemIsDownloadingKey, true));
  EXPECT_EQ(cache->cacheUbiquitousURL(cloudA, QStringLiteral("UUID-A")), copyA);
  EXPECT_EQ(read(copyA.path()), "A1");
  // A file still arriving cannot be copied: nil and why.
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(cloudB, NSURLUbiquitousItemIsDownloadedKey, false));
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(cloudB, NSURLUbiquitousItemIsDownloadingKey, true));
  error.reset();
  EXPECT_TRUE(cache->cacheUbiquitousURL(cloudB, QStringLiteral("UUID-B"), &error).isNil());
  EXPECT_TRUE(error);
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(cloudB, NSURLUbiquitousItemIsDownloadingKey, false));
  const NSURL copyB = cache->cacheUbiquitousURL(cloudB, QStringLiteral("UUID-B"));
  ASSERT_FALSE(copyB.isNil());

  write(cache->cachePath() + QStringLiteral("/UUID-C.png.alt"), "left over");
  cache->emptyCacheExceptForUUID(QStringLiteral("UUID-A"));
  EXPECT_EQ(QDir(cache->cachePath()).entryList(QDir::Files), QStringList{QStringLiteral("UUID-A.pdf")});
  EXPECT_TRUE(cache->isProtectedUUID(QStringLiteral("UUID-A")));
  EXPECT_FALSE(cache->isProtectedUUID(QString()));
  cache->protectCacheForUUID(QString());
  EXPECT_FALSE(cache->isProtectedUUID(QStringLiteral("UUID-A"))) << "an empty UUID unprotects everything";
  cache->emptyCache();
  EXPECT_TRUE(QDir(cache->cachePath()).entryList(QDir::Files).isEmpty());
}

TEST_F(QVUbiquitousCloudBranchTest, TheURLCategoryReadsTheCloudState) {
  const NSURL item = NSURL::fileURLWithPath(container + QStringLiteral("/x.txt"));
  write(item.path(), "x");
  EXPECT_TRUE(QV::isUbiquitous(item));
  EXPECT_TRUE(QV::isDownloaded(item));
  EXPECT_TRUE(QV::isUploaded(item));
  EXPECT_FALSE(QV::isUploading(item) || QV::isDownloading(item) || QV::hasUnresolvedConflicts(item));
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(item, NSURLUbiquitousItemHasUnresolvedConflictsKey, true));
  EXPECT_TRUE(QV::hasUnresolvedConflicts(item));
  const NSURL missing = NSURL::fileURLWithPath(container + QStringLiteral("/none"));
  EXPECT_FALSE(QV::isUbiquitous(missing) || QV::isDownloaded(missing)) << "NO when a value cannot be read";
}

TEST_F(QVUbiquitousCloudBranchTest, TheCloudStoreWaitsForItsBaselineTakesTheLocalDataOnceAndSwapsIn) {
  auto provider = std::make_shared<AEAnnotationProvider>(false);
  provider->loadCoreData();
  ASSERT_EQ(provider->currentPersistentStoreType(), QVUbiquitousDataProvider::Local);
  addNote(provider, QStringLiteral("L1"));
  addNote(provider, QStringLiteral("L2"));

  provider->setUbiquityEnabled(true);
  EXPECT_FALSE(provider->isUbiquityEnabled()) << "no cloud loader yet";
  provider->setUbiquityPersistentStoreLoader(cloudLoader());
  EXPECT_TRUE(provider->isUbiquityEnabled());
  writeDeviceSettings({});
  EXPECT_FALSE(provider->isUbiquityEnabled()) << "cloud documents off";
  writeDeviceSettings({{platform::kDeviceSettingCloudDocuments, 1}});

  // A screen's list over the store follows the swap.
  auto screenMoc = provider->newManagedObjectContext();
  auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("annotationUuid"), true)});
  auto list = QVUbiquitousFetchedResultsController::initWithFetchRequest(request, screenMoc);
  NSErrorPtr error;
  ASSERT_TRUE(list->performFetch(&error));
  ASSERT_EQ(list->fetchedObjects().size(), 2u);

  int changed = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      kQVUbiquitousDataProviderDidChangePersistentStoreNotification, NSNotificationObject(provider.get()),
      NSNotificationDelivery(), [&](const NSNotification &) { ++changed; });

  // The baseline is still arriving: nothing is attached; the retry comes 30 s later.
  const NSURL baseline =
      NSURL::fileURLWithPath(container + QStringLiteral("/.baseline/AEAnnotation/peer-0/baseline.zip"));
  write(baseline.path(), "zip");
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(baseline, NSURLUbiquitousItemIsDownloadedKey, false));
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(baseline, NSURLUbiquitousItemIsDownloadingKey, true));
  auto done = loadCloudStore(provider);
  advance(29);
  waitForOtherThreads();
  EXPECT_FALSE(*done);
  EXPECT_EQ(provider->currentPersistentStoreType(), QVUbiquitousDataProvider::Local);
  advance(2);
  waitForOtherThreads();
  EXPECT_FALSE(*done) << "the first retry finds it still arriving";
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(baseline, NSURLUbiquitousItemIsDownloadingKey, false));
  // The next retry falls due; the store's work then takes real time on its queue.
  advance(30);
  ASSERT_TRUE(runUntil([&] { return done->load(); }, 0));

  EXPECT_EQ(provider->currentPersistentStoreType(), QVUbiquitousDataProvider::Ubiquitous);
  EXPECT_TRUE(provider->isReady());
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(QFileInfo::exists(container + QStringLiteral("/AEAnnotation_v10312011_1727_ubiquity.sqlite")));
  EXPECT_EQ(uuids(provider->newManagedObjectContext()), (QStringList{QStringLiteral("L1"), QStringLiteral("L2")}))
      << "the local rows once, though both the local file and the current store were copied";
  EXPECT_EQ(list->fetchedObjects().size(), 2u);
  const QString peer = provider->localUbiquityUUID();
  EXPECT_FALSE(peer.isEmpty());
  EXPECT_EQ(provider->remoteUbiquityUUID(), peer);
  EXPECT_EQ(provider->ubiquityUUIDFileURL().path(),
            container + QStringLiteral("/ApplicationData/peer-1_AEAnnotation.uuid"));

  // A note kept now goes into the cloud store; loading again changes nothing.
  addNote(provider, QStringLiteral("C1"));
  auto again = loadCloudStore(provider);
  ASSERT_TRUE(runUntil([&] { return again->load(); }));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(uuids(provider->newManagedObjectContext()).size(), 3);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(QVUbiquitousCloudBranchTest, PeerIdentifiersAndUploadState) {
  auto provider = std::make_shared<AEAnnotationProvider>(false);
  EXPECT_TRUE(provider->ubiquityUUIDFileURL().isNil());
  EXPECT_TRUE(provider->isUbiquityUUIDValid()) << "neither identifier";
  provider->setUbiquityPersistentStoreLoader(cloudLoader());
  EXPECT_TRUE(provider->isUbiquityUUIDValid());
  provider->setLocalUbiquityUUID(QStringLiteral("L"));
  EXPECT_FALSE(provider->isUbiquityUUIDValid()) << "only the local one";
  provider->setLocalUbiquityUUID(QString());
  provider->setRemoteUbiquityUUID(QStringLiteral("R"));
  EXPECT_FALSE(provider->isUbiquityUUIDValid()) << "only the remote one";
  provider->generateUbiquityUUID();
  EXPECT_EQ(provider->localUbiquityUUID(), QStringLiteral("R")) << "the local one follows the cloud";
  EXPECT_TRUE(provider->isUbiquityUUIDValid());
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("AEAnnotation_UUID")),
            QStringLiteral("R"));
  provider->reset();
  EXPECT_TRUE(provider->localUbiquityUUID().isEmpty());
  EXPECT_TRUE(provider->remoteUbiquityUUID().isEmpty());
  provider->generateUbiquityUUID();
  EXPECT_EQ(provider->localUbiquityUUID().size(), 36);
  EXPECT_EQ(provider->remoteUbiquityUUID(), provider->localUbiquityUUID());

  // Logs of this peer: a file not uploaded counts, unless it sits in a ".nosync" folder.
  const QString peerFolder = container + QStringLiteral("/peer-1");
  write(peerFolder + QStringLiteral("/logs/1.log"), "1");
  write(peerFolder + QStringLiteral("/cache.nosync/tmp"), "t");
  EXPECT_FALSE(provider->isUploadingUbiquitousLogs());
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(NSURL::fileURLWithPath(peerFolder + QStringLiteral("/cache.nosync/tmp")),
                                                       NSURLUbiquitousItemIsUploadedKey, false));
  EXPECT_FALSE(provider->isUploadingUbiquitousLogs());
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(NSURL::fileURLWithPath(peerFolder + QStringLiteral("/logs/1.log")),
                                                       NSURLUbiquitousItemIsUploadedKey, false));
  EXPECT_TRUE(provider->isUploadingUbiquitousLogs());
}

TEST_F(QVUbiquitousCloudBranchTest, BringUpAndContextMergesAcrossStores) {
  auto provider = std::make_shared<AEAnnotationProvider>(false);
  auto bringUp = QVUbiquitousPersistentStoreLoader::initWithIdentifier(QStringLiteral("bringup"));
  bringUp->setStoreName(AEAnnotationProvider::storeName());
  provider->setBringUpPersistentStoreLoader(bringUp);
  provider->loadManagedObjectModel();
  provider->loadPersistentStoreCoordinator();
  provider->loadBringUpPersistentStore();
  EXPECT_EQ(provider->currentPersistentStoreType(), QVUbiquitousDataProvider::BringUp);
  EXPECT_FALSE(provider->isReady());

  // Contexts on the bring-up store (loadCoreData would attach the local store instead).
  auto onBringUp = [&] {
    auto moc = NSManagedObjectContext::make();
    moc->setPersistentStoreCoordinator(provider->persistentStoreCoordinator());
    return moc;
  };
  // A save into another coordinator's store is not merged into this provider's context.
  auto mine = onBringUp();
  auto other = std::make_shared<AEAnnotationProvider>(NSURL::fileURLWithPath(dataDir() + QStringLiteral("/o.sqlite")));
  auto otherMoc = other->newManagedObjectContext();
  std::optional<NSNotification> saved;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(otherMoc), NSNotificationDelivery(),
      [&](const NSNotification &notification) { saved = notification; });
  AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("A"), kAEAnnotationCreatorIdentifierLumora,
                                            QStringLiteral("O1"), otherMoc);
  ASSERT_TRUE(other->saveManagedObjectContext(otherMoc));
  ASSERT_TRUE(saved);
  int changes = 0;
  auto changeToken = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextObjectsDidChangeNotification, NSNotificationObject(mine), NSNotificationDelivery(),
      [&](const NSNotification &) { ++changes; });
  QV::mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(mine, *saved);
  EXPECT_EQ(changes, 0) << "dropped";
  // The same kind of save from this provider's own store is merged.
  auto sibling = onBringUp();
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(sibling), NSNotificationDelivery(),
      [&](const NSNotification &notification) { saved = notification; });
  AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("A"), kAEAnnotationCreatorIdentifierLumora,
                                            QStringLiteral("M1"), sibling);
  ASSERT_TRUE(provider->saveManagedObjectContext(sibling));
  QV::mergeChangesFromContextDidSaveNotificationTakingIntoAccountManagedObjectIDsPersistentStore(mine, *saved);
  EXPECT_EQ(changes, 1);
  // An imported-changes notification carries a save the same way; other names are ignored.
  QV::mergeChangesFromUbiquitousDataProviderDidUpdateNotification(
      mine, NSNotification(QStringLiteral("Other"), {}, {{kAECoreDataNotificationKey, saved->userInfo()}}));
  EXPECT_EQ(changes, 1);
  QV::mergeChangesFromUbiquitousDataProviderDidUpdateNotification(
      mine, NSNotification(kQVUbiquitousDataProviderDidUpdateDataNotification, {},
                           {{kAECoreDataNotificationKey, saved->userInfo()}}));
  EXPECT_EQ(changes, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  NSNotificationCenter::defaultCenter()->removeObserver(changeToken);
}

} // namespace
