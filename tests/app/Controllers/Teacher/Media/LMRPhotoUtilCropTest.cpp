// The photo flow's arithmetic: the centred square, its rounding, and the output size.

#include "LumoraTest.h"

#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "CoreGraphics/CGImage.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace lumora::test;

namespace {

class LMRPhotoUtilCropTest : public LumoraTest {};

// Green in the columns from `from` for `width` pixels, red elsewhere.
UIImagePtr greenBand(int w, int h, int from, int width) {
  QImage pixels(w, h, QImage::Format_ARGB32);
  pixels.fill(QColor(255, 0, 0));
  for (int y = 0; y < h; ++y)
    for (int x = from; x < from + width; ++x)
      pixels.setPixel(x, y, qRgb(0, 255, 0));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
}

bool allGreen(const UIImagePtr &image) {
  const QImage &q = image->CGImage()->qImage();
  for (const QPoint p : {QPoint(0, 0), QPoint(q.width() - 1, 0), QPoint(0, q.height() - 1),
                         QPoint(q.width() - 1, q.height() - 1), QPoint(q.width() / 2, q.height() / 2)})
    if (QColor(q.pixel(p)).green() < 250 || QColor(q.pixel(p)).red() > 5) return false;
  return true;
}

} // namespace

TEST_F(LMRPhotoUtilCropTest, CentredSquareThenOutputSize) {
  struct Case {
    const char *what;
    int w, h;
    CGRect square;
    CGSize output;
  };
  const Case cases[] = {
      {"640 x 480", 640, 480, CGRectMake(80, 0, 480, 480), {300, 300}},
      {"301 x 300: rint(0.5) is 0", 301, 300, CGRectMake(0, 0, 300, 300), {300, 300}},
      {"303 x 300: rint(1.5) is 2", 303, 300, CGRectMake(2, 0, 300, 300), {300, 300}},
      {"tall 299 x 1000", 299, 1000, CGRectMake(0, 350, 299, 299), {300, 300}},
      {"stretched to 600 x 300", 640, 480, CGRectMake(80, 0, 480, 480), {600, 300}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(LMRPhotoUtil::squareCropRectForSize(CGSizeMake(c.w, c.h)), c.square) << c.what;
    const bool wide = c.w > c.h;
    const auto photo = wide ? greenBand(c.w, c.h, int(c.square.origin.x), int(c.square.size.width))
                            : greenBand(c.w, c.h, 0, c.w);
    const auto out = LMRPhotoUtil::cropImageToSize(photo, c.output);
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(CGImageGetWidth(out->CGImage()), size_t(c.output.width)) << c.what;
    EXPECT_EQ(CGImageGetHeight(out->CGImage()), size_t(c.output.height)) << c.what;
    EXPECT_EQ(out->scale(), 1) << c.what;
    EXPECT_TRUE(allGreen(out)) << c.what << ": only the square's pixels";
  }
  // A square of the output size is handed back as it is.
  const auto exact = greenBand(300, 300, 0, 300);
  EXPECT_EQ(LMRPhotoUtil::cropImageToSize(exact, {300, 300})->CGImage(), exact->CGImage());

  EXPECT_TRUE(LMRPhotoUtil::imageExceedsSize(exact, {300, 300}));
  EXPECT_FALSE(LMRPhotoUtil::imageExceedsSize(greenBand(299, 300, 0, 299), {300, 300}));
  EXPECT_FALSE(LMRPhotoUtil::imageExceedsSize(nullptr, {300, 300}));
}
