// A visible list of a course's posts (the shell's fetched-results table controller, in a window)
// takes 1 000 posts that a background context inserted and saved: the main context merges the
// save, the list applies the change reports in one table batch, its main-queue work runs and the
// table lays out its rows. The baseline, in the same run, re-reads those rows from the store file
// with plain SQLite, sorts them by the list's key and reloads a plain table of them once.

#include "RawSQLite.h"

#include "Shell/Tables/EDCoreDataTableViewController.h"
#include "Shell/Tables/EDTableViewCell.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPosts = 1000;

double FetchedResultsListBench_seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

class FetchedResultsListBench_Setup : public EDFetchedResultsControllerSetupDelegate {
public:
  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *) override {
    return context;
  }
  QString entityNameForController(EDCoreDataTableViewController *) override { return EDPost::entityName; }
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *) override { return predicate; }
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *) override {
    return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("postID"), true)};
  }
  NSManagedObjectContextPtr context;
  NSPredicatePtr predicate = NSPredicate::predicateWithFormat("course.courseID == %@", QStringLiteral("c1"));
};

class FetchedResultsListBench_List : public EDCoreDataTableViewController {
public:
  using EDCoreDataTableViewController::EDCoreDataTableViewController;
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &,
                                          const NSManagedObjectPtr &object) override {
    if (const auto post = std::dynamic_pointer_cast<EDPost>(object)) cell->textLabel()->setText(post->title());
  }
};

// The baseline's table: the sorted rows' titles.
class FetchedResultsListBench_Rows : public UITableViewDataSource {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return NSInteger(titles.size()); }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, QStringLiteral("row"));
    cell->textLabel()->setText(titles[std::size_t(path.row())]);
    return cell;
  }
  std::vector<QString> titles;
};

void BM_VisibleListTakes1000BackgroundInserts(benchmark::State &state) {
  double baseline = 0, ours = 0;
  // The application makes its theme at launch, long before a list shows.
  (void)EDThemeNotebook::sharedTheme();
  // One round: false when it was skipped with an error.
  const auto round = [&](double &oursSum, double &baselineSum) -> bool {
    QTemporaryDir dir;
    platform::setDataDirectory(dir.path());
    EDDatabase database(QStringLiteral("Lumora"));
    const NSManagedObjectContextPtr main = database.mainManagedObjectContext();
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(QStringLiteral("c1"));
    NSErrorPtr error;
    if (!main->save(&error)) {
      state.SkipWithError("the course could not be stored");
      return false;
    }
    const NSManagedObjectIDPtr courseID = course->objectID();

    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto setup = std::make_shared<FetchedResultsListBench_Setup>();
    setup->context = main;
    auto list = QVViewController::make<FetchedResultsListBench_List>();
    list->setFetchedResultsControllerSetupDelegate(setup);
    window->setRootViewController(list);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    // The background save, its did-save user info kept for the merge.
    QVariantMap saved;
    std::thread([&] {
      auto background = database.newManagedObjectContext();
      int token = 0;
      NSNotificationCenter::defaultCenter()->addObserver(
          &token, [&](const NSNotification &n) { saved = n.userInfo(); }, NSManagedObjectContextDidSaveNotification,
          NSNotificationObject(background).unowned());
      NSErrorPtr backgroundError;
      auto owner =
          std::dynamic_pointer_cast<EDEnhancedCourse>(background->existingObjectWithID(courseID, &backgroundError));
      for (int i = 0; i < kPosts; ++i) {
        auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, background);
        post->setPostID(QStringLiteral("p%1").arg((i * 7919) % kPosts, 4, 10, QChar('0')));
        post->setTitle(QStringLiteral("Post %1").arg(i));
        post->setCourse(owner);
      }
      if (!background->save(&backgroundError)) saved.clear();
      NSNotificationCenter::defaultCenter()->removeObserver(&token);
    }).join();
    if (saved.isEmpty()) {
      state.SkipWithError("the background save failed");
      return false;
    }

    const auto t0 = Clock::now();
    main->mergeChangesFromSaveUserInfo(saved);
    QCoreApplication::processEvents();
    window->layoutIfNeeded();
    const auto t1 = Clock::now();
    if (list->numberOfRows() != NSUInteger(kPosts) || list->tableView()->numberOfRowsInSection(0) != kPosts) {
      state.SkipWithError("the list did not take every post");
      return false;
    }

    // The baseline: the rows from the store file, sorted, and one reload of a plain table.
    auto plain = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
    auto rows = std::make_shared<FetchedResultsListBench_Rows>();
    window->addSubview(plain);
    lumora::bench::RawSQLite raw(database.storePath());
    const auto t2 = Clock::now();
    sqlite3_stmt *select = raw.prepare("SELECT p.ZPOSTID, p.ZTITLE FROM ZEDPOST p JOIN ZEDBASECOURSE c "
                                       "ON p.ZR_COURSE = c.Z_PK WHERE c.ZCOURSEID = ?");
    lumora::bench::RawSQLite::bindText(select, 1, QStringLiteral("c1"));
    std::vector<std::pair<QString, QString>> read;
    read.reserve(kPosts);
    while (select && sqlite3_step(select) == SQLITE_ROW)
      read.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0))),
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 1))));
    sqlite3_finalize(select);
    std::stable_sort(read.begin(), read.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    rows->titles.reserve(read.size());
    for (auto &[id, title] : read)
      rows->titles.push_back(std::move(title));
    plain->setDataSource(rows);
    plain->reloadData();
    plain->layoutIfNeeded();
    const auto t3 = Clock::now();
    if (rows->titles.size() != std::size_t(kPosts)) {
      state.SkipWithError("the baseline read another number of rows");
      return false;
    }
    oursSum += FetchedResultsListBench_seconds(t0, t1);
    baselineSum += FetchedResultsListBench_seconds(t2, t3);
    window->setRootViewController(nullptr);
    return true;
  };
  // An application's main thread has grown its heap long before a list shows; untimed, this first
  // round takes that growth (and its page faults) out of the first timed one, for both sides.
  double untimedOurs = 0, untimedBaseline = 0;
  if (!round(untimedOurs, untimedBaseline)) return;
  for (auto _ : state)
    if (!round(ours, baseline)) return;
  state.counters["ratio_to_sqlite_and_reload"] = ours / baseline;
}

} // namespace

BENCHMARK(BM_VisibleListTakes1000BackgroundInserts)->Unit(benchmark::kMillisecond)->Iterations(5);
