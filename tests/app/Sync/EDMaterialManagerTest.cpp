#include "FakeDownloadManager.h"
#include "FakeMediaLibrary.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "CoreData/NSEntityDescription.h"
#include "Database/QVLibraryPlist.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Sync/EDDownloadedAppsSync.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialUpdateCheckOperation.h"
#include "Sync/EDStoreMaterialMetadataRefreshOperation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>

using namespace lumora::test;

namespace {

const QString kFeed = QStringLiteral("https://feeds.other.test/legacy/physics.xml");

QString documents() { return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).last(); }

bool writeFile(const QString &path, const QByteArray &bytes = "content") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class EDMaterialManagerTest : public LumoraTest {
public: // the cases of a table arrange through it
  using LumoraTest::dataDir;

protected:
  void SetUp() override {
    LumoraTest::SetUp();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    main = EDCourseLibrary::sharedInstance()->libraryMoc();
    manager = std::make_shared<EDMaterialManager>();
    EDMaterialManager::setSharedInstance(manager);
    makeDownloader();
  }
  void TearDown() override {
    processEvents();
    EDMaterialManager::setPlayerControl({});
    EDMaterialDownloader::setSharedInstance(nullptr);
    EDMaterialManager::setSharedInstance(nullptr);
    manager.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    LumoraTest::TearDown();
  }

public:
  // A downloader over a fake manager, reading the enhanced-episode list as it is now.
  void makeDownloader() {
    EDMaterialDownloader::setSharedInstance(nullptr);
    EDMaterialDownloader::setSharedInstance(EDMaterialDownloader::makeWithManagerFactory(
        [](const KSDownloadManagerOptions &options) { return std::make_shared<FakeDownloadManager>(options); }));
  }

  std::shared_ptr<EDEnhancedCourse> enhancedCourse(const QString &courseID = QStringLiteral("C1")) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(courseID);
    course->setLongName(QStringLiteral("Biology"));
    return course;
  }
  std::shared_ptr<EDLegacyCourse> legacyCourse() {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setCourseID(QStringLiteral("L1"));
    course->setFeedURL(kFeed);
    course->setFeedURLID(EDUtil::feedURLIDFromFeedURLString(kFeed));
    course->setLongName(QStringLiteral("Physics Podcast"));
    return course;
  }
  template <class T>
  std::shared_ptr<T> material(const QString &entity, const QString &type, const std::shared_ptr<EDBaseCourse> &course,
                              const QString &materialID = QStringLiteral("M1")) {
    auto m = std::dynamic_pointer_cast<T>(NSEntityDescription::insertNewObjectForEntityForName(entity, main));
    m->setMaterialType(type);
    m->setMaterialID(materialID);
    m->setTitle(QStringLiteral("Lecture 1"));
    if (course) m->setCourse(course);
    return m;
  }
  std::shared_ptr<EDMaterial> document(const std::shared_ptr<EDBaseCourse> &course,
                                       const QString &materialID = QStringLiteral("M1")) {
    auto m =
        material<EDMaterialDocument>(EDMaterialDocument::entityName, QStringLiteral("document"), course, materialID);
    m->setUti(QStringLiteral("com.adobe.pdf"));
    return m;
  }
  // An episode of the legacy course handed to the media library under an identifier it no longer
  // knows.
  std::shared_ptr<EDMaterial> episodeWhoseItemIsGone(const QString &type) {
    auto m = material<EDMaterialAV>(EDMaterialAV::entityName, type, legacyCourse());
    m->setCorvanePersistentID(999);
    m->setDownloadState(EDMaterialDownloadedToMediaLibrary);
    return m;
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  // The material as the store holds it, read in a context of its own.
  std::shared_ptr<EDMaterial> stored(const std::shared_ptr<EDMaterial> &m) {
    auto context = EDCourseLibrary::sharedInstance()->libraryDb()->newManagedObjectContext();
    return std::dynamic_pointer_cast<EDMaterial>(context->existingObjectWithID(m->objectID(), nullptr));
  }

  ScopedFake<FakeMediaLibrary> media;
  NSManagedObjectContextPtr main;
  std::shared_ptr<EDMaterialManager> manager;
};

// Each kind of local copy is removed where it lies and the material's local state is cleared and
// saved; a copy the manager may not or cannot remove leaves what the case says.
TEST_F(EDMaterialManagerTest, DeletingRemovesTheLocalCopyByKind) {
  struct Case {
    const char *name;
    // Makes the material and its copy; answers the file that must be gone (or stay).
    std::function<QString(EDMaterialManagerTest &, std::shared_ptr<EDMaterial> &)> arrange;
    bool fileRemains;
    bool cleared;
    QStringList mediaLog; // what the media library was asked to do
  };
  const Case cases[] = {
      {"a document in Documents",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         m = t.document(t.enhancedCourse());
         m->setAssetLocalURL(QStringLiteral("C1/notes.pdf"));
         return documents() + QStringLiteral("/C1/notes.pdf");
       },
       false,
       true,
       {}},
      {"an audio file in Documents without a media item",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         m = t.material<EDMaterialAV>(EDMaterialAV::entityName, QStringLiteral("audio"), t.enhancedCourse());
         m->setAssetLocalURL(documents() + QStringLiteral("/C1/talk.m4a"));
         return documents() + QStringLiteral("/C1/talk.m4a");
       },
       false,
       true,
       {}},
      {"a video in the media library",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         m = t.material<EDMaterialAV>(EDMaterialAV::entityName, QStringLiteral("video"), t.enhancedCourse());
         m->setCorvanePersistentID(t.media->addItem({{MPMediaItemPropertyPersistentID, quint64(41)},
                                                     {MPMediaItemPropertyTitle, QStringLiteral("Other title")}}));
         m->setDownloadState(EDMaterialDownloadedToMediaLibrary);
         return QString();
       },
       false,
       true,
       {QStringLiteral("remove 41")}},
      {"a book in the purchases folder with its list entry",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         const QString folder = QVLibraryPlist::purchasesDirectory();
         const QString path = folder + QStringLiteral("/optics.epub");
         EXPECT_TRUE(writeFile(path));
         const QVariantMap entry{{QStringLiteral("Path"), QStringLiteral("optics.epub")},
                                 {QStringLiteral("Name"), QStringLiteral("Optics")}};
         EXPECT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
             QVariantMap{{QStringLiteral("Books"), QVariantList{entry}}}, folder + QStringLiteral("/Purchases.plist"),
             NSPropertyListXMLFormat_v1_0, true));
         m = t.material<EDMaterialBook>(EDMaterialBook::entityName, QStringLiteral("book"), t.enhancedCourse());
         m->setUti(QStringLiteral("public.epub"));
         m->setAssetLocalURL(path);
         return path;
       },
       false,
       true,
       {}},
      {"a file outside Documents that is no book stays, its references go",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         m = t.material<EDMaterialAV>(EDMaterialAV::entityName, QStringLiteral("audio"), t.enhancedCourse());
         const QString path = t.dataDir() + QStringLiteral("/Library/talk.m4a");
         m->setAssetLocalURL(path);
         return path;
       },
       true,
       true,
       {}},
      {"a media item gone, one item of that title in its own feed",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         m = t.episodeWhoseItemIsGone(QStringLiteral("audio"));
         t.media->addItem({{MPMediaItemPropertyPersistentID, quint64(42)},
                           {MPMediaItemPropertyTitle, QStringLiteral("Lecture 1")},
                           {MPMediaItemPropertyMediaType, quint64(MPMediaTypePodcast)},
                           {MPMediaItemPropertyPodcastURL, kFeed}});
         return QString();
       },
       false,
       true,
       {QStringLiteral("remove 42")}},
      {"a media item gone, the one item of that title is another album's",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         m = t.episodeWhoseItemIsGone(QStringLiteral("audio"));
         t.media->addItem({{MPMediaItemPropertyPersistentID, quint64(43)},
                           {MPMediaItemPropertyTitle, QStringLiteral("Lecture 1")},
                           {MPMediaItemPropertyMediaType, quint64(MPMediaTypePodcast)},
                           {MPMediaItemPropertyAlbumTitle, QStringLiteral("Someone else's show")},
                           {MPMediaItemPropertyPodcastURL, QStringLiteral("https://feeds.other.test/else.xml")}});
         return QString();
       },
       false,
       false,
       {}},
      {"a media item gone, two items of that title in its own album",
       [](EDMaterialManagerTest &t, std::shared_ptr<EDMaterial> &m) {
         m = t.episodeWhoseItemIsGone(QStringLiteral("video"));
         for (quint64 pid : {44, 45})
           t.media->addItem({{MPMediaItemPropertyPersistentID, pid},
                             {MPMediaItemPropertyTitle, QStringLiteral("Lecture 1")},
                             {MPMediaItemPropertyMediaType, quint64(MPMediaTypeVideoITunesU)},
                             {MPMediaItemPropertyAlbumTitle, QStringLiteral("Physics Podcast")}});
         return QString();
       },
       false,
       false,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    media->removeAllItems();
    const int logBefore = int(media->writeLog().size());
    std::shared_ptr<EDMaterial> m;
    const QString file = c.arrange(*this, m);
    if (!file.isEmpty() && !QFileInfo::exists(file)) {
      ASSERT_TRUE(writeFile(file));
    }
    save();
    const QString localBefore = m->assetLocalURL();
    const quint64 pidBefore = m->corvanePersistentID();
    const NSInteger stateBefore = m->downloadState();

    manager->deleteMaterialFromDevice(m);

    if (!file.isEmpty()) {
      EXPECT_EQ(QFileInfo::exists(file), c.fileRemains);
    }
    EXPECT_EQ(media->writeLog().mid(logBefore), c.mediaLog);
    const auto after = stored(m);
    ASSERT_TRUE(after);
    if (c.cleared) {
      EXPECT_TRUE(after->assetLocalURL().isNull());
      EXPECT_EQ(after->corvanePersistentID(), 0u);
      EXPECT_EQ(after->downloadState(), EDMaterialNotDownloaded);
    } else {
      EXPECT_EQ(after->assetLocalURL(), localBefore);
      EXPECT_EQ(after->corvanePersistentID(), pidBefore);
      EXPECT_EQ(after->downloadState(), stateBefore);
    }
  }
  // The book's entry is recorded as deleted beside the reader's list, which is left as it was.
  const auto purchases = QVLibraryPlist::purchasesLibraryPlist();
  ASSERT_TRUE(purchases);
  EXPECT_TRUE(QVLibraryPlist::booksFromContents(purchases->contents()).isEmpty());
  EXPECT_EQ(QVLibraryPlist::booksFromContents(purchases->unfilteredContents()).size(), 1);
}

// A file already gone does not keep the material downloaded for good; the material that plays
// is stopped before anything is removed; the enhanced-episode entry goes with the copy.
TEST_F(EDMaterialManagerTest, DeletingStopsThePlayerAndForgetsTheEpisode) {
  auto m = material<EDMaterialAV>(EDMaterialAV::entityName, QStringLiteral("audio"), legacyCourse());
  m->setAssetLocalURL(QStringLiteral("L1/gone.m4a"));
  save();
  const QString legacyID = m->getLegacyMaterialID();
  ASSERT_FALSE(legacyID.isEmpty());
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{legacyID, true}, {QStringLiteral("other"), true}},
      documents() + QLatin1Char('/') + kEDPodcastDownloadsFromEnhancedFilename, NSPropertyListXMLFormat_v1_0, true));
  makeDownloader();

  QStringList events;
  const auto id = m->objectID();
  EDMaterialManager::setPlayerControl({[id] { return id; }, [&] { events << QStringLiteral("stop"); }});
  manager->deleteMaterialFromDevice(m);

  EXPECT_EQ(events, QStringList{QStringLiteral("stop")});
  EXPECT_EQ(stored(m)->downloadState(), EDMaterialNotDownloaded);
  const QVariantMap list = NSPropertyListSerialization::propertyListWithContentsOfFile(
                               documents() + QLatin1Char('/') + kEDPodcastDownloadsFromEnhancedFilename, nullptr)
                               .toMap();
  EXPECT_EQ(list.keys(), QStringList{QStringLiteral("other")});

  // Another material deleted while this one plays leaves the player alone.
  auto other = document(enhancedCourse(), QStringLiteral("M2"));
  save();
  manager->deleteMaterialFromDevice(other);
  EXPECT_EQ(events.size(), 1);
}

// Materials of one asset share one local state: deleting one clears the other, finishing a
// download of one gives the other the same copy; off the main thread the change lands there later.
TEST_F(EDMaterialManagerTest, MaterialsSharingAnAssetStayInStep) {
  auto first = document(enhancedCourse(QStringLiteral("C1")), QStringLiteral("M1"));
  auto second = document(enhancedCourse(QStringLiteral("C2")), QStringLiteral("M2"));
  auto unrelated = document(enhancedCourse(QStringLiteral("C3")), QStringLiteral("M3"));
  for (const auto &m : {first, second})
    m->setAssetID(QStringLiteral("A1"));
  unrelated->setAssetID(QStringLiteral("A2"));
  for (const auto &m : {first, second, unrelated})
    m->setAssetLocalURL(QStringLiteral("C1/shared.pdf"));
  second->setCorvanePersistentID(7);
  save();
  ASSERT_TRUE(writeFile(documents() + QStringLiteral("/C1/shared.pdf")));

  manager->deleteMaterialFromDevice(first);
  for (const auto &m : {first, second}) {
    const auto after = stored(m);
    EXPECT_TRUE(after->assetLocalURL().isNull());
    EXPECT_EQ(after->corvanePersistentID(), 0u);
    EXPECT_EQ(after->downloadState(), EDMaterialNotDownloaded);
  }
  EXPECT_EQ(stored(unrelated)->assetLocalURL(), QStringLiteral("C1/shared.pdf"));

  manager->updateMaterialLocalURL(QStringLiteral("C2/new.pdf"), 9, QStringLiteral("A1"));
  for (const auto &m : {first, second}) {
    EXPECT_EQ(stored(m)->assetLocalURL(), QStringLiteral("C2/new.pdf"));
    EXPECT_EQ(stored(m)->corvanePersistentID(), 9u);
  }

  manager->updateMaterialLocalURL(QStringLiteral("C9/x.pdf"), 1, QString());
  EXPECT_FALSE(main->hasChanges()) << "a nil asset ID changes nothing";

  std::atomic<bool> called = false;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    manager->updateMaterialLocalURL(QStringLiteral("C3/late.pdf"), 0, QStringLiteral("A1"));
    called = true;
  });
  ASSERT_TRUE(runUntil([&] { return called.load(); }, 0));
  ASSERT_TRUE(runUntil([&] { return stored(second)->assetLocalURL() == QStringLiteral("C3/late.pdf"); }, 0));
  EXPECT_EQ(stored(first)->corvanePersistentID(), 0u);
}

// A downloaded document gets its file's identifier in the background, merged into the main
// context; a store book keeps the identifier of its store ID; a delivered book in the purchases
// folder is read where it lies.
TEST_F(EDMaterialManagerTest, AssetIdentifiersOfDownloadedFiles) {
  const QString pdfPath = documents() + QStringLiteral("/C1/a.pdf");
  const QString epubPath = QVLibraryPlist::purchasesDirectory() + QStringLiteral("/b.pdf");
  ASSERT_TRUE(writeFile(pdfPath, "%PDF-1.4 first"));
  ASSERT_TRUE(writeFile(epubPath, "%PDF-1.4 second"));
  auto pdf = document(enhancedCourse(), QStringLiteral("M1"));
  pdf->setAssetLocalURL(QStringLiteral("C1/a.pdf"));
  auto delivered = document(enhancedCourse(), QStringLiteral("M2"));
  delivered->setAssetLocalURL(epubPath);
  auto store = material<EDMaterialBook>(EDMaterialBook::entityName, QStringLiteral("book"), enhancedCourse(),
                                        QStringLiteral("M3"));
  store->setUti(QStringLiteral("com.adobe.pdf"));
  store->setTarvidID(555);
  store->setAssetLocalURL(QStringLiteral("C1/a.pdf"));
  save();

  for (const std::shared_ptr<EDMaterial> &m : {pdf, delivered, std::shared_ptr<EDMaterial>(store)})
    manager->computeAssetIDForMaterialObjectID(m->objectID());
  ASSERT_TRUE(runUntil([&] { return manager->outstandingAssetIDComputations().empty(); }, 0));
  waitForOtherThreads();

  EXPECT_EQ(pdf->assetID(), EDUtil::assetIdentifierForFileWithFilepath(pdfPath)) << "merged into the main context";
  EXPECT_FALSE(pdf->assetID().isEmpty());
  EXPECT_EQ(stored(delivered)->assetID(), EDUtil::assetIdentifierForFileWithFilepath(epubPath));
  EXPECT_EQ(stored(store)->assetID(), QStringLiteral("555"));
}

// Watched marks are saved with the material's course and reach its media item; without a course
// the mark stays unsaved; nil does nothing.
TEST_F(EDMaterialManagerTest, WatchedMarks) {
  const quint64 pid = media->addItem({{MPMediaItemPropertyTitle, QStringLiteral("Lecture 1")}});
  auto m = material<EDMaterialAV>(EDMaterialAV::entityName, QStringLiteral("video"), enhancedCourse());
  m->setCorvanePersistentID(pid);
  save();

  manager->markAsWatched(m);
  EXPECT_FALSE(main->hasChanges());
  EXPECT_EQ(stored(m)->viewed(), 2);
  EXPECT_TRUE(media->writeLog().contains(QStringLiteral("set %1 hasBeenPlayed true").arg(pid)));
  manager->markAsUnwatched(m);
  EXPECT_EQ(stored(m)->viewed(), 0);
  EXPECT_TRUE(media->writeLog().contains(QStringLiteral("set %1 hasBeenPlayed false").arg(pid)));

  manager->markAsWatched(nullptr);
  auto loose = material<EDMaterialAV>(EDMaterialAV::entityName, QStringLiteral("audio"), nullptr, QStringLiteral("M2"));
  save();
  manager->markAsWatched(loose);
  EXPECT_EQ(loose->viewed(), 2);
  EXPECT_TRUE(main->hasChanges()) << "not saved by the call";
}

// The deletes list is another party's file: only files inside the media folder are removed, then
// the list; a list without paths is removed alone; one that does not read is left in place.
TEST_F(EDMaterialManagerTest, OrphanedMediaFilesStayInsideTheMediaFolder) {
  const QString mediaRoot = dataDir() + QStringLiteral("/Media");
  const QString orphan = mediaRoot + QStringLiteral("/Podcasts/a.mp3");
  const QString outside = documents() + QStringLiteral("/keep.txt");
  const QString elsewhere = dataDir() + QStringLiteral("/Library/target/x.mp3");
  const QString book = mediaRoot + QStringLiteral("/Books/book.epub");
  for (const QString &path : {orphan, outside, elsewhere, book})
    ASSERT_TRUE(writeFile(path));
  ASSERT_TRUE(QFile::link(dataDir() + QStringLiteral("/Library/target"), mediaRoot + QStringLiteral("/link")));
  const QString list = EDMaterialManager::mediaLibraryDeletesListPath();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(list).absolutePath()));
  const auto writeList = [&](const QVariantMap &contents) {
    ASSERT_TRUE(
        NSPropertyListSerialization::writePropertyListToFile(contents, list, NSPropertyListXMLFormat_v1_0, true));
  };

  writeList(
      {{QStringLiteral("mediaFilePaths"),
        QVariantList{QStringLiteral("Podcasts/a.mp3"), QStringLiteral("../Documents/keep.txt"),
                     QStringLiteral("Podcasts/../../Documents/keep.txt"), QStringLiteral("/../Documents/keep.txt"),
                     QStringLiteral("link/x.mp3"), QStringLiteral("Books"), QStringLiteral(""), 42}}});
  manager->deleteOrphanedMediaLibraryFiles();
  EXPECT_FALSE(QFileInfo::exists(orphan));
  EXPECT_TRUE(QFileInfo::exists(outside));
  EXPECT_TRUE(QFileInfo::exists(elsewhere)) << "not through a link out of the media folder";
  EXPECT_TRUE(QFileInfo::exists(book)) << "folders are not media files";
  EXPECT_FALSE(QFileInfo::exists(list));

  writeList({{QStringLiteral("other"), QStringLiteral("Books/book.epub")}});
  manager->deleteOrphanedMediaLibraryFiles();
  EXPECT_TRUE(QFileInfo::exists(book));
  EXPECT_FALSE(QFileInfo::exists(list));

  ASSERT_TRUE(writeFile(list, "not a property list"));
  manager->deleteOrphanedMediaLibraryFiles();
  EXPECT_TRUE(QFileInfo::exists(list));
}

// Observers hear of each change once, on the main thread, even when it was made elsewhere; they
// look entries up by any equal ID; clearing update offers changes entries and tells no one.
TEST_F(EDMaterialManagerTest, RegistryChangesAreAnnouncedOnTheMainThread) {
  auto m = document(enhancedCourse());
  save();
  const auto id = m->objectID();
  const auto sameID = stored(m)->objectID();
  ASSERT_NE(id.get(), sameID.get());

  int told = 0;
  std::vector<NSUInteger> tokens;
  tokens.push_back(manager->addPurchasePropertiesObserver([&] {
    EXPECT_TRUE(NSThread::isMainThread());
    ++told;
  }));
  // One that leaves during its own call does not disturb the others.
  tokens.push_back(
      manager->addPurchasePropertiesObserver([&] { manager->removePurchasePropertiesObserver(tokens[1]); }));

  const auto offerWith = [](const QString &buyParameters, bool update) {
    auto offer = std::make_shared<EDStoreItemOfferMetadata>();
    offer->setBuyParameters(buyParameters);
    offer->setIsUpdate(update);
    offer->setValidUpdate(update);
    return EDStoreItemOfferMetadataPtr(offer);
  };
  const auto offer = offerWith(QStringLiteral("buy=1"), false);
  auto properties = std::make_shared<EDMaterialPurchaseProperties>();
  properties->addOffer(offer);
  properties->setUpdateOffer(offerWith(QStringLiteral("update=1"), true));
  manager->setPurchaseProperties(properties, id);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(manager->purchasePropertiesForMaterialObjectID(sameID), properties);

  auto replacement = std::make_shared<EDMaterialPurchaseProperties>();
  replacement->addOffer(offer);
  std::atomic<bool> set = false;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    manager->setPurchaseProperties(replacement, sameID);
    set = true;
  });
  ASSERT_TRUE(runUntil([&] { return set.load(); }, 0));
  ASSERT_TRUE(runUntil([&] { return told == 2; }, 0));
  EXPECT_EQ(manager->purchasePropertiesForMaterialObjectID(id), replacement);
  EXPECT_EQ(manager->materialPurchaseProperties().size(), 1u);

  replacement->setUpdateOffer(offerWith(QStringLiteral("update=2"), true));
  ASSERT_NE(replacement->directOfferToUse(), offer);
  manager->clearAllUpdateOffers();
  EXPECT_EQ(replacement->updateOffer(), nullptr);
  EXPECT_EQ(replacement->directOfferToUse(), offer);
  processEvents();
  EXPECT_EQ(told, 2);
  EXPECT_EQ(manager->purchasePropertiesForMaterialObjectID(nullptr), nullptr);
}

// Store refreshes go to the serial refresh queue: one operation per course's store materials, one
// per store material for all of them, none for a legacy course; installed-state and update checks
// go to the other serial queue.
TEST_F(EDMaterialManagerTest, StoreMetadataRefreshesAreQueuedByBatch) {
  const auto queue = manager->storeMaterialRefreshQueue();
  EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
  EXPECT_EQ(manager->checkDownloadedMaterialsQueue()->maxConcurrentOperationCount(), 1);
  queue->setSuspended(true);
  auto course = enhancedCourse();
  auto first = document(course, QStringLiteral("M1"));
  auto second = document(course, QStringLiteral("M2"));
  auto plain = document(course, QStringLiteral("M3"));
  auto elsewhere = document(enhancedCourse(QStringLiteral("C2")), QStringLiteral("M4"));
  first->setTarvidID(11);
  second->setTarvidID(12);
  elsewhere->setTarvidID(13);
  auto legacy = legacyCourse();
  document(legacy, QStringLiteral("M5"))->setTarvidID(14);
  save();

  const auto batches = [&] {
    std::vector<std::vector<QString>> ids;
    for (const auto &operation : queue->operations()) {
      auto refresh = std::dynamic_pointer_cast<EDStoreMaterialMetadataRefreshOperation>(operation);
      EXPECT_TRUE(refresh);
      std::vector<QString> batch;
      for (const auto &id : refresh->materialObjectIDs())
        batch.push_back(id->description());
      std::sort(batch.begin(), batch.end());
      ids.push_back(batch);
    }
    EXPECT_TRUE(drainQueue(*queue, 0));
    queue->setSuspended(true);
    return ids;
  };
  const auto text = [](const std::shared_ptr<EDMaterial> &m) { return m->objectID()->description(); };

  manager->refreshStoreMetadataForMaterialsOfCourseObjectID(course->objectID());
  auto expected = std::vector<QString>{text(first), text(second)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(batches(), std::vector<std::vector<QString>>{expected});

  manager->refreshStoreMetadataForMaterialsOfCourseObjectID(legacy->objectID());
  manager->refreshStoreMetadataForMaterialsOfCourseObjectID(first->objectID());
  EXPECT_TRUE(batches().empty());

  manager->refreshStoreMetadataForAllMaterials();
  EXPECT_EQ(batches().size(), 4u);
  manager->refreshStoreMetadataForMaterialBatch({});
  EXPECT_EQ(batches(), std::vector<std::vector<QString>>{{}});
  queue->setSuspended(false);

  const auto checks = manager->checkDownloadedMaterialsQueue();
  checks->setSuspended(true);
  manager->refreshDownloadStatesForApps();
  manager->refreshMaterialUpdates();
  ASSERT_EQ(checks->operations().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDDownloadedAppsSync>(checks->operations()[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<EDMaterialUpdateCheckOperation>(checks->operations()[1]));
  EXPECT_TRUE(drainQueue(*checks, 0));
}
