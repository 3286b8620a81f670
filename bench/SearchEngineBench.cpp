// Local search over the search library at full size (100 courses, 20 000 posts with assignments,
// 3 000 materials, pages, topics, 10 000 notes): the course and content setups through the text
// index against the same setups through the store's per-row [cd] scan, in the same run; and a
// whole search to its ended session, the index's build time and size, and how soon a cancelled
// search lets go of its queue.

#include "BenchMemory.h"
#include "SearchLibraryFixture.h"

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

void BM_SearchEngine(benchmark::State &state) {
  searchLibrary();
  std::vector<EDSearchSetup> setups = EDSearchEngine::courseSetups();
  for (auto &s : EDSearchEngine::contentSetups(QString()))
    setups.push_back(std::move(s));
  const auto scans = scanned(setups);
  // "quokka", a common three-letter string of the filler, a phrase.
  const QStringList queries{QStringLiteral("quokka"), QStringLiteral("ter"), QStringLiteral("river stone")};
  double indexed = 0, scan = 0, whole = 0, build = 0, cancel = 0, peak = 0;
  for (auto _ : state) {
    EDSearchTextIndex::sharedInstance()->invalidate();
    const Cost built = measure([&] { runSetups(setups, queries[0]); });
    const Cost warm = measure([&] { runSetups(setups, queries[0]); });
    build += built.seconds - warm.seconds;
    peak = std::max(peak, built.peakMB);
    for (const QString &q : queries) {
      std::size_t a = 0, b = 0;
      indexed += measure([&] { a = runSetups(setups, q); }).seconds;
      scan += measure([&] { b = runSetups(scans, q); }).seconds;
      if (a != b) state.SkipWithError("the index and the scan disagree");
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
  state.counters["index_ratio_to_scan"] = indexed / scan;
  state.counters["whole_search_ms"] = 1000 * whole / (n * queries.size());
  state.counters["index_build_ms"] = 1000 * build / n;
  state.counters["index_MB"] = double(EDSearchTextIndex::sharedInstance()->byteSize()) / (1024.0 * 1024.0);
  state.counters["build_peak_MB"] = peak;
  state.counters["cancel_ms"] = 1000 * cancel / n;
}

} // namespace

// Five repetitions for the report: --benchmark_repetitions=5.
BENCHMARK(BM_SearchEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
