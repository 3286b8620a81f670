// The library screen read by a desktop reader through the bridge (every element's name, role,
// state and rectangle, the reading walked afresh as after a change) against the inspector's own
// walk of the same screen in the same run (goal: at most 3 times); and idle frames with a reader
// listening: nothing sent (counted).

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Root/EDRootViewController.h"
#include "ViewControllers/QVViewController.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CAFrameLoop.h"
#include "UIKit/Accessibility/Desktop/DesktopAccessibilityBridge.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCourses = 60;

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  NSClock::advance(0.5);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// What a reader reads of every element under `node`.
std::size_t readAll(QAccessibleInterface *node) {
  std::size_t read = 0;
  for (int i = 0, n = node->childCount(); i < n; ++i) {
    QAccessibleInterface *c = node->child(i);
    if (!c) continue;
    read += std::size_t(c->text(QAccessible::Name).size()) + std::size_t(c->role());
    read += c->state().focused ? 1 : 0;
    read += std::size_t(c->rect().width());
    read += readAll(c);
  }
  return read;
}

void BM_DesktopReaderReadsTheLibrary(benchmark::State &state) {
  QTemporaryDir dir;
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  platform::setDataDirectory(dir.path());
  NSClock::useVirtualClock(400000000);
  {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto library = EDCourseLibrary::sharedInstance();
    const auto moc = library->libraryMoc();
    for (int i = 0; i < kCourses; ++i) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
      course->setCourseID(QStringLiteral("shelf%1").arg(i, 3, 10, QLatin1Char('0')));
      course->setLongName(QStringLiteral("Course number %1").arg(i + 1));
      course->setSubscribed(true);
      course->setHidden(0);
      course->setSortOrder(kCourses - i);
    }
    NSErrorPtr error;
    if (!moc->save(&error)) state.SkipWithError("the courses were not saved");

    auto &bridge = platform::DesktopAccessibilityBridge::shared();
    std::uint64_t watched = 0;
    // A reader listening: every event the bridge sends is counted.
    bridge.setEventWatcher([&](QAccessibleEvent &) { ++watched; });
    auto host = std::make_unique<platform::HostWindow>(false);
    const auto screen = QVViewController::make<EDLibraryViewController>();
    screen->setMoc(moc);
    auto navigation = std::make_shared<UINavigationController>(screen);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    host->show();
    settle();
    const auto inspector = UIAccessibilityInspector::start();
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(host.get());

    double bridged = 0, inspected = 0;
    std::size_t elements = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      bridge.invalidate();
      benchmark::DoNotOptimize(readAll(root));
      const auto t1 = Clock::now();
      const auto read = inspector->elements();
      benchmark::DoNotOptimize(read.data());
      const auto t2 = Clock::now();
      elements = read.size();
      bridged += std::chrono::duration<double>(t1 - t0).count();
      inspected += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["bridge_read_ms"] = bridged * 1000 / n;
    state.counters["inspector_walk_ms"] = inspected * 1000 / n;
    state.counters["ratio"] = inspected > 0 ? bridged / inspected : 0;
    state.counters["elements"] = double(elements);
    if (root->childCount() != int(elements)) state.SkipWithError("the bridge and the inspector read different screens");

    // Idle frames: the loop runs, nothing changed, nothing goes out.
    settle();
    const std::uint64_t before = watched;
    for (int i = 0; i < 120; ++i) {
      NSClock::advance(1.0 / 60);
      platform::runFrame();
    }
    state.counters["idle_frame_events"] = double(watched - before);

    bridge.setEventWatcher({});
    window->setRootViewController(nullptr);
    window.reset();
    host.reset();
    for (int i = 0; i < 10; ++i)
      settle();
    bridge.releaseGone();
    EDRootViewController::setSharedInstance(nullptr);
    settle();
    // The screen starts the cover cache on first use: it goes with the benchmark too.
    EDCourseCoverCache::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
}
BENCHMARK(BM_DesktopReaderReadsTheLibrary)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
