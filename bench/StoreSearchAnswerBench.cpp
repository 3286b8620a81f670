// The teacher's store search on the tablet: one search answered with 10 groups of 3 hits (every
// kind of the "All" filter, each with more in the store), each group's hits looked up, mapped,
// sorted into sections and the sheet's table drawn, from the search button to the drawn frame,
// through the fixture server's search and lookup routes; against Qt parsing the same search and
// lookup answers plus a bare QPainter drawing the same visible rows (picture box, name, artist,
// price, a star strip for the rated kinds), in the same run. Goal: at most 3 times the baseline.
// Star strips are drawn once per rating, so later searches reuse them.
// The search's own requests are also replayed as plain loads in the order they must go (the
// search, then its lookups), unparsed: no client can answer before they return, so that time plus
// the baseline is the least any search can cost here ("floor_ratio").

#include "BenchDevice.h"
#include "TeacherFixtureBench.h"

#include "Controllers/Teacher/Import/EDStoreHitRows.h"
#include "Controllers/Teacher/Import/EDStoreSearchMaterialViewController.h"
#include "Controllers/Teacher/Import/EDTeacherImportScreens.h"
#include "Device/QVDevice.h"
#include "Shell/Controllers/EDModalNavigationViewController.h"
#include "Teacher/EDStoreSearchMaterialResults.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/NSURLResponse.h"

#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using namespace lumora::bench;
using Clock = std::chrono::steady_clock;

constexpr int kHitsPerGroup = 3, kItemsPerKind = 5;
const char *const kStoreSearchAnswerBench_kinds[] = {"LumoraMaterial", "LumoraPodcastEpisode", "iPadSoftware",
                                                     "software",       "ebook",                "podcastEpisode",
                                                     "song",           "musicVideo",           "tvEpisode",
                                                     "movie"};
constexpr int kKinds = int(std::size(kStoreSearchAnswerBench_kinds));

bool StoreSearchAnswerBench_rated(int kind) { return kind == 2 || kind == 3 || kind == 4 || kind == 9; }

QVariantMap StoreSearchAnswerBench_record(int kind, int i) {
  const QVariantList offers{QVariantMap{{"price", i ? 0.99 * i : 0.0}, {"priceFormatted", i ? QStringLiteral("$%1").arg(0.99 * i) : QStringLiteral("Free")}}};
  QVariantMap record{{"artistName", QStringLiteral("Lumora Lab %1").arg(kind)},
                     {"offers", offers},
                     {"description", QStringLiteral("Light, lenses and the eye, part %1.").arg(i)}};
  if (StoreSearchAnswerBench_rated(kind))
    record.insert("userRating", QVariantMap{{"valueCurrentVersion", 0.15 * (i + 1)}, {"value", 0.2 * (i + 1)}, {"ratingCount", 10 * i}});
  return record;
}

// The answers the fixture gives for the search and each group's lookup, as bytes.
QList<QByteArray> StoreSearchAnswerBench_answers() {
  QVariantList bubbles;
  QList<QByteArray> answers;
  for (int k = 0; k < kKinds; ++k) {
    QVariantList ids;
    QVariantMap results;
    for (int i = 0; i < kHitsPerGroup; ++i) {
      const quint64 id = 70000 + quint64(k) * 100 + quint64(i);
      ids.append(id);
      QVariantMap record = StoreSearchAnswerBench_record(k, i);
      record.insert("id", QString::number(id));
      record.insert("kind", QString::fromLatin1(kStoreSearchAnswerBench_kinds[k]));
      record.insert("name", QStringLiteral("Optics %1 %2").arg(k).arg(i));
      results.insert(QString::number(id), record);
    }
    bubbles.append(QVariantMap{{"name", QString::fromLatin1(kStoreSearchAnswerBench_kinds[k])}, {"totalCount", kItemsPerKind}, {"results", ids}});
    answers.append(QJsonDocument::fromVariant(QVariantMap{{"results", results}}).toJson(QJsonDocument::Compact));
  }
  answers.prepend(QJsonDocument::fromVariant(QVariantMap{{"query", "optics"}, {"bubbles", bubbles}}).toJson(QJsonDocument::Compact));
  return answers;
}

// Qt's parse of every answer and a bare drawing of the rows that fit the table.
void StoreSearchAnswerBench_bare(const QList<QByteArray> &answers, QImage &canvas, const QImage &stars) {
  std::vector<QJsonObject> parsed;
  for (const QByteArray &answer : answers) parsed.push_back(QJsonDocument::fromJson(answer).object());
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  const QFont title(QStringLiteral("Helvetica"), 16, QFont::Bold), detail(QStringLiteral("Helvetica"), 13);
  qreal y = 0;
  for (int k = 0; k < kKinds && y < canvas.height(); ++k) {
    painter.setFont(title);
    painter.drawText(QRectF(15, y, canvas.width() - 30, 30), Qt::AlignVCenter, QString::fromLatin1(kStoreSearchAnswerBench_kinds[k]));
    y += 30;
    const QJsonObject results = parsed[std::size_t(k) + 1].value(QStringLiteral("results")).toObject();
    for (auto it = results.begin(); it != results.end() && y < canvas.height(); ++it, y += EDStoreHitRows::kRowHeight) {
      const QJsonObject item = it.value().toObject();
      painter.fillRect(QRectF(15, y + 10, 78, 78), QColor(220, 220, 220));
      painter.setFont(title);
      painter.drawText(QRectF(105, y + 10, canvas.width() - 220, 22), item.value(QStringLiteral("name")).toString());
      painter.setFont(detail);
      painter.drawText(QRectF(105, y + 34, canvas.width() - 220, 18), item.value(QStringLiteral("artistName")).toString());
      const QJsonObject offer = item.value(QStringLiteral("offers")).toArray().first().toObject();
      painter.drawRoundedRect(QRectF(canvas.width() - 100, y + 34, 80, 26), 4, 4);
      painter.drawText(QRectF(canvas.width() - 100, y + 34, 80, 26), Qt::AlignCenter, offer.value(QStringLiteral("priceFormatted")).toString());
      if (StoreSearchAnswerBench_rated(k)) painter.drawImage(QPointF(105, y + 58), stars);
      painter.drawLine(QPointF(15, y + EDStoreHitRows::kRowHeight), QPointF(canvas.width(), y + EDStoreHitRows::kRowHeight));
    }
  }
}

// A recorded request as a plain load: same method, target, fields (but those of the connection) and body.
NSURLRequest StoreSearchAnswerBench_replay(const lumora::test::FixtureRequest &record) {
  // A request sent through a proxy names its whole URL.
  const QString target = QString::fromLatin1(record.target);
  const QString url = target.startsWith(u'/') ? QStringLiteral("%1://%2%3").arg(record.tls ? "https" : "http", record.host, target) : target;
  NSMutableURLRequest request(NSURL::URLWithString(url));
  request.setHTTPMethod(QString::fromLatin1(record.method));
  for (const auto &[name, value] : record.headers) {
    const QByteArray lower = name.toLower();
    if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "transfer-encoding") continue;
    request.setValueForHTTPHeaderField(QString::fromLatin1(value), QString::fromLatin1(name));
  }
  if (!record.body.isEmpty()) request.setHTTPBody(record.body);
  request.setHTTPShouldHandleCookies(false);
  return request;
}

// Loads the requests in one wave on the URL loading thread and waits, unparsed, for every answer.
bool StoreSearchAnswerBench_load(const std::vector<NSURLRequest> &wave) {
  struct Wave {
    std::mutex mutex;
    std::condition_variable done;
    int left = 0, failed = 0;
  };
  auto state = std::make_shared<Wave>();
  state->left = int(wave.size());
  std::vector<std::shared_ptr<platform::URLResponseCollector>> collectors;
  for (const NSURLRequest &request : wave) {
    auto collector = std::make_shared<platform::URLResponseCollector>();
    collector->done = [state](platform::URLResponseCollector &c) {
      const auto *http = dynamic_cast<const NSHTTPURLResponse *>(c.response.get());
      std::lock_guard lock(state->mutex);
      state->failed += c.error || !http || http->statusCode() != 200;
      if (--state->left == 0) state->done.notify_all();
    };
    collectors.push_back(collector);
    platform::performOnURLLoadingThread([collector, request] { platform::URLResponseCollector::start(collector, request); });
  }
  std::unique_lock lock(state->mutex);
  if (!state->done.wait_for(lock, std::chrono::seconds(60), [&] { return state->left == 0; })) {
    lock.unlock();
    for (const auto &collector : collectors) platform::performOnURLLoadingThread([collector] { collector->cancel(); });
    return false;
  }
  return state->failed == 0;
}

void BM_StoreSearchAnswerToDrawnTable(benchmark::State &state) {
  ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  QV::testing::resetDeviceAnswers();
  TeacherFixtureSession session;
  if (!session.ok()) return state.SkipWithError("the teacher was not signed in");
  const auto catalogue = session.server().scenario().catalogue();
  for (int k = 0; k < kKinds; ++k)
    for (int i = 0; i < kItemsPerKind; ++i) {
      lumora::test::StoreFixtureItem item;
      item.id = 70000 + std::uint64_t(k) * 100 + std::uint64_t(i);
      item.kind = QString::fromLatin1(kStoreSearchAnswerBench_kinds[k]);
      item.name = QStringLiteral("Optics %1 %2").arg(k).arg(i);
      item.record = StoreSearchAnswerBench_record(k, i);
      item.record.insert("productUrl", QStringLiteral("https://store.lumora.test/item/%1").arg(item.id));
      catalogue->addItem(item);
    }
  const QList<QByteArray> answers = StoreSearchAnswerBench_answers();

  const auto search =
      std::dynamic_pointer_cast<EDStoreSearchMaterialViewController>(EDTeacherImportScreens::makeStoreSearch({}));
  if (!search) return state.SkipWithError("no store search screen");
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto navigation = std::make_shared<EDModalNavigationViewController>(search);
  navigation->setModalPresentationStyle(UIModalPresentationPageSheet);
  root->presentViewControllerAnimatedCompletion(navigation, false);
  window->layoutIfNeeded();
  QCoreApplication::processEvents();

  const auto &table = search->tableView();
  const CGSize tableSize = table->bounds().size;
  QImage canvas(int(tableSize.width), int(tableSize.height), QImage::Format_ARGB32_Premultiplied);
  QImage stars(80, 15, QImage::Format_ARGB32_Premultiplied);
  stars.fill(QColor(255, 149, 0));

  const auto runSearch = [&](const QString &term) {
    const auto before = search->searchResult();
    search->searchBar()->setText(term);
    search->searchBarSearchButtonClicked(search->searchBar());
    const bool answered = spinUntil([&] {
      return search->searchResult() && search->searchResult() != before &&
             search->numberOfSectionsInTableView(table) == kKinds;
    }, 60);
    const QImage frame = CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
    benchmark::DoNotOptimize(frame.constBits());
    return answered;
  };
  // The first search draws the star strips; the measured ones reuse them.
  session.server().clearRequests();
  if (!runSearch(QStringLiteral("optics"))) return state.SkipWithError("the first search was not answered");
  // Its requests: the search first, then what its answer sent.
  const auto recorded = session.server().requests();
  if (recorded.size() < 2) return state.SkipWithError("the search sent no lookup");
  const std::vector<NSURLRequest> first{StoreSearchAnswerBench_replay(recorded.front())};
  std::vector<NSURLRequest> then;
  for (std::size_t i = 1; i < recorded.size(); ++i) then.push_back(StoreSearchAnswerBench_replay(recorded[i]));
  if (!StoreSearchAnswerBench_load(first) || !StoreSearchAnswerBench_load(then))
    return state.SkipWithError("a replayed request failed");

  double ours = 0, bare = 0, trips = 0;
  int n = 0;
  for (auto _ : state) {
    const QString term = n++ % 2 ? QStringLiteral("optics") : QStringLiteral("Optics");
    const auto t0 = Clock::now();
    if (!runSearch(term)) return state.SkipWithError("a search was not answered");
    const auto t1 = Clock::now();
    StoreSearchAnswerBench_bare(answers, canvas, stars);
    const auto t2 = Clock::now();
    if (!StoreSearchAnswerBench_load(first) || !StoreSearchAnswerBench_load(then))
      return state.SkipWithError("a replayed request failed");
    const auto t3 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    trips += std::chrono::duration<double>(t3 - t2).count();
  }
  std::size_t hits = 0;
  for (NSInteger s = 0; s < search->numberOfSectionsInTableView(table); ++s) hits += std::size_t(search->numberOfRowsInSection(table, s));
  if (hits != std::size_t(kKinds * kHitsPerGroup)) return state.SkipWithError("the table holds other hits");
  state.counters["search_ms"] = ours * 1000 / double(state.iterations());
  state.counters["bare_parse_draw_ms"] = bare * 1000 / double(state.iterations());
  state.counters["requests"] = double(recorded.size());
  state.counters["round_trips_ms"] = trips * 1000 / double(state.iterations());
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
  state.counters["floor_ratio"] = bare > 0 ? (trips + bare) / bare : 0;
  root->dismissViewControllerAnimatedCompletion(false);
  window->setRootViewController(nullptr);
  QCoreApplication::processEvents();
}

} // namespace

BENCHMARK(BM_StoreSearchAnswerToDrawnTable)->Iterations(20)->Unit(benchmark::kMillisecond);
