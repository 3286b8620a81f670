// A media library of 5 000 course items in 300 albums and a store with 500 materials downloaded
// into it: the media-library sync mirroring the albums into a fresh store, then once more over
// the unchanged library (which must save nothing), against a baseline that reads the same rows
// (the library's index and the store) with plain SQLite queries. Loads go to the loopback fixture.

#include "BenchMemory.h"
#include "FixtureServer.h"
#include "RawSQLite.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialAV.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Services/ServiceRegistry.h"
#include "Sync/EDMediaLibrarySync.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace lumora::bench;

constexpr int kItems = 5000;
constexpr int kAlbums = 300;
constexpr int kDownloaded = 500;
constexpr int kEnhancedCourses = 10;

struct MediaLibraryFixture {
  QTemporaryDir dir;
  MPMediaLibraryPtr library;
  std::vector<quint64> items;
  std::vector<quint64> albums;
  bool ok = false;
};

// Built once: importing 5 000 files is not what is measured.
MediaLibraryFixture &fixture() {
  static MediaLibraryFixture f = [] {
    MediaLibraryFixture made;
    platform::setDataDirectory(made.dir.path());
    made.library = MPMediaLibrary::makeSubstitute();
    const QString source = made.dir.filePath(QStringLiteral("source.m4a"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write("media") <= 0) return made;
    file.close();
    std::vector<std::pair<QString, QVariantMap>> imports;
    for (int i = 0; i < kItems; ++i) {
      const int album = i % kAlbums;
      imports.emplace_back(
          source, QVariantMap{{MPMediaItemPropertyTitle, QStringLiteral("Episode %1").arg(i)},
                              {MPMediaItemPropertyAlbumTitle, QStringLiteral("Album %1").arg(album)},
                              {MPMediaItemPropertyAlbumArtist, QStringLiteral("Dept. %1").arg(album)},
                              {MPMediaItemPropertyComposer, QStringLiteral("University")},
                              {MPMediaItemPropertyArtist, QStringLiteral("Lecturer %1").arg(i % 17)},
                              {MPMediaItemPropertyPodcastURL,
                               QStringLiteral("http://feeds.example.com/album-%1.xml").arg(album)},
                              {MPMediaItemPropertyMediaType,
                               QVariant::fromValue(i % 3 == 0 ? MPMediaTypeVideoITunesU : MPMediaTypeAudioITunesU)},
                              {MPMediaItemPropertyAlbumTrackNumber, QVariant::fromValue(quint64(i / kAlbums + 1))},
                              {MPMediaItemPropertyPlaybackDuration, 600.0 + i},
                              {MPMediaItemPropertyIsCloudItem, false}});
    }
    // One commit of the index: a commit each would wait on the disk 5 000 times.
    made.items = made.library->importItems(imports);
    if (made.items.size() != size_t(kItems)) return made;
    // The first kAlbums items open one album each.
    for (int a = 0; a < kAlbums; ++a) {
      const auto item = made.library->itemWithPersistentID(made.items[size_t(a)]);
      if (!item) return made;
      made.albums.push_back(item->valueForProperty(MPMediaItemPropertyAlbumPersistentID).toULongLong());
    }
    made.ok = true;
    return made;
  }();
  return f;
}

// The downloaded materials, in enhanced courses, each of one library item.
bool storeDownloadedMaterials(const NSManagedObjectContextPtr &context, const std::vector<quint64> &items) {
  std::vector<std::shared_ptr<EDEnhancedCourse>> courses;
  for (int c = 0; c < kEnhancedCourses; ++c) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
    course->setCourseID(QStringLiteral("C%1").arg(c));
    courses.push_back(course);
  }
  for (int i = 0; i < kDownloaded; ++i) {
    auto material =
        NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, context);
    material->setMaterialType(QStringLiteral("audio"));
    material->setTitle(QStringLiteral("Downloaded %1").arg(i));
    material->setCourse(courses[size_t(i % kEnhancedCourses)]);
    const quint64 pid = items[size_t(i * (kItems / kDownloaded))];
    material->setAssetLocalURL(QStringLiteral("ipod-library://item/item.m4a?id=%1").arg(pid));
    material->setCorvanePersistentID(pid);
  }
  NSErrorPtr error;
  return context->save(&error);
}

// One run of the sync on this thread; answers whether it saved anything.
bool syncOnce() {
  int saves = 0;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(&saves, [&saves](const NSNotification &) { ++saves; }, NSManagedObjectContextDidSaveNotification,
                      {});
  EDMediaLibrarySyncServices services;
  services.podcastDownloadsFromEnhanced = [] { return QVariantMap(); };
  auto sync = std::make_shared<EDMediaLibrarySync>(services);
  sync->main();
  center->removeObserver(&saves);
  return saves > 0;
}

// Every column of every row the statement answers, as the values a reader would keep.
int readRows(sqlite3_stmt *st) {
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    QVariantList values;
    for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
      switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER: values << QVariant::fromValue(sqlite3_column_int64(st, c)); break;
      case SQLITE_FLOAT: values << sqlite3_column_double(st, c); break;
      case SQLITE_TEXT:
        values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                    sqlite3_column_bytes(st, c));
        break;
      default: values << QVariant(); break;
      }
    }
    benchmark::DoNotOptimize(values);
  }
  sqlite3_reset(st);
  return rows;
}

// The rows a sync reads: from the store the downloaded materials, and each of their items from
// the library's index; the grouped album query and each album's items; each album's candidate
// courses with their materials and the store materials to link. Answers the item rows read.
int rawRead(const QString &libraryIndex, const QString &store, const MediaLibraryFixture &f) {
  RawSQLite db(store);
  RawSQLite index(libraryIndex);
  const QByteArray columns = "SELECT i.*, a.file, a.width, a.height FROM items i LEFT JOIN artwork a ON "
                             "a.persistent_id = i.persistent_id ";
  sqlite3_stmt *downloaded = db.prepare("SELECT Z_PK, ZCORVANEPERSISTENTID FROM ZEDMATERIAL WHERE ZDOWNLOADSTATE = 4 "
                                        "AND ZCORVANEPERSISTENTID != 0");
  sqlite3_stmt *one =
      index.prepare(columns + "WHERE IFNULL(i.is_cloud_item, 0) IS 0 AND i.persistent_id IS ? ORDER BY i.seq");
  sqlite3_stmt *all = index.prepare(columns + "WHERE i.media_type & 4104 != 0 ORDER BY i.seq");
  sqlite3_stmt *album = index.prepare(columns + "WHERE i.album_pid IS ? ORDER BY i.seq");
  sqlite3_stmt *course = db.prepare("SELECT * FROM ZEDBASECOURSE WHERE Z_ENT = ? AND ((ZALBUMID != 0 AND ZALBUMID = ?) "
                                    "OR (ZFEEDURLID IS NOT NULL AND ZFEEDURLID = ?) OR (ZLONGNAME IS NOT NULL AND "
                                    "ZLONGNAME = ?))");
  sqlite3_stmt *materials = db.prepare("SELECT * FROM ZEDMATERIAL WHERE ZR_COURSE = ?");
  sqlite3_stmt *toLink = db.prepare("SELECT * FROM ZEDMATERIAL WHERE ZDOWNLOADSTATE != 4 AND ZTARVIDID IS NOT NULL");

  int items = 0;
  std::vector<qint64> pids;
  while (sqlite3_step(downloaded) == SQLITE_ROW)
    pids.push_back(sqlite3_column_int64(downloaded, 1));
  for (const qint64 pid : pids) {
    RawSQLite::bindInt(one, 1, pid);
    items += readRows(one);
  }
  items += readRows(all);
  const qint64 legacy = db.entity(QStringLiteral("EDLegacyCourse"));
  for (int a = 0; a < kAlbums; ++a) {
    RawSQLite::bindInt(album, 1, qint64(f.albums[size_t(a)]));
    items += readRows(album);
    RawSQLite::bindInt(course, 1, legacy);
    RawSQLite::bindInt(course, 2, qint64(f.albums[size_t(a)]));
    RawSQLite::bindText(course, 3, QStringLiteral("album-%1.xml").arg(a));
    RawSQLite::bindText(course, 4, QStringLiteral("Album %1").arg(a));
    std::vector<qint64> found;
    while (sqlite3_step(course) == SQLITE_ROW)
      found.push_back(sqlite3_column_int64(course, 0));
    sqlite3_reset(course);
    for (const qint64 pk : found) {
      RawSQLite::bindInt(materials, 1, pk);
      readRows(materials);
    }
  }
  readRows(toLink);
  for (auto *st : {downloaded, one, all, album, course, materials, toLink})
    sqlite3_finalize(st);
  return items;
}

void BM_MediaLibrarySync(benchmark::State &state) {
  auto &f = fixture();
  if (!f.ok) return state.SkipWithError("the media library could not be filled");
  platform::ServiceRegistry::install<MPMediaLibrary>(f.library);
  // What the syncs load (the new courses' feeds) goes to loopback, never to a named host.
  lumora::test::FixtureServer server;
  server.useForURLLoading();
  const QString libraryIndex = f.dir.filePath(QStringLiteral("Media/Library/MediaLibrary.sqlitedb"));
  Cost raw, first, again;
  for (auto _ : state) {
    QTemporaryDir dir;
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto library = EDCourseLibrary::sharedInstance();
    if (!storeDownloadedMaterials(library->libraryMoc(), f.items))
      return state.SkipWithError("the downloaded materials could not be stored");

    bool changed = false;
    add(first, measure([&] { changed = syncOnce(); }));
    if (!changed) return state.SkipWithError("the first sync saved nothing");
    add(again, measure([&] { changed = syncOnce(); }));
    if (changed) return state.SkipWithError("the unchanged sync saved something");
    // Against the store as the unchanged run read it: 300 courses, 5 000 mirrored materials, all
    // of them downloaded.
    int rows = 0;
    add(raw, measure([&] { rows = rawRead(libraryIndex, library->libraryDb()->storePath(), f); }));
    if (rows != kItems * 3 + kDownloaded) return state.SkipWithError("the baseline read other rows");
    // The feed sync the run queued merges its saves on this thread: its events keep turning
    // until it ends (a blocking wait here would never end).
    library->syncQueue()->cancelAllOperations();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (library->syncQueue()->operationCount() > 0) {
      if (std::chrono::steady_clock::now() > limit) return state.SkipWithError("the queued syncs never ended");
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  const double n = double(state.iterations());
  state.counters["raw_read_ms"] = raw.seconds * 1000 / n;
  state.counters["first_sync_ms"] = first.seconds * 1000 / n;
  state.counters["unchanged_sync_ms"] = again.seconds * 1000 / n;
  state.counters["first_to_raw"] = raw.seconds > 0 ? first.seconds / raw.seconds : 0;
  state.counters["unchanged_to_raw"] = raw.seconds > 0 ? again.seconds / raw.seconds : 0;
  platform::ServiceRegistry::reset();
}

} // namespace

BENCHMARK(BM_MediaLibrarySync)->Unit(benchmark::kMillisecond)->Iterations(3);
