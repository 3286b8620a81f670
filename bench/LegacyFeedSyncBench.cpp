// A legacy course's feed of 2 000 episodes (about 5 MB) parsed and merged by the legacy feed sync
// into an empty course, then merged once more unchanged, against the kit's bare parse of the same
// bytes. The transfer is left out: both sides start from the bytes in memory.

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDLegacyCourse.h"
#include "Networking/QVPodcastParser.h"
#include "Sync/EDLegacyRemoteSync.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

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

void BM_LegacyFeedSync(benchmark::State &state) {
  static const QByteArray feed = generatedFeed();
  using Clock = std::chrono::steady_clock;
  double bare = 0, first = 0, again = 0, syncParse = 0;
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
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  const double n = double(state.iterations());
  state.counters["feed_MB"] = feed.size() / 1e6;
  state.counters["bare_parse_ms"] = bare * 1000 / n;
  state.counters["first_sync_ms"] = first * 1000 / n;
  state.counters["unchanged_sync_ms"] = again * 1000 / n;
  state.counters["sync_parse_ms"] = syncParse * 1000 / n / 2;
  state.counters["first_to_bare_parse"] = bare > 0 ? first / bare : 0;
  state.counters["unchanged_to_bare_parse"] = bare > 0 ? again / bare : 0;
}

} // namespace

BENCHMARK(BM_LegacyFeedSync)->Unit(benchmark::kMillisecond)->Iterations(5);
