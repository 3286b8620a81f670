// A launch of the application on the tablet, offline, over data of 100 courses, 20 000 posts and
// 10 000 annotations saved by an earlier run: from the delegate's launch to the root container's
// first frame painted (the start-up job, the root and its library shelf, the first activation),
// against plain SQLite opening the same two store files and reading what that frame shows (the
// shelf's courses, their unread posts, the annotations' count) plus a bare painter drawing that
// frame's covers at the same places into a frame of the same size (the baseline, same run). Goal:
// at most 3 times the baseline. Each launch starts from a fresh copy of the data and fresh
// services; the process (fonts, images, Qt) is warm from the earlier run.

#include "BenchMemory.h"
#include "RawSQLite.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Shell/App/EDApplication.h"
#include "Shell/App/EDController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Views/QVGridView.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "Services/ServiceRegistry.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

using namespace lumora::bench;

namespace {

using Clock = std::chrono::steady_clock;
double threadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
constexpr int kCourses = 100, kPosts = 20000, kAnnotations = 10000;

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
// Until `done`, waking for events from other threads; false after a minute.
template <class Done> bool runUntil(Done &&done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 60000) return false;
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(2);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pump();
  }
  return true;
}

// The services a launch makes, let go so that the next launch makes its own. Whatever still held
// the earlier run's stores would close them inside the next launch, which a cold launch never does.
void dropServices() {
  (void)NSUserDefaults::standardUserDefaults()->synchronize();
  EDCloudSyncManager::setSharedInstance(nullptr);
  EDRootViewController::setSharedInstance(nullptr);
  EDCourseCoverCache::setSharedInstance(nullptr);
  EDMaterialDownloader::setSharedInstance(nullptr);
  EDCourseLibrary::setSharedInstance(nullptr);
  AEAnnotationProvider::resetSharedInstanceForTesting();
  NSUserDefaults::resetStandardUserDefaults();
  platform::ServiceRegistry::reset();
}

// The courses with their posts and the annotations, saved as the application keeps them.
const char *fillData() {
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  const auto moc = EDCourseLibrary::sharedInstance()->libraryMoc();
  std::vector<std::shared_ptr<EDEnhancedCourse>> courses;
  for (int i = 0; i < kCourses; ++i) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    course->setCourseID(QStringLiteral("course%1").arg(i, 3, 10, QLatin1Char('0')));
    course->setLongName(QStringLiteral("Course number %1").arg(i + 1));
    course->setInstitutionName(QStringLiteral("State University"));
    course->setSubscribed(true);
    course->setHidden(0);
    course->setSortOrder(quint64(kCourses - i));
    courses.push_back(course);
  }
  std::vector<int> unread(kCourses, 0);
  for (int i = 0; i < kPosts; ++i) {
    auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, moc);
    const int c = i % kCourses;
    post->setPostID(QStringLiteral("post%1").arg(i));
    post->setTitle(QStringLiteral("Week %1 announcement").arg(i / kCourses + 1));
    post->setMessage(QStringLiteral("<p>Read chapter %1 before the lecture and bring your notes.</p>").arg(i % 40));
    post->setPlainTextMessage(QStringLiteral("Read chapter %1 before the lecture and bring your notes.").arg(i % 40));
    post->setPublishTime(NSDate::dateWithTimeIntervalSinceReferenceDate(390000000 + i * 60));
    const bool read = i % 7 != 0;
    post->setRead(read);
    if (!read) ++unread[std::size_t(c)];
    post->setCourse(courses[std::size_t(c)]);
  }
  for (int c = 0; c < kCourses; ++c)
    courses[std::size_t(c)]->setNumUnreadPosts(quint32(unread[std::size_t(c)]));
  NSErrorPtr error;
  if (!moc->save(&error)) return "the courses were not saved";

  // The store the launch prepares, as it prepares it.
  const auto provider = AEAnnotationProvider::sharedInstance();
  provider->setUbiquityEnabled(true);
  provider->loadCoreData();
  provider->updateCurrentPersistentStore();
  const auto notes = provider->newManagedObjectContext();
  for (int i = 0; i < kAnnotations; ++i) {
    const auto annotation = AEAnnotation::insertAnnotationWithAssetID(
        QStringLiteral("asset-%1").arg(i % 500), kAEAnnotationCreatorIdentifierLumora, QString(), notes);
    annotation->setAnnotationNote(QStringLiteral("Note %1 on the reading").arg(i));
    const auto when = NSDate::dateWithTimeIntervalSinceReferenceDate(400000000 + i);
    annotation->setAnnotationModificationDate(when);
    annotation->setUserModificationDate(when);
  }
  if (!provider->saveManagedObjectContext(notes)) return "the annotations were not saved";
  // Saved before user modification dates existed: nothing to upgrade.
  NSUserDefaults::standardUserDefaults()->setBool(true, kEDAnnotationsMigratedKey);
  return nullptr;
}

bool copyTree(const QString &from, const QString &to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = to + source.mid(from.size());
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) return false;
  }
  return true;
}

struct Launch {
  std::shared_ptr<EDApplication> application;
  std::shared_ptr<EDController> controller;
};

// Launches and runs until start-up has finished; null when it did not.
const char *launch(Launch &app) {
  app.application = std::make_shared<EDApplication>();
  app.controller = std::make_shared<EDController>();
  platform::launchApplication(app.application, app.controller);
  if (!runUntil([&] { return app.controller->isStartupFinished(); })) return "start-up did not finish";
  return nullptr;
}

// The root container's first frame, laid out and painted into `frame`.
void paintFirstFrame(Launch &app, QImage &frame, CGFloat scale) {
  const auto &window = app.controller->window();
  window->layoutIfNeeded();
  frame.fill(Qt::transparent);
  QPainter p(&frame);
  CACompositor::render(*window->layer(), p, scale);
}

void close(Launch &app) {
  platform::closeApplication();
  runUntil([] { return platform::activeBackgroundTaskCount() == 0; });
  for (int i = 0; i < 5; ++i)
    pump();
  platform::setSharedApplication(nullptr);
  app.controller.reset();
  app.application.reset();
  dropServices();
  pump();
}

// Where the shown shelf's covers are and what the cover cache holds for them.
struct Covers {
  std::vector<QRectF> places;
  std::vector<QImage> pictures;
  int courses = 0;
};
Covers shownCovers() {
  Covers covers;
  const auto study = EDRootViewController::sharedInstance()->studyViewController();
  const auto library = study ? study->libraryViewController() : nullptr;
  const auto shelf = library ? library->shelf() : nullptr;
  const auto grid = shelf ? shelf->gridView() : nullptr;
  const auto cache = EDCourseCoverCache::sharedInstance();
  if (!grid || !cache) return covers;
  covers.courses = grid->numberOfItems();
  const CGPoint origin = grid->convertPointToView(CGPointZero, nullptr);
  const CGFloat offset = grid->contentOffset().y;
  const NSRange range = grid->rangeOfVisibleCells();
  for (NSUInteger i = range.location; i < range.location + range.length; ++i) {
    const CGRect cell = grid->rectForCellAtIndex(int(i));
    covers.places.emplace_back(origin.x + cell.origin.x, origin.y + cell.origin.y - offset, cell.size.width,
                               cell.size.height);
    const auto image = cache->shelfCoverForCourseID(shelf->courseAtIndex(int(i))->courseID());
    covers.pictures.push_back(image ? image->CGImage()->qImage() : QImage());
  }
  return covers;
}

void BM_ColdLaunchToFirstFrame(benchmark::State &state) {
  QTemporaryDir root;
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  QV::testing::resetDeviceAnswers();
  platform::setNetworkStatus(0);
  NSClock::useVirtualClock(400000000);
  const QString pristine = root.filePath(QStringLiteral("pristine"));
  platform::setDataDirectory(pristine);
  if (const char *failed = fillData()) {
    state.SkipWithError(failed);
    return;
  }
  dropServices();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const CGRect bounds = UIScreen::mainScreen()->bounds();
  QImage ours(int(bounds.size.width * scale), int(bounds.size.height * scale), QImage::Format_ARGB32_Premultiplied);
  // The earlier run: it leaves what any later launch finds (the covers composed and cached, the
  // version recorded, the defaults). It paints its first frame as a measured launch does, so that
  // the process is as warm for the first measured launch as for the others.
  {
    Launch first;
    if (const char *failed = launch(first)) {
      state.SkipWithError(failed);
      return;
    }
    paintFirstFrame(first, ours, scale);
    for (int i = 0; i < 20; ++i) {
      NSClock::advance(0.5);
      pump();
    }
    close(first);
  }

  // The two store files, within the data folder.
  QString coursePath, notesPath;
  for (QDirIterator it(pristine, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))) continue;
    if (name.startsWith(AEAnnotationProvider::storeName())) notesPath = path.mid(pristine.size());
    if (name == QLatin1String("Lumora.sqlite")) coursePath = path.mid(pristine.size());
  }
  if (coursePath.isEmpty() || notesPath.isEmpty()) {
    state.SkipWithError("the store files were not found");
    return;
  }

  QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
  Cost launched, baseline;
  int run = 0, shelfCourses = 0;
  double launchCPU = 0, firstFrame = 0;
  for (auto _ : state) {
    const QString data = root.filePath(QStringLiteral("run%1").arg(run++));
    if (!copyTree(pristine, data)) {
      state.SkipWithError("the data could not be copied");
      break;
    }
    platform::setDataDirectory(data);
    Launch app;
    const char *failed = nullptr;
    const double cpu0 = threadCPUSeconds();
    add(launched, measure([&] {
          failed = launch(app);
          if (failed) return;
          const auto painted = Clock::now();
          paintFirstFrame(app, ours, scale);
          firstFrame += std::chrono::duration<double>(Clock::now() - painted).count();
        }));
    launchCPU += threadCPUSeconds() - cpu0;
    if (failed) {
      state.SkipWithError(failed);
      break;
    }
    benchmark::DoNotOptimize(ours.constBits());
    const Covers covers = shownCovers();
    shelfCourses = covers.courses;
    close(app);

    // The same files opened afresh (another copy, so that neither side finds the other's pages).
    const QString again = root.filePath(QStringLiteral("bare%1").arg(run));
    if (!copyTree(pristine, again)) {
      state.SkipWithError("the data could not be copied");
      break;
    }
    bool ok = true;
    add(baseline, measure([&] {
          RawSQLite courses(again + coursePath);
          qint64 rows = 0;
          sqlite3_stmt *shelf = courses.prepare("SELECT Z_PK, ZCOURSEID, ZLONGNAME, ZSORTORDER, ZNUMUNREADPOSTS FROM "
                                                "ZEDBASECOURSE WHERE ZHIDDEN = 0 ORDER BY ZSORTORDER DESC");
          while (shelf && sqlite3_step(shelf) == SQLITE_ROW)
            ++rows;
          sqlite3_finalize(shelf);
          const qint64 unread = courses.queryInt("SELECT COUNT(*) FROM ZEDPOST WHERE ZREAD = 0");
          RawSQLite notes(again + notesPath);
          const qint64 annotations = notes.queryInt("SELECT COUNT(*) FROM ZAEANNOTATION");
          ok = courses.ok() && rows == kCourses && unread > 0 && annotations == kAnnotations;
          QPainter p(&bare);
          p.fillRect(bare.rect(), Qt::white);
          p.scale(scale, scale);
          for (std::size_t i = 0; i < covers.places.size(); ++i)
            p.drawImage(covers.places[i], covers.pictures[i]);
        }));
    benchmark::DoNotOptimize(bare.constBits());
    if (!ok) {
      state.SkipWithError("the plain reads did not find the data");
      break;
    }
    QDir(data).removeRecursively();
    QDir(again).removeRecursively();
  }
  if (shelfCourses != kCourses) state.SkipWithError("the shelf does not show the courses");
  reportCosts(state, launched, "launch", baseline, "bare_open_draw");
  // The main thread's own work in the launch; the rest of launch_ms is waiting.
  state.counters["launch_main_cpu_ms"] = launchCPU * 1000 / double(state.iterations());
  // Of the launch, the layout and painting of the first frame once start-up is done.
  state.counters["first_frame_ms"] = firstFrame * 1000 / double(state.iterations());
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
  QV::testing::resetDeviceAnswers();
}
BENCHMARK(BM_ColdLaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
