// The teacher dashboard of 200 courses on the tablet held in landscape, their covers already in the
// teacher image cache, each against a bare painter drawing the same visible rows (cover, texts and
// counts) into a frame of the same size, in the same run:
// - scrolled one screen a frame: layout, cell reuse and compositing of the whole window; goal at
//   most 3 times the baseline, with no cell made beyond the most rows visible at once (the
//   first screen, under the search row and header, shows fewer). Each frame is timed
//   beside its own bare drawing and the ratio is the median of the frames' ratios: on a shared
//   machine a frame or a drawing now and then loses the processor, which a ratio of totals takes
//   in whole (the ratio of totals is reported beside);
// - the course-list announcement to the drawn table (sort, reload, frame) against parsing and
//   sorting the same JSON with Qt plus the bare draw; goal at most 2 times the baseline. Reading
//   and mapping the JSON the way the course DAO does is reported beside.

#include "FakeStoreAccounts.h"
#include "ServiceRegistryScope.h"

#include "Controllers/Teacher/EDDashboardCourseCell.h"
#include "Controllers/Teacher/EDTeacherCoursesTableViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDSharedService.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Root/EDRootViewController.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "QuartzCore/CACompositor.h"
#include "Store/KSAccount.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

using namespace lumora::test;

namespace {

using TeacherDashboardBench_Clock = std::chrono::steady_clock;
constexpr int kTeacherDashboardBenchCourses = 200;

QString TeacherDashboardBench_id(int i) { return QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')); }
QString TeacherDashboardBench_cover(int i) {
  return QStringLiteral("https://pod1.lumora.test/img/%1.png").arg(TeacherDashboardBench_id(i));
}

// The list as the server sends it, oldest first, so that the newest-first sort has work to do.
QByteArray TeacherDashboardBench_list() {
  QVariantList entries;
  const QDateTime first(QDate(2013, 1, 1), QTime(9, 0), Qt::UTC);
  for (int i = 0; i < kTeacherDashboardBenchCourses; ++i) {
    const QString id = TeacherDashboardBench_id(i);
    // Dates in two offsets, as teachers in several zones make them.
    const QDateTime created = first.addSecs(qint64(i) * 86400 + (i % 5) * 977);
    const int offset = i % 2 ? -8 : 1;
    const QString createDate = created.addSecs(offset * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                               (offset < 0 ? QStringLiteral(" -0800") : QStringLiteral(" +0100"));
    entries.append(QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("serviceUrl"), QStringLiteral("https://pod1.lumora.test/teacher/courses/%1").arg(id)},
        {QStringLiteral("imageUrl"), TeacherDashboardBench_cover(i)},
        {QStringLiteral("longName"), QStringLiteral("Introduction to Biology, section %1").arg(i + 1)},
        {QStringLiteral("shortName"), QStringLiteral("BIO %1").arg(i)},
        {QStringLiteral("courseVisibility"), i % 2 ? QStringLiteral("PUBLIC") : QStringLiteral("PRIVATE")},
        {QStringLiteral("teacherRole"), i % 4 ? QStringLiteral("OWNER") : QStringLiteral("EDITOR")},
        {QStringLiteral("ownerFirstName"), QStringLiteral("Ada")},
        {QStringLiteral("ownerLastName"), QStringLiteral("Teacher")},
        {QStringLiteral("userSalutaion"), QStringLiteral("Dr.")},
        {QStringLiteral("institutionName"), QStringLiteral("North Valley College")},
        {QStringLiteral("createDate"), createDate},
        {QStringLiteral("lastUpdate"), QStringLiteral("2014-03-06T10:00:00.000 -0800")},
        {QStringLiteral("startDate"), QStringLiteral("2014-01-10T00:00:00.000 +0000")},
        {QStringLiteral("endDate"), QStringLiteral("2034-06-10T00:00:00.000 +0000")},
        {QStringLiteral("inSession"), i % 3 ? 1 : 0},
        {QStringLiteral("materialCount"), i % 40},
        {QStringLiteral("postsCount"), i % 60 + 1000},
        {QStringLiteral("queueCount"), i % 7 ? 0 : 2},
        {QStringLiteral("studentCount"), i % 90},
        {QStringLiteral("discussionCount"), i % 5},
        {QStringLiteral("editorCount"), i % 3}});
  }
  return QJsonDocument::fromVariant(entries).toJson(QJsonDocument::Compact);
}

QImage TeacherDashboardBench_coverArt(int i, int pixels) {
  QImage image(pixels, pixels, QImage::Format_RGB32);
  image.fill(QColor::fromHsv((i * 37) % 360, 140, 180));
  QPainter p(&image);
  p.fillRect(QRect(0, pixels * 2 / 3, pixels, pixels / 5), QColor::fromHsv((i * 37 + 180) % 360, 90, 230));
  return image;
}

// A row as the bare side draws it: the texts and counts a dashboard row shows.
struct TeacherDashboardBench_Row {
  QString id, name, teacher, status;
  QString counts[4];
};

TeacherDashboardBench_Row TeacherDashboardBench_rowOf(const QJsonObject &entry) {
  TeacherDashboardBench_Row row;
  row.id = entry.value(QLatin1String("id")).toString();
  row.name = entry.value(QLatin1String("longName")).toString();
  row.teacher = entry.value(QLatin1String("userSalutaion")).toString() + QLatin1Char(' ') +
                entry.value(QLatin1String("ownerFirstName")).toString() + QLatin1Char(' ') +
                entry.value(QLatin1String("ownerLastName")).toString();
  row.status = QStringLiteral("In-session - Last update: ") + entry.value(QLatin1String("lastUpdate")).toString();
  const char *keys[4] = {"postsCount", "discussionCount", "studentCount", "materialCount"};
  for (int k = 0; k < 4; ++k)
    row.counts[k] = QLocale().toString(entry.value(QLatin1String(keys[k])).toInt());
  return row;
}

// "yyyy-MM-ddTHH:mm:ss.zzz ±hhmm" to milliseconds since the epoch, with Qt alone.
qint64 TeacherDashboardBench_when(const QString &text) {
  QDateTime local = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  local.setTimeSpec(Qt::UTC);
  const int sign = text.mid(24, 1) == QLatin1String("-") ? -1 : 1;
  const int offset = sign * (text.mid(25, 2).toInt() * 60 + text.mid(27, 2).toInt());
  return local.toMSecsSinceEpoch() - qint64(offset) * 60000;
}

// The dashboard in its navigation controller on a landscape tablet, a store account signed in,
// the covers stored in the teacher image cache, the list announced once and drawn.
class TeacherDashboardBench_Scene {
public:
  TeacherDashboardBench_Scene() {
    UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    platform::setDataDirectory(m_dir.path());
    NSUserDefaults::resetStandardUserDefaults();
    NSClock::useVirtualClock(400000000);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    m_accounts->switchTo(std::make_shared<KSAccount>(4242, QStringLiteral("teacher@lumora.test")), "token");
    EDSharedService<EDStoreAccountController>::set(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
    LMRImageUtils::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());

    bytes = TeacherDashboardBench_list();
    courses = LMRObjectMapper(1, 0).arrayFromJSONObjectArray<LMRLiteCourse>(NSJSONSerialization::JSONObjectWithData(bytes));
    // The covers as a fetch leaves them: sized for the screen, in memory and in the file.
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const int pixels = int(EDDashboardCourseCell::kCoverSize.width * scale);
    const auto cache = LMRImageUtils::imageCache();
    for (int i = 0; i < kTeacherDashboardBenchCourses; ++i) {
      const QImage art = TeacherDashboardBench_coverArt(i, pixels);
      covers[TeacherDashboardBench_id(i)] = art;
      cache->setImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(art), scale),
                      LMRImageUtils::imageCacheKeyForURL(TeacherDashboardBench_cover(i), EDDashboardCourseCell::kCoverSize));
    }
    dispatch_sync(cache->_fileQueue(), [] {});

    dashboard = EDTeacherDashboardViewController::make();
    auto navigation = std::make_shared<UINavigationController>(dashboard);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    settle();
    LMRQXSession::registerForCourseListUpdateNotification(this, [this](const NSNotification &) { ++announcements; });
    announce();
    settle();
    ours = QImage(int(1024 * scale), int(768 * scale), QImage::Format_ARGB32_Premultiplied);
    bare = QImage(ours.size(), QImage::Format_ARGB32_Premultiplied);
    // Each picture is written once before timing: the first write to a fresh picture pays for its
    // pages, which is no part of either side's frame.
    ours.fill(Qt::transparent);
    bare.fill(Qt::white);
  }
  ~TeacherDashboardBench_Scene() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    window->setRootViewController(nullptr);
    dashboard.reset();
    window.reset();
    for (int i = 0; i < 10; ++i)
      settle();
    if (const auto images = LMRImageUtils::sharedInstance()) images->downloadQueue()->waitUntilAllOperationsAreFinished();
    // The dashboard reaches the root, which is made on first use: it goes with the benchmark too.
    EDRootViewController::setSharedInstance(nullptr);
    settle();
    if (const auto session = LMRQXSession::sharedInstance()) session->teacherSessionData()->setCurrentLiteCourses({});
    settle();
    LMRImageUtils::setSharedInstance(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
    EDSharedService<EDStoreAccountController>::set(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    NSClock::useRealClock();
    UIDeviceProfile::setCurrent(m_saved);
  }

  static void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    NSClock::advance(0.5);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // The session takes the list and announces it on the main queue; the dashboard takes it there.
  void announce() {
    const int before = announcements;
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentLiteCourses(courses);
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 100 && announcements == before; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // Announcements delivered so far (this observer comes after the dashboard's).
  int announcements = 0;
  UITableViewPtr table() { return dashboard->courseTableVC()->tableView(); }
  bool showsTheList() {
    const auto list = dashboard->courseTableVC()->courseList();
    return list.size() == kTeacherDashboardBenchCourses && list.first()->id() == TeacherDashboardBench_id(199) &&
           table()->numberOfRowsInSection(1) == kTeacherDashboardBenchCourses;
  }
  // The whole window laid out and composed.
  void frame() {
    window->layoutIfNeeded();
    ours.fill(Qt::transparent);
    QPainter p(&ours);
    CACompositor::render(*window->layer(), p, UIScreen::mainScreen()->scale());
  }
  // Where the visible course rows are in the window, with the row they show.
  std::vector<std::pair<CGRect, int>> visibleRows() {
    std::vector<std::pair<CGRect, int>> rows;
    for (const NSIndexPath &path : table()->indexPathsForVisibleRows()) {
      if (path.section() != 1) continue;
      const CGRect r = table()->rectForRowAtIndexPath(path);
      const CGPoint at = table()->convertPointToView(r.origin, nullptr);
      rows.emplace_back(CGRectMake(at.x, at.y, r.size.width, r.size.height), int(path.row()));
    }
    return rows;
  }
  // The bare side: the same rows painted straight into a picture of the same size.
  void bareDraw(const std::vector<std::pair<CGRect, int>> &rows, const std::vector<TeacherDashboardBench_Row> &content) {
    QPainter p(&bare);
    p.fillRect(bare.rect(), Qt::white);
    const CGFloat scale = UIScreen::mainScreen()->scale();
    p.scale(scale, scale);
    QFont big = p.font(), small = p.font();
    big.setPixelSize(18);
    small.setPixelSize(14);
    const qreal column = EDTeacherCoursesTableViewController::kColumnWidth;
    for (const auto &[r, index] : rows) {
      const TeacherDashboardBench_Row &row = content[std::size_t(index)];
      const QRectF box(r.origin.x, r.origin.y, r.size.width, r.size.height);
      p.setPen(QColor(0xDD, 0xDD, 0xDD));
      p.drawLine(box.bottomLeft(), box.bottomRight());
      p.drawImage(QRectF(box.left() + 14, box.top() + 14, 88, 88), covers.at(row.id));
      const qreal textRight = box.right() - 4 * column;
      p.setPen(Qt::black);
      p.setFont(big);
      p.drawText(QRectF(box.left() + 116, box.top() + 16, textRight - box.left() - 124, 24), row.name);
      p.setFont(small);
      p.drawText(QRectF(box.left() + 116, box.top() + 46, textRight - box.left() - 124, 20), row.teacher);
      p.drawText(QRectF(box.left() + 116, box.top() + 70, textRight - box.left() - 124, 20), row.status);
      p.setFont(big);
      for (int k = 0; k < 4; ++k) {
        const QRectF cell(textRight + k * column, box.top(), column, box.height());
        p.drawLine(cell.topLeft(), cell.bottomLeft());
        p.drawText(cell, Qt::AlignCenter, row.counts[k]);
      }
    }
  }
  // The rows in the dashboard's order, newest first, for the bare side.
  std::vector<TeacherDashboardBench_Row> sortedRows(const QJsonArray &array) {
    std::vector<std::pair<qint64, QJsonObject>> dated;
    dated.reserve(std::size_t(array.size()));
    for (const auto &entry : array) {
      const QJsonObject object = entry.toObject();
      dated.emplace_back(TeacherDashboardBench_when(object.value(QLatin1String("createDate")).toString()), object);
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<TeacherDashboardBench_Row> rows;
    rows.reserve(dated.size());
    for (const auto &[when, object] : dated)
      rows.push_back(TeacherDashboardBench_rowOf(object));
    return rows;
  }

  QByteArray bytes;
  QList<std::shared_ptr<LMRLiteCourse>> courses;
  std::map<QString, QImage> covers;
  std::shared_ptr<EDTeacherDashboardViewController> dashboard;
  UIWindowPtr window;
  QImage ours, bare;

private:
  QTemporaryDir m_dir;
  UIDeviceProfile m_saved = UIDeviceProfile::current();
  ScopedFake<FakeStoreAccounts> m_accounts;
};

double TeacherDashboardBench_seconds(TeacherDashboardBench_Clock::time_point from, TeacherDashboardBench_Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double TeacherDashboardBench_median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

void BM_TeacherDashboardScrollFrame(benchmark::State &state) {
  TeacherDashboardBench_Scene scene;
  const auto table = scene.table();
  if (!scene.showsTheList()) return state.SkipWithError("the dashboard does not list the courses");
  const auto content = scene.sortedRows(QJsonDocument::fromJson(scene.bytes).array());
  // Live cells for the course rows, shown and pooled. The first screen shows the search row and
  // the list's header above its rows; a screen of rows alone shows up to two more, which the pool,
  // sized by the most rows visible at once, takes on the way down. The aim's count: cells beyond
  // the most rows ever visible at once, none once every row has passed.
  const auto liveCells = [&] { return table->cellCountForReuseIdentifier(QStringLiteral("CourseCell")); };
  scene.frame();
  const NSInteger firstScreen = liveCells();
  std::size_t mostRowsVisible = scene.visibleRows().size();
  const CGFloat page = table->bounds().size.height;
  const CGFloat bottom = table->contentSize().height - page;
  CGFloat offset = 0;
  double framed = 0, drawn = 0;
  std::vector<double> framedEach, drawnEach, ratios;
  for (auto _ : state) {
    offset = offset + page > bottom ? 0 : offset + page;
    const auto t0 = TeacherDashboardBench_Clock::now();
    table->setContentOffset(CGPointMake(0, offset));
    scene.frame();
    benchmark::DoNotOptimize(scene.ours.constBits());
    const auto t1 = TeacherDashboardBench_Clock::now();
    const auto rows = scene.visibleRows();
    const auto t2 = TeacherDashboardBench_Clock::now();
    scene.bareDraw(rows, content);
    benchmark::DoNotOptimize(scene.bare.constBits());
    const auto t3 = TeacherDashboardBench_Clock::now();
    mostRowsVisible = std::max(mostRowsVisible, rows.size());
    const double frameSeconds = TeacherDashboardBench_seconds(t0, t1), drawSeconds = TeacherDashboardBench_seconds(t2, t3);
    framed += frameSeconds;
    drawn += drawSeconds;
    framedEach.push_back(frameSeconds);
    drawnEach.push_back(drawSeconds);
    if (drawSeconds > 0) ratios.push_back(frameSeconds / drawSeconds);
  }
  const double n = double(state.iterations());
  state.counters["frame_ms"] = TeacherDashboardBench_median(framedEach) * 1000;
  state.counters["bare_draw_ms"] = TeacherDashboardBench_median(drawnEach) * 1000;
  state.counters["ratio"] = TeacherDashboardBench_median(ratios);
  state.counters["ratio_of_totals"] = drawn > 0 ? framed / drawn : 0;
  state.counters["frame_mean_ms"] = framed * 1000 / n;
  state.counters["bare_draw_mean_ms"] = drawn * 1000 / n;
  state.counters["cells_first_screen"] = double(firstScreen);
  state.counters["most_rows_visible"] = double(mostRowsVisible);
  state.counters["cells_made_after_first_screen"] = double(liveCells() - firstScreen);
  state.counters["cells_beyond_most_visible"] = double(liveCells() - NSInteger(mostRowsVisible));
}
BENCHMARK(BM_TeacherDashboardScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_TeacherDashboardCourseListToFrame(benchmark::State &state) {
  TeacherDashboardBench_Scene scene;
  if (!scene.showsTheList()) return state.SkipWithError("the dashboard does not list the courses");
  const LMRObjectMapper mapper(1, 0);
  double announced = 0, baseline = 0, mapped = 0;
  for (auto _ : state) {
    const int before = scene.announcements;
    const auto t0 = TeacherDashboardBench_Clock::now();
    scene.announce();
    scene.frame();
    benchmark::DoNotOptimize(scene.ours.constBits());
    const auto t1 = TeacherDashboardBench_Clock::now();
    if (scene.announcements != before + 1 || !scene.showsTheList())
      return state.SkipWithError("the announced list was not shown");
    const auto rows = scene.visibleRows();
    const auto t2 = TeacherDashboardBench_Clock::now();
    const auto content = scene.sortedRows(QJsonDocument::fromJson(scene.bytes).array());
    scene.bareDraw(rows, content);
    benchmark::DoNotOptimize(scene.bare.constBits());
    const auto t3 = TeacherDashboardBench_Clock::now();
    const auto list = mapper.arrayFromJSONObjectArray<LMRLiteCourse>(NSJSONSerialization::JSONObjectWithData(scene.bytes));
    benchmark::DoNotOptimize(list);
    const auto t4 = TeacherDashboardBench_Clock::now();
    if (list.size() != kTeacherDashboardBenchCourses) return state.SkipWithError("the list was not mapped");
    announced += TeacherDashboardBench_seconds(t0, t1);
    baseline += TeacherDashboardBench_seconds(t2, t3);
    mapped += TeacherDashboardBench_seconds(t3, t4);
  }
  const double n = double(state.iterations());
  state.counters["json_kib"] = scene.bytes.size() / 1024.0;
  state.counters["announced_to_frame_ms"] = announced * 1000 / n;
  state.counters["qt_parse_sort_draw_ms"] = baseline * 1000 / n;
  state.counters["ratio"] = baseline > 0 ? announced / baseline : 0;
  // With the platform's reader and the session's mapper in front, as a fetched list arrives.
  state.counters["with_mapping_ratio"] = baseline > 0 ? (announced + mapped) / baseline : 0;
}
BENCHMARK(BM_TeacherDashboardCourseListToFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
