// One keystroke in the teacher's materials search over a library of 5 000 materials (the names
// folded and matched, the list rebuilt, its visible rows laid out on the tablet), against a bare
// QString::contains over the same names folded once beforehand (the baseline, same run). Goal: at
// most 2 times the baseline.

#include "Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSClock.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaterials = 5000;

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Case and marks gone, as the search compares.
QString folded(const QString &text) {
  QString out;
  for (const QChar c : text.normalized(QString::NormalizationForm_D))
    if (c.category() != QChar::Mark_NonSpacing) out.append(c.toCaseFolded());
  return out;
}

void BM_MaterialSearchKeystroke(benchmark::State &state) {
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  QV::testing::resetDeviceAnswers();
  NSClock::useVirtualClock(400000000);
  {
    static const char *const words[] = {"Optics", "Éluard", "Lenses", "Prism", "Café", "Wave", "Mirror", "Noël"};
    auto materials = std::make_shared<QList<LMRMaterialPtr>>();
    QStringList names;
    for (int i = 0; i < kMaterials; ++i) {
      auto m = std::make_shared<LMRMaterial>();
      m->setExternalId(QStringLiteral("m%1").arg(i));
      m->setName(QStringLiteral("%1 %2, part %3").arg(QString::fromUtf8(words[i % 8]), QString::fromUtf8(words[(i / 8) % 8])).arg(i));
      m->setMediaType(i % 3 ? QStringLiteral("doc") : QStringLiteral("video"));
      materials->append(m);
      names << m->name();
    }
    const auto list = EDTeacherMaterialsListViewController::initWithMyMaterialsMode(true);
    list->setMaterialsDataSource(materials);
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    window->setRootViewController(std::make_shared<UINavigationController>(list));
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    settle();

    QStringList foldedNames;
    for (const auto &name : names) foldedNames << folded(name);

    static const char *const queries[] = {"e", "el", "elu", "eluard", "cafe", "noel", "prism wave", "zz"};
    double ours = 0, bare = 0;
    std::size_t q = 0;
    qsizetype shown = 0, matched = 0;
    bool same = true;
    for (auto _ : state) {
      const QString query = QString::fromUtf8(queries[q++ % std::size(queries)]);
      const auto t0 = Clock::now();
      list->textDidChange(list->searchBar(), query);
      window->layoutIfNeeded();
      const auto t1 = Clock::now();
      const QString needle = folded(query);
      matched = 0;
      for (const auto &name : foldedNames) matched += name.contains(needle) ? 1 : 0;
      const auto t2 = Clock::now();
      shown = list->shownList().size();
      same = same && shown == matched;
      ours += std::chrono::duration<double>(t1 - t0).count();
      bare += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!same) state.SkipWithError("the matches differ");
    state.counters["keystroke_ms"] = ours * 1000 / double(state.iterations());
    state.counters["bare_contains_ms"] = bare * 1000 / double(state.iterations());
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
    window->setRootViewController(nullptr);
    settle();
  }
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
  QV::testing::resetDeviceAnswers();
}
BENCHMARK(BM_MaterialSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
