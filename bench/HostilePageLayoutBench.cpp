// A web page built to freeze the layout (deep nesting, huge lengths) against a flat page of plain
// paragraphs of the same length, each read and laid out by the web view's engine at a phone's
// width. Both sides count the processor time of this thread, where the reading and the layout run:
// on a shared machine a layout of half a millisecond measured by the wall clock is mostly the
// time the thread waited to be scheduled.

#include "HostilePages.h"

#include "UIKit/UIWebViewEngine.h"

#include <benchmark/benchmark.h>

#include <time.h>

namespace {

double threadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double layOutOnce(const QString &html) {
  const double t = threadCPUSeconds();
  auto engine = UIWebViewEngine::makeDefault();
  engine->setHTML(html, NSURL(), 0);
  benchmark::DoNotOptimize(engine->layOut(320));
  return threadCPUSeconds() - t;
}

void BM_HostilePageLayout(benchmark::State &state) {
  const auto page = lumora::test::hostilePages().at(size_t(state.range(0)));
  const QString flat = lumora::test::flatPageLike(page.html);
  state.SetLabel(page.name);
  layOutOnce(page.html), layOutOnce(flat); // fonts and caches warm for both
  double hostile = 0, baseline = 0;
  bool hostileFirst = true;
  for (auto _ : state) {
    if (hostileFirst) {
      hostile += layOutOnce(page.html);
      baseline += layOutOnce(flat);
    } else {
      baseline += layOutOnce(flat);
      hostile += layOutOnce(page.html);
    }
    hostileFirst = !hostileFirst;
  }
  state.counters["bytes"] = double(page.html.size());
  state.counters["baseline_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["hostile_ms"] = hostile * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? hostile / baseline : 0;
}
BENCHMARK(BM_HostilePageLayout)
    ->DenseRange(0, int(lumora::test::hostilePages().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace
