// The posts list's reload over a course of 20 000 posts (three years, 40 root topics, two of one
// rank): the list's data controller fetching and sectioning by week and by topic, against plain
// SQLite reading the same rows from the store file in the same orders and grouping them into the
// same sections, in the same run; with each side's peak memory. And the posts list itself shown
// in a tablet window (every row's height asked at the reload) against that baseline plus a bare
// QTextLayout measure of every row's title and message at the row's width. And the list
// scrolled a screen per frame, each frame laid out and drawn at 2x, against a bare QPainter draw
// of the same visible rows' titles, messages and a glyph per row, in the same run (p99 frames).

#include "BenchDevice.h"
#include "BenchMemory.h"
#include "RawSQLite.h"

#include "Controllers/Posts/EDCoreDataPostsTableDataController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSPathUtilities.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIWindow.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace lumora::bench;

namespace {

constexpr int kPosts = 20000, kTopics = 40;

struct PostsListBench_Course {
  QTemporaryDir dir;
  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectIDPtr courseID;
  bool ok = false;
  PostsListBench_Course() {
    platform::setDataDirectory(dir.path());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    const auto moc = library->libraryDb()->newManagedObjectContext();
    auto course = NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    course->setCourseID(QStringLiteral("g1"));
    std::vector<std::shared_ptr<EDTopic>> topics;
    for (int t = 0; t < kTopics; ++t) {
      auto topic = NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName, moc);
      topic->setTopicID(QStringLiteral("g1-t%1").arg(t, 2, 10, QChar('0')));
      topic->setName(QStringLiteral("Topic %1").arg(t));
      topic->setRank(t == 1 ? 0 : t);  // topics 0 and 1 share a rank
      topic->setCourse(course);
      topics.push_back(topic);
    }
    // Three years from 30 December 2019, across three New Years, newest last.
    const double start = 599443200.0, span = 3 * 365 * 86400.0;
    for (int i = 0; i < kPosts; ++i) {
      auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, moc);
      const NSDate when = NSDate::dateWithTimeIntervalSinceReferenceDate(start + span * i / kPosts);
      post->setPostID(QStringLiteral("g1-p%1").arg(i));
      post->setTitle(QStringLiteral("Post %1 of the week").arg(i));
      post->setPlainTextMessage(QStringLiteral("Read the chapter before the lab; bring the worksheet for post %1.").arg(i));
      post->setPublishTime(when);
      post->setWeekIdentifier(EDPost::weekIdentifierForDate(when));
      post->setRankForTopic(i % 17);
      post->setRootTopic(topics[std::size_t((i * 7) % kTopics)]);
      post->setTopic(topics[std::size_t((i * 7) % kTopics)]);
      post->setCourse(course);
    }
    NSErrorPtr error;
    ok = moc->save(&error);
    courseID = course->objectID();
  }
};

PostsListBench_Course &postsCourse() {
  static PostsListBench_Course shared;
  return shared;
}

// The course in the library's main context, as a page shows it; nil (the benchmark skipped) when
// it could not be stored.
std::shared_ptr<EDEnhancedCourse> PostsListBench_shownCourse(benchmark::State &state) {
  auto &course = postsCourse();
  NSErrorPtr error;
  auto shown = course.ok ? std::dynamic_pointer_cast<EDEnhancedCourse>(
                               course.library->libraryMoc()->existingObjectWithID(course.courseID, &error))
                         : nullptr;
  if (!shown) state.SkipWithError("the course could not be stored");
  return shown;
}

// Rows and section sizes, as both sides give them.
struct PostsListBench_Sections {
  std::vector<qint64> rows;
  std::vector<std::size_t> sizes;
};

PostsListBench_Sections rawSections(RawSQLite &raw, const char *sql) {
  PostsListBench_Sections out;
  out.rows.reserve(kPosts);
  sqlite3_stmt *st = raw.prepare(sql);
  RawSQLite::bindText(st, 1, QStringLiteral("g1"));
  QString section;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    if (out.sizes.empty() || key != section) {
      out.sizes.push_back(0);
      section = key;
    }
    ++out.sizes.back();
    out.rows.push_back(sqlite3_column_int64(st, 0));
  }
  sqlite3_finalize(st);
  return out;
}

void BM_PostsListReload20000(benchmark::State &state) {
  auto &course = postsCourse();
  if (!course.ok) {
    state.SkipWithError("the course could not be stored");
    return;
  }
  const std::int32_t ordering = std::int32_t(state.range(0));  // 1 by week, 0 by topic
  const char *sql = ordering != 0
                        ? "SELECT p.Z_PK, p.ZWEEKIDENTIFIER FROM ZEDPOST p JOIN ZEDBASECOURSE c ON p.ZR_COURSE = c.Z_PK "
                          "WHERE c.ZCOURSEID = ? ORDER BY p.ZPUBLISHTIME DESC"
                        : "SELECT p.Z_PK, t.ZTOPICID FROM ZEDPOST p JOIN ZEDBASECOURSE c ON p.ZR_COURSE = c.Z_PK "
                          "LEFT JOIN ZEDTOPIC t ON p.ZR_ROOTTOPIC = t.Z_PK WHERE c.ZCOURSEID = ? "
                          "ORDER BY t.ZRANK, t.ZTOPICID, p.ZRANKFORTOPIC, p.ZPUBLISHTIME, p.ZTITLE";
  Cost ours, baseline;
  for (auto _ : state) {
    // A new list each time, as a page does when it shows the course.
    auto controller = std::make_shared<EDCoreDataPostsTableDataController>();
    controller->setCourseID(QStringLiteral("g1"));
    controller->setOrdering(ordering);
    std::vector<std::size_t> sizes;
    add(ours, measure([&] {
          controller->reloadData();
          for (NSUInteger s = 0; s < controller->numberOfSections(); ++s)
            sizes.push_back(controller->numberOfRowsInSection(s));
        }));
    PostsListBench_Sections raw;
    add(baseline, measure([&] {
          RawSQLite db(course.library->libraryDb()->storePath());
          raw = rawSections(db, sql);
        }));
    if (raw.rows.size() != std::size_t(kPosts) || raw.sizes != sizes) {
      state.SkipWithError("the list and the baseline disagree on the sections");
      return;
    }
  }
  reportCosts(state, ours, "list", baseline, "sqlite");
}

void BM_PostsTableReload20000WithHeights(benchmark::State &state) {
  const ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  auto &course = postsCourse();
  const auto shown = PostsListBench_shownCourse(state);
  if (!shown) return;
  const QFont font(QStringLiteral("Helvetica"), 14);
  const CGRect bounds = CGRectMake(0, 0, 704, 1024);
  Cost ours, baseline;
  for (auto _ : state) {
    auto window = std::make_shared<UIWindow>(bounds);
    NSInteger rows = 0;
    add(ours, measure([&] {
          auto list = EDCoursePostsViewController::make();
          window->setRootViewController(list);
          window->makeKeyAndVisible();
          list->setCourse(shown);
          window->layoutIfNeeded();
          for (NSInteger s = 0; s < list->tableView()->numberOfSections(); ++s)
            rows += list->tableView()->numberOfRowsInSection(s);
        }));
    std::size_t measured = 0;
    add(baseline, measure([&] {
          RawSQLite db(course.library->libraryDb()->storePath());
          const auto sections = rawSections(
              db, "SELECT p.Z_PK, p.ZWEEKIDENTIFIER FROM ZEDPOST p JOIN ZEDBASECOURSE c ON p.ZR_COURSE = c.Z_PK "
                  "WHERE c.ZCOURSEID = ? ORDER BY p.ZPUBLISHTIME DESC");
          sqlite3_stmt *texts = db.prepare("SELECT ZTITLE, ZPLAINTEXTMESSAGE FROM ZEDPOST WHERE Z_PK = ?");
          for (const qint64 row : sections.rows) {
            RawSQLite::bindInt(texts, 1, row);
            if (sqlite3_step(texts) == SQLITE_ROW) {
              for (int column : {0, 1}) {
                QTextLayout layout(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(texts, column))),
                                   font);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                  line.setLineWidth(bounds.size.width - 60);
                layout.endLayout();
              }
              ++measured;
            }
            sqlite3_reset(texts);
          }
          sqlite3_finalize(texts);
        }));
    window->setRootViewController(nullptr);
    if (rows != kPosts || measured != std::size_t(kPosts)) {
      state.SkipWithError(("the table and the baseline disagree: " + std::to_string(rows) + " and " +
                           std::to_string(measured)).c_str());
      break;
    }
  }
  reportCosts(state, ours, "table", baseline, "sqlite_and_layout");
}

struct PostsListBench_Frames {
  double total = 0;
  std::vector<double> frames;
  void add(double seconds) {
    total += seconds;
    frames.push_back(seconds);
  }
  double p99() {
    std::sort(frames.begin(), frames.end());
    return frames.empty() ? 0 : frames[std::min(frames.size() - 1, std::size_t(double(frames.size()) * 0.99))];
  }
};

void BM_PostsListScroll20000ScreenPerFrame(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  const ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  auto &course = postsCourse();
  const auto shown = PostsListBench_shownCourse(state);
  if (!shown) return;
  constexpr CGFloat kScale = 2;
  const CGRect bounds = CGRectMake(0, 0, 704, 1024);
  auto window = std::make_shared<UIWindow>(bounds);
  auto list = EDCoursePostsViewController::make();
  window->setRootViewController(list);
  window->makeKeyAndVisible();
  list->setCourse(shown);
  window->layoutIfNeeded();
  const auto table = list->tableView();
  // The baseline's rows: every post's title and message in the list's order, read up front.
  std::vector<std::pair<QString, QString>> texts;
  {
    RawSQLite db(course.library->libraryDb()->storePath());
    sqlite3_stmt *st = db.prepare(
        "SELECT p.ZTITLE, p.ZPLAINTEXTMESSAGE FROM ZEDPOST p JOIN ZEDBASECOURSE c ON p.ZR_COURSE = c.Z_PK "
        "WHERE c.ZCOURSEID = ? ORDER BY p.ZPUBLISHTIME DESC");
    RawSQLite::bindText(st, 1, QStringLiteral("g1"));
    while (st && sqlite3_step(st) == SQLITE_ROW)
      texts.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
    sqlite3_finalize(st);
  }
  if (texts.size() != std::size_t(kPosts)) {
    state.SkipWithError("the baseline could not read the posts");
    return;
  }
  QImage frame(int(bounds.size.width * kScale), int(bounds.size.height * kScale), QImage::Format_ARGB32_Premultiplied);
  QImage bare(frame.size(), frame.format());
  QImage glyph(int(20 * kScale), int(20 * kScale), QImage::Format_ARGB32_Premultiplied);
  glyph.fill(QColor(80, 80, 200));
  const QFont titleFont(QStringLiteral("Helvetica"), 17), messageFont(QStringLiteral("Helvetica"), 16);
  PostsListBench_Frames ours, baseline;
  std::size_t first = 0;
  CGFloat y = 0;
  for (auto _ : state) {
    const CGFloat last = table->maximumContentOffset().y;
    y = y + bounds.size.height > last ? 0 : y + bounds.size.height;
    const auto t0 = Clock::now();
    table->setContentOffset({0, y});
    window->layoutIfNeeded();
    frame.fill(Qt::transparent);
    {
      QPainter p(&frame);
      CACompositor::render(*window->layer(), p, kScale);
    }
    benchmark::DoNotOptimize(frame.constBits());
    const auto t1 = Clock::now();
    // The same rows drawn bare: each visible row's title, message and glyph at its place.
    const auto visible = table->indexPathsForVisibleRows();
    const auto t2 = Clock::now();
    {
      bare.fill(Qt::white);
      QPainter p(&bare);
      p.scale(kScale, kScale);
      qreal rowY = 0;
      for (std::size_t i = 0; i < visible.size(); ++i) {
        const auto &[title, message] = texts[(first + i) % texts.size()];
        p.drawImage(QRectF(10, rowY + 10, 20, 20), glyph);
        p.setFont(titleFont);
        p.drawText(QRectF(40, rowY + 8, bounds.size.width - 60, 44), Qt::TextWordWrap, title);
        p.setFont(messageFont);
        p.drawText(QRectF(40, rowY + 52, bounds.size.width - 60, 69), Qt::TextWordWrap, message);
        rowY += bounds.size.height / qreal(std::max<std::size_t>(visible.size(), 1));
      }
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t3 = Clock::now();
    first += visible.size();
    ours.add(std::chrono::duration<double>(t1 - t0).count());
    baseline.add(std::chrono::duration<double>(t3 - t2).count());
  }
  if (table->visibleCells().empty()) state.SkipWithError("no rows on screen");
  const double n = double(state.iterations());
  state.counters["frame_ms"] = ours.total * 1e3 / n;
  state.counters["bare_ms"] = baseline.total * 1e3 / n;
  state.counters["ratio"] = baseline.total > 0 ? ours.total / baseline.total : 0;
  state.counters["p99_frame_ms"] = ours.p99() * 1e3;
  state.counters["bare_p99_frame_ms"] = baseline.p99() * 1e3;
  window->setRootViewController(nullptr);
}

} // namespace

// Five repetitions for the report: --benchmark_repetitions=5.
BENCHMARK(BM_PostsListReload20000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PostsTableReload20000WithHeights)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostsListScroll20000ScreenPerFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
