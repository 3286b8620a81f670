// An overlayable getter against the plain virtual call it wraps, in the same run: with no overlay
// anywhere (the goal: at most 100 ns added), and with overlays on other classes (the lookup cache).
// And a getter through an installed hook (one that answers its super's text, as an accessibility
// overlay adding to its target's label does) against the same getter of a class without one.

#include "Foundation/NSObjCRuntimeOverlays.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>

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

// Nanoseconds spent in rounds of `first` and of `second`, alternating, over the whole run.
template <typename First, typename Second>
std::pair<double, double> timeRounds(benchmark::State &state, First first, Second second) {
  double a = 0, b = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
      QString value = first();
      benchmark::DoNotOptimize(value);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
      QString value = second();
      benchmark::DoNotOptimize(value);
    }
    auto t2 = Clock::now();
    a += std::chrono::duration<double, std::nano>(t1 - t0).count();
    b += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  return {a, b};
}

void run(benchmark::State &state) {
  // Seen through the base, as an accessibility query sees an object.
  std::unique_ptr<BenchLabelled> object = std::make_unique<BenchLabelledButton>();
  benchmark::DoNotOptimize(object.get());
  const auto [plain, dispatched] =
      timeRounds(state, [&] { return object->ownLabel(); }, [&] { return object->label(); });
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

// The same getter on two objects seen through the base: one whose class carries a hook, one
// whose class has none.
void BM_OverlayGetterThroughInstalledHook(benchmark::State &state) {
  NSOverlayResetForTesting();
  NSOverlayInstall(QStringLiteral("BenchLabelledButtonAccessibility"), QStringLiteral("BenchLabelledButton"),
                   {NSOverlayMethod::make<QString()>(
                       QStringLiteral("label"), [](NSObject &, const NSSuper<QString()> &super) { return super(); })});
  std::unique_ptr<BenchLabelled> hooked = std::make_unique<BenchLabelledButton>();
  std::unique_ptr<BenchLabelled> plain = std::make_unique<BenchLabelled>();
  benchmark::DoNotOptimize(hooked.get());
  benchmark::DoNotOptimize(plain.get());
  const auto [without, with] = timeRounds(state, [&] { return plain->label(); }, [&] { return hooked->label(); });
  const double calls = double(state.iterations()) * kCallsPerRound;
  state.counters["unhooked_ns"] = without / calls;
  state.counters["hooked_ns"] = with / calls;
  state.counters["added_ns"] = (with - without) / calls;
  state.counters["ratio"] = without > 0 ? with / without : 0;
  NSOverlayResetForTesting();
}
BENCHMARK(BM_OverlayGetterThroughInstalledHook);

} // namespace
