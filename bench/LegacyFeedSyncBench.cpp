// A legacy course's feed of 2 000 episodes (about 5 MB) parsed and merged by the legacy feed sync
// into an empty course, then merged once more unchanged, against the kit's bare parse of the same
// bytes. The transfer is left out: both sides start from the bytes in memory. Beside it, the floor
// under the first sync's own write: the rows it stored, written again by plain SQLite into a fresh
// store of the same layout. The first sync is held against that floor (bare parse plus plain
// write, both measured in the same run) and the unchanged sync against the parse.

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDLegacyCourse.h"
#include "Networking/QVPodcastParser.h"
#include "Sync/EDLegacyRemoteSync.h"

#include "RawSQLite.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kItems = 2000;

QByteArray generatedFeed() {
  QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                    "xmlns:corvane=\"http://www.corvane.com/dtds/podcast-1.0.dtd\"><channel><title>Bench</title>"
                    "<corvane:summary>Weekly lectures</corvane:summary><corvane:author>Dept.</corvane:author>";
  const QByteArray paragraph =
      QByteArray("Lorem ipsum dolor sit amet &amp; consectetur adipiscing elit. ").repeated(36);
  for (int i = 0; i < kItems; ++i) {
    const QByteArray n = QByteArray::number(i);
    feed += "<item><title>Episode " + n + "</title><guid>guid-" + n + "</guid><description>&lt;p&gt;" + paragraph +
            "&lt;/p&gt;</description><pubDate>Wed, 01 May 2013 10:00:00 GMT</pubDate>"
            "<enclosure url=\"http://m.example.com/" +
            n + ".mp3?a=v%3D1%26n%3D" + n +
            "\" length=\"1234\" type=\"audio/mpeg\"/><corvane:duration>12:34</corvane:duration>"
            "<corvane:order>" +
            n + "</corvane:order><corvane:author>Author</corvane:author></item>";
  }
  return feed + "</channel></rss>";
}

// Parses and merges the bytes into the course through a sync's own private context, as a run does
// once the transfer has ended; answers whether the merge saved anything.
bool syncOnce(const NSManagedObjectIDPtr &courseID, const QByteArray &bytes, bool *ok, double *parse) {
  *ok = false;
  auto sync = std::make_shared<EDLegacyRemoteSync>(EDLegacyRemoteSyncServices{});
  if (!sync->createPrivateContext()) return false;
  NSErrorPtr error;
  auto course = std::dynamic_pointer_cast<EDLegacyCourse>(sync->moc()->existingObjectWithID(courseID, &error));
  if (!course) return false;
  int saves = 0;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      &saves, [&saves](const NSNotification &) { ++saves; }, NSManagedObjectContextDidSaveNotification,
      NSNotificationObject(sync->moc()).unowned());
  const auto t0 = std::chrono::steady_clock::now();
  auto parsed = QVPodcastParser::make()->parseWithData(bytes);
  *parse += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sync->syncParsedFeed(parsed, course);
  center->removeObserver(&saves);
  *ok = true;
  return saves > 0;
}

// The material rows a store holds, column by column, as SQLite gives them.
using Cell = std::variant<std::monostate, sqlite3_int64, double, std::string>;
struct StoredRows {
  int columns = 0;
  std::vector<std::vector<Cell>> rows;
};

StoredRows storedMaterials(const QString &store) {
  lumora::bench::RawSQLite db(store);
  StoredRows stored;
  sqlite3_stmt *st = db.prepare("SELECT * FROM ZEDMATERIAL ORDER BY Z_PK");
  stored.columns = st ? sqlite3_column_count(st) : 0;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<Cell> row;
    for (int c = 0; c < stored.columns; ++c) {
      switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER: row.emplace_back(sqlite3_column_int64(st, c)); break;
      case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, c)); break;
      case SQLITE_TEXT:
        row.emplace_back(std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                     std::size_t(sqlite3_column_bytes(st, c))));
        break;
      default: row.emplace_back(); break;
      }
    }
    stored.rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return stored;
}

// Writes the rows into the store's empty table in one transaction, sixteen rows a statement with
// the texts bound where they stand, as cheaply as plain SQLite allows; answers the seconds taken,
// or a negative number when a step failed.
double rawInsert(const QString &store, const StoredRows &stored) {
  constexpr std::size_t kBatch = 16;
  lumora::bench::RawSQLite db(store);
  auto statementFor = [&](std::size_t rows) {
    std::string sql = "INSERT INTO ZEDMATERIAL VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
      sql += r ? ",(" : "(";
      for (int c = 0; c < stored.columns; ++c)
        sql += c ? ",?" : "?";
      sql += ')';
    }
    return db.prepare(sql.c_str());
  };
  sqlite3_stmt *batch = statementFor(kBatch), *single = statementFor(1);
  if (!db.ok()) return -1;
  auto write = [&](sqlite3_stmt *st, std::size_t from, std::size_t rows) {
    int index = 1;
    for (std::size_t r = from; r < from + rows; ++r)
      for (const Cell &cell : stored.rows[r]) {
        if (const auto *i = std::get_if<sqlite3_int64>(&cell))
          sqlite3_bind_int64(st, index, *i);
        else if (const auto *d = std::get_if<double>(&cell))
          sqlite3_bind_double(st, index, *d);
        else if (const auto *t = std::get_if<std::string>(&cell))
          sqlite3_bind_text64(st, index, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
        ++index;
      }
    db.step(st);
    sqlite3_clear_bindings(st);
  };
  const auto t0 = std::chrono::steady_clock::now();
  db.exec("BEGIN");
  std::size_t done = 0;
  for (; stored.rows.size() - done >= kBatch; done += kBatch)
    write(batch, done, kBatch);
  for (; done < stored.rows.size(); ++done)
    write(single, done, 1);
  const bool committed = db.exec("COMMIT");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sqlite3_finalize(batch);
  sqlite3_finalize(single);
  return committed && db.ok() ? seconds : -1;
}

void BM_LegacyFeedSync(benchmark::State &state) {
  static const QByteArray feed = generatedFeed();
  using Clock = std::chrono::steady_clock;
  double bare = 0, first = 0, again = 0, syncParse = 0, raw = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    auto main = EDCourseLibrary::sharedInstance()->libraryMoc();
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setFeedURL(QStringLiteral("http://feeds.example.com/bench.xml"));
    NSErrorPtr error;
    if (!main->save(&error)) return state.SkipWithError("the course could not be stored");

    const auto t0 = Clock::now();
    const auto parsed = QVPodcastParser::make()->parseWithData(feed);
    const auto t1 = Clock::now();
    if (parsed->items().size() != kItems) return state.SkipWithError("feed not read whole");
    bool ok = false;
    const bool added = syncOnce(course->objectID(), feed, &ok, &syncParse);
    const auto t2 = Clock::now();
    if (!ok || !added) return state.SkipWithError("the first sync merged nothing");
    const bool changedAgain = syncOnce(course->objectID(), feed, &ok, &syncParse);
    const auto t3 = Clock::now();
    if (!ok || changedAgain) return state.SkipWithError("the unchanged sync changed something");
    bare += std::chrono::duration<double>(t1 - t0).count();
    first += std::chrono::duration<double>(t2 - t1).count();
    again += std::chrono::duration<double>(t3 - t2).count();
    const StoredRows stored = storedMaterials(EDCourseLibrary::sharedInstance()->libraryDb()->storePath());
    EDCourseLibrary::setSharedInstance(nullptr);
    if (stored.rows.size() != std::size_t(kItems)) return state.SkipWithError("the stored rows could not be read");

    // A fresh store of the same layout, made by the library, for the plain write.
    QTemporaryDir rawDir;
    platform::setDataDirectory(rawDir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const double seconds = rawInsert(EDCourseLibrary::sharedInstance()->libraryDb()->storePath(), stored);
    EDCourseLibrary::setSharedInstance(nullptr);
    if (seconds < 0) return state.SkipWithError("the plain write failed");
    raw += seconds;
  }
  const double n = double(state.iterations());
  state.counters["feed_MB"] = feed.size() / 1e6;
  state.counters["bare_parse_ms"] = bare * 1000 / n;
  state.counters["first_sync_ms"] = first * 1000 / n;
  state.counters["unchanged_sync_ms"] = again * 1000 / n;
  state.counters["sync_parse_ms"] = syncParse * 1000 / n / 2;
  state.counters["first_to_bare_parse"] = bare > 0 ? first / bare : 0;
  state.counters["unchanged_to_bare_parse"] = bare > 0 ? again / bare : 0;
  state.counters["raw_insert_ms"] = raw * 1000 / n;
  state.counters["raw_insert_to_bare_parse"] = bare > 0 ? raw / bare : 0;
  // The first sync against its floor: the parse it cannot avoid plus the plain write of its rows.
  state.counters["first_to_floor"] = bare + raw > 0 ? first / (bare + raw) : 0;
}

} // namespace

BENCHMARK(BM_LegacyFeedSync)->Unit(benchmark::kMillisecond)->Iterations(5);
