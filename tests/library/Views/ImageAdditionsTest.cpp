#include "LumoraTest.h"
#include "TestImages.h"

#include "Device/QVDevice.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSException.h"
#include "Views/UIImage+QVAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <array>
#include <functional>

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
      {1, UIImageOrientationUp, {{20, 0}, {20, 10}}, true, {20, 10}, kQuadrants[0][1]},
      {2, UIImageOrientationUp, {{10, 0}, {10, 5}}, true, {20, 10}, kQuadrants[0][1]},
      {2, UIImageOrientationUp, {{0, 5}, {5, 5}}, true, {10, 10}, kQuadrants[1][0]},
      {2, UIImageOrientationUp, {{15, 0}, {100, 100}}, true, {10, 20}, 0}, // clipped to the picture
      // Shown 10 x 20 points: its top left is the stored bottom left.
      {2, UIImageOrientationRight, {{0, 0}, {5, 10}}, true, {20, 10}, kQuadrants[1][0]},
      {2, UIImageOrientationDown, {{0, 0}, {10, 5}}, true, {20, 10}, kQuadrants[1][1]},
      {2, UIImageOrientationLeftMirrored, {{5, 0}, {5, 10}}, true, {20, 10}, kQuadrants[1][0]}, // transposed
      {2, UIImageOrientationUp, {{0, 0}, {0, 5}}, false, {}, 0},
      {2, UIImageOrientationUp, {{0, 0}, {5, 0}}, false, {}, 0},
      {2, UIImageOrientationUp, {{30, 30}, {5, 5}}, false, {}, 0}, // outside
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

namespace {

QImage shownPixels(const UIImagePtr &image) { return image->uprightImage().convertToFormat(QImage::Format_ARGB32); }

UIImagePtr solid(int width, int height, QRgb colour, CGFloat scale = 1) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  pixels.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), scale);
}

} // namespace

TEST_F(ImageAdditionsTest, CapStretchingTilesTheMiddleAndKeepsTheCaps) {
  const UIImagePtr image = columnsImage(60, 4);
  EXPECT_TRUE(columnsCameFrom(QV::imageWithWidth(image, 100, 10, 10), 100, widenedTo100FromColumn));
  EXPECT_TRUE(columnsCameFrom(QV::imageWithWidth(image, 50, 10, 10), 50, narrowedTo50FromColumn));
  EXPECT_TRUE(columnsCameFrom(QV::imageWithWidth(image, 60, 10, 10), 60, [](int x) { return x; }));
  EXPECT_EQ(QV::imageWithWidth(image, 100, 0, 0), image); // no caps: the receiver itself
  EXPECT_FALSE(QV::imageWithWidth(image, 15, 10, 10));    // caps wider than the width
  EXPECT_EQ(QV::imageWithWidth(image, 80, 10)->size(), CGSizeMake(80, 4));
}

TEST_F(ImageAdditionsTest, ColourInTheReceiversShape) {
  // Top half opaque white, bottom half transparent, at scale 2.
  QImage pixels(8, 8, QImage::Format_ARGB32);
  pixels.fill(Qt::transparent);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      pixels.setPixel(x, y, 0xFFFFFFFF);
  const UIImagePtr shape = UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), 2);
  const UIColorPtr blue = UIColor::blueColor();
  const struct {
    const char *name;
    UIImagePtr image;
  } cases[] = {{"flat", QV::qv_flatImageWithColor(shape, blue)},
               {"mask", QV::imageMaskWithColor(shape, blue)},
               {"tint", QV::imageWithTint(shape, blue)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(c.image->size(), CGSizeMake(4, 4));
    EXPECT_EQ(c.image->scale(), 2);
    const QImage shown = shownPixels(c.image);
    EXPECT_EQ(shown.pixel(4, 1), 0xFF0000FF); // white times blue, in the shape
    EXPECT_EQ(qAlpha(shown.pixel(4, 6)), 0);  // outside it
  }
  // A tint multiplies: grey over a grey picture darkens it.
  const QImage tinted = shownPixels(QV::imageWithTint(solid(4, 4, 0xFF808080), UIColor::colorWithWhite(0.5, 1)));
  EXPECT_NEAR(qRed(tinted.pixel(1, 1)), 64, 2);
}

TEST_F(ImageAdditionsTest, MirroredImageAndComposite) {
  const UIImagePtr image = quadrants(20, 10, 2); // 10 x 5 points
  const UIImagePtr mirrored = QV::mirroredImage(image);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->size(), CGSizeMake(20, 5));
  const QImage m = shownPixels(mirrored);
  EXPECT_EQ(m.pixel(1, 1), 0xFFFF0000);             // red at the top left
  EXPECT_EQ(m.pixel(18, 1), 0xFF00FF00);            // green, the left half's top right
  EXPECT_EQ(m.pixel(21, 1), 0xFF00FF00);            // mirrored: green meets green
  EXPECT_EQ(m.pixel(m.width() - 2, 1), 0xFFFF0000); // and the far edge is red again
  EXPECT_EQ(m.pixel(m.width() - 2, m.height() - 2), 0xFF0000FF);
  const UIImagePtr stretchable = QV::stretchableMirroredImage(image);
  EXPECT_EQ(stretchable->leftCapWidth(), 10);
  EXPECT_EQ(stretchable->topCapHeight(), 0);

  // The rectangle is given from the top left.
  const UIImagePtr composite = QV::imageWithComposite(solid(20, 20, 0xFFFFFFFF), solid(10, 10, 0xFFFF0000),
                                                      kCGBlendModeNormal, CGRectMake(0, 0, 10, 10));
  const QImage c = shownPixels(composite);
  EXPECT_EQ(composite->size(), CGSizeMake(20, 20));
  EXPECT_EQ(c.pixel(4, 4), 0xFFFF0000);
  EXPECT_EQ(c.pixel(4, c.height() - 4), 0xFFFFFFFF);
  EXPECT_EQ(c.pixel(c.width() - 4, 4), 0xFFFFFFFF);
}

TEST_F(ImageAdditionsTest, RemovingAPathClearsItsPixelsAndScalesThePath) {
  const UIImagePtr image = solid(20, 20, 0xFF00FF00, 2); // 10 x 10 points
  const CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddRect(path, nullptr, CGRectMake(0, 0, 5, 5)); // the top-left quarter, in points
  const UIImagePtr result = QV::imageByRemovingPath(image, path);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->scale(), 2);
  EXPECT_EQ(result->size(), CGSizeMake(10, 10));
  const QImage pixels = shownPixels(result);
  EXPECT_EQ(qAlpha(pixels.pixel(2, 2)), 0);
  EXPECT_EQ(pixels.pixel(2, 17), 0xFF00FF00);
  EXPECT_EQ(pixels.pixel(17, 2), 0xFF00FF00);
  EXPECT_EQ(CGPathGetBoundingBox(path), CGRectMake(0, 0, 10, 10)); // scaled in place
}

TEST_F(ImageAdditionsTest, GradientMultipliesWithTheEndColoursAlpha) {
  const UIImagePtr image = solid(40, 10, 0xFFFFFFFF);
  const UIImagePtr result =
      QV::imageWithGradientAngle(image, 0, UIColor::redColor(), UIColor::colorWithRed(0, 0, 1, 0.5));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->scale(), 1);
  const QImage pixels = shownPixels(result);
  const QRgb first = pixels.pixel(0, 5), last = pixels.pixel(39, 5);
  const QRgb redEnd = qRed(first) > qRed(last) ? first : last;
  const QRgb blueEnd = redEnd == first ? last : first;
  // Multiplied over the opaque white picture: red at the start, and at the end the blue at alpha
  // 0.5, half-way between white and blue (an opaque blue would leave pure blue).
  EXPECT_NEAR(qRed(redEnd), 255, 6);
  EXPECT_NEAR(qGreen(redEnd), 0, 6);
  EXPECT_NEAR(qRed(blueEnd), 128, 6);
  EXPECT_NEAR(qGreen(blueEnd), 128, 6);
  EXPECT_NEAR(qBlue(blueEnd), 255, 6);
  EXPECT_EQ(qAlpha(blueEnd), 255);
}

TEST_F(ImageAdditionsTest, GeneratedImages) {
  const UIImagePtr square = QV::imageWithSolidColor(UIColor::greenColor(), CGSizeMake(3, 2));
  EXPECT_EQ(square->size(), CGSizeMake(3, 2));
  EXPECT_EQ(square->scale(), 1);
  EXPECT_EQ(shownPixels(square).pixel(1, 1), 0xFF00FF00);
  const auto refused = [](const std::function<void()> &call, const char *reason) {
    try {
      call();
      ADD_FAILURE() << "accepted";
    } catch (const NSException &e) {
      EXPECT_EQ(e.reason(), QString("Invalid parameter not satisfying: ") + reason);
    }
  };
  refused([] { QV::imageWithSolidColor(nullptr, CGSizeMake(1, 1)); }, "color");
  refused([] { QV::imageWithSolidColor(UIColor::redColor(), CGSizeMake(0, 1)); }, "size.width > 0 && size.height > 0");

  // Centred on whole points over the backing colour: 3.5 rounds to 4, counted from the left and,
  // in the flipped context, from the bottom.
  const UIImagePtr backed = QV::image(solid(4, 4, 0xFFFF0000), CGRectMake(0, 0, 11, 11), UIColor::whiteColor());
  const QImage b = shownPixels(backed);
  EXPECT_EQ(b.size(), QSize(11, 11));
  EXPECT_EQ(b.pixel(3, 5), 0xFFFFFFFF);
  EXPECT_EQ(b.pixel(4, 3), 0xFFFF0000);
  EXPECT_EQ(b.pixel(7, 6), 0xFFFF0000);
  EXPECT_EQ(b.pixel(8, 5), 0xFFFFFFFF);
  EXPECT_EQ(b.pixel(5, 2), 0xFFFFFFFF);
  EXPECT_EQ(b.pixel(5, 7), 0xFFFFFFFF);

  const UIImagePtr slice = QV::colorSliceImageWithColor(UIColor::redColor(), 7);
  EXPECT_EQ(slice->size(), CGSizeMake(1, 7));
  EXPECT_EQ(slice->scale(), 2);

  const UIImagePtr rounded = QV::roundedCornerRectangleWithColor(UIColor::redColor());
  EXPECT_EQ(rounded->size(), CGSizeMake(11, 11));
  EXPECT_EQ(rounded->capInsets(), UIEdgeInsetsMake(5, 5, 5, 5));
  EXPECT_EQ(rounded->renderingMode(), UIImageRenderingModeAlwaysTemplate);
  const QImage r = shownPixels(rounded);
  EXPECT_EQ(qAlpha(r.pixel(0, 0)), 0); // the corner is cut
  EXPECT_EQ(r.pixel(11, 11), 0xFFFF0000);
  EXPECT_NE(QV::roundedCornerRectangleWithColorNoTemplate(UIColor::redColor())->renderingMode(),
            UIImageRenderingModeAlwaysTemplate);

  const UIImagePtr dotted = QV::makeDottedLineImageinRect(CGRectMake(0, 0, 20, 1));
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->size(), CGSizeMake(20, 1));
}

TEST_F(ImageAdditionsTest, LoadingHelpers) {
  const UIImagePtr cached = UIImage::imageNamed("nav-button-done");
  const UIImagePtr uncached = QV::uncachedImageNamed("nav-button-done");
  ASSERT_TRUE(uncached);
  EXPECT_NE(uncached, cached);
  EXPECT_NE(uncached, QV::uncachedImageNamed("nav-button-done.png"));
  EXPECT_EQ(uncached->size(), CGSizeMake(30, 30));
  EXPECT_FALSE(QV::uncachedImageNamed("no-such-image"));
  // No idiomatic variant: the plain name.
  EXPECT_EQ(QV::interfaceIdiomaticImageNamed("nav-button-done"), cached);
  EXPECT_FALSE(QV::interfaceIdiomaticImageNamed("no-such-image"));

  const UIImagePtr scaled = QV::scaledImageWithData(UIImagePNGRepresentation(solid(8, 6, 0xFF000000)));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->scale(), 2);
  EXPECT_EQ(scaled->size(), CGSizeMake(4, 3));
}

TEST_F(ImageAdditionsTest, DumpKeepsOnlyTheNamesLastComponent) {
  const UIImagePtr image = solid(2, 2, 0xFF00FF00);
  const struct {
    const char *name, *file;
  } cases[] = {{"plain", "plain.png"},
               {"upper.PNG", "upper.PNG"},
               {"endsinpng", "endsinpng"},
               {"sub/dir/inner.png", "inner.png"},
               {"../../escape", "escape.png"}};
  const QDir caches(QV::applicationCacheDirectory());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QV::dumpAsPNGToCachesNamed(image, c.name);
    const UIImagePtr back = UIImage::imageWithContentsOfFile(caches.filePath(c.file));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), CGSizeMake(2, 2));
  }
  EXPECT_FALSE(QFileInfo::exists(caches.filePath("../../escape.png")));
}
