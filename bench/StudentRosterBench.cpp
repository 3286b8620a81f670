// A roster of 5 000 students arriving in the Admin tab, on the tablet held in landscape with
// Enrolled Students selected: the tab hands the roster to both sides, counts each state for the
// page list, narrows the roster to the enrolled, sorts them by last name regardless of case and
// draws the first frame of the whole window. The baseline in the same run: the same students as
// plain Qt records filtered, sorted with a plain comparison and counted, and a bare painter
// drawing the visible rows' texts (number, name, dates) into a frame of the same size. Aim: at
// most 2 times the baseline.

#include "Controllers/Teacher/Admin/EDStudentRosterViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherAdminViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRStudent.h"

#include "Foundation/NSClock.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using StudentRosterBench_Clock = std::chrono::steady_clock;
constexpr int kStudentRosterBenchStudents = 5000;

const char *const kStudentRosterBenchLast[] = {"Abbe",   "beam",   "Caustic", "diffuse", "Etendue", "Fresnel",
                                               "glare",  "Halo",   "Iris",    "joule",   "Kerr",    "lumen",
                                               "Mirage", "nadir",  "Optic",   "parallax", "Quartz", "ray",
                                               "Snell",  "tint",   "Umbra",   "vertex",  "Wave",    "xenon"};

// Three in four enrolled, the rest waiting or blocked, in no order.
QVariantList StudentRosterBench_roster() {
  QVariantList students;
  const char *states[] = {"ENROLLED", "ENROLLED", "QUEUED", "ENROLLED", "BLOCKED", "ENROLLED", "ENROLLED", "QUEUED"};
  for (int i = 0; i < kStudentRosterBenchStudents; ++i) {
    const int scrambled = (i * 7919) % kStudentRosterBenchStudents;
    students.append(QVariantMap{
        {QStringLiteral("zelvarId"), QString::number(100000 + i)},
        {QStringLiteral("firstName"), QStringLiteral("Student %1").arg(scrambled)},
        {QStringLiteral("lastName"), QStringLiteral("%1 %2")
                                         .arg(QLatin1String(kStudentRosterBenchLast[scrambled % 24]))
                                         .arg(scrambled / 24)},
        {QStringLiteral("emailAddress"), QStringLiteral("s%1@lumora.test").arg(i)},
        {QStringLiteral("enrollmentState"), QLatin1String(states[i % 8])},
        {QStringLiteral("lastEnrollmentChangeDate"),
         QStringLiteral("2014-03-%1T09:00:00.000 +0000").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
        {QStringLiteral("lastAccessDate"),
         QStringLiteral("2014-04-%1T09:00:00.000 +0000").arg(1 + i % 28, 2, 10, QLatin1Char('0'))}});
  }
  return students;
}

// A student as the bare side keeps it.
struct StudentRosterBench_Student {
  QString first, last, state;
  QDateTime enrolled, visited;
};

class StudentRosterBench_Scene {
public:
  StudentRosterBench_Scene() {
    UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    platform::setDataDirectory(m_dir.path());
    NSUserDefaults::resetStandardUserDefaults();
    NSClock::useVirtualClock(400000000);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    LMRQXSession::setSharedInstance(nullptr);
    LMRImageUtils::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    const auto mapper = LMRQXSession::sharedInstance()->objectMapper();
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(mapper->newObjectFromJSONObject<LMRCourse>(
        QVariant(QVariantMap{{QStringLiteral("externalId"), QStringLiteral("C1")},
                             {QStringLiteral("longName"), QStringLiteral("Introduction to Optics")},
                             {QStringLiteral("shortName"), QStringLiteral("OPT101")},
                             {QStringLiteral("visibility"), QStringLiteral("PRIVATE")},
                             {QStringLiteral("coverArtRef"), QStringLiteral("cover-1")},
                             {QStringLiteral("allowNewStudents"), true},
                             {QStringLiteral("enrollmentType"), QStringLiteral("MANUAL")},
                             {QStringLiteral("institution"),
                              QVariantMap{{QStringLiteral("name"), QStringLiteral("Lumen Academy")},
                                          {QStringLiteral("isAffiliated"), false}}}})));
    const QVariantList json = StudentRosterBench_roster();
    for (const QVariant &s : json) {
      roster.append(mapper->newObjectFromJSONObject<LMRStudent>(s));
      const QVariantMap m = s.toMap();
      const auto date = [&](const char *key) {
        return QDateTime::fromString(m.value(QLatin1String(key)).toString().left(23), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
      };
      plain.push_back({m.value(QStringLiteral("firstName")).toString(), m.value(QStringLiteral("lastName")).toString(),
                       m.value(QStringLiteral("enrollmentState")).toString(), date("lastEnrollmentChangeDate"),
                       date("lastAccessDate")});
    }

    tab = EDTeacherAdminViewController::initForTeacher();
    tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({std::make_shared<UIViewController>(), tab});
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    tabs->setSelectedViewController(tab);
    window->layoutIfNeeded();
    tab->rosterDidArrive(roster, nullptr);
    tab->didSelectRowAtIndex(NSIndexPath::indexPathForRow(2, 0));
    settle();
    const CGFloat scale = UIScreen::mainScreen()->scale();
    ours = QImage(int(1024 * scale), int(768 * scale), QImage::Format_ARGB32_Premultiplied);
    bare = QImage(ours.size(), QImage::Format_ARGB32_Premultiplied);
    ours.fill(Qt::transparent);
    bare.fill(Qt::white);
  }
  ~StudentRosterBench_Scene() {
    window->setRootViewController(nullptr);
    tabs.reset();
    tab.reset();
    window.reset();
    for (int i = 0; i < 4; ++i)
      settle();
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
    settle();
    LMRImageUtils::setSharedInstance(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
    EDCourseLibrary::setSharedInstance(nullptr);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    NSClock::useRealClock();
    UIDeviceProfile::setCurrent(m_saved);
  }
  static void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    NSClock::advance(1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  const std::shared_ptr<EDStudentRosterViewController> &pane() { return tab->rightVC()->studentRosterViewController(); }
  // The whole window laid out and composed.
  void frame() {
    window->layoutIfNeeded();
    ours.fill(Qt::transparent);
    QPainter p(&ours);
    CACompositor::render(*window->layer(), p, UIScreen::mainScreen()->scale());
  }
  // Where the roster's visible rows are in the window.
  std::vector<CGRect> visibleRows() {
    std::vector<CGRect> rows;
    const auto table = pane()->tableView();
    for (const NSIndexPath &path : table->indexPathsForVisibleRows()) {
      const CGRect r = table->rectForRowAtIndexPath(path);
      const CGPoint at = table->convertPointToView(r.origin, nullptr);
      rows.push_back(CGRectMake(at.x, at.y, r.size.width, r.size.height));
    }
    return rows;
  }
  // The bare side: the rows' texts and dividers painted straight into a picture of the same size.
  void bareDraw(const std::vector<CGRect> &rows, const std::vector<const StudentRosterBench_Student *> &sorted,
                const int counts[3]) {
    QPainter p(&bare);
    p.fillRect(bare.rect(), Qt::white);
    const CGFloat scale = UIScreen::mainScreen()->scale();
    p.scale(scale, scale);
    QFont plainFont = p.font(), boldFont = p.font();
    plainFont.setPixelSize(17);
    boldFont.setPixelSize(17);
    boldFont.setBold(true);
    const QLocale locale;
    // The page list's counts.
    for (int k = 0; k < 3; ++k)
      p.drawText(QRectF(15, 138 + 44 * k, 290, 44), Qt::AlignRight | Qt::AlignVCenter, locale.toString(counts[k]));
    for (std::size_t i = 0; i < rows.size() && i < sorted.size(); ++i) {
      const CGRect &r = rows[i];
      const QRectF box(r.origin.x, r.origin.y, r.size.width, r.size.height);
      const StudentRosterBench_Student &s = *sorted[i];
      p.setPen(QColor(0xDD, 0xDD, 0xDD));
      p.drawLine(box.bottomLeft() + QPointF(110, 0), box.bottomRight());
      p.setPen(Qt::black);
      p.setFont(plainFont);
      p.drawText(QRectF(box.left(), box.top(), 44, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(i + 1));
      const QString first = s.first + QLatin1Char(' ');
      p.drawText(QRectF(box.left() + 110, box.top(), 200, box.height()), Qt::AlignVCenter, first);
      p.setFont(boldFont);
      p.drawText(QRectF(box.left() + 110 + p.fontMetrics().horizontalAdvance(first), box.top(), 200, box.height()),
                 Qt::AlignVCenter, s.last);
      p.setFont(plainFont);
      p.drawText(QRectF(box.left() + 330, box.top(), 140, box.height()), Qt::AlignVCenter,
                 locale.toString(s.visited.date(), QLocale::ShortFormat));
      p.drawText(QRectF(box.left() + 475, box.top(), 140, box.height()), Qt::AlignVCenter,
                 locale.toString(s.enrolled.date(), QLocale::ShortFormat));
    }
  }

  QList<LMRStudentPtr> roster;
  std::vector<StudentRosterBench_Student> plain;
  EDTeacherAdminViewControllerPtr tab;
  std::shared_ptr<UITabBarController> tabs;
  UIWindowPtr window;
  QImage ours, bare;

private:
  QTemporaryDir m_dir;
  UIDeviceProfile m_saved = UIDeviceProfile::current();
};

void BM_StudentRosterReload5000AndFirstFrame(benchmark::State &state) {
  StudentRosterBench_Scene scene;
  const auto shown = scene.pane()->tableViewDataSource();
  if (!shown || shown->size() != std::size_t(std::count_if(scene.plain.begin(), scene.plain.end(), [](const auto &s) {
        return s.state == QLatin1String("ENROLLED");
      })))
    return state.SkipWithError("the roster does not show the enrolled students");
  double baseline = 0, ours = 0, arrival = 0;
  for (auto _ : state) {
    const auto t0 = StudentRosterBench_Clock::now();
    std::vector<const StudentRosterBench_Student *> enrolled;
    int counts[3] = {0, 0, 0};
    for (const auto &s : scene.plain) {
      if (s.state == QLatin1String("QUEUED")) ++counts[0];
      if (s.state == QLatin1String("ENROLLED")) {
        ++counts[1];
        enrolled.push_back(&s);
      }
      if (s.state == QLatin1String("BLOCKED")) ++counts[2];
    }
    std::stable_sort(enrolled.begin(), enrolled.end(), [](const auto *a, const auto *b) { return a->last < b->last; });
    scene.bareDraw(scene.visibleRows(), enrolled, counts);
    benchmark::DoNotOptimize(scene.bare.constBits());
    const auto t1 = StudentRosterBench_Clock::now();
    scene.tab->rosterDidArrive(scene.roster, nullptr);
    const auto arrived = StudentRosterBench_Clock::now();
    scene.frame();
    benchmark::DoNotOptimize(scene.ours.constBits());
    const auto t2 = StudentRosterBench_Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
    arrival += std::chrono::duration<double>(arrived - t1).count();
  }
  if (scene.pane()->tableViewDataSource() == shown) state.SkipWithError("the reload kept the old list");
  const double n = double(state.iterations());
  state.counters["qt_ms"] = baseline * 1e3 / n;
  state.counters["ms"] = ours * 1e3 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
  // Of ours: the roster handed over, counted, narrowed and sorted (the rest is the frame).
  state.counters["reload_ms"] = arrival * 1e3 / n;
  state.counters["visible_rows"] = double(scene.visibleRows().size());
}
BENCHMARK(BM_StudentRosterReload5000AndFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
