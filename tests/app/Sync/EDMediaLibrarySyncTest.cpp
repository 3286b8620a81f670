#include "CourseFeedBag.h"
#include "StoreFixtureTest.h"
#include "TestImages.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Network/EDStoreBagController.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Services/ServicePaths.h"
#include "Services/ServiceRegistry.h"
#include "Sync/EDEnhancedCourseFeedParser.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMediaLibrarySync.h"

#include <QFile>

#include <sqlite3.h>

#include <functional>

#include <mutex>

using namespace lumora::test;

namespace {

const QString kCourseFeed = QStringLiteral("https://feeds.other.test/courses/77/feed");
const QString kLegacyFeed = QStringLiteral("http://feeds.other.test/legacy/biology.xml");

QVariant u64(quint64 value) { return QVariant::fromValue(value); }

// The legacy material ID an album's item gets: its course's feed ID (else the album title), its
// title and its kind.
QString legacyMaterialID(const QString &base, const QString &title, const QString &type) {
  return QStringLiteral("%1-%2-%3")
      .arg(NSString::stableHash(base))
      .arg(NSString::stableHash(title))
      .arg(NSString::stableHash(type));
}

} // namespace

class EDMediaLibrarySyncTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    platform::ServiceRegistry::reset();
    mediaLibrary = MPMediaLibrary::defaultMediaLibrary();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    main = library->libraryMoc();
    EDStoreBagController::setSharedInstance(std::make_shared<CourseFeedBag>());
    EDCourseLibraryServices hooks;
    // Only what the media-library sync does counts: the syncs it asks for afterwards (books,
    // feeds) run on the same serial queue, never during it.
    hooks.updateCloudSyncModificationDate = [this] {
      if (duringSync()) ++cloudStamps;
    };
    hooks.setCourseList = [this] {
      if (duringSync()) ++courseListPushes;
    };
    library->setServices(hooks);
    auto &center = *NSNotificationCenter::defaultCenter();
    tokens.push_back(center.addObserverForName(NSManagedObjectContextDidSaveNotification, {}, NSNotificationDelivery(),
                                               [this](const NSNotification &) {
                                                 if (duringSync() && !NSThread::isMainThread()) ++saves;
                                               }));
    tokens.push_back(center.addObserverForName(
        kEDMaterialDownloadDidUpdateNotification, {}, NSNotificationDelivery(), [this](const NSNotification &n) {
          downloadUpdates << n.userInfo().value(QStringLiteral("materialID")).toString();
        }));
  }
  void TearDown() override {
    for (const auto &token : tokens)
      NSNotificationCenter::defaultCenter()->removeObserver(token);
    drainQueue(*library->syncQueue());
    EDStoreBagController::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    // A course delete reaches the downloader, made on first use: it goes while its store runs.
    EDMaterialDownloader::setSharedInstance(nullptr);
    mediaLibrary.reset();
    platform::ServiceRegistry::reset();
    StoreServerTest::TearDown();
  }

  EDMediaLibrarySyncServices services() {
    EDMediaLibrarySyncServices s;
    s.hasCachedCovers = [this](const QString &courseID) {
      std::lock_guard lock(mutex);
      return coveredCourses.contains(courseID);
    };
    s.storeCover = [this](const std::shared_ptr<EDLegacyCourse> &course, const UIImagePtr &cover) {
      std::lock_guard lock(mutex);
      if (cover) coveredCourses << course->courseID();
      ++coversStored;
    };
    s.currentlyPlayingMaterialObjectID = [this] { return playing; };
    s.stopPlayer = [this] { ++playerStops; };
    s.podcastDownloadsFromEnhanced = [this] {
      std::lock_guard lock(mutex);
      return enhancedDownloads;
    };
    return s;
  }

  // Imports an item with these properties (a course audio item unless a type is given).
  quint64 import(const QString &title, const QString &album, QVariantMap more = {}) {
    if (!title.isNull()) more.insert(MPMediaItemPropertyTitle, title);
    more.insert(MPMediaItemPropertyAlbumTitle, album);
    if (!more.contains(MPMediaItemPropertyMediaType))
      more.insert(MPMediaItemPropertyMediaType, u64(MPMediaTypeAudioITunesU));
    const QString source = dataDir() + QStringLiteral("/source-%1.m4a").arg(++imported);
    QFile file(source);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("media") > 0);
    file.close();
    const quint64 pid = mediaLibrary->importItem(source, more);
    EXPECT_NE(pid, 0u) << title.toStdString();
    return pid;
  }
  MPMediaItemPtr item(quint64 pid) { return mediaLibrary->itemWithPersistentID(pid); }

  bool duringSync() const {
    const auto *running = current.load();
    return running && running->isExecuting();
  }
  std::shared_ptr<EDMediaLibrarySync> sync() {
    saves = 0;
    downloadUpdates.clear();
    auto operation = std::make_shared<EDMediaLibrarySync>(services());
    runs.push_back(operation);
    current = operation.get();
    library->syncQueue()->addOperation(operation);
    // What the run queues after itself (a books-library sync and its feed refresh) ends too.
    EXPECT_TRUE(runUntil([&] { return operation->isFinished() && library->syncQueue()->operationCount() == 0; }, 0));
    waitForOtherThreads();
    processEvents();
    return operation;
  }

  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  EDLegacyCoursePtr addLegacyCourse(const QString &name, quint64 albumID, bool subscribed = false,
                                    NSInteger hidden = 0) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setCourseID(name);
    course->setLongName(name);
    course->setAlbumID(albumID);
    course->setSubscribed(subscribed);
    course->setHidden(hidden);
    return course;
  }
  EDMaterialAVPtr addMaterial(const std::shared_ptr<EDBaseCourse> &course, const QString &title,
                              const QString &type = QStringLiteral("audio")) {
    auto material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
    material->setIsInLegacyCourse(std::dynamic_pointer_cast<EDLegacyCourse>(course) != nullptr);
    material->setMaterialType(type);
    material->setCourse(course);
    material->setTitle(title);
    return material;
  }

  template <class T> std::vector<std::shared_ptr<T>> rows(const QString &entity, const QString &format = {}) {
    main->reset();
    return ED::fetchRows<T>(main, entity, format.isEmpty() ? nullptr : NSPredicate::predicateWithFormat(format));
  }
  // The object as the store holds it now.
  template <class T> std::shared_ptr<T> reread(const NSManagedObjectPtr &object) {
    main->reset();
    NSErrorPtr error;
    auto now = std::dynamic_pointer_cast<T>(main->existingObjectWithID(object->objectID(), &error));
    EXPECT_NE(now, nullptr);
    return now;
  }
  std::vector<EDLegacyCoursePtr> courses() { return rows<EDLegacyCourse>(EDLegacyCourse::entityName); }
  EDLegacyCoursePtr courseNamed(const QString &name) {
    for (const auto &course : courses())
      if (course->longName() == name) return course;
    return nullptr;
  }
  // The course's audio/video materials by title and type ("Cells/audio").
  std::map<QString, EDMaterialAVPtr> materialsOf(const std::shared_ptr<EDBaseCourse> &course) {
    std::map<QString, EDMaterialAVPtr> byName;
    for (const auto &material : course->materials())
      if (auto av = std::dynamic_pointer_cast<EDMaterialAV>(material))
        byName[av->title() + QLatin1Char('/') + av->materialType()] = av;
    return byName;
  }

  MPMediaLibraryPtr mediaLibrary;
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::vector<NSNotificationObserverToken> tokens;
  std::mutex mutex;
  QSet<QString> coveredCourses;
  int coversStored = 0;
  QVariantMap enhancedDownloads;
  NSManagedObjectIDPtr playing;
  std::atomic<int> playerStops{0}, cloudStamps{0}, courseListPushes{0};
  std::vector<std::shared_ptr<EDMediaLibrarySync>> runs; // kept alive for duringSync
  std::atomic<const EDMediaLibrarySync *> current{nullptr};
  std::atomic<int> saves{0};
  QStringList downloadUpdates;
  int imported = 0;
};

// An album of course items becomes one unsubscribed legacy course with a material per course
// item, its texts trimmed; items of other kinds get none; the new materials are downloaded and
// announced. A second run over the same library saves and announces nothing.
TEST_F(EDMediaLibrarySyncTest, AnAlbumBecomesALegacyCourseOnce) {
  const QByteArray png = lumora::test::solidPNG(16, 16, Qt::blue);
  const quint64 cells = import(QStringLiteral(" Cells\n"), QStringLiteral("Biology"),
                               {{MPMediaItemPropertyAlbumArtist, QStringLiteral("  Dept. of Biology ")},
                                {MPMediaItemPropertyComposer, QStringLiteral("State University\n")},
                                {MPMediaItemPropertyPodcastURL, kLegacyFeed},
                                {MPMediaItemPropertyStoreURL, QStringLiteral("https://store.other.test/album/9")},
                                {MPMediaItemPropertyArtist, QStringLiteral(" Dr. Ames ")},
                                {MPMediaItemPropertyAlbumTrackNumber, u64(3)},
                                {MPMediaItemPropertyPlaybackDuration, 61.5},
                                {MPMediaItemPropertyBookmarkTime, 12.25},
                                {MPMediaItemPropertyHasBeenPlayed, true},
                                {MPMediaItemPropertyPlayCount, u64(2)},
                                {MPMediaItemPropertyRestricted, true},
                                {MPMediaItemPropertyArtwork, png}});
  const quint64 genes =
      import(QStringLiteral("Genes"), QStringLiteral("Biology"),
             {{MPMediaItemPropertyMediaType, u64(MPMediaTypeVideoITunesU)}, {MPMediaItemPropertyHasBeenPlayed, true}});
  import(QStringLiteral("Bonus"), QStringLiteral("Biology"),
         {{ MPMediaItemPropertyMediaType,
            u64(MPMediaTypePodcast) }});
  import(QStringLiteral("Song"), QStringLiteral("Biology"), {{ MPMediaItemPropertyMediaType, u64(1) }});
  import(QStringLiteral("Talk"), QStringLiteral("Weekly"), {{ MPMediaItemPropertyMediaType, u64(MPMediaTypePodcast) }});

  EXPECT_TRUE(sync()->addedNewCourse());
  const auto all = courses();
  ASSERT_EQ(all.size(), 1u);
  const auto course = all.front();
  EXPECT_EQ(course->longName(), QStringLiteral("Biology"));
  EXPECT_EQ(course->albumArtist(), QStringLiteral("Dept. of Biology"));
  EXPECT_EQ(course->institutionName(), QStringLiteral("State University"));
  EXPECT_EQ(course->feedURL(), kLegacyFeed);
  EXPECT_EQ(course->feedURLID(), QStringLiteral("biology.xml"));
  EXPECT_EQ(course->storeURL(), QStringLiteral("https://store.other.test/album/9"));
  EXPECT_EQ(course->albumID(), item(cells)->valueForProperty(MPMediaItemPropertyAlbumPersistentID).toULongLong());
  EXPECT_FALSE(course->subscribed());
  EXPECT_EQ(course->coverArtSource(), 1);
  EXPECT_EQ(coversStored, 1);
  EXPECT_EQ(cloudStamps, 1);
  EXPECT_EQ(courseListPushes, 1);

  const auto materials = materialsOf(course);
  ASSERT_EQ(materials.size(), 2u);
  const auto audio = materials.at(QStringLiteral("Cells/audio"));
  EXPECT_EQ(audio->uti(), QStringLiteral("public.audio"));
  EXPECT_EQ(audio->rank(), 3);
  EXPECT_EQ(audio->attribution(), QStringLiteral("Dr. Ames"));
  EXPECT_EQ(audio->corvanePersistentID(), cells);
  EXPECT_EQ(audio->assetLocalURL(), item(cells)->valueForProperty(MPMediaItemPropertyAssetURL).toString());
  EXPECT_EQ(audio->downloadState(), EDMaterialDownloaded);
  EXPECT_EQ(audio->materialID(),
            legacyMaterialID(QStringLiteral("biology.xml"), QStringLiteral("Cells"), QStringLiteral("audio")));
  EXPECT_TRUE(audio->isExplicit());
  EXPECT_DOUBLE_EQ(audio->duration(), 61.5);
  EXPECT_DOUBLE_EQ(audio->bookmarkTime(), 12.25);
  EXPECT_EQ(audio->viewed(), 2);
  EXPECT_TRUE(audio->podcastIsLumora());
  const auto video = materials.at(QStringLiteral("Genes/video"));
  EXPECT_EQ(video->uti(), QStringLiteral("public.movie"));
  EXPECT_EQ(video->corvanePersistentID(), genes);
  EXPECT_EQ(video->viewed(), 1); // played, never counted
  EXPECT_EQ(downloadUpdates, (QStringList{audio->materialID(), video->materialID()}));
  EXPECT_GE(saves, 1);

  const auto again = sync();
  EXPECT_FALSE(again->addedNewCourse());
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(downloadUpdates.isEmpty());
  EXPECT_EQ(courses().size(), 1u);
  EXPECT_EQ(rows<EDMaterialAV>(EDMaterialAV::entityName).size(), 2u);
  EXPECT_EQ(cloudStamps, 1);
  EXPECT_EQ(courseListPushes, 1);
  EXPECT_EQ(coversStored, 1); // the cached cover stays
}

// Which items the album mirroring turns into materials, and which episodes of an enhanced
// course's feed are linked to which material kind, by the item's media type.
TEST_F(EDMediaLibrarySyncTest, MediaTypeMasksChooseAlbumsMaterialsAndEpisodes) {
  struct Case {
    MPMediaType type;
    const char *mirroredAs; // the material an item of a plain album becomes; null: none
    bool linksAudio, linksVideo;
  } cases[] = {
      {MPMediaTypePodcast, nullptr, true, false},
      {MPMediaTypeAudioITunesU, "audio", true, false},
      {MPMediaTypeVideoPodcast, nullptr, false, true},
      {MPMediaTypeVideoITunesU, "video", false, true},
      {MPMediaTypeAudioITunesU | MPMediaTypeVideoITunesU, "audio", true, true},
      {1, nullptr, false, false},
  };
  auto enhanced =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
  enhanced->setCourseID(QStringLiteral("77"));
  enhanced->setFeedURL(kCourseFeed);
  std::map<MPMediaType, std::pair<EDMaterialAVPtr, EDMaterialAVPtr>> episodes;
  for (const Case &c : cases) {
    const QString title = QStringLiteral("Lecture %1").arg(c.type);
    import(title, QStringLiteral("Album %1").arg(c.type), {{ MPMediaItemPropertyMediaType, u64(c.type) }});
    auto audio = addMaterial(enhanced, title);
    auto video = addMaterial(enhanced, title, QStringLiteral("video"));
    audio->setMaterialID(title + QStringLiteral(" audio"));
    video->setMaterialID(title + QStringLiteral(" video"));
    episodes[c.type] = {audio, video};
  }
  save();
  // The course's episodes, titled in another case, in one album of the course's feed.
  for (const Case &c : cases)
    import(QStringLiteral("LECTURE %1").arg(c.type), QStringLiteral("Course 77"),
           {{MPMediaItemPropertyMediaType, u64(c.type)},
            { MPMediaItemPropertyPodcastURL,
              kCourseFeed }});

  // Held, so the feed reads the library queues to subscribe can be looked at.
  const auto feedReads = library->enhancedFeedParseQueue();
  feedReads->setSuspended(true);
  sync();
  // A course feed's album is no collection: the library reads the feed to subscribe instead.
  EXPECT_EQ(courseNamed(QStringLiteral("Course 77")), nullptr);
  QStringList subscribed;
  for (const auto &operation : feedReads->operations())
    if (const auto parser = std::dynamic_pointer_cast<EDEnhancedCourseFeedParser>(operation))
      subscribed << parser->feedURL().absoluteString();
  EXPECT_EQ(subscribed, QStringList{kCourseFeed});
  feedReads->cancelAllOperations();
  feedReads->setSuspended(false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    const auto course = courseNamed(QStringLiteral("Album %1").arg(c.type));
    if (!c.mirroredAs) {
      EXPECT_EQ(course, nullptr);
    } else {
      ASSERT_NE(course, nullptr);
      const auto materials = materialsOf(course);
      ASSERT_EQ(materials.size(), 1u);
      EXPECT_EQ(materials.begin()->second->materialType(), QString::fromLatin1(c.mirroredAs));
    }
    const auto &[audio, video] = episodes[c.type];
    const auto audioNow = reread<EDMaterialAV>(audio), videoNow = reread<EDMaterialAV>(video);
    ASSERT_TRUE(audioNow && videoNow);
    EXPECT_EQ(audioNow->isDownloaded(), c.linksAudio);
    EXPECT_EQ(videoNow->isDownloaded(), c.linksVideo);
    EXPECT_EQ(downloadUpdates.contains(audio->materialID()), c.linksAudio);
    EXPECT_EQ(downloadUpdates.contains(video->materialID()), c.linksVideo);
  }
}

// The album finds the course that is its own by album ID over one that only shares its title, and
// a hidden course it finds is shown again.
TEST_F(EDMediaLibrarySyncTest, AnAlbumFindsItsOwnCourseAndShowsItAgain) {
  // The title-only match is the last one fetched, so only the rule can pick the other.
  const auto own = addLegacyCourse(QStringLiteral("Old title"), 501, true, 1);
  addMaterial(own, QStringLiteral("Optics"));
  const auto byName = addLegacyCourse(QStringLiteral("Physics"), 0);
  save();
  import(QStringLiteral("Optics"), QStringLiteral("Physics"), {{ MPMediaItemPropertyAlbumPersistentID, u64(501) }});

  EXPECT_TRUE(sync()->addedNewCourse());
  EXPECT_EQ(courses().size(), 2u);
  const auto found = reread<EDLegacyCourse>(own);
  EXPECT_EQ(found->longName(), QStringLiteral("Physics"));
  EXPECT_EQ(found->hidden(), 0);
  const auto materials = materialsOf(found);
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_TRUE(materials.begin()->second->isDownloaded());
  const auto other = reread<EDLegacyCourse>(byName);
  EXPECT_EQ(other->albumID(), 0u);
  EXPECT_TRUE(other->materials().empty());
  EXPECT_EQ(courseListPushes, 1);
  EXPECT_EQ(cloudStamps, 0); // no course was inserted
}

// What an item writes into a material it matches: a video item does not match an audio material
// of its title; times within a millisecond are not written; the played state and bookmark only
// reach a new material or one opened in the player; a feed-refreshed course keeps its explicit
// marks; an item without a title makes a material with no ID and no download.
TEST_F(EDMediaLibrarySyncTest, ItemsWriteMaterialsOnlyByTheirRules) {
  const auto course = addLegacyCourse(QStringLiteral("Chemistry"), 600, true);
  course->setLastRemoteUpdateTime(NSDate::date());
  const auto intro = addMaterial(course, QStringLiteral("Intro"));
  intro->setDuration(100.0);
  intro->setRank(5);
  const auto lab = addMaterial(course, QStringLiteral("Lab"));
  lab->setMiscFlags(EDMaterialMiscFlagPlayedInApp);
  lab->setDuration(50.0);
  save();
  const QVariantMap chem{{MPMediaItemPropertyAlbumPersistentID, u64(600)}};
  auto with = [&](QVariantMap more) {
    for (auto it = chem.begin(); it != chem.end(); ++it)
      more.insert(it.key(), it.value());
    return more;
  };
  import(QStringLiteral("Intro"), QStringLiteral("Chemistry"),
         with({{MPMediaItemPropertyPlaybackDuration, 100.0004},
               {MPMediaItemPropertyAlbumTrackNumber, u64(9)},
               {MPMediaItemPropertyBookmarkTime, 30.0},
               {MPMediaItemPropertyHasBeenPlayed, true},
               {MPMediaItemPropertyPlayCount, u64(3)},
               { MPMediaItemPropertyRestricted,
                 true }}));
  import(QStringLiteral("Intro"), QStringLiteral("Chemistry"),
         with(
             {{ MPMediaItemPropertyMediaType,
                u64(MPMediaTypeVideoITunesU) }}));
  import(QStringLiteral("Lab"), QStringLiteral("Chemistry"),
         with({{MPMediaItemPropertyPlaybackDuration, 50.002},
               {MPMediaItemPropertyBookmarkTime, 7.5},
               { MPMediaItemPropertyHasBeenPlayed,
                 true }}));
  const quint64 untitled = import(QString(), QStringLiteral("Chemistry"), chem);

  sync();
  const auto now = courseNamed(QStringLiteral("Chemistry"));
  ASSERT_NE(now, nullptr);
  const auto materials = materialsOf(now);
  ASSERT_EQ(materials.size(), 4u);
  const auto introAudio = materials.at(QStringLiteral("Intro/audio"));
  EXPECT_DOUBLE_EQ(introAudio->duration(), 100.0);
  EXPECT_EQ(introAudio->rank(), 5);
  EXPECT_EQ(introAudio->viewed(), 0);
  EXPECT_DOUBLE_EQ(introAudio->bookmarkTime(), 0.0);
  EXPECT_FALSE(introAudio->valueForKey(QStringLiteral("isExplicit")).isValid());
  EXPECT_TRUE(introAudio->isDownloaded());
  EXPECT_TRUE(materials.at(QStringLiteral("Intro/video"))->isDownloaded());
  const auto labNow = materials.at(QStringLiteral("Lab/audio"));
  EXPECT_DOUBLE_EQ(labNow->duration(), 50.002);
  EXPECT_DOUBLE_EQ(labNow->bookmarkTime(), 7.5);
  EXPECT_EQ(labNow->viewed(), 1);
  const auto nameless = materials.at(QStringLiteral("/audio"));
  EXPECT_TRUE(nameless->materialID().isNull());
  EXPECT_TRUE(nameless->assetLocalURL().isNull());
  EXPECT_FALSE(nameless->isDownloaded());
  EXPECT_EQ(nameless->corvanePersistentID(), untitled);
}

// Only the course an album itself brought in goes when all the album's episodes came through
// enhanced courses: an existing subscribed course of such an album stays, though another album
// of the same run added a course.
TEST_F(EDMediaLibrarySyncTest, OnlyTheAlbumsOwnNewCourseGoesForEnhancedEpisodes) {
  const auto existing = addLegacyCourse(QStringLiteral("Kept"), 700, true);
  addMaterial(existing, QStringLiteral("Kept episode"));
  save();
  import(QStringLiteral("New lecture"), QStringLiteral("Brand new"));
  import(QStringLiteral("Kept episode"), QStringLiteral("Kept"), {{ MPMediaItemPropertyAlbumPersistentID, u64(700) }});
  import(QStringLiteral("Fetched"), QStringLiteral("Fetched for a course"));
  enhancedDownloads = {
      {legacyMaterialID(QStringLiteral("Kept"), QStringLiteral("Kept episode"), QStringLiteral("audio")), true},
      {legacyMaterialID(QStringLiteral("Fetched for a course"), QStringLiteral("Fetched"), QStringLiteral("audio")),
       true}};

  EXPECT_TRUE(sync()->addedNewCourse());
  EXPECT_NE(courseNamed(QStringLiteral("Brand new")), nullptr);
  EXPECT_NE(courseNamed(QStringLiteral("Kept")), nullptr);
  EXPECT_EQ(courseNamed(QStringLiteral("Fetched for a course")), nullptr);
}

// A downloaded material whose item left the library (or only lives in the cloud) is no longer
// downloaded; the player stops when it shows it; one whose item is there stays. An unsubscribed
// collection left with nothing downloaded goes, one that keeps a download stays.
TEST_F(EDMediaLibrarySyncTest, MaterialsWhoseItemsWentAreNoLongerDownloaded) {
  const quint64 kept =
      import(QStringLiteral("Kept"), QStringLiteral("Music"), {{MPMediaItemPropertyMediaType, u64(1)}});
  const quint64 cloud = import(QStringLiteral("Cloud"), QStringLiteral("Music"),
                               {{MPMediaItemPropertyMediaType, u64(1)}, {MPMediaItemPropertyIsCloudItem, true}});
  const auto course = addLegacyCourse(QStringLiteral("Gone"), 0);
  auto make = [&](const QString &title, quint64 pid) {
    auto material = addMaterial(course, title);
    material->setAssetLocalURL(QStringLiteral("ipod-library://item/item.m4a?id=%1").arg(pid));
    material->setCorvanePersistentID(pid);
    return material;
  };
  const auto stays = make(QStringLiteral("Kept"), kept);
  const auto inCloud = make(QStringLiteral("Cloud"), cloud);
  const auto deleted = make(QStringLiteral("Deleted"), 0x5eed);
  const auto emptied = addLegacyCourse(QStringLiteral("Emptied"), 0);
  auto lastDownload = addMaterial(emptied, QStringLiteral("Last"));
  lastDownload->setAssetLocalURL(QStringLiteral("ipod-library://item/item.m4a?id=77"));
  lastDownload->setCorvanePersistentID(0x77);
  save();
  playing = deleted->objectID();

  sync();
  EXPECT_EQ(playerStops, 1);
  EXPECT_TRUE(runUntil(
      [&] {
        main->reset();
        NSErrorPtr error;
        const auto now =
            std::dynamic_pointer_cast<EDBaseCourse>(main->existingObjectWithID(emptied->objectID(), &error));
        return !now || now->hidden() == 3; // marked deleted, or already gone
      },
      0));
  EXPECT_EQ(reread<EDLegacyCourse>(course)->hidden(), 0);
  for (const auto &[material, downloaded] : {std::pair{stays, true}, {inCloud, false}, {deleted, false}}) {
    SCOPED_TRACE(material->title().toStdString());
    const auto now = reread<EDMaterial>(material);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->isDownloaded(), downloaded);
    EXPECT_EQ(now->assetLocalURL().isNull(), !downloaded);
    EXPECT_EQ(now->corvanePersistentID() != 0, downloaded);
  }
}

// Store items are linked by store ID, else by store playlist ID; a material without store ID
// takes no item that has none either.
TEST_F(EDMediaLibrarySyncTest, StoreMaterialsAreLinkedByStoreIDs) {
  const quint64 byStoreID = import(QStringLiteral("A"), QStringLiteral("Store"),
                                   {{MPMediaItemPropertyMediaType, u64(1)},
                                    {MPMediaItemPropertyStoreID, u64(41)},
                                    {MPMediaItemPropertyStorePlaylistID, u64(0)}});
  const quint64 byPlaylist = import(QStringLiteral("B"), QStringLiteral("Store"),
                                    {{MPMediaItemPropertyMediaType, u64(1)},
                                     {MPMediaItemPropertyStoreID, u64(0)},
                                     {MPMediaItemPropertyStorePlaylistID, u64(42)}});
  auto enhanced =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
  enhanced->setCourseID(QStringLiteral("77"));
  struct Case {
    quint64 tarvidID, expected;
  } cases[] = {{41, byStoreID}, {42, byPlaylist}, {0, 0}, {43, 0}};
  std::vector<EDMaterialAVPtr> materials;
  for (const Case &c : cases) {
    auto material = addMaterial(enhanced, QStringLiteral("Store %1").arg(c.tarvidID));
    material->setTarvidID(c.tarvidID);
    materials.push_back(material);
  }
  save();

  sync();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].tarvidID);
    const auto now = reread<EDMaterial>(materials[i]);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->corvanePersistentID(), cases[i].expected);
    EXPECT_EQ(now->isDownloaded(), cases[i].expected != 0);
  }
}

// A library whose index cannot be opened or queried is no empty library: the sync stops with the
// error, every downloaded material stays downloaded and no course goes.
TEST_F(EDMediaLibrarySyncTest, AnUnreadableLibraryChangesNothing) {
  const QString index = dataDir() + QStringLiteral("/Media/Library/MediaLibrary.sqlitedb");
  struct Case {
    const char *name;
    std::function<void()> breakIndex;
  } cases[] = {
      {"the index cannot be opened",
       [&] {
         mediaLibrary.reset();
         QFile file(index);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write(QByteArray(4096, 'x'));
         file.close();
         platform::ServiceRegistry::install<MPMediaLibrary>(MPMediaLibrary::makeSubstitute());
       }},
      {"a query fails",
       [&] {
         sqlite3 *db = nullptr;
         ASSERT_EQ(sqlite3_open(QFile::encodeName(index).constData(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, "DROP TABLE items", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(db);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    platform::ServiceRegistry::install<MPMediaLibrary>(nullptr);
    QFile::remove(index);
    mediaLibrary = MPMediaLibrary::defaultMediaLibrary();
    for (const auto &material : rows<EDMaterialAV>(EDMaterialAV::entityName))
      main->deleteObject(material);
    for (const auto &course : courses())
      main->deleteObject(course);
    save();
    const quint64 pid = import(QStringLiteral("Cells"), QStringLiteral("Biology"));
    sync();
    const auto course = courseNamed(QStringLiteral("Biology"));
    ASSERT_NE(course, nullptr);
    const auto material = materialsOf(course).at(QStringLiteral("Cells/audio"));
    ASSERT_EQ(material->corvanePersistentID(), pid);
    ASSERT_TRUE(material->isDownloaded());

    c.breakIndex();
    const auto run = sync();
    ASSERT_NE(run->error(), nullptr);
    EXPECT_EQ(run->error()->domain(), MPErrorDomain);
    EXPECT_EQ(saves, 0);
    const auto now = reread<EDMaterial>(material);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isDownloaded());
    EXPECT_EQ(now->corvanePersistentID(), pid);
    processEvents();
    EXPECT_EQ(reread<EDLegacyCourse>(course)->hidden(), 0);
  }
}
