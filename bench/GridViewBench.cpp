// A 10 000-cover grid on a tablet screen scrolled one screen a frame (layout, cell reuse and
// compositing) against a bare painter drawing the same visible covers into the same frame (the
// baseline, same run). Goal: at most 3 times the baseline; the live cells stay the visible ones.

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIWindow.h"
#include "Views/QVGridView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCovers = 10000;

class Covers : public QVGridViewDataSource {
public:
  Covers() {
    for (int i = 0; i < 8; ++i) {
      QImage pixels(75, 100, QImage::Format_ARGB32_Premultiplied);
      pixels.fill(QColor::fromHsv(i * 45, 160, 200));
      images.push_back(UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1));
      pictures.push_back(pixels);
    }
  }
  int numberOfCellsInGridView(const std::shared_ptr<QVGridView> &) override { return kCovers; }
  QVGridViewCellPtr cellForIndex(const std::shared_ptr<QVGridView> &grid, int index) override {
    QVGridViewCellPtr cell = grid->dequeueReusableCell();
    if (!cell) {
      cell = std::make_shared<QVGridViewCell>(CGRectMake(0, 0, 100, 130));
      ++made;
    }
    cell->imageView()->setImage(images[std::size_t(index % 8)]);
    return cell;
  }
  std::vector<UIImagePtr> images;
  std::vector<QImage> pictures;
  int made = 0;
};

void BM_GridScrollFrame(benchmark::State &state) {
  const CGSize size{768, 1024};
  const CGFloat scale = 2;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
  window->setBackgroundColor(UIColor::whiteColor());
  auto covers = std::make_shared<Covers>();
  auto grid = QVGridView::gridView();
  grid->setFrame(CGRectMake(0, 0, size.width, size.height));
  grid->setCellSize(CGSizeMake(100, 130));
  grid->setMinimumGridSpacing(CGSizeMake(20, 20));
  grid->setGridInset(UIEdgeInsetsMake(20, 20, 20, 20));
  grid->setDataSource(covers);
  window->addSubview(grid);
  window->layoutIfNeeded();

  QImage baselineImage(int(size.width * scale), int(size.height * scale), QImage::Format_ARGB32_Premultiplied);
  QImage ours(baselineImage.size(), QImage::Format_ARGB32_Premultiplied);
  const CGFloat maxOffset = grid->contentSize().height - size.height;
  CGFloat offset = 0;
  double baseline = 0, framed = 0;
  bool onlyVisibleLive = true;
  for (auto _ : state) {
    offset = offset + size.height > maxOffset ? 0 : offset + size.height;
    const auto t0 = Clock::now();
    grid->setContentOffset(CGPointMake(0, offset));
    window->layoutIfNeeded();
    ours.fill(Qt::transparent);
    {
      QPainter p(&ours);
      CACompositor::render(*window->layer(), p, scale);
    }
    benchmark::DoNotOptimize(ours.constBits());
    const auto t1 = Clock::now();
    // The same covers drawn by hand where the grid shows them.
    baselineImage.fill(Qt::transparent);
    {
      QPainter p(&baselineImage);
      p.fillRect(baselineImage.rect(), Qt::white);
      p.scale(scale, scale);
      const NSRange range = grid->rangeOfVisibleCells();
      for (NSUInteger i = range.location; i < range.location + range.length; ++i) {
        const CGRect cell = grid->rectForCellAtIndex(int(i));
        const QImage &cover = covers->pictures[i % 8];
        p.drawImage(QRectF(cell.origin.x, cell.origin.y + 30 - offset, 100, 100 * 100.0 / 75), cover);
      }
    }
    benchmark::DoNotOptimize(baselineImage.constBits());
    const auto t2 = Clock::now();
    framed += std::chrono::duration<double>(t1 - t0).count();
    baseline += std::chrono::duration<double>(t2 - t1).count();
    onlyVisibleLive = onlyVisibleLive && grid->visibleCells().size() == grid->rangeOfVisibleCells().length;
  }
  if (!onlyVisibleLive) state.SkipWithError("cells outside the visible rows live on");
  state.counters["bare_draw_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["frame_ms"] = framed * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? framed / baseline : 0;
  state.counters["cells_made"] = covers->made;
}
BENCHMARK(BM_GridScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
