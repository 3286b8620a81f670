// 200 generated covers at 53 × 68 points on a 2× screen, backgrounds already cached, title and
// author fitted onto each, against a bare painter drawing the same background and the two texts
// at their fitted sizes into images of the same size (the baseline, same run). Goal: at most 3
// times the baseline.

#include "DefaultCovers/QVGenericBookCover.h"
#include "UIKit/UIFont.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCovers = 200;
constexpr CGFloat kWidth = 53 * 2, kHeight = 68 * 2;

struct Cover {
  QString title, author;
  unsigned style, color;
};

std::vector<Cover> covers() {
  static const char *const words[] = {"Introductory", "Statistics", "World",     "Literature", "Music",
                                      "Theory",       "Organic",    "Chemistry", "Modern",     "European",
                                      "History",      "of",         "Optics",    "Linear",     "Algebra"};
  std::vector<Cover> all;
  for (int i = 0; i < kCovers; ++i) {
    QString title;
    for (int w = 0; w < 2 + i % 4; ++w)
      title += (w ? " " : "") + QString::fromLatin1(words[(i * 7 + w * 3) % 15]);
    all.push_back({title, QStringLiteral("Dr. Author %1").arg(i),
                   i % 2 ? QVGenericBookCoverStylePaperboard : QVGenericBookCoverStyleLeather,
                   unsigned(i) % QVGenericBookCoverColorCount});
  }
  return all;
}

// What the bare painter needs of one cover: its background and both texts placed and sized.
struct Prepared {
  QImage background;
  struct Text {
    QString text;
    QFont font;
    QRectF rect;
    QColor color;
  } title, author;
};

Prepared::Text fitted(const QString &text, const char *fontName, CGFloat x, CGFloat y, CGFloat w, CGFloat h,
                      CGFloat width, CGFloat height, QColor color) {
  const CGFloat s = width / 100;
  CGFloat size = 11;
  const CGSize fit = QVGenericBookCover::FitText(text, QString::fromLatin1(fontName), &size, w, h);
  const QFont font = UIFont::fontWithName(QString::fromLatin1(fontName), size * s)->qFont();
  const CGFloat g = std::ceil((fit.height - h) / 2);
  const CGFloat textHeight = std::ceil(fit.height * s);
  return {text, font, QRectF(x * s, height - (y - g) * s - textHeight, w * s, textHeight), color};
}

void BM_GenericCovers(benchmark::State &state) {
  const auto all = covers();
  // Warm the background cache and take each background as the bare side's picture.
  std::vector<Prepared> prepared;
  for (const Cover &c : all) {
    const CGImageRef background = QVGenericBookCoverCreateImage({}, {}, kWidth, kHeight, false, c.style, c.color);
    const QVGenericBookCover probe(c.title, c.author, kWidth, kHeight);
    const CGFloat x = c.style == QVGenericBookCoverStylePaperboard ? 14 : 12;
    prepared.push_back(
        {background->qImage(),
         fitted(c.title, "Georgia-Bold", x, 88, 80, 51, probe.width(), probe.height(), QColor(255, 240, 224)),
         fitted(c.author, "Georgia-Bold", x, 12, 80, 31, probe.width(), probe.height(), QColor(96, 159, 191))});
  }
  const unsigned renderedBefore = QVGenericBookCover::renderedBackgroundCount();

  double ours = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const Cover &c : all) {
      const CGImageRef image =
          QVGenericBookCoverCreateImage(c.title, c.author, kWidth, kHeight, false, c.style, c.color);
      benchmark::DoNotOptimize(image.get());
    }
    const auto t1 = Clock::now();
    for (const Prepared &p : prepared) {
      QImage image(p.background.size(), QImage::Format_RGB32);
      QPainter painter(&image);
      painter.drawImage(0, 0, p.background);
      for (const Prepared::Text *text : {&p.title, &p.author}) {
        painter.setFont(text->font);
        painter.save();
        painter.setClipRect(text->rect);
        painter.setPen(QColor(0, 0, 0, 128));
        painter.drawText(text->rect.translated(0, 1), Qt::AlignHCenter | Qt::TextWordWrap, text->text);
        painter.setPen(text->color);
        painter.drawText(text->rect, Qt::AlignHCenter | Qt::TextWordWrap, text->text);
        painter.restore();
      }
      painter.end();
      benchmark::DoNotOptimize(image.constBits());
    }
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
  }
  if (QVGenericBookCover::renderedBackgroundCount() != renderedBefore)
    state.SkipWithError("a background was rendered again instead of taken from the cache");
  state.counters["covers_ms"] = ours * 1000 / double(state.iterations());
  state.counters["bare_draw_ms"] = bare * 1000 / double(state.iterations());
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_GenericCovers)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
