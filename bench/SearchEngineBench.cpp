// Local search over the search library at full size (100 courses, 20 000 posts with assignments,
// 3 000 materials, pages, topics, 10 000 notes): the course and content setups through the text
// index against the same setups through FTS5 trigram tables over the same folded texts (one MATCH
// per criterion with the setups' joins, relevance summed and sorted) and through the store's
// per-row [cd] scan, in the same run; and a whole search to its ended session, the index's build
// time and size, and how soon a cancelled search lets go of its queue.

#include "BenchMemory.h"
#include "RawSQLite.h"
#include "SearchLibraryFixture.h"

#include "CoreData/NSPredicate.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Search/EDSearchEngine.h"
#include "Controllers/Search/EDSearchTextIndex.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Foundation/NSPathUtilities.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace lumora::bench;
using namespace lumora::test;

namespace {

struct SearchLibrary {
  QTemporaryDir dir;
  std::shared_ptr<EDCourseLibrary> library;
  SearchLibrary() {
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    AEAnnotationProvider::sharedInstance()->loadCoreData();
    seedSearchLibrary(library->libraryMoc(), AEAnnotationProvider::sharedInstance()->newManagedObjectContext(),
                      SearchLibraryScale{});
  }
};

SearchLibrary &searchLibrary() {
  static SearchLibrary shared;
  return shared;
}

// The same setups with every criterion made opaque to the index (no attribute or member key to
// index by): the store tests each row with its [cd] function.
std::vector<EDSearchSetup> scanned(std::vector<EDSearchSetup> setups) {
  for (auto &setup : setups)
    for (auto &c : setup.criteria)
      c = EDSearchCriteria::searchCriteriaWithPredicateWeightPropertyKeyPathSecondaryKeyPath(
          c->predicate(), c->relevanceWeight(), c->propertyKeyPath(), QString());
  return setups;
}

// The FTS5 side: a trigram table per searched attribute, filled with the store's fold of each
// row's text, and per criterion one MATCH joined to its row and course as the setups' predicates
// join them. CROSS JOIN keeps the MATCH outermost: the planner would otherwise probe the FTS table
// once per row of the joined table.
class Fts5Search {
public:
  explicit Fts5Search(const QString &storePath) : m_raw(storePath) {
    m_raw.exec("ATTACH ':memory:' AS fts");
    m_enhanced = m_raw.entity(QStringLiteral("EDEnhancedCourse"));
    m_legacy = m_raw.entity(QStringLiteral("EDLegacyCourse"));
  }
  bool ok() const { return m_raw.ok(); }

  void build() {
    for (const Column &c : columns()) {
      const QByteArray table = "fts." + c.name;
      m_raw.exec(("DROP TABLE IF EXISTS " + table).constData());
      m_raw.exec(("CREATE VIRTUAL TABLE " + table + " USING fts5(t, tokenize='trigram')").constData());
      sqlite3_stmt *read = m_raw.prepare(("SELECT Z_PK, " + c.column + " FROM " + c.table + " WHERE " + c.column +
                                          " IS NOT NULL").constData());
      sqlite3_stmt *insert = m_raw.prepare(("INSERT INTO " + table + " (rowid, t) VALUES (?, ?)").constData());
      m_raw.exec("BEGIN");
      while (read && sqlite3_step(read) == SQLITE_ROW) {
        RawSQLite::bindInt(insert, 1, sqlite3_column_int64(read, 0));
        RawSQLite::bindText(insert, 2, fold(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1)))));
        m_raw.step(insert);
      }
      m_raw.exec("COMMIT");
      sqlite3_finalize(read);
      sqlite3_finalize(insert);
    }
  }
  double megabytes() {
    return double(m_raw.queryInt("PRAGMA fts.page_count") * m_raw.queryInt("PRAGMA fts.page_size")) / (1024.0 * 1024.0);
  }

  // Hits over all setups, each kind's objects scored and sorted as the engine does.
  std::size_t run(const QString &query) {
    const QString phrase = u'"' + fold(query).replace(u'"', QStringLiteral("\"\"")) + u'"';
    std::size_t hits = 0;
    const QByteArray visible = "c.ZHIDDEN = 0";
    for (const QByteArray &courseFilter : {"c.Z_ENT = " + QByteArray::number(m_enhanced) + " AND c.ZVERSIONSYNCED IS NOT NULL",
                                           "c.Z_ENT = " + QByteArray::number(m_legacy)}) {
      Scores scores;
      for (const char *name : {"course_short", "course_long", "course_institution"})
        match(scores, QByteArray("SELECT c.Z_PK FROM fts.") + name + " f CROSS JOIN ZEDBASECOURSE c ON c.Z_PK = f.rowid "
                      "WHERE f.t MATCH ? AND " + visible + " AND " + courseFilter, phrase, 50);
      hits += sorted(scores);
    }
    auto inCourse = [&](const char *table, const char *fts, std::uint32_t weight, Scores &scores,
                        const QByteArray &extra = {}) {
      match(scores, QByteArray("SELECT o.Z_PK FROM fts.") + fts + " f CROSS JOIN " + table + " o ON o.Z_PK = f.rowid "
                    "CROSS JOIN ZEDBASECOURSE c ON o.ZR_COURSE = c.Z_PK WHERE f.t MATCH ? AND " + visible + extra, phrase, weight);
    };
    Scores posts;
    inCourse("ZEDPOST", "post_title", 80, posts);
    inCourse("ZEDPOST", "post_message", 40, posts);
    match(posts, "SELECT DISTINCT p.Z_PK FROM fts.assignment_message f CROSS JOIN ZEDASSIGNMENT a ON a.Z_PK = f.rowid "
                 "CROSS JOIN ZEDPOST p ON a.ZR_POST = p.Z_PK CROSS JOIN ZEDBASECOURSE c ON p.ZR_COURSE = c.Z_PK "
                 "WHERE f.t MATCH ? AND " + visible, phrase, 60);
    hits += sorted(posts);
    Scores materials;
    const QByteArray held = " AND (c.ZSUBSCRIBED = 1 OR o.ZDOWNLOADSTATE = 4)";
    inCourse("ZEDMATERIAL", "material_title", 80, materials, held);
    inCourse("ZEDMATERIAL", "material_attribution", 60, materials, held);
    inCourse("ZEDMATERIAL", "material_description", 40, materials, held);
    hits += sorted(materials);
    Scores pages, topics;
    inCourse("ZEDWEBPAGE", "page_title", 80, pages);
    inCourse("ZEDWEBPAGE", "page_body", 40, pages);
    hits += sorted(pages);
    inCourse("ZEDTOPIC", "topic_name", 40, topics);
    hits += sorted(topics);
    return hits;
  }

private:
  struct Column {
    QByteArray name, table, column;
  };
  using Scores = QHash<qint64, std::uint32_t>;
  static std::vector<Column> columns() {
    return {{"course_short", "ZEDBASECOURSE", "ZSHORTNAME"},
            {"course_long", "ZEDBASECOURSE", "ZLONGNAME"},
            {"course_institution", "ZEDBASECOURSE", "ZINSTITUTIONNAME"},
            {"post_title", "ZEDPOST", "ZTITLE"},
            {"post_message", "ZEDPOST", "ZPLAINTEXTMESSAGE"},
            {"assignment_message", "ZEDASSIGNMENT", "ZMESSAGE"},
            {"material_title", "ZEDMATERIAL", "ZTITLE"},
            {"material_attribution", "ZEDMATERIAL", "ZATTRIBUTION"},
            {"material_description", "ZEDMATERIAL", "ZMATERIALDESCRIPTION"},
            {"page_title", "ZEDWEBPAGE", "ZTITLE"},
            {"page_body", "ZEDWEBPAGE", "ZPLAINTEXTBODY"},
            {"topic_name", "ZEDTOPIC", "ZNAME"}};
  }
  static QString fold(const QString &text) {
    return coredata::foldString(text, NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);
  }
  void match(Scores &scores, const QByteArray &sql, const QString &phrase, std::uint32_t weight) {
    sqlite3_stmt *st = m_raw.prepare(sql.constData());
    RawSQLite::bindText(st, 1, phrase);
    while (st && sqlite3_step(st) == SQLITE_ROW) scores[sqlite3_column_int64(st, 0)] += weight;
    sqlite3_finalize(st);
  }
  static std::size_t sorted(const Scores &scores) {
    std::vector<std::pair<std::uint32_t, qint64>> order;
    order.reserve(scores.size());
    for (auto it = scores.begin(); it != scores.end(); ++it) order.emplace_back(it.value(), it.key());
    std::sort(order.begin(), order.end(), std::greater<>());
    return order.size();
  }

  RawSQLite m_raw;
  qint64 m_enhanced = 0, m_legacy = 0;
};

std::size_t runSetups(const std::vector<EDSearchSetup> &setups, const QString &query) {
  const auto moc = EDCourseLibrary::sharedInstance()->libraryDb()->newManagedObjectContext();
  const auto session = EDSearchSession::initWithSearchString(query);
  std::size_t hits = 0;
  for (const auto &setup : setups)
    if (const auto r = EDSearchEngine::searchWithSetupSearchStringInMOCSession(setup, query, moc, session))
      hits += r->size();
  return hits;
}

double wholeSearch(const QString &query) {
  const auto engine = EDSearchEngine::sharedInstance();
  const auto t0 = std::chrono::steady_clock::now();
  engine->searchWithStringOptionsCompletionBlock(query, {}, [](const EDSearchSessionPtr &) {});
  engine->searchQueue()->waitUntilAllOperationsAreFinished();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// With the scan (its per-row assignments join takes minutes a search at this size) or without.
void searchEngine(benchmark::State &state, bool withScan) {
  searchLibrary();
  std::vector<EDSearchSetup> setups = EDSearchEngine::courseSetups();
  for (auto &s : EDSearchEngine::contentSetups(QString()))
    setups.push_back(std::move(s));
  const auto scans = scanned(setups);
  // "quokka", a common three-letter string of the filler, a phrase.
  const QStringList queries{QStringLiteral("quokka"), QStringLiteral("ter"), QStringLiteral("river stone")};
  double indexed = 0, scan = 0, fts = 0, whole = 0, build = 0, ftsBuild = 0, cancel = 0, peak = 0;
  Fts5Search fts5(EDCourseLibrary::sharedInstance()->libraryDb()->storePath());
  for (auto _ : state) {
    ftsBuild += measure([&] { fts5.build(); }).seconds;
    if (!fts5.ok()) state.SkipWithError("the FTS5 tables could not be built");
    EDSearchTextIndex::sharedInstance()->invalidate();
    const Cost built = measure([&] { runSetups(setups, queries[0]); });
    const Cost warm = measure([&] { runSetups(setups, queries[0]); });
    build += built.seconds - warm.seconds;
    peak = std::max(peak, built.peakMB);
    for (const QString &q : queries) {
      std::size_t a = 0, b = 0;
      indexed += measure([&] { a = runSetups(setups, q); }).seconds;
      if (withScan) scan += measure([&] { b = runSetups(scans, q); }).seconds;
      else b = a;
      std::size_t c = 0;
      fts += measure([&] { c = fts5.run(q); }).seconds;
      if (a != b) state.SkipWithError("the index and the scan disagree");
      if (a != c) state.SkipWithError(("the index and FTS5 disagree on " + q.toStdString() + ": " + std::to_string(a) +
                                       " and " + std::to_string(c)).c_str());
      whole += wholeSearch(q);
    }
    // A search cancelled as soon as it is queued: the time its queue takes to let go.
    const auto engine = EDSearchEngine::sharedInstance();
    engine->searchWithStringOptionsCompletionBlock(queries[1], {}, [](const EDSearchSessionPtr &) {});
    const auto queue = engine->searchQueue();
    const auto t0 = std::chrono::steady_clock::now();
    engine->cancelSearches();
    queue->waitUntilAllOperationsAreFinished();
    cancel += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double n = double(state.iterations());
  if (withScan) state.counters["index_ratio_to_scan"] = indexed / scan;
  state.counters["index_ratio_to_fts5"] = indexed / fts;
  state.counters["fts5_build_ms"] = 1000 * ftsBuild / n;
  state.counters["fts5_MB"] = fts5.megabytes();
  state.counters["whole_search_ms"] = 1000 * whole / (n * queries.size());
  state.counters["index_build_ms"] = 1000 * build / n;
  state.counters["index_MB"] = double(EDSearchTextIndex::sharedInstance()->byteSize()) / (1024.0 * 1024.0);
  state.counters["build_peak_MB"] = peak;
  state.counters["cancel_ms"] = 1000 * cancel / n;
}

void BM_SearchEngine(benchmark::State &state) { searchEngine(state, true); }
void BM_SearchIndexAgainstFts5(benchmark::State &state) { searchEngine(state, false); }

} // namespace

// Five repetitions for the report: --benchmark_repetitions=5.
BENCHMARK(BM_SearchEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchIndexAgainstFts5)->Unit(benchmark::kMillisecond)->Iterations(1);
