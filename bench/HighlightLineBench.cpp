// One highlight line made single-pass (nine-part mask, base fill, striation clip and fill in one
// canvas) against bare QPainter drawing the same mask and striation pictures with the same blend
// modes into a canvas of the same size.

#include "AssetsEngine/AEAnnotationProtocol.h"
#include "AssetsEngine/Annotations/AEAnnotationTheme.h"
#include "AssetsEngine/Annotations/AEHighlightRenderingController.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

struct Yellow : AEAnnotationProtocol {
  NSInteger annotationType() const override { return 2; }
  QString annotationLocation() const override { return {}; }
  QString annotationNote() const override { return {}; }
  QString annotationRepresentativeText() const override { return {}; }
  QString annotationSelectedText() const override { return {}; }
  QString annotationUuid() const override { return QStringLiteral("bench"); }
  std::optional<NSDate> annotationCreationDate() const override { return std::nullopt; }
  std::optional<NSDate> annotationModificationDate() const override { return std::nullopt; }
  NSInteger annotationStyle() const override { return 3; }
};

void BM_HighlightLineSinglePassAgainstQPainter(benchmark::State &state) {
  constexpr int kLines = 50;
  auto line = std::make_shared<AEHighlightLine>();
  // A 300-point stroke over a 278-point run of text.
  line->setCurrentLineRect(CGRectMake(40, 100, 278, 21));
  line->setFullLineRect(CGRectMake(20, 100, 700, 21));
  auto highlight = std::make_shared<AEHighlight>();
  highlight->setAnnotation(std::make_shared<Yellow>());
  highlight->setLines({line});
  const CGRect r = CGRectIntegral(AEHighlightRenderingController::p_currentLineRectForLine(line, highlight));
  const UIImagePtr mask = UIImage::imageNamed(
      AEHighlightRenderingController::p_highlightMaskFileForHighlightLine(line, r.size.width, false));
  const UIImagePtr striations =
      UIImage::imageNamed(AEHighlightRenderingController::p_striationFileForHighlightLine(line, r.size.width, false));
  if (!mask || !striations) {
    state.SkipWithError("no highlight artwork");
    return;
  }
  const auto theme = AEAnnotationTheme::yellowTheme(false);
  const QColor base = theme->highlightBaseColor()->toQColor(), striation = theme->highlightStriationColor()->toQColor();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const QSize pixels(int(r.size.width * scale), int(r.size.height * scale));
  QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied), tinted(pixels, QImage::Format_ARGB32_Premultiplied);
  const QImage maskPixels = mask->CGImage()->qImage(), striationPixels = striations->CGImage()->qImage();
  double baseline = 0, ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kLines; ++i) {
      canvas.fill(Qt::transparent);
      QPainter p(&canvas);
      p.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), maskPixels);
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(canvas.rect(), base);
      // The striations in their colour, laid over the marker where it is.
      tinted.fill(striation);
      {
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        t.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), striationPixels);
      }
      p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      p.drawImage(0, 0, tinted);
    }
    benchmark::DoNotOptimize(canvas.constBits());
    const auto t1 = Clock::now();
    for (int i = 0; i < kLines; ++i)
      benchmark::DoNotOptimize(AEHighlightRenderingController::imageForLine(line, highlight, false, false, true));
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations()) * kLines;
  state.counters["qpainter_ms_per_line"] = baseline * 1000 / n;
  state.counters["ms_per_line"] = ours * 1000 / n;
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_HighlightLineSinglePassAgainstQPainter)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
