// The object store against raw SQLite statements doing the same work in the same run: inserting
// 100 000 objects in one save (and, each side alone in a process of its own, its peak memory),
// fetching 10 000 of 100 000 with a predicate and an order, fetching 10 000 rows of several values
// and a to-one by their owner (as a merge reads a course's rows), merging a 10 000-object save
// into a main context, and the fetched-results update after that merge.

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "Foundation/NSNotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

NSManagedObjectModelPtr benchModel() {
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("Item"))
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("size"), NSInteger64AttributeType, {.indexed = true})
      .attribute(QStringLiteral("state"), NSInteger16AttributeType, {.defaultValue = 0});
  return b.build();
}

QString titleFor(int i) { return QStringLiteral("Item %1").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0')); }

struct Stack {
  NSPersistentStoreCoordinatorPtr coordinator;
  NSManagedObjectContextPtr context() const {
    auto c = std::make_shared<NSManagedObjectContext>();
    c->setPersistentStoreCoordinator(coordinator);
    return c;
  }
};

Stack openStack(const QString &path) {
  Stack s{std::make_shared<NSPersistentStoreCoordinator>(benchModel())};
  NSErrorPtr error;
  if (!s.coordinator->addPersistentStoreWithType(NSSQLiteStoreType, {}, path, {}, &error)) s.coordinator.reset();
  return s;
}

bool insertObjects(const Stack &s, int count) {
  auto context = s.context();
  for (int i = 0; i < count; ++i) {
    auto o = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Item"), context);
    o->setValue(titleFor(i), QStringLiteral("title"));
    o->setValue(qlonglong(i), QStringLiteral("size"));
  }
  NSErrorPtr error;
  return context->save(&error);
}

sqlite3 *openRaw(const QString &path) {
  sqlite3 *db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

void rawInsert(const QString &path, int count) {
  sqlite3 *db = openRaw(path);
  sqlite3_exec(db,
               "CREATE TABLE ITEM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZTITLE, ZSIZE, ZSTATE);"
               "CREATE INDEX ITEM_SIZE ON ITEM (ZSIZE)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO ITEM VALUES (?, 1, 1, ?, ?, 0)", -1, &st, nullptr);
  for (int i = 0; i < count; ++i) {
    const QByteArray title = titleFor(i).toUtf8();
    sqlite3_bind_int64(st, 1, i + 1);
    sqlite3_bind_text(st, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, i);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Rows read into values, as a caller of raw SQLite would hold them.
struct RawRow {
  qlonglong pk;
  QString title;
  qlonglong size;
  int state;
};

// Steps a prepared statement (reset first, so it can be reused) into rows.
std::vector<RawRow> rawStep(sqlite3_stmt *st, std::initializer_list<qlonglong> binds) {
  sqlite3_reset(st);
  int i = 1;
  for (auto b : binds)
    sqlite3_bind_int64(st, i++, b);
  std::vector<RawRow> rows;
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.push_back(
        {sqlite3_column_int64(st, 0),
         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1)),
         sqlite3_column_int64(st, 2), sqlite3_column_int(st, 3)});
  return rows;
}

// A warm connection: opened once, its statements prepared once and reused.
struct RawConnection {
  explicit RawConnection(const QString &path) : db(openRaw(path)) {}
  ~RawConnection() {
    for (auto *st : statements)
      sqlite3_finalize(st);
    sqlite3_close(db);
  }
  sqlite3_stmt *prepare(const char *sql) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    statements.push_back(st);
    return st;
  }
  sqlite3 *db;
  std::vector<sqlite3_stmt *> statements;
};

double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096.0 / 1e6;
}

// The peak resident size since the last reset, in MB.
double peakMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0 / 1e6;
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Insert100000InOneSave(benchmark::State &state) {
  constexpr int kCount = 100000;
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    const auto t0 = Clock::now();
    rawInsert(dir.filePath(QStringLiteral("raw.sqlite")), kCount);
    const auto t1 = Clock::now();
    auto stack = openStack(dir.filePath(QStringLiteral("store.sqlite")));
    if (!stack.coordinator || !insertObjects(stack, kCount)) state.SkipWithError("save failed");
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  state.counters["ratio_to_raw_sqlite"] = ours / baseline;
}

// Peak memory is only honest in a fresh process: memory that earlier work freed stays resident
// and is reused without raising the peak. Each side of the insert runs alone in a child process
// of this program, which registers the side's benchmark when this variable names it.
constexpr char kInsertAloneVariable[] = "LUMORA_BENCH_INSERT_ALONE";
constexpr int kAloneCount = 100000;

void BM_Insert100000Alone(benchmark::State &state) {
  const bool raw = qgetenv(kInsertAloneVariable) == "raw";
  for (auto _ : state) {
    QTemporaryDir dir;
    resetPeak();
    const double start = residentMB();
    if (raw) {
      rawInsert(dir.filePath(QStringLiteral("raw.sqlite")), kAloneCount);
    } else {
      auto stack = openStack(dir.filePath(QStringLiteral("store.sqlite")));
      if (!stack.coordinator || !insertObjects(stack, kAloneCount)) state.SkipWithError("save failed");
    }
    state.counters["peak_MB"] = peakMB() - start;
  }
}

[[maybe_unused]] const bool insertAloneRegistered = [] {
  if (qEnvironmentVariableIsSet(kInsertAloneVariable))
    benchmark::RegisterBenchmark("BM_Insert100000Alone", BM_Insert100000Alone)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

// The side's peak above its start, from a child process; negative when the child failed.
double peakAlone(const char *side) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QLatin1String(kInsertAloneVariable), QLatin1String(side));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--benchmark_filter=^BM_Insert100000Alone/"), QStringLiteral("--benchmark_format=json")});
  if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return -1;
  const QJsonArray runs =
      QJsonDocument::fromJson(child.readAllStandardOutput()).object().value(QStringLiteral("benchmarks")).toArray();
  if (runs.size() != 1 || runs[0].toObject().contains(QStringLiteral("error_occurred"))) return -1;
  return runs[0].toObject().value(QStringLiteral("peak_MB")).toDouble(-1);
}

void BM_Insert100000PeakMemory(benchmark::State &state) {
  double raw = 0, store = 0;
  for (auto _ : state) {
    raw = peakAlone("raw");
    store = peakAlone("store");
    if (raw < 0 || store < 0) return state.SkipWithError("a child run failed");
  }
  // Peak memory above the start, for the whole insert and save.
  state.counters["raw_peak_MB"] = raw;
  state.counters["store_peak_MB"] = store;
  state.counters["store_bytes_per_object"] = store * 1e6 / kAloneCount;
}

void BM_Fetch10000Of100000(benchmark::State &state) {
  QTemporaryDir dir;
  const QString raw = dir.filePath(QStringLiteral("raw.sqlite")), path = dir.filePath(QStringLiteral("store.sqlite"));
  rawInsert(raw, 100000);
  auto stack = openStack(path);
  insertObjects(stack, 100000);
  double baseline = 0, ours = 0, grown = 0;
  RawConnection connection(raw);
  sqlite3_stmt *select =
      connection.prepare("SELECT Z_PK, ZTITLE, ZSIZE, ZSTATE FROM ITEM WHERE ZSIZE >= ? AND ZSIZE < ? ORDER BY ZTITLE");
  rawStep(select, {0, 1}); // warm
  {
    // The store's connection is warm too: one fetch before the timed ones.
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Item"));
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("size >= %d AND size < %d"), 0, 1));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)});
    (void)stack.context()->executeFetchRequest(request, nullptr);
  }
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto rows = rawStep(select, {40000, 50000});
    const auto t1 = Clock::now();
    const double before = residentMB();
    const auto t2 = Clock::now();
    auto context = stack.context();
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Item"));
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("size >= %d AND size < %d"), 40000, 50000));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true)});
    NSErrorPtr error;
    auto objects = context->executeFetchRequest(request, &error);
    const auto t3 = Clock::now();
    grown += residentMB() - before;
    if (objects.size() != 10000 || rows.size() != 10000) state.SkipWithError("wrong count");
    baseline += seconds(t0, t1);
    ours += seconds(t2, t3);
  }
  state.counters["ratio_to_raw_sqlite"] = ours / baseline;
  // What holding 10 000 objects costs; the store holds ten times as many rows.
  state.counters["resident_MB_per_10000_objects"] = grown / double(state.iterations());
}

// Rows shaped like a course's: texts, numbers, a date and a to-one, all of one owner, no order.
NSManagedObjectModelPtr ownedModel() {
  NSManagedObjectModelBuilder b;
  b.entity(QStringLiteral("Owner"))
      .attribute(QStringLiteral("name"), NSStringAttributeType)
      .toMany(QStringLiteral("notes"), QStringLiteral("Note"), {.inverse = QStringLiteral("owner")});
  b.entity(QStringLiteral("Note"))
      .attribute(QStringLiteral("noteID"), NSStringAttributeType)
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("body"), NSStringAttributeType)
      .attribute(QStringLiteral("rank"), NSInteger64AttributeType)
      .attribute(QStringLiteral("due"), NSDateAttributeType)
      .attribute(QStringLiteral("read"), NSBooleanAttributeType)
      .toOne(QStringLiteral("owner"), QStringLiteral("Owner"), {.inverse = QStringLiteral("notes")});
  return b.build();
}

struct OwnedRow {
  qlonglong pk;
  QString noteID, title, body;
  qlonglong rank;
  double due;
  bool read;
  qlonglong owner;
};

QString rawText(sqlite3_stmt *st, int column) {
  return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                           sqlite3_column_bytes(st, column));
}

void BM_FetchOwnedRows10000(benchmark::State &state) {
  constexpr int kCount = 10000;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("owned.sqlite"));
  Stack stack{std::make_shared<NSPersistentStoreCoordinator>(ownedModel())};
  NSErrorPtr error;
  if (!stack.coordinator->addPersistentStoreWithType(NSSQLiteStoreType, {}, path, {}, &error))
    return state.SkipWithError("no store");
  {
    auto context = stack.context();
    auto owner = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Owner"), context);
    owner->setValue(QStringLiteral("Owner"), QStringLiteral("name"));
    for (int i = 0; i < kCount; ++i) {
      auto o = NSEntityDescription::insertNewObjectForEntityForName(QStringLiteral("Note"), context);
      o->setValue(QStringLiteral("N%1").arg(i), QStringLiteral("noteID"));
      o->setValue(titleFor(i), QStringLiteral("title"));
      o->setValue(QStringLiteral("A note body of some length, number %1").arg(i), QStringLiteral("body"));
      o->setValue(qlonglong(i), QStringLiteral("rank"));
      o->setValue(QVariant::fromValue(NSDate(1000.0 * i)), QStringLiteral("due"));
      o->setValue(i % 2 == 0, QStringLiteral("read"));
      o->setValue(QVariant::fromValue(owner), QStringLiteral("owner"));
    }
    if (!context->save(&error)) return state.SkipWithError("save failed");
  }
  RawConnection connection(path);
  sqlite3_stmt *select = connection.prepare("SELECT Z_PK, ZNOTEID, ZTITLE, ZBODY, ZRANK, ZDUE, ZREAD, ZR_OWNER "
                                            "FROM ZNOTE WHERE ZR_OWNER = ?");
  auto readRaw = [&] {
    sqlite3_reset(select);
    sqlite3_bind_int64(select, 1, 1);
    std::vector<OwnedRow> rows;
    while (sqlite3_step(select) == SQLITE_ROW)
      rows.push_back({sqlite3_column_int64(select, 0), rawText(select, 1), rawText(select, 2), rawText(select, 3),
                      sqlite3_column_int64(select, 4), sqlite3_column_double(select, 5),
                      sqlite3_column_int(select, 6) != 0, sqlite3_column_int64(select, 7)});
    return rows;
  };
  auto fetch = [&] {
    auto context = stack.context();
    auto owners =
        context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Owner")), nullptr);
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Note"));
    if (!owners.empty())
      request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("owner == %@"), owners.front()));
    request->setReturnsObjectsAsFaults(false);
    return std::pair(context, context->executeFetchRequest(request, nullptr));
  };
  (void)readRaw(); // both connections warm
  (void)fetch();
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      auto rows = readRaw();
      benchmark::DoNotOptimize(rows);
      if (rows.size() != kCount) state.SkipWithError("wrong raw count");
    }
    const auto t1 = Clock::now();
    {
      // The context and its objects go away inside the timing, as a merge's do.
      auto [context, objects] = fetch();
      if (objects.size() != kCount) state.SkipWithError("wrong count");
    }
    const auto t2 = Clock::now();
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  state.counters["ratio_to_raw_sqlite"] = ours / baseline;
}

// A main context holding 10 000 objects (and optionally a fetched-results controller over them)
// merges a background save that changed all of them. The baseline re-reads the same rows on a
// warm connection and, for the controller, sorts them and diffs them against the old order.
void mergeBenchmark(benchmark::State &state, bool withController) {
  QTemporaryDir dir;
  const QString raw = dir.filePath(QStringLiteral("raw.sqlite")), path = dir.filePath(QStringLiteral("store.sqlite"));
  rawInsert(raw, 10000);
  auto stack = openStack(path);
  insertObjects(stack, 10000);
  RawConnection connection(raw);
  sqlite3_stmt *range = connection.prepare("SELECT Z_PK, ZTITLE, ZSIZE, ZSTATE FROM ITEM WHERE Z_PK >= ? AND Z_PK < ?");
  rawStep(range, {0, 1}); // warm
  // The old placement by row, as a controller holds it.
  std::vector<int> oldIndex(10001);
  for (int pk = 1; pk <= 10000; ++pk)
    oldIndex[pk] = pk - 1;
  double baseline = 0, ours = 0;
  int round = 0;
  for (auto _ : state) {
    auto main = stack.context();
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("Item"));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("size"), true)});
    auto controller = std::make_shared<NSFetchedResultsController>(request, main);
    auto fetched = main->executeFetchRequest(request, nullptr);
    if (withController && !controller->performFetch(nullptr)) state.SkipWithError("fetch failed");
    auto background = stack.context();
    for (auto &o : background->executeFetchRequest(request, nullptr))
      o->setValue(o->valueForKey(QStringLiteral("state")).toInt() + 1 + round, QStringLiteral("state"));
    ++round;
    // The did-save user info, as the notification carries it.
    QVariantMap saved;
    int token = 0;
    NSNotificationCenter::defaultCenter()->addObserver(
        &token, [&](const NSNotification &n) { saved = n.userInfo(); }, NSManagedObjectContextDidSaveNotification,
        NSNotificationObject(background).unowned());
    NSErrorPtr error;
    if (!background->save(&error)) state.SkipWithError("save failed");
    NSNotificationCenter::defaultCenter()->removeObserver(&token);
    const auto t0 = Clock::now();
    std::vector<RawRow> rows;
    rows.reserve(10000);
    for (int pk = 1; pk <= 10000; pk += 500)
      for (auto &row : rawStep(range, {pk, pk + 500}))
        rows.push_back(std::move(row));
    if (withController) {
      std::stable_sort(rows.begin(), rows.end(), [](const RawRow &a, const RawRow &b) { return a.size < b.size; });
      std::vector<std::pair<int, int>> moves;
      for (int i = 0; i < int(rows.size()); ++i)
        if (oldIndex[rows[i].pk] != i) moves.emplace_back(oldIndex[rows[i].pk], i);
      benchmark::DoNotOptimize(moves);
    }
    benchmark::DoNotOptimize(rows);
    const auto t1 = Clock::now();
    main->mergeChangesFromSaveUserInfo(saved);
    const auto t2 = Clock::now();
    if (withController && controller->fetchedObjects().size() != 10000) state.SkipWithError("controller lost objects");
    baseline += seconds(t0, t1);
    ours += seconds(t1, t2);
  }
  state.counters["ratio_to_raw_sqlite"] = ours / baseline;
}

void BM_Merge10000IntoMainContext(benchmark::State &state) { mergeBenchmark(state, false); }
void BM_FetchedResultsUpdateAfterMerge(benchmark::State &state) { mergeBenchmark(state, true); }

} // namespace

BENCHMARK(BM_Insert100000InOneSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Insert100000PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Fetch10000Of100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FetchOwnedRows10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Merge10000IntoMainContext)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FetchedResultsUpdateAfterMerge)->Unit(benchmark::kMillisecond)->Iterations(3);
