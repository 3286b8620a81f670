// A course with 2 000 discussions over 60 weeks, phone profile: the discussions list comes on
// screen until its first frame is drawn (the fetch, the week sections, every row's height from
// its measured title, the visible cells, the picture). The baseline, in the same run, reads the
// same rows from the store file with plain SQLite, sorts them newest first, measures every title
// with QTextLayout at the row's width and draws the visible rows with a bare QPainter.

#include "RawSQLite.h"

#include "Controllers/Discussions/EDDiscussionCell.h"
#include "Controllers/Discussions/EDDiscussionsListViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDiscussions = 2000, kWeeks = 60;

double DiscussionsListBench_seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Titles of one to three lines at the phone's width.
QString DiscussionsListBench_title(int i) {
  static const QString words[] = {"mirror", "lens", "focal", "image", "prism", "light", "angle", "ray"};
  QString title = QStringLiteral("Question %1 about").arg(i);
  for (int w = 0; w < 2 + i % 9; ++w)
    title += u' ' + words[(i + w) % 8];
  return title;
}

// The course and its discussions, saved in the library's main context.
bool DiscussionsListBench_fill(const NSManagedObjectContextPtr &main) {
  auto course =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
  course->setCourseID(QStringLiteral("c1"));
  // No discussions service: the list's sync on appearing queues nothing.
  course->setAllowsDiscussion(false);
  const double newest = 800000000;
  const double step = kWeeks * 7 * 86400.0 / kDiscussions;
  for (int i = 0; i < kDiscussions; ++i) {
    auto d = NSEntityDescription::insertNewObjectForEntityForName<EDDiscussion>(EDDiscussion::entityName, main);
    const NSDate when = NSDate::dateWithTimeIntervalSinceReferenceDate(newest - step * ((i * 7919) % kDiscussions));
    d->setDiscussionID(QStringLiteral("d%1").arg(i));
    d->setTitle(DiscussionsListBench_title(i));
    d->setCreateDate(when);
    d->setLatestItemCreateTime(when);
    d->setWeekIdentifier(EDDiscussionUtil::weekIdentifierForDate(when));
    d->setTotalRepliesCount(quint32(i % 7));
    d->setCourse(course);
  }
  NSErrorPtr error;
  return main->save(&error);
}

void BM_DiscussionsListFirstFrame(benchmark::State &state) {
  double baseline = 0, ours = 0;
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone")));
  (void)EDThemeNotebook::sharedTheme();
  const CGSize screen = UIDeviceProfile::current().orientedPoints();
  const CGFloat scale = UIDeviceProfile::current().scale;
  for (auto _ : state) {
    QTemporaryDir dir;
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto library = EDCourseLibrary::sharedInstance();
    if (!DiscussionsListBench_fill(library->libraryMoc())) {
      EDCourseLibrary::setSharedInstance(nullptr);
      return state.SkipWithError("the discussions could not be stored");
    }
    const auto course =
        std::dynamic_pointer_cast<EDEnhancedCourse>(EDBaseCourse::courseForCourseID("c1", *library->libraryDb()));
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, screen.width, screen.height));

    const auto t0 = Clock::now();
    auto list = std::make_shared<EDDiscussionsListViewController>();
    list->setCourse(course);
    window->setRootViewController(list);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    const QImage frame = CACompositor::renderImage(*window->layer(), window->bounds().size, scale);
    const auto t1 = Clock::now();
    NSInteger rows = 0;
    for (NSInteger s = 0; s < list->tableView()->numberOfSections(); ++s)
      rows += list->tableView()->numberOfRowsInSection(s);
    if (rows != kDiscussions || frame.isNull() || list->tableView()->numberOfSections() < kWeeks - 1) {
      EDCourseLibrary::setSharedInstance(nullptr);
      return state.SkipWithError("the list did not show every discussion by week");
    }

    // The baseline: the same rows from the store file, newest first, every title measured, the
    // visible rows drawn.
    lumora::bench::RawSQLite raw(library->libraryDb()->storePath());
    const auto t2 = Clock::now();
    sqlite3_stmt *select =
        raw.prepare("SELECT d.ZTITLE, d.ZLATESTITEMCREATETIME, d.ZWEEKIDENTIFIER FROM ZEDDISCUSSION d "
                    "JOIN ZEDBASECOURSE c ON d.ZR_COURSE = c.Z_PK WHERE c.ZCOURSEID = ?");
    lumora::bench::RawSQLite::bindText(select, 1, QStringLiteral("c1"));
    struct Row {
      QString title;
      double time;
      QString week;
      qreal height = 0;
    };
    std::vector<Row> read;
    read.reserve(kDiscussions);
    while (select && sqlite3_step(select) == SQLITE_ROW)
      read.push_back({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0))),
                      sqlite3_column_double(select, 1),
                      QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 2)))});
    sqlite3_finalize(select);
    std::stable_sort(read.begin(), read.end(), [](const Row &a, const Row &b) { return a.time > b.time; });
    QFont bold;
    bold.setPixelSize(17);
    bold.setBold(true);
    const qreal width = screen.width - 75;
    for (Row &row : read) {
      QTextLayout layout(row.title, bold);
      layout.beginLayout();
      qreal y = 0;
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += 20;
      }
      layout.endLayout();
      row.height = y > 22 ? 96 : 76;
    }
    QImage picture(int(screen.width * scale), int(screen.height * scale), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
      QPainter painter(&picture);
      painter.scale(scale, scale);
      painter.setFont(bold);
      qreal y = 26;
      for (const Row &row : read) {
        if (y > screen.height) break;
        painter.drawText(QRectF(45, y + 20, width, row.height - 40), Qt::TextWordWrap, row.title);
        painter.fillRect(QRectF(45, y + row.height - 1, screen.width - 45, 1), QColor(200, 200, 200));
        y += row.height;
      }
    }
    const auto t3 = Clock::now();
    if (read.size() != std::size_t(kDiscussions)) {
      EDCourseLibrary::setSharedInstance(nullptr);
      return state.SkipWithError("the baseline read another number of rows");
    }
    ours += DiscussionsListBench_seconds(t0, t1);
    baseline += DiscussionsListBench_seconds(t2, t3);
    window->setRootViewController(nullptr);
    QCoreApplication::processEvents();
    EDCourseLibrary::setSharedInstance(nullptr);
  }
  state.counters["ratio_to_sqlite_layout_and_paint"] = ours / baseline;
}

} // namespace

BENCHMARK(BM_DiscussionsListFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
