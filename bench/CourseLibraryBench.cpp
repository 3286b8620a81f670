// A library of 100 courses holding 20 000 posts and 10 000 materials, refreshed in one full pass
// of the course library (every course's sync asks the fixture for its difference, which is empty,
// and merges nothing), against the same 100 plain requests to the fixture, one at a time as the
// library's serial queue sends them, plus raw SQLite reads of the same course, post and material
// rows. Times and peak memory are reported with their ratio.

#include "BenchMemory.h"
#include "RawSQLite.h"

#include "CourseDirectoryFixture.h"
#include "FakeStoreAccounts.h"
#include "FixtureServer.h"
#include "ServiceRegistryScope.h"
#include "StoreFixtureRoutes.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Store/KSAccount.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

using namespace lumora::bench;
using namespace lumora::test;

namespace {

constexpr int kCourses = 100, kPostsPerCourse = 200, kMaterialsPerCourse = 100;

QString courseID(int i) { return QStringLiteral("lib%1").arg(i, 3, 10, QLatin1Char('0')); }

void fillCourse(FixtureScenario::Course course) {
  const QString id = course.id();
  course.putRecord(CourseList::Topics, {{"externalId", id + "-t"}, {"name", "Unit"}, {"rank", 1}});
  for (int m = 0; m < kMaterialsPerCourse; ++m)
    course.putRecord(CourseList::Materials,
                     {{"externalId", QStringLiteral("%1-m%2").arg(id).arg(m)},
                      {"name", QStringLiteral("Notes %1").arg(m)},
                      {"materialOrigin", "upload"},
                      {"mediaType", "doc"},
                      {"referenceLocation", QStringLiteral("https://uploads.other.test/%1/%2.pdf").arg(id).arg(m)},
                      {"fileName", QStringLiteral("%1.pdf").arg(m)},
                      {"fileSize", 1000 + m},
                      {"rank", m}});
  for (int p = 0; p < kPostsPerCourse; ++p)
    course.putRecord(CourseList::Posts, {{"externalId", QStringLiteral("%1-p%2").arg(id).arg(p)},
                                         {"title", QStringLiteral("Read part %1").arg(p)},
                                         {"message", QStringLiteral("<p>Chapter %1</p>").arg(p)},
                                         {"topic", id + "-t"},
                                         {"rankForTopic", p}});
}

// Runs the main thread's events until `done`, at most a minute.
bool pumpUntil(const std::function<bool()> &done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  return true;
}

bool runSyncs(const std::shared_ptr<EDCourseLibrary> &library, const std::vector<EDEnhancedCourseSyncPtr> &syncs) {
  for (const auto &sync : syncs)
    library->queueEnhancedCourseSyncOperation(sync);
  return pumpUntil([&] { return library->syncQueue()->operationCount() == 0; });
}

// The baseline's requests: what each course sync asks, one after the other, with the identity.
int plainRequests(FixtureServer &server, const QStringList &urls) {
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates({FixtureServer::certificateAuthority()});
  const auto account = defaultStoreFixtureAccount();
  int ok = 0;
  for (const QString &url : urls) {
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(tls);
    request.setRawHeader("X-Store-DSID", QByteArray::number(qulonglong(account.dsid)));
    request.setRawHeader("X-Store-Token", account.token);
    QEventLoop loop;
    QNetworkReply *reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    benchmark::DoNotOptimize(body.data());
    if (reply->error() == QNetworkReply::NoError && !body.isEmpty()) ++ok;
    reply->deleteLater();
  }
  return ok;
}

// The baseline's reads: every column of the courses, their posts and their materials.
qint64 rawReads(const QString &path) {
  RawSQLite db(path);
  if (!db.ok()) return -1;
  qint64 values = 0;
  auto readAll = [&](sqlite3_stmt *st, qint64 key) {
    RawSQLite::bindInt(st, 1, key);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++values;
      }
    sqlite3_reset(st);
  };
  sqlite3_stmt *course = db.prepare("SELECT * FROM ZEDBASECOURSE WHERE Z_PK = ?");
  sqlite3_stmt *posts = db.prepare("SELECT * FROM ZEDPOST WHERE ZR_COURSE = ?");
  sqlite3_stmt *materials = db.prepare("SELECT * FROM ZEDMATERIAL WHERE ZR_COURSE = ?");
  sqlite3_stmt *keys = db.prepare("SELECT Z_PK FROM ZEDBASECOURSE WHERE ZCOURSEID IS NOT NULL");
  std::vector<qint64> coursePKs;
  while (keys && sqlite3_step(keys) == SQLITE_ROW)
    coursePKs.push_back(sqlite3_column_int64(keys, 0));
  for (const qint64 pk : coursePKs)
    for (sqlite3_stmt *st : {course, posts, materials})
      readAll(st, pk);
  for (sqlite3_stmt *st : {course, posts, materials, keys})
    sqlite3_finalize(st);
  return db.ok() ? values : -1;
}

qint64 count(const std::shared_ptr<EDCourseLibrary> &library, const QString &entity) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  NSErrorPtr error;
  return qint64(library->libraryDb()->newManagedObjectContext()->countForFetchRequest(request, &error));
}

void BM_CourseLibraryRefreshPass(benchmark::State &state) {
  QTemporaryDir dir;
  platform::setDataDirectory(dir.path());
  platform::setNetworkStatus(1);
  NSUserDefaults::resetStandardUserDefaults();
  FixtureServer server;
  server.useForURLLoading();
  addStoreRoutes(server);
  addCourseDirectoryRoutes(server);
  ScopedFake<FakeStoreAccounts> accounts;
  const auto student = defaultStoreFixtureAccount();
  accounts->switchTo(std::make_shared<KSAccount>(student.dsid, student.name), student.token);
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  const auto library = EDCourseLibrary::sharedInstance();

  // The library: each course enrolled (shelf payload) and synced whole.
  QStringList urls;
  for (int i = 0; i < kCourses; ++i)
    fillCourse(server.scenario().course(courseID(i)));
  std::vector<EDEnhancedCourseSyncPtr> enrolments, fills;
  for (int i = 0; i < kCourses; ++i) {
    enrolments.push_back(std::make_shared<EDEnhancedCourseSync>(NSURL::URLWithString(fixtureCourseURL(courseID(i)))));
    fills.push_back(std::make_shared<EDEnhancedCourseSync>(courseID(i)));
    urls << fixtureCourseURL(courseID(i)) + QStringLiteral("?pt=v&v=") +
                server.scenario().course(courseID(i)).versionName();
  }
  if (!runSyncs(library, enrolments) || !runSyncs(library, fills))
    return state.SkipWithError("the library was not built");
  const qint64 posts = count(library, QStringLiteral("EDPost")),
               materials = count(library, QStringLiteral("EDMaterial"));
  if (posts != kCourses * kPostsPerCourse || materials != kCourses * kMaterialsPerCourse)
    return state.SkipWithError("the library does not hold every post and material");
  const QString storePath = library->libraryDb()->storePath();

  Cost pass, plain, reads;
  for (auto _ : state) {
    server.clearRequests();
    bool passOK = false;
    add(pass, measure([&] {
          library->refreshEnhancedCoursesInDatabase();
          passOK = pumpUntil(
              [&] { return !library->refreshingEnhancedCourses() && library->syncQueue()->operationCount() == 0; });
        }));
    if (!passOK || courseRequests(server).size() != size_t(kCourses))
      return state.SkipWithError("the refresh pass did not ask for every course");
    int answered = 0;
    add(plain, measure([&] { answered = plainRequests(server, urls); }));
    qint64 values = 0;
    add(reads, measure([&] { values = rawReads(storePath); }));
    if (answered != kCourses || values <= 0) return state.SkipWithError("the baseline failed");
  }
  if (count(library, QStringLiteral("EDPost")) != posts) return state.SkipWithError("the pass changed the library");
  const double n = double(state.iterations());
  const double baseline = plain.seconds + reads.seconds;
  state.counters["refresh_pass_ms"] = pass.seconds * 1000 / n;
  state.counters["plain_requests_ms"] = plain.seconds * 1000 / n;
  state.counters["raw_sqlite_reads_ms"] = reads.seconds * 1000 / n;
  state.counters["pass_to_baseline"] = baseline > 0 ? pass.seconds / baseline : 0;
  state.counters["pass_peak_MB"] = pass.peakMB / n;
  state.counters["baseline_peak_MB"] = (plain.peakMB + reads.peakMB) / n;
  library->syncQueue()->cancelAllOperations();
  EDCourseLibrary::setSharedInstance(nullptr);
}

} // namespace

BENCHMARK(BM_CourseLibraryRefreshPass)->Unit(benchmark::kMillisecond)->Iterations(5);
