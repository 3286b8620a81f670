#include "Cache/QVThumbnailUtilities.h"

#include "LumoraTest.h"

#include <QImage>

using lumora::test::LumoraTest;

namespace {

class ThumbnailUtilitiesTest : public LumoraTest {
protected:
  void useScale(CGFloat scale) {
    UIDeviceProfile profile = UIDeviceProfile::current();
    profile.scale = scale;
    useProfile(profile);
  }
};

TEST_F(ThumbnailUtilitiesTest, ProportionalSizes) {
  struct Case {
    CGSize source, destination;
    int32_t options;
    CGFloat scale;
    CGSize expected;
  } cases[] = {
      {{100, 140}, {200, 280}, 0, 2, {200, 280}},
      {{100, 140}, {200, 280}, 2, 2, {186, 280}}, // 0.714 snaps to 2:3; 2 x round(93.38)
      {{100, 140}, {200, 280}, 2, 1, {187, 280}},
      {{100, 100}, {200, 280}, 2, 2, {200, 200}}, // square stays square
      {{100.9, 50.9}, {50, 50}, 0, 1, {50, 25}},  // source sides truncated
      {{300, 100}, {90, 90}, 0, 3, {90, 30}},
      {{0, 100}, {90, 90}, 0, 2, {0, 0}}, // no area
  };
  for (const auto &c : cases) {
    useScale(c.scale);
    const CGSize size = QVThumbnailUtilities::proportionalScaleSize(c.source, c.destination, c.options);
    EXPECT_EQ(size.width, c.expected.width) << c.source.width << "x" << c.source.height << " options " << c.options;
    EXPECT_EQ(size.height, c.expected.height) << c.source.width << "x" << c.source.height << " options " << c.options;
  }
}

TEST_F(ThumbnailUtilitiesTest, BitmapIsBlueGreenRedInMemory) {
  EXPECT_FALSE(QVThumbnailUtilities::newBitmapContextForSize({0, 10}));
  EXPECT_FALSE(QVThumbnailUtilities::finalizeBitmap(nullptr));

  const CGContextRef context = QVThumbnailUtilities::newBitmapContextForSize({3.9, 2});
  ASSERT_TRUE(context);
  EXPECT_EQ(CGBitmapContextGetWidth(context), 3u);
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), 12u);
  EXPECT_EQ(CGContextGetInterpolationQuality(context), kCGInterpolationHigh);
  CGContextSetRGBFillColor(context, 1, 0.5, 0, 1);
  CGContextFillRect(context, CGRectMake(0, 0, 3, 2));
  const auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(context));
  EXPECT_EQ(bytes[0], 0);
  EXPECT_NEAR(bytes[1], 128, 1);
  EXPECT_EQ(bytes[2], 255);

  const UIImagePtr image = QVThumbnailUtilities::finalizeBitmap(context);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 3);
  EXPECT_EQ(image->scale(), 1);
  // A copy: drawing on afterwards leaves the image as it was.
  CGContextSetRGBFillColor(context, 0, 0, 1, 1);
  CGContextFillRect(context, CGRectMake(0, 0, 3, 2));
  EXPECT_EQ(image->CGImage()->qImage().pixelColor(0, 0).red(), 255);
}

TEST_F(ThumbnailUtilitiesTest, ScalesImagesDownKeepingTheirTopAndAspect) {
  useScale(1);
  QImage pixels(40, 80, QImage::Format_RGB32);
  pixels.fill(Qt::blue);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      pixels.setPixel(x, y, qRgb(255, 0, 0)); // top half red
  const UIImagePtr image = UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels));

  EXPECT_EQ(QVThumbnailUtilities::scaleImage(image, {40, 80}, 0), image);
  EXPECT_FALSE(QVThumbnailUtilities::scaleImage(nullptr, {40, 80}, 0));
  const UIImagePtr scaled = QVThumbnailUtilities::scaleImage(image, {20, 20}, 0);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->size().width, 10);
  EXPECT_EQ(scaled->size().height, 20);
  const QImage out = scaled->CGImage()->qImage();
  EXPECT_GT(out.pixelColor(5, 2).red(), 200);
  EXPECT_GT(out.pixelColor(5, 17).blue(), 200);
  // Same size but with options: drawn again.
  const UIImagePtr snapped = QVThumbnailUtilities::scaleImage(image, {40, 80}, 2);
  ASSERT_TRUE(snapped);
  EXPECT_NE(snapped, image);
  EXPECT_EQ(snapped->size().width, 40);
}

} // namespace
