// Memory cache: mixed gets and sets held at its count and cost limits, against a bare QCache with
// the same cost limit, in the same run.

#include "Cache/QVMemoryCache.h"

#include <QCache>
#include <QElapsedTimer>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

struct Value {
  int n;
};

constexpr int kKeys = 20000;
constexpr uint32_t kCountLimit = 5000;
constexpr uint32_t kCostLimit = 4000 * 16;

// The same pseudo-random mix for both: three gets to one set, over more keys than fit.
template <typename Get, typename Set> double run(int operations, const QStringList &keys, Get get, Set set) {
  uint32_t seed = 12345;
  qint64 hits = 0;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < operations; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const QString &key = keys[int((seed >> 8) % kKeys)];
    if ((seed & 3) == 0) {
      set(key, 8 + (seed >> 28));
    } else {
      hits += get(key) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  return timer.nsecsElapsed() / 1e9;
}

void BM_MemoryCacheMixed(benchmark::State &state) {
  const int operations = int(state.range(0));
  QStringList keys;
  for (int i = 0; i < kKeys; ++i)
    keys << QStringLiteral("key-%1").arg(i);
  double baseline = 0;
  double cache = 0;
  for (auto _ : state) {
    QCache<QString, Value> bare(kCostLimit);
    baseline = run(
        operations, keys, [&](const QString &key) { return bare.object(key) != nullptr; },
        [&](const QString &key, uint32_t cost) { bare.insert(key, new Value{int(cost)}, cost); });
    QVMemoryCache<Value> memory;
    memory.setCountLimit(kCountLimit);
    memory.setTotalCostLimit(kCostLimit);
    cache = run(
        operations, keys, [&](const QString &key) { return memory.objectForKey(key) != nullptr; },
        [&](const QString &key, uint32_t cost) {
          memory.setObject(std::make_shared<Value>(Value{int(cost)}), key, cost);
        });
  }
  state.counters["ops_per_s"] = operations / cache;
  state.counters["bare_ops_per_s"] = operations / baseline;
  state.counters["ratio"] = cache / baseline;
}

} // namespace

BENCHMARK(BM_MemoryCacheMixed)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
