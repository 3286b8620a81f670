// The outline editor over a long course outline on the tablet, in edit mode, each against bare Qt in
// the same run:
// - an indent commit in a 1 000-topic outline (levels fitted, numbers, rows updated in place, the
//   batch with its heights) against laying out the 1 000 names with QTextLayout at the row's text
//   width; aim at most 1.5 times the baseline;
// - a keystroke in one row (the text view's edit and the editor's rename batch) against one bare
//   QTextLayout of that row; aim at most 3 times, so the other rows' heights must not be measured
//   again;
// - starting the drag of a topic with 200 children at scale 2 (the rows drawn, their pictures
//   stacked into the floating picture) against a bare painter drawing the 201 rows' texts into one
//   picture; aim at most 2 times, with the peak memory of both sides.

#include "BenchDevice.h"
#include "BenchMemory.h"

#include "Controllers/Teacher/Info/EDInfoOutlineEditorViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRPage.h"

#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

using OutlineEditorBench_Clock = std::chrono::steady_clock;

QString OutlineEditorBench_name(int i) {
  return QStringLiteral("Topic %1: the readings, the questions and the lab for week %2").arg(i).arg(i % 40 + 1);
}

// A course of `count` topics at the levels `level(i)` gives, in rank order, fetched into the
// session as the editor reads it.
void OutlineEditorBench_course(int count, const std::function<int(int)> &level) {
  QVariantList topics;
  for (int i = 0; i < count; ++i)
    topics << QVariantMap{{QStringLiteral("externalId"), QStringLiteral("T%1").arg(i)},
                          {QStringLiteral("name"), OutlineEditorBench_name(i)},
                          {QStringLiteral("indentationLevel"), level(i)},
                          {QStringLiteral("rank"), i},
                          {QStringLiteral("course"), QStringLiteral("C1")},
                          {QStringLiteral("description"), QStringLiteral("d")}};
  const auto course = LMRObjectMapper(1, 0).newObjectFromJSONObject<LMRCourse>(
      QVariantMap{{QStringLiteral("externalId"), QStringLiteral("C1")},
                  {QStringLiteral("longName"), QStringLiteral("Long Outline")},
                  {QStringLiteral("outlineNumberFormat"), QStringLiteral("dec")},
                  {QStringLiteral("topics"), topics}});
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(course);
}

// The editor on a landscape tablet over the session's course, in edit mode.
class OutlineEditorBench_Scene {
public:
  OutlineEditorBench_Scene() {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    editor = std::make_shared<EDInfoOutlineEditorViewController>();
    auto page = std::make_shared<LMRPage>();
    page->setPageType(QStringLiteral("outline"));
    editor->setPage(page);
    window->setRootViewController(editor);
    window->makeKeyAndVisible();
    editor->reloadInfoPageData();
    window->layoutIfNeeded();
    editor->setEditingAnimated(true, false);
    window->layoutIfNeeded();
  }
  ~OutlineEditorBench_Scene() {
    window->setRootViewController(nullptr);
    editor.reset();
    window.reset();
    QCoreApplication::sendPostedEvents();
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
  }
  EDInfoOutlineEditorCellPtr cell(NSInteger row) {
    return std::dynamic_pointer_cast<EDInfoOutlineEditorCell>(
        editor->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
  }
  CGFloat width() const { return editor->view()->bounds().size.width; }

  lumora::bench::ScopedDeviceProfile tablet{QStringLiteral("tablet")};
  UIWindowPtr window;
  std::shared_ptr<EDInfoOutlineEditorViewController> editor;
};

// A name laid out at a width as the row's text is: 16-point, bold at level 0, wrapped.
qreal OutlineEditorBench_layout(const QString &name, int level, CGFloat width) {
  static const QFont bold = UIFont::boldSystemFontOfSize(16)->qFont();
  static const QFont regular = UIFont::systemFontOfSize(16)->qFont();
  QTextLayout layout(name, level == 0 ? bold : regular, const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  QTextOption option;
  option.setUseDesignMetrics(true);
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += 20;
  }
  layout.endLayout();
  return y;
}

int OutlineEditorBench_level(int i) { return i % 3 == 0 ? 0 : 1; }

void BM_OutlineIndentCommit1000Topics(benchmark::State &state) {
  OutlineEditorBench_course(1000, OutlineEditorBench_level);
  OutlineEditorBench_Scene scene;
  // Row 2 sits at level 1 below a level-1 row: indent takes it to 2, outdent back.
  const NSInteger row = 2;
  scene.editor->infoOutlineEditorCellDidBeginEditing(scene.cell(row));
  if (!scene.editor->indentButton()->isEnabled()) {
    state.SkipWithError("the row cannot be indented");
    return;
  }
  const CGFloat width = scene.width();
  double ours = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = OutlineEditorBench_Clock::now();
    scene.editor->indentTapped();
    scene.window->layoutIfNeeded();
    const auto t1 = OutlineEditorBench_Clock::now();
    qreal sink = 0;
    for (int i = 0; i < 1000; ++i) {
      const int level = OutlineEditorBench_level(i);
      sink += OutlineEditorBench_layout(OutlineEditorBench_name(i), level,
                                        EDInfoOutlineEditorCell::textWidth(width, level, true));
    }
    benchmark::DoNotOptimize(sink);
    const auto t2 = OutlineEditorBench_Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    scene.editor->outdentTapped();
    scene.window->layoutIfNeeded();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["indent_ms"] = ours * 1000 / n;
  state.counters["qtextlayout_ms"] = bare * 1000 / n;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_OutlineIndentCommit1000Topics)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OutlineKeystrokeRenameBatch(benchmark::State &state) {
  OutlineEditorBench_course(1000, OutlineEditorBench_level);
  OutlineEditorBench_Scene scene;
  const NSInteger row = 4;
  const auto cell = scene.cell(row);
  if (!cell || !cell->becomeFirstResponder()) {
    state.SkipWithError("the row takes no caret");
    return;
  }
  cell->setCursorOffset(-1);
  scene.window->layoutIfNeeded();
  const CGFloat width = EDInfoOutlineEditorCell::textWidth(scene.width(), OutlineEditorBench_level(int(row)), true);
  const QString name = OutlineEditorBench_name(int(row));
  double ours = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = OutlineEditorBench_Clock::now();
    cell->textView()->insertText(QStringLiteral("x"));
    scene.window->layoutIfNeeded();
    const auto t1 = OutlineEditorBench_Clock::now();
    benchmark::DoNotOptimize(OutlineEditorBench_layout(name + u'x', OutlineEditorBench_level(int(row)), width));
    const auto t2 = OutlineEditorBench_Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    cell->textView()->deleteBackward();
    scene.window->layoutIfNeeded();
    state.ResumeTiming();
  }
  if (scene.editor->topics()[std::size_t(row)]->name() != name) state.SkipWithError("the keystrokes did not reach the topic");
  const double n = double(state.iterations());
  state.counters["keystroke_us"] = ours * 1e6 / n;
  state.counters["qtextlayout_us"] = bare * 1e6 / n;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_OutlineKeystrokeRenameBatch)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_OutlineDragStart200Children(benchmark::State &state) {
  // One level-0 topic with 200 children, then more topics after the block.
  OutlineEditorBench_course(260, [](int i) { return i == 0 || i > 200 ? 0 : 1; });
  OutlineEditorBench_Scene scene;
  if (UIScreen::mainScreen()->scale() != 2) {
    state.SkipWithError("the tablet is not at scale 2");
    return;
  }
  const auto cell = scene.cell(0);
  const CGFloat width = scene.width();
  std::vector<CGFloat> heights;
  CGFloat total = 0;
  for (NSInteger row = 0; row <= 200; ++row) {
    heights.push_back(*scene.editor->heightForRowAtIndexPath(scene.editor->tableView(), NSIndexPath::indexPathForRow(row, 0)));
    total += heights.back();
  }
  const QFont bold = UIFont::boldSystemFontOfSize(16)->qFont();
  const QFont regular = UIFont::systemFontOfSize(16)->qFont();
  lumora::bench::Cost ours, bare;
  int children = 0;
  for (auto _ : state) {
    lumora::bench::add(ours, lumora::bench::measure([&] {
      scene.editor->startDragWithCell(cell);
      benchmark::DoNotOptimize(scene.editor->draggedCellImageView()->image()->CGImage());
    }));
    children = scene.editor->draggedCellChildrenCount();
    lumora::bench::add(bare, lumora::bench::measure([&] {
      QImage picture(int(width * 2), int(total * 2), QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::white);
      QPainter p(&picture);
      p.scale(2, 2);
      CGFloat y = 0;
      for (int row = 0; row <= 200; ++row) {
        const int level = row == 0 ? 0 : 1;
        QTextLayout layout(OutlineEditorBench_name(row), level == 0 ? bold : regular,
                           const_cast<QPaintDevice *>(UIFont::referenceDevice()));
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal lineY = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
          line.setLineWidth(EDInfoOutlineEditorCell::textWidth(width, level, true));
          line.setPosition(QPointF(0, lineY));
          lineY += 20;
        }
        layout.endLayout();
        layout.draw(&p, QPointF(EDInfoOutlineEditorCell::kNumberWidth + level * EDInfoOutlineEditorCell::kIndentationWidth,
                                y + EDInfoOutlineEditorCell::kVerticalPadding / 2));
        y += heights[std::size_t(row)];
      }
      p.end();
      benchmark::DoNotOptimize(picture.constBits());
    }));
    state.PauseTiming();
    // Let go where it was picked up: nothing moves.
    scene.editor->completeDragWithTranslation(CGPointZero);
    scene.window->layoutIfNeeded();
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
  if (children != 200) state.SkipWithError("the drag did not take the whole block");
  lumora::bench::reportCosts(state, ours, "drag_start", bare, "qpainter");
}
BENCHMARK(BM_OutlineDragStart200Children)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
