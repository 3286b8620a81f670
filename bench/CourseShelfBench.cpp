// The course bookshelf of 200 courses on the tablet, their composed covers already cached, scrolled
// one screen a frame (layout, cell reuse and compositing of the whole window) against a bare
// painter drawing the same visible covers at the same places into a frame of the same size (the
// baseline, same run). Goal: at most 3 times the baseline, with no cell made after the first
// screen; peak memory of the scrolling is reported.

#include "BenchMemory.h"

#include "Cache/QVPersistentCacheManager.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Root/EDRootViewController.h"
#include "ViewControllers/QVViewController.h"
#include "Views/QVGridView.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>

using namespace lumora::bench;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCourses = 200;

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  NSClock::advance(0.5);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

UIImagePtr coverArt(int i) {
  QImage pixels(300, 400, QImage::Format_RGB32);
  pixels.fill(QColor::fromHsv((i * 37) % 360, 140, 180));
  QPainter p(&pixels);
  p.fillRect(QRect(0, 260, 300, 60), QColor::fromHsv((i * 37 + 180) % 360, 90, 230));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
}

// Scrolls the shown shelf one screen a frame, timing it against the bare painter.
void scroll(benchmark::State &state, EDLibraryViewController &screen, EDCourseCoverCache &covers, UIWindow &window) {
  const CGRect bounds = UIScreen::mainScreen()->bounds();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const auto shelf = screen.shelf();
  const auto grid = shelf ? shelf->gridView() : nullptr;
  if (!grid || grid->numberOfItems() != kCourses) {
    state.SkipWithError("the shelf does not show the courses");
    return;
  }
  // The covers the bare side draws, by course, as the cache holds them.
  std::vector<QImage> pictures;
  for (int i = 0; i < kCourses; ++i) {
    const auto image = covers.shelfCoverForCourseID(shelf->courseAtIndex(i)->courseID());
    pictures.push_back(image ? image->CGImage()->qImage() : QImage());
  }
  // Cells are reused: any cell object shown while scrolling that the grid did not hold after the
  // first screen (shown, or kept for reuse) was made while scrolling.
  std::set<const void *> firstScreen, seen;
  for (const auto &cell : grid->visibleCells())
    firstScreen.insert(cell.get());
  for (const auto &cell : grid->reusableCells())
    firstScreen.insert(cell.get());

  QImage ours(int(bounds.size.width * scale), int(bounds.size.height * scale), QImage::Format_ARGB32_Premultiplied);
  QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
  // Each picture is written once before timing: the first write to a fresh picture pays for its
  // pages, which is no part of either side's frame.
  ours.fill(Qt::transparent);
  bare.fill(Qt::white);
  const CGFloat top = shelf->contentOffsetForTop().y;
  const CGFloat bottom = grid->contentSize().height - grid->bounds().size.height;
  const CGPoint origin = grid->convertPointToView(CGPointZero, nullptr);
  CGFloat offset = top;
  double framed = 0, drawn = 0;
  resetPeak();
  const double before = statusMB("VmRSS:");
  for (auto _ : state) {
    offset = offset + bounds.size.height > bottom ? top : offset + bounds.size.height;
    const auto t0 = Clock::now();
    grid->setContentOffset(CGPointMake(0, offset));
    window.layoutIfNeeded();
    ours.fill(Qt::transparent);
    {
      QPainter p(&ours);
      CACompositor::render(*window.layer(), p, scale);
    }
    benchmark::DoNotOptimize(ours.constBits());
    const auto t1 = Clock::now();
    {
      QPainter p(&bare);
      p.fillRect(bare.rect(), Qt::white);
      p.scale(scale, scale);
      const NSRange range = grid->rangeOfVisibleCells();
      for (NSUInteger i = range.location; i < range.location + range.length; ++i) {
        const CGRect cell = grid->rectForCellAtIndex(int(i));
        p.drawImage(
            QRectF(origin.x + cell.origin.x, origin.y + cell.origin.y - offset, cell.size.width, cell.size.height),
            pictures[i]);
      }
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t2 = Clock::now();
    for (const auto &cell : grid->visibleCells())
      seen.insert(cell.get());
    framed += std::chrono::duration<double>(t1 - t0).count();
    drawn += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["frame_ms"] = framed * 1000 / n;
  state.counters["bare_draw_ms"] = drawn * 1000 / n;
  state.counters["ratio"] = drawn > 0 ? framed / drawn : 0;
  std::size_t made = 0;
  for (const void *cell : seen)
    made += firstScreen.count(cell) ? 0 : 1;
  state.counters["cells_made_after_first_screen"] = double(made);
  state.counters["peak_MB"] = std::max(0.0, statusMB("VmHWM:") - before);
}

void BM_CourseShelfScrollFrame(benchmark::State &state) {
  QTemporaryDir dir;
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  platform::setDataDirectory(dir.path());
  NSClock::useVirtualClock(400000000);
  {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto library = EDCourseLibrary::sharedInstance();
    const auto moc = library->libraryMoc();
    const auto covers = EDCourseCoverCache::startUp(NSHomeDirectory() + QStringLiteral("/Documents"));
    for (int i = 0; i < kCourses; ++i) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
      course->setCourseID(QStringLiteral("shelf%1").arg(i, 3, 10, QLatin1Char('0')));
      course->setLongName(QStringLiteral("Course number %1").arg(i + 1));
      course->setSubscribed(true);
      course->setHidden(0);
      course->setSortOrder(kCourses - i);
      covers->generateCompositedCoverImageForCourse(course, coverArt(i), false);
    }
    NSErrorPtr error;
    if (!moc->save(&error)) state.SkipWithError("the courses were not saved");
    // The composed covers reach their file in the background: measure once they all have.
    const QString coverFile = covers->imageCache()->persistentCachePath();
    for (bool all = false; !all;) {
      settle();
      auto &manager = QVPersistentCacheManager::sharedInstance();
      const auto file = manager.cacheForPath(coverFile, 0);
      all = true;
      for (int i = 0; i < kCourses && all; ++i)
        all = file->hasItemForKey(
            EDCourseCoverCache::shelfCoverKey(QStringLiteral("shelf%1").arg(i, 3, 10, QLatin1Char('0'))));
      manager.purgeFromCache(coverFile);
      QThread::msleep(all ? 0 : 20);
    }

    const auto screen = QVViewController::make<EDLibraryViewController>();
    screen->setMoc(moc);
    auto navigation = std::make_shared<UINavigationController>(screen);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    settle();
    scroll(state, *screen, *covers, *window);
    window->setRootViewController(nullptr);
    // Let delayed work that holds the screen run out, so that nothing of it is left for exit.
    for (int i = 0; i < 10; ++i)
      settle();
    // The screens reach the root, which is made on first use: it goes with the benchmark too.
    EDRootViewController::setSharedInstance(nullptr);
    settle();
    EDCourseCoverCache::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
}
BENCHMARK(BM_CourseShelfScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
