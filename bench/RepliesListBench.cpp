// A discussion of 40 replies shows in the replies list (phone profile); a reply is saved in a
// background context, and the main context merges the save: the list applies the change report,
// its main-queue work runs, and the new row is scrolled onto the screen and laid out. The
// baseline, in the same run, re-reads that discussion's replies from the store file with plain
// SQLite, sorts them oldest first and reloads a plain table of them once, scrolled to its end.

#include "RawSQLite.h"

#include "Controllers/Discussions/EDRepliesListViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIDeviceProfile.h"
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
constexpr int kReplies = 40;

double RepliesListBench_seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

QString RepliesListBench_body(int i) {
  return QStringLiteral("Reply %1: the image flips once the object passes the focal point, as the ray "
                        "diagram of the lab shows.")
      .arg(i);
}

// The baseline's table: the sorted replies' bodies.
class RepliesListBench_Rows : public UITableViewDataSource {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return NSInteger(bodies.size()); }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
    cell->textLabel()->setText(bodies[std::size_t(path.row())]);
    return cell;
  }
  std::vector<QString> bodies;
};

void BM_RepliesListTakesABackgroundReply(benchmark::State &state) {
  double baseline = 0, ours = 0;
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone")));
  (void)EDThemeNotebook::sharedTheme();
  const CGSize screen = UIDeviceProfile::current().orientedPoints();
  // Each round's new reply says something new, as a real one does: no kept measure of an earlier
  // round's text, in this repetition or an earlier one, serves it, on either side.
  static int round = 0;
  for (auto _ : state) {
    ++round;
    QTemporaryDir dir;
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto library = EDCourseLibrary::sharedInstance();
    const NSManagedObjectContextPtr main = library->libraryMoc();
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(QStringLiteral("c1"));
    auto discussion =
        NSEntityDescription::insertNewObjectForEntityForName<EDDiscussion>(EDDiscussion::entityName, main);
    discussion->setDiscussionID(QStringLiteral("d1"));
    discussion->setTitle(QStringLiteral("Mirror lab questions"));
    discussion->setCourse(course);
    for (int i = 0; i < kReplies; ++i) {
      auto reply =
          NSEntityDescription::insertNewObjectForEntityForName<EDDiscussionReply>(EDDiscussionReply::entityName, main);
      reply->setReplyID(QStringLiteral("r%1").arg(i));
      reply->setBody(RepliesListBench_body(i));
      reply->setCreateDate(NSDate::dateWithTimeIntervalSinceReferenceDate(700000000 + i * 600));
      reply->setDiscussion(discussion);
    }
    NSErrorPtr error;
    if (!main->save(&error)) {
      EDCourseLibrary::setSharedInstance(nullptr);
      return state.SkipWithError("the discussion could not be stored");
    }
    const NSManagedObjectIDPtr discussionID = discussion->objectID();

    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, screen.width, screen.height));
    auto list = std::make_shared<EDRepliesListViewController>();
    list->setCourse(course);
    list->setDiscussionID(QStringLiteral("d1"));
    window->setRootViewController(list);
    window->makeKeyAndVisible();
    list->reloadData();
    window->layoutIfNeeded();

    // The background save, its did-save user info kept for the merge.
    QVariantMap saved;
    std::thread([&] {
      auto background = library->libraryDb()->newManagedObjectContext();
      int token = 0;
      NSNotificationCenter::defaultCenter()->addObserver(
          &token, [&](const NSNotification &n) { saved = n.userInfo(); }, NSManagedObjectContextDidSaveNotification,
          NSNotificationObject(background).unowned());
      NSErrorPtr backgroundError;
      auto owner =
          std::dynamic_pointer_cast<EDDiscussion>(background->existingObjectWithID(discussionID, &backgroundError));
      auto reply = NSEntityDescription::insertNewObjectForEntityForName<EDDiscussionReply>(
          EDDiscussionReply::entityName, background);
      reply->setReplyID(QStringLiteral("new"));
      reply->setBody(RepliesListBench_body(kReplies) + QStringLiteral(" Round %1.").arg(round));
      reply->setCreateDate(NSDate::dateWithTimeIntervalSinceReferenceDate(700000000 + kReplies * 600));
      reply->setDiscussion(owner);
      if (!background->save(&backgroundError)) saved.clear();
      NSNotificationCenter::defaultCenter()->removeObserver(&token);
    }).join();
    if (saved.isEmpty()) {
      EDCourseLibrary::setSharedInstance(nullptr);
      return state.SkipWithError("the background save failed");
    }

    const UITableViewPtr table = list->tableView();
    const auto t0 = Clock::now();
    main->mergeChangesFromSaveUserInfo(saved);
    QCoreApplication::processEvents();
    const NSIndexPath last = NSIndexPath::indexPathForRow(kReplies, 0);
    if (table->numberOfRowsInSection(0) == kReplies + 1)
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(last, UITableViewScrollPositionBottom, false);
    window->layoutIfNeeded();
    const auto t1 = Clock::now();
    if (table->numberOfRowsInSection(0) != kReplies + 1 || !table->cellForRowAtIndexPath(last)) {
      EDCourseLibrary::setSharedInstance(nullptr);
      return state.SkipWithError("the new reply did not come on screen");
    }

    // The baseline: the replies from the store file, oldest first, one reload of a plain table.
    auto plain = std::make_shared<UITableView>(CGRectMake(0, 0, screen.width, screen.height));
    auto rows = std::make_shared<RepliesListBench_Rows>();
    window->addSubview(plain);
    lumora::bench::RawSQLite raw(library->libraryDb()->storePath());
    const auto t2 = Clock::now();
    sqlite3_stmt *select = raw.prepare("SELECT r.ZBODY, r.ZCREATEDATE FROM ZEDDISCUSSIONREPLY r JOIN ZEDDISCUSSION d "
                                       "ON r.ZR_DISCUSSION = d.Z_PK WHERE d.ZDISCUSSIONID = ?");
    lumora::bench::RawSQLite::bindText(select, 1, QStringLiteral("d1"));
    std::vector<std::pair<double, QString>> read;
    while (select && sqlite3_step(select) == SQLITE_ROW)
      read.emplace_back(sqlite3_column_double(select, 1),
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0))));
    sqlite3_finalize(select);
    std::stable_sort(read.begin(), read.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[when, body] : read)
      rows->bodies.push_back(std::move(body));
    plain->setDataSource(rows);
    plain->reloadData();
    if (!rows->bodies.empty())
      plain->scrollToRowAtIndexPathAtScrollPositionAnimated(
          NSIndexPath::indexPathForRow(NSInteger(rows->bodies.size()) - 1, 0), UITableViewScrollPositionBottom, false);
    plain->layoutIfNeeded();
    const auto t3 = Clock::now();
    if (rows->bodies.size() != std::size_t(kReplies + 1)) {
      EDCourseLibrary::setSharedInstance(nullptr);
      return state.SkipWithError("the baseline read another number of replies");
    }
    ours += RepliesListBench_seconds(t0, t1);
    baseline += RepliesListBench_seconds(t2, t3);
    window->setRootViewController(nullptr);
    QCoreApplication::processEvents();
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  state.counters["ratio_to_sqlite_and_reload"] = ours / baseline;
}

} // namespace

BENCHMARK(BM_RepliesListTakesABackgroundReply)->Unit(benchmark::kMillisecond)->Iterations(5);
