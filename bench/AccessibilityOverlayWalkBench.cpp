// The screen reader's full walk of a course notebook on a tall tablet window (its posts page over
// a stored course of 400 posts: about 2 000 views) with every accessibility overlay installed,
// against the same walk with an empty overlay registry, in the same run; both also against a bare
// recursive walk of the same view tree reading each view's frame, visibility and subviews.
// Goal: the walk with the overlays at most 2 times the walk without.

#include "BenchDevice.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Controllers/EDScreenInstallers.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/NSPathUtilities.h"
#include "Runtime/QVRegisteredHook.h"
#include "UIKit/UIAccessibility.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace lumora::bench;

namespace {

using Clock = std::chrono::steady_clock;
// 400 posts over 20 topics give each topic exactly 20 posts, because post i goes to topic i % 20.
constexpr int kOverlayWalkPosts = 400, kOverlayWalkTopics = 20;

double overlayWalkSeconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Handling one event can post another, so the queues are drained three times. The fixed count also
// keeps a source that posts without end from holding the benchmark here.
void overlayWalkSettle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// A stored course of posts in topics, for the notebook to show.
struct OverlayWalkCourse {
  // Declared first and so destroyed last: this object's references to the course and library are
  // released before the folder is deleted.
  QTemporaryDir dir;
  std::shared_ptr<EDCourseLibrary> library;
  std::shared_ptr<EDEnhancedCourse> course;
  OverlayWalkCourse() {
    // Set before the library is constructed, so that the library starts out with the temporary
    // folder as its data directory.
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    const auto moc = library->libraryMoc();
    course = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    course->setCourseID(QStringLiteral("w1"));
    course->setLongName(QStringLiteral("Introduction to Optics"));
    std::vector<std::shared_ptr<EDTopic>> topics;
    for (int t = 0; t < kOverlayWalkTopics; ++t) {
      auto topic = NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName, moc);
      topic->setTopicID(QStringLiteral("w1-t%1").arg(t));
      topic->setName(QStringLiteral("Topic %1").arg(t));
      topic->setRank(t);
      topic->setCourse(course);
      topics.push_back(topic);
    }
    // The posts are spread evenly over 365 days: 31 536 000 s / 400 puts them 78 840 s, or 21.9
    // hours, apart, so a full week holds seven or eight.
    const double start = 599443200.0, span = 365 * 86400.0;
    for (int i = 0; i < kOverlayWalkPosts; ++i) {
      auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, moc);
      const NSDate when = NSDate::dateWithTimeIntervalSinceReferenceDate(start + span * i / kOverlayWalkPosts);
      post->setPostID(QStringLiteral("w1-p%1").arg(i));
      post->setTitle(QStringLiteral("Post %1 of the week").arg(i));
      post->setPlainTextMessage(
          QStringLiteral("Read the chapter before the lab; bring the worksheet for post %1.").arg(i));
      post->setPublishTime(when);
      // Taken from the same date as the publish time; the two must agree.
      post->setWeekIdentifier(EDPost::weekIdentifierForDate(when));
      // Within a topic the index grows by 20, so the rank moves on by 3 modulo 17: posts 0, 20 and
      // 40 of topic 0 get ranks 0, 3 and 6. The 20 posts cover all 17 ranks, and the last three
      // (340, 360, 380) repeat 0, 3 and 6.
      post->setRankForTopic(i % 17);
      post->setRootTopic(topics[std::size_t(i % kOverlayWalkTopics)]);
      post->setTopic(topics[std::size_t(i % kOverlayWalkTopics)]);
      post->setCourse(course);
    }
    NSErrorPtr error;
    // A null course is how the benchmark learns that the save failed.
    if (!moc->save(&error)) course.reset();
  }
};

// Views under the view, and what a walk reads of each.
std::size_t bareWalk(const UIView &view, std::size_t &views) {
  ++views;
  const CGRect frame = view.frame();
  // The sum gives the reads a result that the caller keeps alive. A hidden view adds 0 but is
  // still counted, and its subviews are still walked.
  std::size_t read = view.isHidden() ? 0 : std::size_t(frame.size.width + frame.size.height);
  for (const UIViewPtr &subview : view.subviews())
    read += bareWalk(*subview, views);
  return read;
}

void emptyRegistry() {
  NSOverlayResetForTesting();
  QV::testing::resetSafeCategories();
}

void BM_NotebookWalkWithEveryOverlay(benchmark::State &state) {
  // Declared before the course and the window, so the tablet profile is in force while they are
  // built and is put back only after they are gone.
  const ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  OverlayWalkCourse stored;
  if (!stored.course) {
    state.SkipWithError("the course could not be stored");
    return;
  }
  EDScreenInstallers::installAll();
  platform::setVoiceOverRunning(true);
  // The notebook is built and laid out with the registry empty; overlays first come in inside the
  // timed loop.
  emptyRegistry();
  // Tall enough that the posts page shows some 2 000 views at once.
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 10400));
  auto navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
  navigation->setNavigationBarHidden(true);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  const auto notebook = EDNotebookViewController::make(EDNotebookViewController::Kind::Enhanced, stored.course);
  // The posts page, as the study screen opens a remembered tab.
  notebook->setTabIndex(1);
  navigation->pushViewControllerAnimated(notebook, false);
  // Layout and event handling alternate because each can leave work for the other. The tree should
  // be at rest before the first timed walk.
  for (int pass = 0; pass < 3; ++pass) {
    window->layoutIfNeeded();
    overlayWalkSettle();
  }
  const auto inspector = UIAccessibilityInspector::start();

  double bare = 0, empty = 0, overlaid = 0;
  std::size_t views = 0, elementsEmpty = 0, elementsOverlaid = 0;
  for (auto _ : state) {
    // Restarted for each iteration, so the counter reports the views of one walk and not of ten.
    views = 0;
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(bareWalk(*window, views));
    bare += overlayWalkSeconds(t0, Clock::now());

    state.PauseTiming();
    // From the second iteration on, the overlays of the previous one are still installed here.
    emptyRegistry();
    state.ResumeTiming();
    // Read after the registry change, so the summed times leave that change out, just as the pause
    // keeps it out of the library's own timing.
    t0 = Clock::now();
    // Both element lists live to the end of the iteration, so freeing them falls outside either
    // measured stretch.
    const auto plain = inspector->elements();
    empty += overlayWalkSeconds(t0, Clock::now());
    elementsEmpty = plain.size();

    state.PauseTiming();
    EDAccessibilityInstallSafeCategories();
    EDAccessibilityInstallCustomSliderSafeCategory();
    state.ResumeTiming();
    t0 = Clock::now();
    const auto spoken = inspector->elements();
    overlaid += overlayWalkSeconds(t0, Clock::now());
    elementsOverlaid = spoken.size();
    benchmark::DoNotOptimize(spoken.data());
  }
  // Without elements the ratio would compare two walks that did nothing. The counts are those of
  // the last iteration.
  if (elementsEmpty == 0 || elementsOverlaid == 0) state.SkipWithError("the walk found no elements");
  const auto n = double(state.iterations());
  state.counters["views"] = double(views);
  state.counters["elements_empty"] = double(elementsEmpty);
  state.counters["elements_overlaid"] = double(elementsOverlaid);
  // Sums in seconds become milliseconds per iteration: 0.5 s over 10 iterations is 50 ms. The
  // ratios divide the sums directly, as the iteration count cancels out: 0.8 s against 0.5 s gives
  // 1.6, within the goal of 2.
  state.counters["bare_walk_ms"] = bare * 1000 / n;
  state.counters["empty_registry_ms"] = empty * 1000 / n;
  state.counters["every_overlay_ms"] = overlaid * 1000 / n;
  state.counters["empty_vs_bare"] = bare > 0 ? empty / bare : 0;
  state.counters["overlay_vs_bare"] = bare > 0 ? overlaid / bare : 0;
  state.counters["ratio"] = empty > 0 ? overlaid / empty : 0;

  // The window lets go of the screen before the shared state is cleared, and the events still
  // pending are delivered while the shared library is in place.
  window->setRootViewController(nullptr);
  emptyRegistry();
  platform::setVoiceOverRunning(false);
  QVRegisteredHooks::unsetAll();
  overlayWalkSettle();
  // Clears only the shared reference: the stored course object holds the library until the
  // function returns, after the notebook and window declared later have been released.
  EDCourseLibrary::setSharedInstance(nullptr);
}

} // namespace

// Five repetitions for the report: --benchmark_repetitions=5.
BENCHMARK(BM_NotebookWalkWithEveryOverlay)->Unit(benchmark::kMillisecond)->Iterations(10);
