#pragma once
// A course with a book, a video and an audio material in the course store, and the annotation
// store opened beside it, for the notes screens' tests.

#include "../../Model/CourseStoreFixture.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Sync/EDMaterialManager.h"

#include "Device/QVDevice.h"

namespace lumora::test {

class NotesStoreTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    provider = AEAnnotationProvider::sharedInstance();
    provider->loadCoreData();
    course = insert<EDEnhancedCourse>();
    course->setCourseID(QStringLiteral("c1"));
    book = material<EDMaterialBook>("book", "book-1");
    video = material<EDMaterialAV>("video", "video-1");
    audio = material<EDMaterialAV>("audio", "audio-1");
    save();
    store = provider->newManagedObjectContext();
  }
  void TearDown() override {
    // The lists' thumbnail resolvers made these; they go while their queues still run.
    EDMaterialManager::setSharedInstance(nullptr);
    EDCloudSyncManager::setSharedInstance(nullptr);
    store.reset();
    AEAnnotationProvider::resetSharedInstanceForTesting();
    CourseStoreTest::TearDown();
  }
  void switchTo(const QString &device) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
  }
  template <class T> std::shared_ptr<T> material(const char *type, const char *assetID) {
    auto m = insert<T>();
    m->setMaterialType(QString::fromLatin1(type));
    m->setAssetID(QString::fromLatin1(assetID));
    m->setTitle(QString::fromLatin1(assetID));
    m->setCourse(course);
    return m;
  }
  // A course note (or another creator's) edited at a given second, saved in `store`.
  AEAnnotationPtr note(const QString &text, double editedAt, const QString &assetID = QStringLiteral("c1"),
                       const QString &creator = kAEAnnotationCreatorIdentifierLumora, NSInteger type = 1) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(assetID, creator, {}, store);
    a->setAnnotationType(type);
    a->setAnnotationNote(text);
    a->setUserModificationDate(NSDate::dateWithTimeIntervalSinceReferenceDate(editedAt));
    NSErrorPtr error;
    EXPECT_TRUE(store->save(&error));
    return a;
  }

  AEAnnotationProviderPtr provider;
  EDEnhancedCoursePtr course;
  std::shared_ptr<EDMaterialBook> book;
  std::shared_ptr<EDMaterialAV> video, audio;
  NSManagedObjectContextPtr store;
};

} // namespace lumora::test
