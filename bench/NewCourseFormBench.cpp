// The new-course wizard's second step in a form sheet's navigation controller: building the screen
// and its settings form, the layout, and the first frame at scale 2, against a bare painter drawing
// the same rows (rounded white sections, each row's title and chosen value) and the same texts (the
// title, the wrapped footer) laid out with QTextLayout into a picture of the same size. Aim: at most
// 3 times the baseline. The rows and texts of the baseline are read from the form once built.

#include "BenchDevice.h"

#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCreateCourseRequest.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacher.h"

#include "Foundation/NSLocale.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using NewCourseFormBench_Clock = std::chrono::steady_clock;
// Layout and row frames are in points, and the pictures hold points times this scale, so the 540
// by 620 sheet becomes 1080 by 1240 pixels on both sides.
constexpr CGFloat kNewCourseFormBenchScale = 2;
const CGSize kNewCourseFormBenchSheet = CGSizeMake(540, 620);

// The code is a QVariant because the lists below key their entries differently: institution types
// by number, languages by string.
QVariantMap NewCourseFormBench_property(const QString &name, const QVariant &code) {
  return {{QStringLiteral("name"), name}, {QStringLiteral("localized"), name}, {QStringLiteral("code"), code}};
}

// What the form reads of the session: the constants' lists and a teacher with a level and a school.
void NewCourseFormBench_session() {
  // Drops any session an earlier benchmark left, so that the constants and the teacher below are
  // not set on a used one.
  LMRQXSession::setSharedInstance(nullptr);
  const LMRObjectMapper mapper(1, 0);
  const QVariantList categories{
      QVariantMap{{QStringLiteral("name"), QStringLiteral("Science")},
                  {QStringLiteral("localized"), QStringLiteral("Science")},
                  {QStringLiteral("code"), 1},
                  {QStringLiteral("children"), QVariantList{NewCourseFormBench_property(QStringLiteral("Biology"), 11)}}}};
  const auto constants = mapper.newObjectFromJSONObject<LMRServerConstants>(QVariantMap{
      {QStringLiteral("categories"), categories},
      {QStringLiteral("institutionTypes"), QVariantList{NewCourseFormBench_property(QStringLiteral("Primary School"), 1),
                                                        NewCourseFormBench_property(QStringLiteral("University"), 2)}},
      {QStringLiteral("languages"), QVariantList{NewCourseFormBench_property(QStringLiteral("English"), QStringLiteral("en")),
                                                 NewCourseFormBench_property(QStringLiteral("German"), QStringLiteral("de"))}}});
  // Institution type 2 is the code given to University in the constants above; the two must stay
  // in step for the teacher's type to match an entry.
  const auto teacher = mapper.newObjectFromJSONObject<LMRTeacher>(QVariantMap{
      {QStringLiteral("firstName"), QStringLiteral("Ada")},
      {QStringLiteral("lastName"), QStringLiteral("Lumen")},
      {QStringLiteral("institutionType"), 2},
      {QStringLiteral("institutions"),
       QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Lumen Academy")}, {QStringLiteral("tarvidId"), 9001}}}}});
  const auto session = LMRQXSession::sharedInstance();
  session->setServerConstants(constants);
  session->teacherSessionData()->setTeacher(teacher);
}

// One form row as the baseline draws it, with its frame in window points, so that it can be
// painted without the view tree.
struct NewCourseFormBench_Row {
  QRectF frame;
  QString title, value;
};

// Walks the tree depth first and appends rows in subview order. A hidden view is skipped with
// everything below it, and a row ends the descent, so its own subviews are not searched. The view
// must still be in the window, since frames are converted to the window's coordinates.
void NewCourseFormBench_collectRows(const UIViewPtr &view, const UIViewPtr &window, std::vector<NewCourseFormBench_Row> &rows) {
  for (const auto &sub : view->subviews()) {
    if (sub->isHidden()) continue;
    if (const auto row = std::dynamic_pointer_cast<EDCellButton>(sub)) {
      const CGRect r = row->convertRectToView(row->bounds(), window);
      rows.push_back({QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), row->titleForState(UIControlStateNormal),
                      row->rightTitleText()});
      continue;
    }
    NewCourseFormBench_collectRows(sub, window, rows);
  }
}

// One line of text laid out at a width and drawn, as a label does.
void NewCourseFormBench_drawLine(QPainter &p, const QString &text, const QFont &font, const QRectF &in,
                                 Qt::Alignment alignment) {
  QTextLayout layout(text, font, const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  QTextOption option(alignment);
  // With no wrapping, the single line created below takes the whole text, and a text wider than
  // the box runs past it. The line width still matters, as alignment is worked out against it.
  option.setWrapMode(QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(in.width());
  layout.endLayout();
  layout.draw(&p, QPointF(in.x(), in.y() + (in.height() - line.height()) / 2));
}

void BM_NewCourseStep2BuildLayoutFirstFrame(benchmark::State &state) {
  lumora::bench::ScopedDeviceProfile tablet(QStringLiteral("tablet"));
  // The preferred languages are process-wide, so they are kept here and put back after the loop. A
  // fixed language keeps the texts, and so the work on both sides, independent of the machine's
  // settings.
  const QStringList languages = NSLocale::preferredLanguages();
  NSLocale::setPreferredLanguages({QStringLiteral("en-US")});
  NewCourseFormBench_session();
  const auto window = std::make_shared<UIWindow>(
      CGRectMake(0, 0, kNewCourseFormBenchSheet.width, kNewCourseFormBenchSheet.height));
  window->makeKeyAndVisible();
  QImage ours(int(kNewCourseFormBenchSheet.width * kNewCourseFormBenchScale),
              int(kNewCourseFormBenchSheet.height * kNewCourseFormBenchScale), QImage::Format_ARGB32_Premultiplied);
  QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
  // Both pictures are written once before timing, so that neither side pays for the first touch of
  // its memory.
  ours.fill(Qt::transparent);
  bare.fill(Qt::transparent);

  // The whole of the measured side: a fresh request and controller each call, then layout and
  // drawing into the same picture. The painter ends when the lambda returns, before the caller
  // reads the pixels. The step is returned so that the caller can read its views and decide when
  // it is released.
  const auto show = [&] {
    auto request = std::make_shared<LMRCreateCourseRequest>();
    request->setLongName(QStringLiteral("Pond Life"));
    auto step = std::make_shared<EDAddCourseStep2ViewController>(request);
    window->setRootViewController(std::make_shared<UINavigationController>(step));
    window->layoutIfNeeded();
    QPainter p(&ours);
    CACompositor::render(*window->layer(), p, kNewCourseFormBenchScale);
    return step;
  };
  // What the baseline draws: the form's rows and texts as the screen shows them.
  std::vector<NewCourseFormBench_Row> rows;
  QString title, footer;
  QRectF footerFrame;
  {
    // An untimed pass that supplies the baseline's content, and also keeps first-use costs out of
    // the timed loop.
    const auto step = show();
    NewCourseFormBench_collectRows(step->step2View(), window, rows);
    title = step->navigationItem()->title();
    const auto label = step->step2View()->footerLabel();
    footer = label->text();
    const CGRect r = label->convertRectToView(label->bounds(), window);
    footerFrame = QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
    // Takes the screen down and delivers the events already posted, so that this work does not run
    // inside the first timed pass.
    window->setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents();
  }
  // With rows missing, the baseline would draw too little and the ratio would mean nothing.
  if (rows.size() < 8) {
    state.SkipWithError("the form showed fewer rows than it has");
    return;
  }
  const QFont rowFont = UIFont::systemFontOfSize(17)->qFont();
  const QFont titleFont = UIFont::boldSystemFontOfSize(17)->qFont();
  const QFont footerFont = UIFont::systemFontOfSize(11.5)->qFont();

  double oursSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    const auto t0 = NewCourseFormBench_Clock::now();
    // Held to the end of the iteration, so that releasing the screen falls after the last clock
    // reading and counts for neither side.
    const auto step = show();
    benchmark::DoNotOptimize(ours.constBits());
    const auto t1 = NewCourseFormBench_Clock::now();
    {
      QPainter p(&bare);
      // From here the baseline draws in points, so the collected frames are used unchanged.
      p.scale(kNewCourseFormBenchScale, kNewCourseFormBenchScale);
      p.setRenderHint(QPainter::Antialiasing);
      p.fillRect(QRectF(0, 0, kNewCourseFormBenchSheet.width, kNewCourseFormBenchSheet.height), QColor(0xef, 0xef, 0xf4));
      // The bar is 64 points high, and the title is centred in its lower 44, below the top 20.
      p.fillRect(QRectF(0, 0, kNewCourseFormBenchSheet.width, 64), QColor(0xf7, 0xf7, 0xf7));
      NewCourseFormBench_drawLine(p, title, titleFont, QRectF(0, 20, kNewCourseFormBenchSheet.width, 44), Qt::AlignHCenter);
      for (const auto &row : rows) {
        QPainterPath section;
        section.addRoundedRect(row.frame, 6, 6);
        p.fillPath(section, Qt::white);
        // Title and value share one box, inset 12 on the left and 30 on the right, and are told
        // apart by alignment alone: a row 500 wide leaves 458 for both.
        NewCourseFormBench_drawLine(p, row.title, rowFont, row.frame.adjusted(12, 0, -30, 0), Qt::AlignLeft);
        NewCourseFormBench_drawLine(p, row.value, rowFont, row.frame.adjusted(12, 0, -30, 0), Qt::AlignRight);
      }
      QTextLayout layout(footer, footerFont, const_cast<QPaintDevice *>(UIFont::referenceDevice()));
      QTextOption option;
      option.setWrapMode(QTextOption::WordWrap);
      option.setUseDesignMetrics(true);
      layout.setTextOption(option);
      layout.beginLayout();
      qreal y = 0;
      // The width must be set before the next line is created, because it decides how much text
      // this line takes. An invalid line means the text is used up; an empty footer draws nothing.
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(footerFrame.width());
        line.setPosition(QPointF(0, y));
        // Lines advance by a fixed 15 points, whatever their own height, so three lines sit at 0,
        // 15 and 30 below the footer's top.
        y += 15;
      }
      layout.endLayout();
      layout.draw(&p, footerFrame.topLeft());
    }
    benchmark::DoNotOptimize(bare.constBits());
    const auto t2 = NewCourseFormBench_Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    window->setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents();
  }
  // The session is shared by the whole process, so it is cleared for the benchmarks that run after
  // this one.
  LMRQXSession::setSharedInstance(nullptr);
  NSLocale::setPreferredLanguages(languages);
  const double n = double(state.iterations());
  state.counters["step2_ms"] = oursSeconds * 1000 / n;
  state.counters["qpainter_ms"] = bareSeconds * 1000 / n;
  // A ratio of the summed times, in which the iteration count cancels out: 90 ms against 30 ms in
  // total gives 3, the limit aimed at.
  state.counters["ratio"] = bareSeconds > 0 ? oursSeconds / bareSeconds : 0;
  state.counters["rows"] = double(rows.size());
}
// The time the library itself reports spans the whole loop body, baseline and teardown included;
// the counters separate the two sides.
BENCHMARK(BM_NewCourseStep2BuildLayoutFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
