// The course-wide calendar add of 1 000 assignments into an empty calendar file, then the same
// run again with nothing changed, against plain SQLite selecting each event's day and inserting
// the same rows in one transaction. The re-run must write no event: a trigger in the file counts
// every row written.

#include "BenchMemory.h"

#include "Controllers/Notebook/EDCalendarUtil.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSTimeZone.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Services/Calendars/SQLiteCalendarStore.h"
#include "Services/DeviceSettings.h"
#include "Services/ServiceRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <future>

using namespace lumora::bench;

namespace {

constexpr int kCalendarBenchAssignments = 1000, kCalendarBenchPerPost = 10;
const QString kCalendarBenchCourse = QStringLiteral("C1");
constexpr double kCalendarBenchFirstDue = 441763140.0; // 31 December 2014 23:59 UTC

double calendarBenchDue(int i) { return kCalendarBenchFirstDue + (i % 100) * 86400.0; }

qint64 calendarBenchQuery(sqlite3 *db, const char *sql) {
  sqlite3_stmt *st = nullptr;
  qint64 value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    value = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return value;
}

// The baseline: per assignment one lookup of the events of its day and one insert, all in one
// transaction, into a file of the same schema.
bool calendarBenchRaw(const QString &path) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
  bool ok =
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;"
                   "CREATE TABLE events (identifier TEXT PRIMARY KEY, calendar TEXT NOT NULL, title TEXT, "
                   "all_day INTEGER NOT NULL DEFAULT 0, start_date REAL NOT NULL, end_date REAL NOT NULL, url TEXT);"
                   "CREATE INDEX events_start ON events (start_date);BEGIN",
                   nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt *select = nullptr, *insert = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(db, "SELECT identifier, url FROM events WHERE start_date < ? AND end_date >= ?", -1, &select,
                          nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "INSERT INTO events VALUES (?, 'calendar', ?, 1, ?, ?, ?)", -1, &insert, nullptr) ==
           SQLITE_OK;
  for (int i = 0; ok && i < kCalendarBenchAssignments; ++i) {
    const double due = calendarBenchDue(i);
    sqlite3_bind_double(select, 1, due + 86400);
    sqlite3_bind_double(select, 2, due - 86400);
    while (sqlite3_step(select) == SQLITE_ROW) {
    }
    sqlite3_reset(select);
    const QByteArray id = QByteArray::number(i), title = "MarBio: Task " + id, url = "lmr-assignment://C1/A" + id;
    sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, due);
    sqlite3_bind_double(insert, 4, due);
    sqlite3_bind_text(insert, 5, url.constData(), int(url.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(select);
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// A data folder with access granted, an empty calendar file that counts its writes, and a course
// of 1 000 dated assignments. Null when ready, else what failed.
const char *calendarBenchPrepare(const QString &dir, sqlite3 **counter) {
  platform::setDataDirectory(dir);
  QDir().mkpath(QFileInfo(platform::deviceSettingsPath()).path());
  if (!NSPropertyListSerialization::writePropertyListToFile(
          QVariantMap{{platform::kCalendarAccessAnswerSetting, QStringLiteral("granted")}},
          platform::deviceSettingsPath(), NSPropertyListXMLFormat_v1_0, true))
    return "no device settings";
  platform::ServiceRegistry::reset();
  std::promise<bool> answered;
  std::make_shared<EKEventStore>()->requestAccessToEntityType(
      EKEntityTypeEvent, [&](bool granted, const NSErrorPtr &) { answered.set_value(granted); });
  if (!answered.get_future().get()) return "no calendar access";
  if (sqlite3_open(platform::SQLiteCalendarStore::defaultPath().toUtf8().constData(), counter) != SQLITE_OK ||
      sqlite3_exec(*counter,
                   "CREATE TABLE bench_writes (n INTEGER);INSERT INTO bench_writes VALUES (0);"
                   "CREATE TRIGGER bench_insert AFTER INSERT ON events BEGIN UPDATE bench_writes SET n = n + 1; END;"
                   "CREATE TRIGGER bench_update AFTER UPDATE ON events BEGIN UPDATE bench_writes SET n = n + 1; END;"
                   "CREATE TRIGGER bench_delete AFTER DELETE ON events BEGIN UPDATE bench_writes SET n = n + 1; END;",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return "the calendar file cannot count its writes";

  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  auto context = EDCourseLibrary::sharedInstance()->libraryMoc();
  auto course =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
  course->setCourseID(kCalendarBenchCourse);
  course->setShortName(QStringLiteral("MarBio"));
  course->setInSession(true);
  course->setAddAssignmentsToCalendar(true);
  std::shared_ptr<EDPost> post;
  for (int i = 0; i < kCalendarBenchAssignments; ++i) {
    if (i % kCalendarBenchPerPost == 0) {
      post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, context);
      post->setPostID(QStringLiteral("P%1").arg(i / kCalendarBenchPerPost));
      post->setCourse(course);
    }
    auto assignment =
        NSEntityDescription::insertNewObjectForEntityForName<EDAssignment>(EDAssignment::entityName, context);
    assignment->setAssignmentID(QStringLiteral("A%1").arg(i));
    assignment->setMessage(QStringLiteral("Task %1").arg(i));
    assignment->setDueTime(NSDate(calendarBenchDue(i)));
    assignment->setPost(post);
  }
  NSErrorPtr error;
  return context->save(&error) ? nullptr : "the course cannot be stored";
}

void BM_CalendarCourseWideAdd(benchmark::State &state) {
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
  Cost first, again, raw;
  qint64 firstWrites = 0, againWrites = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    sqlite3 *counter = nullptr;
    const char *failed = calendarBenchPrepare(dir.path(), &counter);
    if (!failed) {
      bool ok = true;
      add(raw, measure([&] { ok = calendarBenchRaw(dir.filePath(QStringLiteral("raw.sqlite"))); }));
      if (!ok) failed = "the raw inserts failed";
    }
    if (!failed) {
      add(first, measure([] { EDCalendarUtil::runAddAssignmentsToCalendarForCourseID(kCalendarBenchCourse); }));
      const qint64 written = calendarBenchQuery(counter, "SELECT n FROM bench_writes");
      firstWrites += written;
      if (calendarBenchQuery(counter, "SELECT COUNT(*) FROM events") != kCalendarBenchAssignments)
        failed = "the first run did not write every event";
      add(again, measure([] { EDCalendarUtil::runAddAssignmentsToCalendarForCourseID(kCalendarBenchCourse); }));
      againWrites += calendarBenchQuery(counter, "SELECT n FROM bench_writes") - written;
    }
    sqlite3_close(counter);
    EDCourseLibrary::setSharedInstance(nullptr);
    platform::ServiceRegistry::reset();
    if (failed) return state.SkipWithError(failed);
  }
  NSTimeZone::setDefaultTimeZone(nullptr);
  const double n = double(state.iterations());
  state.counters["first_run_ms"] = first.seconds * 1000 / n;
  state.counters["rerun_ms"] = again.seconds * 1000 / n;
  state.counters["raw_sqlite_ms"] = raw.seconds * 1000 / n;
  state.counters["first_to_raw"] = raw.seconds > 0 ? first.seconds / raw.seconds : 0;
  state.counters["rerun_to_raw"] = raw.seconds > 0 ? again.seconds / raw.seconds : 0;
  state.counters["first_events_written"] = double(firstWrites) / n;
  state.counters["rerun_events_written"] = double(againWrites) / n;
}

} // namespace

BENCHMARK(BM_CalendarCourseWideAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
