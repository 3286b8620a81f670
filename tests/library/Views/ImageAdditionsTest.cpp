#include "LumoraTest.h"

#include "Device/QVDevice.h"
#include "Foundation/NSException.h"
#include "Views/UIImage+QVAdditions.h"

#include <QImage>

#include <array>

using namespace lumora::test;

namespace {

// Quadrants red, green (top right), blue (bottom left) and white, as stored.
const QRgb kQuadrants[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};

UIImagePtr quadrants(int width, int height, CGFloat scale, UIImageOrientation orientation = UIImageOrientationUp) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.setPixel(x, y, kQuadrants[y * 2 / height][x * 2 / width]);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), scale, orientation);
}

// The colours near the four corners of the picture as shown.
std::array<QRgb, 4> corners(const UIImagePtr &image) {
  const QImage shown = image->uprightImage().convertToFormat(QImage::Format_ARGB32);
  const int r = shown.width() - 2, b = shown.height() - 2;
  return {shown.pixel(1, 1), shown.pixel(r, 1), shown.pixel(1, b), shown.pixel(r, b)};
}

CGSize pixelSize(const UIImagePtr &image) {
  return CGSizeMake(CGImageGetWidth(image->CGImage()), CGImageGetHeight(image->CGImage()));
}

} // namespace

class ImageAdditionsTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone"); // screen scale 2, OS 8.4
    QV::testing::resetDeviceAnswers();
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    LumoraTest::TearDown();
  }
};

TEST_F(ImageAdditionsTest, SizingDrawsAtTheScreenScaleAndShowsAtTheSizeAskedFor) {
  struct Case {
    CGFloat scale; // of a 40 x 20 pixel receiver
    CGSize target;
    std::int32_t option;
    CGSize pixels; // drawn at the screen's scale 2
    CGSize points; // those pixels at the screen's scale
  };
  const Case cases[] = {
      {2, {30, 40}, 0, {60, 80}, {30, 40}},      // stretched to the size
      {2, {10, 10}, 1, {20, 10}, {10, 5}},       // fits inside
      {2, {100, 100}, 1, {200, 100}, {100, 50}}, // fits, enlarged
      {2, {10, 10}, 2, {40, 20}, {20, 10}},      // fills
      {2, {5, 30}, 2, {120, 60}, {60, 30}},      // fills, enlarged
      {2, {5, 5}, 3, {40, 20}, {20, 10}},        // any other option: own size
      {2, {5, 5}, -1, {40, 20}, {20, 10}},
      {1, {30, 40}, 0, {60, 80}, {30, 40}}, // a scale-1 receiver is not shown twice as large
      {1, {10, 10}, 1, {20, 10}, {10, 5}},
      {1, {10, 10}, 2, {40, 20}, {20, 10}},
      {1, {5, 5}, 3, {80, 40}, {40, 20}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " option " << c.option << " to " << c.target.width << "x"
                                    << c.target.height);
    const UIImagePtr image = quadrants(40, 20, c.scale);
    const UIImagePtr sized = QV::imageWithSize(image, c.target, c.option);
    ASSERT_TRUE(sized);
    EXPECT_EQ(pixelSize(sized), c.pixels);
    EXPECT_EQ(sized->scale(), 2);
    EXPECT_EQ(sized->size(), c.points);
    EXPECT_EQ(corners(sized), corners(image)) << "drawn upright, not mirrored or flipped";
  }
  const UIImagePtr image = quadrants(40, 20, 2);
  EXPECT_EQ(QV::imageWithSize(image, CGSizeMake(30, 40), true)->size(), CGSizeMake(30, 15));
  EXPECT_EQ(QV::imageWithSize(image, CGSizeMake(30, 40), false)->size(), CGSizeMake(30, 40));
  EXPECT_EQ(QV::imageWithMaxBounds(image, CGSizeMake(30, 40))->size(), CGSizeMake(30, 15));
  EXPECT_EQ(corners(image), corners(quadrants(40, 20, 2))) << "the receiver is left alone";
}

TEST_F(ImageAdditionsTest, SizingATurnedPictureKeepsItsOrientationAndShape) {
  // Stored 40 x 20, shown turned: 10 x 20 points.
  const UIImagePtr image = quadrants(40, 20, 2, UIImageOrientationRight);
  const UIImagePtr sized = QV::imageWithSize(image, CGSizeMake(5, 100), std::int32_t(1));
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->imageOrientation(), UIImageOrientationRight);
  EXPECT_EQ(sized->size(), CGSizeMake(5, 10));
  EXPECT_EQ(pixelSize(sized), CGSizeMake(20, 10));
  EXPECT_EQ(corners(sized), corners(image));
}

TEST_F(ImageAdditionsTest, SizingBefore4_0GivesAPlainUprightImage) {
  UIDeviceProfile old = UIDeviceProfile::current();
  old.systemVersion = QStringLiteral("3.2");
  useProfile(old);
  QV::testing::resetDeviceAnswers();
  const UIImagePtr image = quadrants(40, 20, 2, UIImageOrientationLeft);
  const UIImagePtr sized = QV::imageWithSize(image, CGSizeMake(10, 20), std::int32_t(0));
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->scale(), 1.0);
  EXPECT_EQ(sized->imageOrientation(), UIImageOrientationUp);
  EXPECT_EQ(sized->size(), CGSizeMake(20, 40));
  EXPECT_EQ(corners(sized), corners(image));
}

TEST_F(ImageAdditionsTest, NilReceiverAndNothingToDrawGiveNil) {
  const UIImagePtr none;
  EXPECT_FALSE(QV::imageWithSize(none, CGSizeMake(10, 10), std::int32_t(1)));
  EXPECT_FALSE(QV::imageWithSize(none, CGSizeMake(10, 10), true));
  EXPECT_FALSE(QV::imageWithMaxBounds(none, CGSizeMake(10, 10)));
  EXPECT_FALSE(QV::imageWithCropRect(none, CGRectMake(0, 0, 1, 1)));
  EXPECT_EQ(QV::colorAtPixelX(none, 0, 0), 0xFFFFFFFFu);

  const UIImagePtr image = quadrants(4, 4, 1);
  EXPECT_FALSE(QV::imageWithSize(image, CGSizeMake(0, 10), std::int32_t(0)));
  EXPECT_FALSE(QV::imageWithSize(image, CGSizeMake(0, 0), std::int32_t(1)));
  EXPECT_FALSE(QV::imageWithSize(UIImage::imageWithCGImage(std::make_shared<CGImage>(QImage())), CGSizeMake(5, 5),
                                 std::int32_t(1)));
}

TEST_F(ImageAdditionsTest, CropCutsThePointsAtTheReceiversScale) {
  struct Case {
    CGFloat scale; // of a 40 x 20 pixel receiver
    UIImageOrientation orientation;
    CGRect rect;
    bool cut;
    CGSize pixels;
    QRgb shown; // the one colour of the part as shown
  };
  const Case cases[] = {
      {1, UIImageOrientationUp, {20, 0, 20, 10}, true, {20, 10}, kQuadrants[0][1]},
      {2, UIImageOrientationUp, {10, 0, 10, 5}, true, {20, 10}, kQuadrants[0][1]},
      {2, UIImageOrientationUp, {0, 5, 5, 5}, true, {10, 10}, kQuadrants[1][0]},
      {2, UIImageOrientationUp, {15, 0, 100, 100}, true, {10, 20}, 0}, // clipped to the picture
      // Shown 10 x 20 points: its top left is the stored bottom left.
      {2, UIImageOrientationRight, {0, 0, 5, 10}, true, {20, 10}, kQuadrants[1][0]},
      {2, UIImageOrientationDown, {0, 0, 10, 5}, true, {20, 10}, kQuadrants[1][1]},
      {2, UIImageOrientationLeftMirrored, {5, 0, 5, 10}, true, {20, 10}, kQuadrants[1][0]}, // transposed
      {2, UIImageOrientationUp, {0, 0, 0, 5}, false, {}, 0},
      {2, UIImageOrientationUp, {0, 0, 5, 0}, false, {}, 0},
      {2, UIImageOrientationUp, {30, 30, 5, 5}, false, {}, 0}, // outside
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " orientation " << c.orientation << " at "
                                    << c.rect.origin.x << "," << c.rect.origin.y << " " << c.rect.size.width << "x"
                                    << c.rect.size.height);
    const UIImagePtr part = QV::imageWithCropRect(quadrants(40, 20, c.scale, c.orientation), c.rect);
    ASSERT_EQ(bool(part), c.cut);
    if (!part) continue;
    EXPECT_EQ(part->scale(), c.scale);
    EXPECT_EQ(part->imageOrientation(), c.orientation);
    EXPECT_EQ(pixelSize(part), c.pixels);
    if (c.shown) {
      EXPECT_EQ(corners(part), (std::array<QRgb, 4>{c.shown, c.shown, c.shown, c.shown}));
    }
  }
}

TEST_F(ImageAdditionsTest, PixelColourIsPremultipliedAndReadAtTheReceiversScale) {
  QImage pixels(4, 2, QImage::Format_ARGB32);
  for (int x = 0; x < 4; ++x) {
    pixels.setPixel(x, 0, qRgba(10 * x, 0, 0, 255));
    pixels.setPixel(x, 1, qRgba(0, 10 * x, 0, 255));
  }
  pixels.setPixel(3, 1, 0x80FF0000); // half-transparent red
  const UIImagePtr one = UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1);
  EXPECT_EQ(QV::colorAtPixelX(one, 1, 0), 0xFF0A0000u);
  EXPECT_EQ(QV::colorAtPixelX(one, 2, 1), 0xFF001400u);
  EXPECT_EQ(QV::colorAtPixelX(one, 3, 1), 0x80800000u) << "premultiplied";

  // At scale 2 the point (1, 0) is the pixel (2, 0).
  const UIImagePtr two = UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 2);
  EXPECT_EQ(QV::colorAtPixelX(two, 1, 0), 0xFF140000u);
  // Turned, the point is read where it shows: stored 4 x 2 is shown 2 x 4, its top left stored at (0, 1).
  const UIImagePtr turned = UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 1, UIImageOrientationRight);
  EXPECT_EQ(QV::colorAtPixelX(turned, 0, 0), QRgb(turned->uprightImage().pixel(0, 0)));
  EXPECT_EQ(QV::colorAtPixelX(turned, 0, 0), 0xFF000000u);
  EXPECT_EQ(QV::colorAtPixelX(turned, 1, 3), 0xFF1E0000u);

  // Points outside the image fail as invalid parameters.
  EXPECT_THROW((void)QV::colorAtPixelX(one, 4, 0), NSException);
  EXPECT_THROW((void)QV::colorAtPixelX(one, 0, 2), NSException);
  EXPECT_THROW((void)QV::colorAtPixelX(two, 2, 0), NSException);
  try {
    (void)QV::colorAtPixelX(one, 0, 2);
  } catch (const NSException &e) {
    EXPECT_EQ(e.reason(),
              QStringLiteral("Invalid parameter not satisfying: x < self.size.width && y < self.size.height"));
  }
}
