// A keystroke in a text view holding a 1 000-line document, against a bare QTextLayout laying
// out the one paragraph the keystroke changed: the text view should re-lay that paragraph alone.

#include "UIKit/UIFont.h"
#include "UIKit/UITextView.h"

#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 1000;
constexpr CGFloat kWidth = 320;

QString paragraphText(int i) {
  return QStringLiteral("Line %1 of the notes: the reading for this week and why").arg(i);
}

void BM_TextViewKeystrokeAgainstQTextLayout(benchmark::State &state) {
  QString text;
  for (int i = 0; i < kLines; ++i)
    text += paragraphText(i) + u'\n';
  auto tv = std::make_shared<UITextView>(CGRectMake(0, 0, kWidth, 480));
  tv->setFont(UIFont::systemFontOfSize(16));
  tv->setText(text);
  tv->layoutManager()->lines();
  const NSUInteger at = NSUInteger(text.indexOf(paragraphText(kLines / 2))) + 10;
  tv->setSelectedRange({at, 0});
  const QFont font = UIFont::systemFontOfSize(16)->qFont();
  const QString edited = paragraphText(kLines / 2);
  double baseline = 0, ours = 0;
  NSUInteger relaid = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int k = 0; k < 2; ++k) {
      QTextLayout layout(edited, font, const_cast<QPaintDevice *>(UIFont::referenceDevice()));
      QTextOption option;
      option.setUseDesignMetrics(true);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(kWidth - 10);
      layout.endLayout();
      benchmark::DoNotOptimize(layout.boundingRect());
    }
    const auto t1 = Clock::now();
    tv->insertText(QStringLiteral("x"));
    benchmark::DoNotOptimize(tv->layoutManager()->lines().size());
    relaid = std::max(relaid, tv->layoutManager()->lastLaidOutRange().length);
    tv->deleteBackward();
    benchmark::DoNotOptimize(tv->layoutManager()->lines().size());
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  if (relaid > NSUInteger(edited.size()) + 2) state.SkipWithError("a keystroke laid out more than its paragraph");
  const double n = double(state.iterations()) * 2;
  state.counters["qtextlayout_us"] = baseline * 1e6 / n;
  state.counters["keystroke_us"] = ours * 1e6 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_TextViewKeystrokeAgainstQTextLayout)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
