// The materials browser's rebuild for a course of 10 000 materials of every type (the type rows
// and their counts, the table reloaded and laid out on the tablet), against plain SQLite counting
// the same rows by type from the same store file (the baseline, same run). Goal: at most 2 times
// the baseline.

#include "BenchMemory.h"
#include "RawSQLite.h"

#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Shell/Tables/EDTableCellData.h"

#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

using namespace lumora::bench;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaterials = 10000;

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Materials of the seven kinds in uneven shares, a third of them downloaded; a second course's
// materials share the table, as on a device with several courses.
const char *fillStore(const NSManagedObjectContextPtr &moc, std::shared_ptr<EDEnhancedCourse> *shown) {
  static const struct {
    const char *type;
    const QString &entity;
  } kinds[] = {{"video", EDMaterialAV::entityName},       {"audio", EDMaterialAV::entityName},
               {"document", EDMaterialDocument::entityName}, {"book", EDMaterialBook::entityName},
               {"link", EDMaterialLink::entityName},      {"image", EDMaterialImage::entityName},
               {"app", EDMaterialApp::entityName}};
  static const int shares[] = {30, 15, 25, 10, 10, 7, 3}; // percent
  std::shared_ptr<EDEnhancedCourse> courses[2];
  for (int c = 0; c < 2; ++c) {
    courses[c] =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    courses[c]->setCourseID(QStringLiteral("course%1").arg(c));
    courses[c]->setLongName(QStringLiteral("Course %1").arg(c));
    courses[c]->setSubscribed(true);
  }
  for (int c = 0; c < 2; ++c) {
    const int count = c == 0 ? kMaterials : kMaterials / 4;
    int i = 0;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      const int end = k + 1 == std::size(kinds) ? count : i + count * shares[k] / 100;
      for (; i < end; ++i) {
        auto material =
            std::dynamic_pointer_cast<EDMaterial>(NSEntityDescription::insertNewObjectForEntityForName(kinds[k].entity, moc));
        material->setMaterialType(QString::fromLatin1(kinds[k].type));
        material->setMaterialID(QStringLiteral("m%1-%2").arg(c).arg(i));
        material->setTitle(QStringLiteral("Material %1").arg(i));
        material->setRank(i);
        material->setDateAdded(NSDate::dateWithTimeIntervalSinceReferenceDate(400000000 + i));
        material->setDownloadState(i % 3 == 0 ? EDMaterialDownloaded : EDMaterialNotDownloaded);
        material->setCourse(courses[c]);
      }
    }
  }
  NSErrorPtr error;
  if (!moc->save(&error)) return "the materials were not saved";
  *shown = courses[0];
  return nullptr;
}

void BM_MaterialBrowseRebuild(benchmark::State &state) {
  QTemporaryDir dir;
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  QV::testing::resetDeviceAnswers();
  platform::setDataDirectory(dir.path());
  NSClock::useVirtualClock(400000000);
  {
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto library = EDCourseLibrary::sharedInstance();
    std::shared_ptr<EDEnhancedCourse> course;
    if (const char *failed = fillStore(library->libraryMoc(), &course)) {
      state.SkipWithError(failed);
      return;
    }

    const auto browser = EDMaterialBrowseViewController::make();
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height));
    window->setRootViewController(browser);
    window->makeKeyAndVisible();
    browser->setCourse(course);
    window->layoutIfNeeded();
    settle();

    RawSQLite raw(library->libraryDb()->storePath());
    sqlite3_stmt *byType = raw.prepare("SELECT ZMATERIALTYPE, COUNT(*) FROM ZEDMATERIAL WHERE ZR_COURSE = "
                                       "(SELECT Z_PK FROM ZEDBASECOURSE WHERE ZCOURSEID = ?) GROUP BY ZMATERIALTYPE");
    if (!raw.ok() || !byType) {
      state.SkipWithError("the store file could not be read");
      return;
    }
    RawSQLite::bindText(byType, 1, course->courseID());

    double ours = 0, bare = 0;
    std::map<QString, qint64> counted;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      browser->updateMaterialsPage();
      window->layoutIfNeeded();
      const auto t1 = Clock::now();
      counted.clear();
      qint64 all = 0;
      while (sqlite3_step(byType) == SQLITE_ROW) {
        const qint64 n = sqlite3_column_int64(byType, 1);
        counted[QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(byType, 0)))] = n;
        all += n;
      }
      sqlite3_reset(byType);
      counted[kEDMaterialTypeAll] = all;
      const auto t2 = Clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      bare += std::chrono::duration<double>(t2 - t1).count();
    }
    sqlite3_finalize(byType);

    // Both sides counted the same.
    const auto &types = browser->browseTableOrderedMaterialTypes();
    const auto &counts = browser->browseTableOrderedMaterialCounts();
    bool same = std::size_t(types.size()) == counted.size();
    for (qsizetype i = 0; same && i < types.size(); ++i)
      same = counted[types[i]] == qint64(counts[std::size_t(i)]);
    if (!same || counted[kEDMaterialTypeAll] != kMaterials) state.SkipWithError("the counts differ");

    state.counters["rebuild_ms"] = ours * 1000 / double(state.iterations());
    state.counters["bare_count_ms"] = bare * 1000 / double(state.iterations());
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
    window->setRootViewController(nullptr);
    settle();
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
  QV::testing::resetDeviceAnswers();
}
BENCHMARK(BM_MaterialBrowseRebuild)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
