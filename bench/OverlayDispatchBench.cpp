// An overlayable getter against the plain virtual call it wraps, in the same run: with no overlay
// anywhere (the goal: at most 100 ns added), and with overlays on other classes (the lookup cache).

#include "Foundation/NSObjCRuntimeOverlays.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

class BenchLabelled : public NSObject {
public:
  QString label() const {
    return NSOverlayDispatch<QString()>(*this, NS_SELECTOR("label"), [this] { return ownLabel(); });
  }
  virtual QString ownLabel() const { return m_label; }

private:
  QString m_label = QStringLiteral("Done");
};

class BenchLabelledButton : public BenchLabelled {
public:
  QString ownLabel() const override { return m_title; }

private:
  QString m_title = QStringLiteral("Close");
};

// The bench folder is not scanned for the class table.
const NSClassDeclaration kBenchClasses[] = {{"BenchLabelled", "NSObject"}, {"BenchLabelledButton", "BenchLabelled"}};
[[maybe_unused]] const bool kBenchClassesDeclared = (NSRegisterClassDeclarations(kBenchClasses, 2), true);

constexpr int kCallsPerRound = 1000;

void run(benchmark::State &state) {
  // Seen through the base, as an accessibility query sees an object.
  std::unique_ptr<BenchLabelled> object = std::make_unique<BenchLabelledButton>();
  benchmark::DoNotOptimize(object.get());
  double plain = 0, dispatched = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
      QString value = object->ownLabel();
      benchmark::DoNotOptimize(value);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
      QString value = object->label();
      benchmark::DoNotOptimize(value);
    }
    auto t2 = Clock::now();
    plain += std::chrono::duration<double, std::nano>(t1 - t0).count();
    dispatched += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double calls = double(state.iterations()) * kCallsPerRound;
  state.counters["virtual_ns"] = plain / calls;
  state.counters["getter_ns"] = dispatched / calls;
  state.counters["added_ns"] = (dispatched - plain) / calls;
  state.counters["ratio"] = plain > 0 ? dispatched / plain : 0;
}

void BM_OverlayGetterEmptyRegistry(benchmark::State &state) {
  NSOverlayResetForTesting();
  run(state);
}
BENCHMARK(BM_OverlayGetterEmptyRegistry);

void BM_OverlayGetterOverlaysElsewhere(benchmark::State &state) {
  NSOverlayResetForTesting();
  NSOverlayInstall(QStringLiteral("BenchViewOverlay"), QStringLiteral("UIView"),
                   {NSOverlayMethod::make<QString()>(
                       QStringLiteral("label"), [](NSObject &, const NSSuper<QString()> &super) { return super(); })});
  run(state);
  NSOverlayResetForTesting();
}
BENCHMARK(BM_OverlayGetterOverlaysElsewhere);

} // namespace
