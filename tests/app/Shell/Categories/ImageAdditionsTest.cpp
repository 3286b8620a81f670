#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Shell/Categories/UIImage+EDAdditions.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include <QImage>

using namespace lumora::test;

namespace {

// Each pixel tells where it came from: red and green are x and y (mod 256), blue x / 256.
UIImagePtr coordinatesImage(int width, int height, CGFloat scale = 1,
                            UIImageOrientation orientation = UIImageOrientationUp) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.setPixel(x, y, qRgb(x % 256, y % 256, x / 256));
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), scale, orientation);
}

// A 20 x 20 point disc of half-opaque blue on transparency.
UIImagePtr disc() {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(20, 20), false, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(c, 0, 0, 1, 0.5);
  CGContextFillEllipseInRect(c, CGRectMake(2, 2, 16, 16));
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

QImage pixelsOf(const UIImagePtr &image) { return image->uprightImage().convertToFormat(QImage::Format_ARGB32); }

class EDImageAdditionsTest : public LumoraTest {};

TEST_F(EDImageAdditionsTest, SquareCropsTakeTheMiddleOfLandscapeAndTheTopOfPortrait) {
  struct Case {
    int width, height, x, y, side;
  };
  const Case cases[] = {{300, 200, 50, 0, 200}, {200, 300, 0, 0, 200}, {301, 200, 51, 0, 200}, {90, 91, 0, 0, 90}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const UIImagePtr square = ED::imageByCroppingToUniform(coordinatesImage(c.width, c.height));
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), CGSizeMake(c.side, c.side));
    const QImage pixels = pixelsOf(square);
    EXPECT_EQ(qRed(pixels.pixel(0, 0)) + 256 * qBlue(pixels.pixel(0, 0)), c.x);
    EXPECT_EQ(qGreen(pixels.pixel(0, 0)), c.y);
    const QRgb last = pixels.pixel(c.side - 1, c.side - 1);
    EXPECT_EQ(qRed(last) + 256 * qBlue(last), c.x + c.side - 1);
  }
  const UIImagePtr square = coordinatesImage(40, 40);
  EXPECT_EQ(ED::imageByCroppingToUniform(square), square);
  EXPECT_FALSE(ED::imageByCroppingToUniform(nullptr));
}

TEST_F(EDImageAdditionsTest, TintKeepsTheShapesAlphaAndReplacesItsColour) {
  useDevice(QStringLiteral("phone")); // scale 2
  const UIImagePtr source = disc();
  const UIImagePtr tinted = ED::tintWithColor(source, UIColor::redColor());
  ASSERT_TRUE(tinted);
  EXPECT_EQ(tinted->size(), source->size());
  EXPECT_EQ(tinted->scale(), 2);
  const QImage before = pixelsOf(source), after = pixelsOf(tinted);
  for (const auto &[x, y] : {std::pair{10, 10}, std::pair{0, 0}, std::pair{3, 10}, std::pair{10, 17}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    const QRgb was = before.pixel(x, y), now = after.pixel(2 * x + 1, 2 * y + 1);
    EXPECT_NEAR(qAlpha(now), qAlpha(was), 40); // the edge pixels differ by the finer grid only
    if (qAlpha(now) > 64) {
      EXPECT_GE(qRed(now), 250);
      EXPECT_LE(qBlue(now), 5);
    }
  }
  EXPECT_EQ(qAlpha(after.pixel(1, 1)), 0);
  EXPECT_NEAR(qAlpha(after.pixel(20, 20)), 128, 2);
}

TEST_F(EDImageAdditionsTest, NormalizingOrientationRedrawsOnlyTurnedImages) {
  const UIImagePtr upright = coordinatesImage(30, 20, 2);
  EXPECT_EQ(ED::imageByNormalizingOrientation(upright), upright);
  const UIImagePtr turned = coordinatesImage(30, 20, 2, UIImageOrientationRight);
  const UIImagePtr normal = ED::imageByNormalizingOrientation(turned);
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->imageOrientation(), UIImageOrientationUp);
  EXPECT_EQ(normal->size(), turned->size());
  EXPECT_EQ(normal->scale(), 2);
  EXPECT_EQ(pixelsOf(normal), pixelsOf(turned));
}

TEST_F(EDImageAdditionsTest, StretchableRoundedRectangleCaps) {
  useDevice(QStringLiteral("phone"));
  struct Case {
    CGFloat radius, cap;
  };
  for (const Case &c : {Case{4, 7}, Case{10, 16}, Case{0, 0}}) {
    SCOPED_TRACE(c.radius);
    const UIImagePtr image = ED::roundedCornerRectangleWithColor(UIColor::blueColor(), c.radius);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(2 * c.cap + 1, 2 * c.cap + 1));
    EXPECT_EQ(image->capInsets(), UIEdgeInsetsMake(c.cap, c.cap, c.cap, c.cap));
    const QImage pixels = pixelsOf(image);
    EXPECT_EQ(qAlpha(pixels.pixel(pixels.width() / 2, pixels.height() / 2)), 255);
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), c.radius > 0 ? 0 : 255);
  }
}

TEST_F(EDImageAdditionsTest, FileTypesBase64AndScale) {
  const std::pair<const char *, bool> types[] = {{"JPG", true},   {"jpeg", true}, {"Tif", true},  {"xbm", true},
                                                 {"webp", false}, {"", false},    {"png ", false}};
  for (const auto &[type, supported] : types)
    EXPECT_EQ(ED::isSupportedFileExtension(QLatin1String(type)), supported) << type;
  EXPECT_FALSE(ED::isSupportedFileExtension(QString()));

  // An outside decoder reads the text back as a JPEG of the picture's pixels.
  const QString text = ED::base64Image(coordinatesImage(24, 16));
  QImage decoded;
  ASSERT_TRUE(
      decoded.loadFromData(QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors), "JPEG"));
  EXPECT_EQ(decoded.size(), QSize(24, 16));
  EXPECT_NEAR(qRed(decoded.pixel(20, 8)), 20, 6);
  EXPECT_TRUE(ED::base64Image(nullptr).isEmpty());

  const CGImageRef bitmap = coordinatesImage(10, 10)->CGImage();
  useDevice(QStringLiteral("phone"));
  EXPECT_EQ(ED::scaleIfNeeded(bitmap)->scale(), 2);
  useDevice(QStringLiteral("phone-large"));
  EXPECT_EQ(ED::scaleIfNeeded(bitmap)->scale(), 1);
}

TEST_F(EDImageAdditionsTest, GeneratedAndFilteredPicturesMatchTheirReferences) {
  useDevice(QStringLiteral("phone"));
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(32, 32), false, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(8, 8, 16, 16));
  const UIImagePtr square = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  const UIImagePtr blurred = ED::imageWithblur(square);
  ASSERT_TRUE(blurred);
  EXPECT_EQ(blurred->size(), square->size());
  const QImage soft = pixelsOf(blurred);
  EXPECT_GT(qAlpha(soft.pixel(4, 16)), 0);    // spread outside the square
  EXPECT_LT(qAlpha(soft.pixel(16, 16)), 255); // and thinned inside it

  const UIImagePtr line = ED::makeNotesLineImageinRect(CGRectMake(0, 0, 60, 1));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), CGSizeMake(60, 1));
  const UIImagePtr tint = ED::tintWithColor(disc(), UIColor::redColor());
  const UIImagePtr rounded = ED::roundedCornerRectangleWithColor(UIColor::blueColor(), 4);
  const UIImagePtr faded = ED::imageWithAlpha(disc(), 0.3);

  // One sheet on white at scale 2: the blur, the stretched rounded rectangle, the tinted and faded
  // discs, the notes line and the phone's notebook tab.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(160, 60), true, 2);
  c = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 160, 60));
  CGContextSetRGBFillColor(c, 0.2, 0.3, 0.4, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 40, 40));
  blurred->drawInRect(CGRectMake(4, 4, 32, 32));
  rounded->drawInRect(CGRectMake(44, 4, 50, 24));
  tint->drawInRect(CGRectMake(100, 4, 20, 20));
  faded->drawInRect(CGRectMake(124, 4, 20, 20));
  line->drawInRect(CGRectMake(44, 36, 60, 1));
  ED::notebookTabImageWithColor(UIColor::orangeColor())->drawAtPoint(CGPointMake(150, 30));
  const UIImagePtr sheet = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_TRUE(matchesGolden(pixelsOf(sheet), QStringLiteral("image-additions"), QStringLiteral("shell/categories")));
}

} // namespace
