// The course store against raw SQLite reading the same rows from the same file, in the same run:
// opening a store of 100 courses, 20 000 posts and 10 000 materials, fetching the library's course
// list in shelf order, and fetching one course's posts grouped by week. Times and peak memory are
// reported with their ratio to the raw reads.

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDPost.h"

#include "BenchMemory.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <string>

namespace {

constexpr int kCourses = 100, kLegacyCourses = 10, kPosts = 20000, kMaterials = 10000, kWeeks = 20;

using namespace lumora::bench;

// One store file shared by every benchmark of the run.
class Fixture {
public:
  static Fixture &shared() {
    static Fixture fixture;
    return fixture;
  }
  QString storePath() const { return m_storePath; }
  QString busiestCourseID() const { return QStringLiteral("C0"); }
  bool ok() const { return m_ok; }

private:
  Fixture() {
    platform::setDataDirectory(m_dir.path());
    EDDatabase database(QStringLiteral("Lumora"));
    auto context = database.mainManagedObjectContext();
    std::vector<EDEnhancedCoursePtr> enhanced;
    std::vector<EDBaseCoursePtr> all;
    for (int i = 0; i < kCourses; ++i) {
      EDBaseCoursePtr course;
      if (i < kCourses - kLegacyCourses) {
        auto e = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName,
                                                                                        context);
        enhanced.push_back(e);
        course = e;
      } else {
        course =
            NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, context);
      }
      course->setCourseID(QStringLiteral("C%1").arg(i));
      course->setLongName(QStringLiteral("Course %1").arg((i * 37) % kCourses));
      course->setSortOrder(quint64((i * 53) % kCourses + 1) * 1000);
      course->setHidden(i % 25 == 24 ? 2 : 0);
      all.push_back(course);
    }
    const double start = NSDate::date().timeIntervalSinceReferenceDate() - kWeeks * 7 * 86400.0;
    // A quarter of the posts belong to the first course, the rest spread over the others.
    for (int i = 0; i < kPosts; ++i) {
      auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, context);
      const auto &course = i % 4 == 0 ? enhanced.front() : enhanced[size_t(i) % enhanced.size()];
      const NSDate published = NSDate::dateWithTimeIntervalSinceReferenceDate(start + (i % (kWeeks * 7)) * 86400.0 + i);
      post->setCourse(course);
      post->setPostID(QStringLiteral("P%1").arg(i));
      post->setTitle(QStringLiteral("Post %1").arg(i));
      post->setPublishTime(published);
      post->setWeekIdentifier(EDPost::weekIdentifierForDate(published));
    }
    for (int i = 0; i < kMaterials; ++i) {
      auto material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(
          EDMaterialDocument::entityName, context);
      material->setCourse(all[size_t(i) % all.size()]);
      material->setMaterialID(QStringLiteral("M%1").arg(i));
      material->setTitle(QStringLiteral("Material %1").arg(i));
      material->setMaterialType(QStringLiteral("document"));
    }
    NSErrorPtr error;
    m_ok = context->save(&error);
    m_storePath = database.storePath();
  }

  QTemporaryDir m_dir;
  QString m_storePath;
  bool m_ok = false;
};

sqlite3 *openRaw(const QString &path) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  return db;
}

QString text(sqlite3_stmt *st, int column) {
  return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                           sqlite3_column_bytes(st, column));
}

struct RawCourse {
  qlonglong pk;
  QString courseID, longName;
  qlonglong sortOrder;
};
std::vector<RawCourse> rawCourseList(sqlite3 *db) {
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT Z_PK, ZCOURSEID, ZLONGNAME, ZSORTORDER FROM ZEDBASECOURSE WHERE ZHIDDEN = 0 "
                     "ORDER BY ZSORTORDER DESC",
                     -1, &st, nullptr);
  std::vector<RawCourse> rows;
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.push_back({sqlite3_column_int64(st, 0), text(st, 1), text(st, 2), sqlite3_column_int64(st, 3)});
  sqlite3_finalize(st);
  return rows;
}

struct RawPost {
  qlonglong pk;
  QString postID, title;
  double publishTime;
};
std::map<QString, std::vector<RawPost>> rawPostsByWeek(sqlite3 *db, const QString &courseID) {
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT p.Z_PK, p.ZPOSTID, p.ZTITLE, p.ZPUBLISHTIME, p.ZWEEKIDENTIFIER FROM ZEDPOST p "
                     "JOIN ZEDBASECOURSE c ON c.Z_PK = p.ZR_COURSE WHERE c.ZCOURSEID = ? "
                     "ORDER BY p.ZWEEKIDENTIFIER DESC, p.ZPUBLISHTIME DESC",
                     -1, &st, nullptr);
  const QByteArray id = courseID.toUtf8();
  sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
  std::map<QString, std::vector<RawPost>> weeks;
  while (sqlite3_step(st) == SQLITE_ROW)
    weeks[text(st, 4)].push_back({sqlite3_column_int64(st, 0), text(st, 1), text(st, 2), sqlite3_column_double(st, 3)});
  sqlite3_finalize(st);
  return weeks;
}

void report(benchmark::State &state, const Cost &ours, const Cost &raw) {
  const double n = double(state.iterations());
  state.counters["store_ms"] = ours.seconds * 1000 / n;
  state.counters["raw_sqlite_ms"] = raw.seconds * 1000 / n;
  state.counters["ratio_to_raw_sqlite"] = raw.seconds > 0 ? ours.seconds / raw.seconds : 0;
  state.counters["store_peak_MB"] = ours.peakMB / n;
  state.counters["raw_sqlite_peak_MB"] = raw.peakMB / n;
  state.counters["peak_ratio_to_raw_sqlite"] = raw.peakMB > 0 ? ours.peakMB / raw.peakMB : 0;
}

void BM_OpenStore(benchmark::State &state) {
  auto &fixture = Fixture::shared();
  if (!fixture.ok()) return state.SkipWithError("the store could not be filled");
  Cost ours, raw;
  for (auto _ : state) {
    add(raw, measure([&] {
          sqlite3 *db = openRaw(fixture.storePath());
          sqlite3_stmt *st = nullptr; // the first statement reads the schema
          sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ZEDBASECOURSE", -1, &st, nullptr);
          sqlite3_step(st);
          sqlite3_finalize(st);
          sqlite3_close(db);
        }));
    add(ours, measure([&] {
          EDDatabase database(QStringLiteral("Lumora"));
          if (!database.mainManagedObjectContext() || database.isStoreUnavailable()) state.SkipWithError("no store");
        }));
  }
  report(state, ours, raw);
}

// The same rows read both ways from the same file; each reader answers how many it read.
template <class RawRead, class StoreRead>
void compareReads(benchmark::State &state, RawRead &&rawRead, StoreRead &&storeRead) {
  auto &fixture = Fixture::shared();
  if (!fixture.ok()) return state.SkipWithError("the store could not be filled");
  Cost ours, raw;
  for (auto _ : state) {
    sqlite3 *db = openRaw(fixture.storePath());
    size_t rawCount = 0;
    add(raw, measure([&] { rawCount = rawRead(db); }));
    sqlite3_close(db);
    EDDatabase database(QStringLiteral("Lumora"));
    auto context = database.mainManagedObjectContext();
    size_t count = 0;
    add(ours, measure([&] { count = storeRead(database, context); }));
    if (count != rawCount || count == 0) state.SkipWithError("different rows");
  }
  report(state, ours, raw);
}

void BM_LibraryCourseList(benchmark::State &state) {
  compareReads(
      state, [](sqlite3 *db) { return rawCourseList(db).size(); },
      [](EDDatabase &, const NSManagedObjectContextPtr &context) {
        auto request = NSFetchRequest::fetchRequestWithEntityName(EDBaseCourse::entityName);
        request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d"), 0));
        request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("sortOrder"), false)});
        NSErrorPtr error;
        const auto courses = context->executeFetchRequest(request, &error);
        for (const auto &course : courses)
          benchmark::DoNotOptimize(std::static_pointer_cast<EDBaseCourse>(course)->longName());
        return courses.size();
      });
}

void BM_CoursePostsByWeek(benchmark::State &state) {
  const QString courseID = Fixture::shared().busiestCourseID();
  compareReads(
      state, [&](sqlite3 *db) { return rawPostsByWeek(db, courseID).size(); },
      [&](EDDatabase &database, const NSManagedObjectContextPtr &context) {
        auto course = EDBaseCourse::courseForCourseID(courseID, database);
        auto request = NSFetchRequest::fetchRequestWithEntityName(EDPost::entityName);
        request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), course));
        request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("weekIdentifier"), false),
                                     NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("publishTime"), false)});
        NSFetchedResultsController controller(request, context, QStringLiteral("weekIdentifier"));
        NSErrorPtr error;
        if (!controller.performFetch(&error)) return size_t(0);
        for (const auto &week : controller.sections())
          for (const auto &post : week->objects())
            benchmark::DoNotOptimize(std::static_pointer_cast<EDPost>(post)->title());
        return controller.sections().size(); // weeks
      });
}

} // namespace

BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LibraryCourseList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoursePostsByWeek)->Unit(benchmark::kMillisecond)->Iterations(5);
