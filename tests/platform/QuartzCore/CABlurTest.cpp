#include "LumoraTest.h"

#include "Foundation/dispatch.h"
#include "QuartzCore/CACompositor.h"

#include <QImage>

#include <atomic>
#include <random>
#include <string>
#include <vector>

using namespace lumora::test;

namespace {

class CABlurTest : public LumoraTest {};

// Premultiplied noise: every pixel differs from its neighbours, so a band that reads or writes a
// wrong row or column shows.
QImage noise(int w, int h, unsigned seed) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<quint32 *>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const quint32 bits = gen(), a = bits >> 24;
      const auto channel = [a](quint32 v) { return (v & 0xff) * a / 255; };
      row[x] = a << 24 | channel(bits >> 16) << 16 | channel(bits >> 8) << 8 | channel(bits);
    }
  }
  return img;
}

// "" when equal, else where they first differ.
std::string difference(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return {};
}

QImage blurred(QImage img, CGFloat radius, bool clamp, int maxBands) {
  CACompositor::blur(img, radius, clamp, maxBands);
  return img;
}

// Sizes around one band's least height or width (64, so two bands from 128), odd widths, one side
// too small to split while the other splits; radii from a narrow box to ones reduced twice and four
// times (their reduced pictures straddle the threshold).
TEST_F(CABlurTest, BandedBlurMatchesTheSingleBandPixelForPixel) {
  struct Case {
    int w, h;
    CGFloat radius;
  };
  const Case cases[] = {
      {63, 63, 3},  {127, 127, 4}, {128, 128, 4},  {129, 131, 10}, {257, 129, 6},  {511, 67, 5},    {67, 511, 12},
      {1001, 3, 8}, {3, 1001, 8},  {300, 261, 40}, {263, 514, 40}, {517, 600, 70}, {129, 1030, 90}, {200, 200, 0.6},
  };
  for (const auto &c : cases)
    for (const bool clamp : {false, true}) {
      SCOPED_TRACE(std::to_string(c.w) + "×" + std::to_string(c.h) + " radius " + std::to_string(c.radius) +
                   (clamp ? " clamped" : " transparent edges"));
      const QImage input = noise(c.w, c.h, unsigned(c.w * 31 + c.h));
      const QImage single = blurred(input, c.radius, clamp, 1);
      ASSERT_TRUE(single != input);
      for (const int bands : {0, 2, 3, 7})
        EXPECT_EQ(difference(blurred(input, c.radius, clamp, bands), single), "") << bands << " bands";
    }
}

// Shadows and backdrops may be blurred on workers: bands queued from a worker that then waits for
// them must still run, several such blurs at once.
TEST_F(CABlurTest, BlursOnWorkersSplitWithoutDeadlock) {
  const QImage input = noise(400, 300, 7);
  const QImage single = blurred(input, 12, true, 1);
  constexpr std::size_t kBlurs = 6;
  std::vector<QImage> results(kBlurs);
  dispatch_apply(kBlurs, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [&](std::size_t i) { results[i] = blurred(input, 12, true, 0); });
  for (std::size_t i = 0; i < kBlurs; ++i)
    EXPECT_EQ(difference(results[i], single), "") << "blur " << i;
}

} // namespace
