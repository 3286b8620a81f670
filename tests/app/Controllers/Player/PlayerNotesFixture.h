#pragma once
// The player screens with the annotation store: notes of a material saved from a context of the
// test's own (as another screen would), and the screen's markers read back.

#include "PlayerScreenFixture.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Sync/EDMaterialManager.h"

namespace lumora::test {

class PlayerNotesTest : public PlayerScreenTest {
protected:
  void SetUp() override {
    PlayerScreenTest::SetUp();
    beforeStores();
    provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
    store = provider->newManagedObjectContext();
  }
  void TearDown() override {
    store.reset();
    PlayerScreenTest::TearDown();
    AEAnnotationProvider::resetSharedInstanceForTesting();
    // The rows' thumbnails reach the shared managers; none outlives the test.
    EDMaterialManager::setSharedInstance(nullptr);
    EDCloudSyncManager::setSharedInstance(nullptr);
  }
  // A kill test's child points the stores at its parent's folder here.
  virtual void beforeStores() {}
  // An audio/video note of the material at a time, saved from another context than the screen's.
  AEAnnotationPtr note(double seconds, const QString &assetID = QStringLiteral("m1")) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(assetID, kAEAnnotationCreatorIdentifierLumoraAV, {}, store);
    a->setAVTimeStamp(seconds);
    save();
    return a;
  }
  void save() {
    NSErrorPtr error;
    EXPECT_TRUE(store->save(&error));
    advance(0);
  }
  void removeAllNotes() {
    NSErrorPtr error;
    for (const auto &object :
         store->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName), &error))
      store->deleteObject(object);
    save();
  }
  EDAVViewControllerPtr openWithNotes() {
    return openAudio(100, {{QStringLiteral("assetID"), QStringLiteral("m1")}});
  }
  static QList<NSInteger> tags(const EDAVViewControllerPtr &screen) {
    QList<NSInteger> out;
    for (const auto &marker : screen->bookMarks()) out << marker->tag();
    return out;
  }

  AEAnnotationProviderPtr provider;
  NSManagedObjectContextPtr store;
};

} // namespace lumora::test
