// The inspector's walk of a window of 500 views (reading order, label, value, hint, traits, frame
// of every element) against bare Qt in the same run: a depth-first walk of a tree of 500 QObjects
// reading one property of each. Goal: the walk under 5 ms.

#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

#include <QObject>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPanels = 50, kPerPanel = 9; // 50 panels of 9: 500 views under the window

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

UIWindowPtr windowOf500Views() {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
  for (int p = 0; p < kPanels; ++p) {
    auto panel = std::make_shared<UIView>(CGRectMake(0, p * 20, 768, 20));
    for (int i = 0; i < kPerPanel; ++i) {
      if (i % 3 == 2) {
        auto button = std::make_shared<UIButton>();
        button->setFrame(CGRectMake(i * 80, 0, 70, 20));
        button->setTitleForState(QStringLiteral("Button %1").arg(i), UIControlStateNormal);
        panel->addSubview(button);
      } else {
        auto label = std::make_shared<UILabel>();
        label->setFrame(CGRectMake(i * 80, 0, 70, 20));
        label->setText(QStringLiteral("Label %1").arg(i));
        panel->addSubview(label);
      }
    }
    window->addSubview(panel);
  }
  return window;
}

std::size_t walkObjects(const QObject *object) {
  std::size_t read = object->property("label").toString().size();
  for (const QObject *child : object->children())
    read += walkObjects(child);
  return read;
}

void BM_InspectorWalk500Views(benchmark::State &state) {
  const UIWindowPtr window = windowOf500Views();
  window->makeKeyAndVisible();
  const auto inspector = UIAccessibilityInspector::start();

  QObject root;
  for (int p = 0; p < kPanels; ++p) {
    auto *panel = new QObject(&root);
    for (int i = 0; i < kPerPanel; ++i)
      (new QObject(panel))->setProperty("label", QStringLiteral("Label %1").arg(i));
  }

  double baseline = 0, ours = 0;
  std::size_t elements = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(walkObjects(&root));
    baseline += seconds(t0, Clock::now());
    t0 = Clock::now();
    const auto read = inspector->elements();
    ours += seconds(t0, Clock::now());
    elements = read.size();
    benchmark::DoNotOptimize(read.data());
  }
  if (elements != std::size_t(kPanels * kPerPanel)) state.SkipWithError("the walk missed elements");
  const auto n = double(state.iterations());
  state.counters["qobject_walk_ms"] = baseline * 1000 / n;
  state.counters["inspector_walk_ms"] = ours * 1000 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_InspectorWalk500Views)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
