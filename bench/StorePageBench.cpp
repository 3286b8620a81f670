// Store pages over a library of 100 enhanced courses:
// - a page of 200 items whose script reads each item's store identifier and marks them through
//   "coursesWithTarvidIDs", from the page's answer to its first frame (the page host: script
//   engine, tap links, web view, one composited frame), against the web view laying out and drawing
//   the same HTML without its script; the peaks of both and of a page engine alone;
// - 10 000 bridge calls of "coursesWithTarvidIDs" with 20 identifiers from one script, against the
//   same 10 000 calls made directly on the script interface.

#include "BenchMemory.h"

#include "Controllers/Store/EDScriptInterface.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "QuartzCore/CACompositor.h"
#include "StoreUI/KUPageScriptEngine.h"
#include "StoreUI/KUWebPageViewController.h"
#include "UIKit/UIWebView.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumora::bench;

namespace {

constexpr int kCourses = 100, kItems = 200, kBridgeCalls = 10000, kIdentifiersPerCall = 20;
constexpr quint64 kFirstTarvidID = 9000;
const CGRect kFrame = CGRectMake(0, 0, 375, 667);

// The library's courses have the first 100 identifiers; the page lists 200, so half are marked.
class StorePageBench_Library {
public:
  StorePageBench_Library() {
    platform::setDataDirectory(m_dir.path());
    NSUserDefaults::resetStandardUserDefaults();
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto library = EDCourseLibrary::sharedInstance();
    library->syncQueue()->setSuspended(true);
    const auto context = library->libraryMoc();
    for (int i = 0; i < kCourses; ++i) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
      course->setCourseID(QStringLiteral("bench%1").arg(i));
      course->setLongName(QStringLiteral("Course %1").arg(i));
      course->setTarvidID(kFirstTarvidID + quint64(i));
      course->setHidden(0);
    }
    NSErrorPtr error;
    m_ok = context->save(&error);
  }
  ~StorePageBench_Library() {
    EDCourseLibrary::sharedInstance()->syncQueue()->cancelAllOperations();
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  bool ok() const { return m_ok; }

private:
  QTemporaryDir m_dir;
  bool m_ok = false;
};

QByteArray StorePageBench_page(bool withScript) {
  QByteArray body = "<h1>Featured Courses</h1>";
  for (int i = 0; i < kItems; ++i) {
    const QByteArray n = QByteArray::number(i), id = QByteArray::number(kFirstTarvidID + quint64(i));
    body += "<p class=\"item\">Course " + n + "</p><p class=\"byline\">Lumora University, " + n +
            " lessons</p><p><span class=\"enrol\" id=\"item" + n + "\" tarvid=\"" + id +
            "\" courseurl=\"https://directory.lumora.test/courses/" + id +
            "\" onclick=\"store.performEnrollAnimation(this)\">&nbsp;Enroll&nbsp;</span></p>";
  }
  if (withScript)
    body += "<script>var ids = [];"
            "for (var i = 0; i < " + QByteArray::number(kItems) + "; ++i)"
            "  ids.push(Number(document.getElementById('item' + i).getAttribute('tarvid')));"
            "var marks = store.coursesWithTarvidIDs(ids);"
            "var marked = 0; for (var k in marks) if (marks[k]) ++marked;</script>";
  return "<!DOCTYPE html><html><head><title>Featured</title><style>"
         "body { font-family: Helvetica; font-size: 15px; color: #222222; margin: 12px; }"
         "p.item { font-size: 16px; font-weight: bold; margin-bottom: 2px; }"
         "p.byline { font-size: 13px; color: #666666; margin-top: 0px; }"
         "span.enrol { color: #ffffff; background-color: #2a7ae2; font-weight: bold; }"
         "</style></head><body>" +
         body + "</body></html>";
}

// Until the web view has shown its page, then its first frame.
bool StorePageBench_firstFrame(const UIWebViewPtr &web) {
  for (int spins = 0; web->isLoading(); ++spins) {
    if (spins > 100000) return false;
    QCoreApplication::processEvents();
  }
  web->layoutIfNeeded();
  const QImage frame = CACompositor::renderImage(*web->layer(), web->bounds().size, 2);
  benchmark::DoNotOptimize(frame.constBits());
  return !frame.isNull();
}

void BM_StorePageToFirstFrameAgainstWebView(benchmark::State &state) {
  StorePageBench_Library library;
  if (!library.ok()) return state.SkipWithError("the library was not saved");
  const QByteArray scripted = StorePageBench_page(true);
  const QString plain = QString::fromUtf8(StorePageBench_page(false));
  const NSURL base = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/store/pages/featured.html"));
  Cost ours, baseline, engine;
  for (auto _ : state) {
    bool shown = false;
    int marked = 0;
    add(ours, measure([&] {
          auto host = std::make_shared<KUWebPageViewController>(std::make_shared<EDScriptInterface>());
          const auto &web = host->webView();
          web->setFrame(kFrame);
          host->loadPage(scripted, base);
          shown = StorePageBench_firstFrame(web);
          marked = host->scriptEngine().evaluate(QStringLiteral("marked")).value_or(QVariant()).toInt();
        }));
    if (!shown || marked != kCourses) return state.SkipWithError("the page was not shown or not marked");
    add(baseline, measure([&] {
          auto web = std::make_shared<UIWebView>(kFrame);
          web->loadHTMLStringBaseURL(plain, base);
          shown = StorePageBench_firstFrame(web);
        }));
    if (!shown) return state.SkipWithError("the web view did not show the page");
    add(engine, measure([&] {
          KUPageScriptEngine page(std::make_shared<EDScriptInterface>());
          page.loadPage(scripted);
          benchmark::DoNotOptimize(page.title());
        }));
  }
  reportCosts(state, ours, "page_host", baseline, "web_view");
  state.counters["page_engine_ms"] = engine.seconds * 1000 / double(state.iterations());
  state.counters["page_engine_peak_MB"] = engine.peakMB / double(state.iterations());
}
BENCHMARK(BM_StorePageToFirstFrameAgainstWebView)->Unit(benchmark::kMillisecond)->Iterations(20);

// A script array of numbers as the bridge hands one to the interface.
class StorePageBench_Array : public KUWebScriptObject::Source {
public:
  explicit StorePageBench_Array(std::vector<double> values) : m_values(std::move(values)) {}
  QVariant valueForKey(std::size_t, const QString &key) override {
    return key == QLatin1String("length") ? QVariant(double(m_values.size())) : QVariant();
  }
  QVariant valueAtIndex(std::size_t, quint32 index) override {
    return index < m_values.size() ? QVariant(m_values[index]) : QVariant();
  }

private:
  std::vector<double> m_values;
};

void BM_StoreBridgeCallsAgainstDirectCalls(benchmark::State &state) {
  StorePageBench_Library library;
  if (!library.ok()) return state.SkipWithError("the library was not saved");
  // Every tenth identifier of the page: ten in the library, ten not.
  std::vector<double> identifiers;
  QStringList literal;
  for (int i = 0; i < kIdentifiersPerCall; ++i) {
    identifiers.push_back(double(kFirstTarvidID + quint64(i) * 10));
    literal << QString::number(kFirstTarvidID + quint64(i) * 10);
  }
  const auto interface = std::make_shared<EDScriptInterface>();
  // One script run makes all the calls; the run limit guards pages, not this loop.
  KUPageScriptEngine::setRunLimitForTesting(600000);
  KUPageScriptEngine page(interface);
  page.loadPage("<html><body><script>var ids = [" + literal.join(u',').toUtf8() + "];</script></body></html>");
  const QString calls = QStringLiteral("var n = 0; for (var i = 0; i < %1; ++i) {"
                                       " var m = store.coursesWithTarvidIDs(ids);"
                                       " if (m['%2'] && !m['%3']) ++n; } n")
                            .arg(kBridgeCalls)
                            .arg(kFirstTarvidID)
                            .arg(kFirstTarvidID + 190);
  const auto source = std::make_shared<StorePageBench_Array>(identifiers);
  const auto array = std::make_shared<KUWebScriptObject>(source, 0);
  const QString first = QString::number(kFirstTarvidID), last = QString::number(kFirstTarvidID + 190);
  Cost bridge, direct;
  for (auto _ : state) {
    int bridged = 0, called = 0;
    add(bridge, measure([&] { bridged = page.evaluate(calls).value_or(QVariant()).toInt(); }));
    add(direct, measure([&] {
          for (int i = 0; i < kBridgeCalls; ++i) {
            const auto marks = interface->lmrCoursesWithTarvidIDs(array);
            if (marks && marks->value(first).toBool() && !marks->value(last).toBool()) ++called;
          }
        }));
    if (bridged != kBridgeCalls || called != kBridgeCalls) {
      KUPageScriptEngine::setRunLimitForTesting(0);
      return state.SkipWithError("a call did not mark the library's courses");
    }
  }
  KUPageScriptEngine::setRunLimitForTesting(0);
  reportCosts(state, bridge, "bridge", direct, "direct");
}
BENCHMARK(BM_StoreBridgeCallsAgainstDirectCalls)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
