// The compositor and hit testing against what they cost at the least: painting a tree of 420
// layers into a picture against a bare painter filling the same rectangles, and hit testing among
// 1 000 views against a linear scan of their frames (the baselines).

#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Box {
  QRectF rect; // in root points
  QColor color;
};

// 20 groups of 20 cards each, on an 800 × 600 root.
CALayerPtr layerTree(std::vector<Box> &boxes) {
  auto root = CALayer::layer();
  root->setFrame(CGRectMake(0, 0, 800, 600));
  for (int g = 0; g < 20; ++g) {
    auto group = CALayer::layer();
    const CGFloat gx = (g % 5) * 160, gy = (g / 5) * 150;
    group->setFrame(CGRectMake(gx, gy, 160, 150));
    const QColor groupColor = QColor::fromHsv(g * 18, 80, 230);
    group->setBackgroundColor(CGColorCreateGenericRGB(groupColor.redF(), groupColor.greenF(), groupColor.blueF(), 1));
    boxes.push_back({QRectF(gx, gy, 160, 150), groupColor});
    for (int c = 0; c < 20; ++c) {
      auto card = CALayer::layer();
      const CGFloat x = 4 + (c % 5) * 31, y = 4 + (c / 5) * 36;
      card->setFrame(CGRectMake(x, y, 28, 32));
      const QColor color = QColor::fromHsv((g * 18 + c * 7) % 360, 200, 200);
      card->setBackgroundColor(CGColorCreateGenericRGB(color.redF(), color.greenF(), color.blueF(), 1));
      group->addSublayer(card);
      boxes.push_back({QRectF(gx + x, gy + y, 28, 32), color});
    }
    root->addSublayer(group);
  }
  return root;
}

void BM_CompositeLayerTree(benchmark::State &state) {
  std::vector<Box> boxes;
  const CALayerPtr root = layerTree(boxes);
  const CGFloat scale = 2;
  QImage baselineImage(1600, 1200, QImage::Format_ARGB32_Premultiplied);
  QImage ours(1600, 1200, QImage::Format_ARGB32_Premultiplied);
  double baseline = 0, composited = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    baselineImage.fill(Qt::transparent);
    {
      QPainter p(&baselineImage);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      p.scale(scale, scale);
      for (const Box &b : boxes)
        p.fillRect(b.rect, b.color);
    }
    benchmark::DoNotOptimize(baselineImage.constBits());
    const auto t1 = Clock::now();
    ours.fill(Qt::transparent);
    {
      QPainter p(&ours);
      CACompositor::render(*root, p, scale);
    }
    benchmark::DoNotOptimize(ours.constBits());
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    composited += std::chrono::duration<double>(t2 - t1).count();
  }
  if (ours.pixel(1599, 1199) != baselineImage.pixel(1599, 1199)) state.SkipWithError("pictures differ");
  state.counters["layers"] = double(boxes.size());
  state.counters["bare_painter_ms"] = baseline * 1000 / double(state.iterations());
  state.counters["compositor_ms"] = composited * 1000 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? composited / baseline : 0;
}
BENCHMARK(BM_CompositeLayerTree)->Unit(benchmark::kMillisecond)->Iterations(50);

// 1 000 overlapping views in one container, and 1 000 points over it.
void BM_HitTest1000Views(benchmark::State &state) {
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, 1000, 1000));
  std::vector<CGRect> frames;
  for (int i = 0; i < 1000; ++i) {
    const CGRect frame = CGRectMake((i * 37) % 960, (i * 53) % 960, 40 + i % 30, 40 + i % 20);
    frames.push_back(frame);
    container->addSubview(std::make_shared<UIView>(frame));
  }
  const std::vector<UIViewPtr> subviews = container->subviews();
  std::vector<CGPoint> points;
  // Half-point positions: never on an edge, where the two could round differently.
  for (int i = 0; i < 1000; ++i)
    points.push_back(CGPointMake((i * 7919) % 1000 + 0.5, (i * 104729) % 1000 + 0.5));
  double baseline = 0, ours = 0;
  bool same = true;
  for (auto _ : state) {
    std::vector<int> scanned;
    std::vector<UIViewPtr> hit;
    scanned.reserve(points.size());
    hit.reserve(points.size());
    const auto t0 = Clock::now();
    for (const CGPoint &p : points) {
      int found = -1;
      for (int i = int(frames.size()) - 1; i >= 0; --i)
        if (CGRectContainsPoint(frames[std::size_t(i)], p)) {
          found = i;
          break;
        }
      scanned.push_back(found);
    }
    benchmark::DoNotOptimize(scanned.data());
    const auto t1 = Clock::now();
    for (const CGPoint &p : points)
      hit.push_back(container->hitTestWithEvent(p, nullptr));
    benchmark::DoNotOptimize(hit.data());
    const auto t2 = Clock::now();
    baseline += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
    for (std::size_t i = 0; i < points.size(); ++i)
      same = same && hit[i] == (scanned[i] < 0 ? container : subviews[std::size_t(scanned[i])]);
  }
  if (!same) state.SkipWithError("different view hit");
  state.counters["linear_scan_us"] = baseline * 1e6 / double(state.iterations());
  state.counters["hit_test_us"] = ours * 1e6 / double(state.iterations());
  state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_HitTest1000Views)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
