#include "LumoraTest.h"

#include "CoreGraphics/CGContext.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

#include <cstring>

using namespace lumora::test;

namespace {

CGContextRef argbContext(size_t w, size_t h) {
  return CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}

// Pixel (x, y) counted from the top-left corner of the bitmap, unpremultiplied.
QRgb px(const CGContextRef &c, int x, int y) { return c->bitmap().pixelColor(x, y).rgba(); }

void expectColor(QRgb actual, int r, int g, int b, int a, int tolerance = 1) {
  EXPECT_NEAR(qRed(actual), r, tolerance);
  EXPECT_NEAR(qGreen(actual), g, tolerance);
  EXPECT_NEAR(qBlue(actual), b, tolerance);
  EXPECT_NEAR(qAlpha(actual), a, tolerance);
}

// A 1-pixel-wide image: red on top, blue below.
CGImageRef redOverBlue() {
  QImage q(1, 2, QImage::Format_ARGB32_Premultiplied);
  q.setPixel(0, 0, qRgba(255, 0, 0, 255));
  q.setPixel(0, 1, qRgba(0, 0, 255, 255));
  return std::make_shared<CGImage>(q);
}

} // namespace

class BitmapContextTest : public LumoraTest {};

TEST_F(BitmapContextTest, FillsInBottomLeftUserSpaceIntoTheCallersMemory) {
  std::vector<uint8_t> bytes(4 * 4 * 4, 0);
  const CGContextRef c = CGBitmapContextCreate(bytes.data(), 4, 4, 8, 16, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  ASSERT_TRUE(c);
  EXPECT_EQ(CGBitmapContextGetData(c), bytes.data());
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
  // Bottom-left two rows in memory order B, G, R, A; the top rows are untouched.
  EXPECT_EQ(bytes[(3 * 4 + 0) * 4 + 2], 255);
  EXPECT_EQ(bytes[(3 * 4 + 0) * 4 + 3], 255);
  EXPECT_EQ(bytes[(2 * 4 + 1) * 4 + 2], 255);
  EXPECT_EQ(bytes[(0 * 4 + 0) * 4 + 3], 0);
  EXPECT_EQ(bytes[(3 * 4 + 2) * 4 + 3], 0);
}

TEST_F(BitmapContextTest, PixelFormatsLayOutMemoryAsNamed) {
  struct Case {
    const char *name;
    size_t bpc;
    CGColorSpaceRef space;
    CGBitmapInfo info;
    size_t bytesPerPixel;
    std::vector<uint8_t> redPixel; // memory bytes of one opaque red pixel
  };
  const Case cases[] = {
      {"premultiplied ARGB little",
       8,
       CGColorSpaceCreateDeviceRGB(),
       kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
       4,
       {0, 0, 255, 255}},
      {"BGRX",
       8,
       CGColorSpaceCreateDeviceRGB(),
       kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little,
       4,
       {0, 0, 255, 255}},
      {"RGBX", 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipLast, 4, {255, 0, 0, 255}},
      {"premultiplied RGBA", 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast, 4, {255, 0, 0, 255}},
      {"1555 little",
       5,
       CGColorSpaceCreateDeviceRGB(),
       kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder16Little,
       2,
       {0x00, 0x7C}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const CGContextRef c = CGBitmapContextCreate(nullptr, 3, 2, k.bpc, 0, k.space, k.info);
    ASSERT_TRUE(c);
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(c), k.bytesPerPixel * 8);
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(c), k.info);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 3, 2));
    const auto *data = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
    for (size_t i = 0; i < k.bytesPerPixel; ++i) {
      // The skipped byte of an opaque format may hold anything.
      if (k.info == (kCGImageAlphaNoneSkipLast) && i == 3) continue;
      if (k.info == (kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little) && i == 3) continue;
      EXPECT_EQ(data[i], k.redPixel[i]) << "byte " << i;
    }
  }
  // Grey without alpha: one byte a pixel, white is 255 and black 0.
  const CGContextRef grey =
      CGBitmapContextCreate(nullptr, 2, 1, 8, 2, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  ASSERT_TRUE(grey);
  CGContextSetGrayFillColor(grey, 1, 1);
  CGContextFillRect(grey, CGRectMake(0, 0, 1, 1));
  const auto *g = static_cast<const uint8_t *>(CGBitmapContextGetData(grey));
  EXPECT_EQ(g[0], 255);
  EXPECT_EQ(g[1], 0);
  // A layout drawing cannot hold is refused rather than drawn wrongly.
  EXPECT_FALSE(CGBitmapContextCreate(nullptr, 2, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big));
  EXPECT_FALSE(CGBitmapContextCreate(nullptr, 0, 2, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipLast));
}

TEST_F(BitmapContextTest, RawBytesPerRowPadsRows) {
  // 3 pixels of 2 bytes padded to 16 bytes a row.
  const CGContextRef c = CGBitmapContextCreate(nullptr, 3, 2, 5, 16, CGColorSpaceCreateDeviceRGB(),
                                               kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder16Little);
  ASSERT_TRUE(c);
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(c), 16u);
  CGContextSetRGBFillColor(c, 0, 0, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 3, 2));
  const auto *d = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
  EXPECT_EQ(d[16 + 4], 0x1F); // second row, third pixel, blue
  EXPECT_EQ(d[6], 0);         // padding stays zero
}

TEST_F(BitmapContextTest, BlendModesAndAlpha) {
  const CGContextRef c = argbContext(3, 1);
  CGContextSetRGBFillColor(c, 0.5, 0.5, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 3, 1));
  CGContextSetBlendMode(c, kCGBlendModeMultiply);
  CGContextSetRGBFillColor(c, 1, 0, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
  CGContextSetBlendMode(c, kCGBlendModeNormal);
  CGContextSetAlpha(c, 0.5);
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(1, 0, 1, 1));
  CGContextSetAlpha(c, 1);
  CGContextSetBlendMode(c, kCGBlendModeCopy);
  CGContextSetRGBFillColor(c, 0, 1, 0, 0.5);
  CGContextFillRect(c, CGRectMake(2, 0, 1, 1));
  expectColor(px(c, 0, 0), 128, 0, 255, 255);
  expectColor(px(c, 1, 0), 64, 64, 128, 255);
  expectColor(px(c, 2, 0), 0, 255, 0, 128, 2); // copy replaces, alpha included
  CGContextClearRect(c, CGRectMake(0, 0, 1, 1));
  EXPECT_EQ(qAlpha(px(c, 0, 0)), 0);
}

TEST_F(BitmapContextTest, ClippingToRectPathAndMaskWithSaveRestore) {
  const CGContextRef c = argbContext(4, 1);
  CGContextSaveGState(c);
  CGContextClipToRect(c, CGRectMake(1, 0, 2, 1));
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 4, 1));
  CGContextRestoreGState(c);
  EXPECT_EQ(qAlpha(px(c, 0, 0)), 0);
  EXPECT_EQ(qAlpha(px(c, 1, 0)), 255);
  EXPECT_EQ(qAlpha(px(c, 3, 0)), 0);

  // A grey mask: white shows, black hides, grey half.
  QImage mask(4, 1, QImage::Format_Grayscale8);
  const uint8_t levels[4] = {255, 0, 128, 255};
  memcpy(mask.scanLine(0), levels, 4);
  const CGContextRef m = argbContext(4, 1);
  CGContextSaveGState(m);
  CGContextClipToMask(m, CGRectMake(0, 0, 4, 1), std::make_shared<CGImage>(mask));
  CGContextSetRGBFillColor(m, 1, 0, 0, 1);
  CGContextFillRect(m, CGRectMake(0, 0, 4, 1));
  CGContextRestoreGState(m);
  EXPECT_EQ(qAlpha(px(m, 0, 0)), 255);
  EXPECT_EQ(qAlpha(px(m, 1, 0)), 0);
  EXPECT_NEAR(qAlpha(px(m, 2, 0)), 128, 2);
  // After the restore the mask is gone.
  CGContextFillRect(m, CGRectMake(1, 0, 1, 1));
  EXPECT_EQ(qAlpha(px(m, 1, 0)), 255);

  // A path clip (even-odd ring) leaves the hole alone.
  const CGContextRef p = argbContext(3, 3);
  CGContextAddRect(p, CGRectMake(0, 0, 3, 3));
  CGContextAddRect(p, CGRectMake(1, 1, 1, 1));
  CGContextEOClip(p);
  EXPECT_TRUE(CGContextIsPathEmpty(p));
  CGContextSetRGBFillColor(p, 0, 0, 1, 1);
  CGContextFillRect(p, CGRectMake(0, 0, 3, 3));
  EXPECT_EQ(qAlpha(px(p, 1, 1)), 0);
  EXPECT_EQ(qAlpha(px(p, 0, 0)), 255);
}

TEST_F(BitmapContextTest, GradientEndsAndExtension) {
  const CGGradientRef g =
      CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), {1, 0, 0, 1, 0, 0, 1, 1}, {}, 2);
  ASSERT_TRUE(g);
  const CGContextRef c = argbContext(100, 1);
  CGContextDrawLinearGradient(c, g, CGPointMake(0, 0), CGPointMake(100, 0), 0);
  expectColor(px(c, 0, 0), 254, 0, 1, 255, 3);
  expectColor(px(c, 99, 0), 1, 0, 254, 255, 3);
  expectColor(px(c, 50, 0), 126, 0, 128, 255, 4);

  const CGContextRef half = argbContext(100, 1);
  CGContextDrawLinearGradient(half, g, CGPointMake(25, 0), CGPointMake(50, 0), 0);
  EXPECT_EQ(qAlpha(px(half, 10, 0)), 0);
  EXPECT_EQ(qAlpha(px(half, 80, 0)), 0);
  CGContextDrawLinearGradient(half, g, CGPointMake(25, 0), CGPointMake(50, 0),
                              kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
  expectColor(px(half, 10, 0), 255, 0, 0, 255);
  expectColor(px(half, 80, 0), 0, 0, 255, 255);

  const CGContextRef radial = argbContext(21, 21);
  CGContextDrawRadialGradient(radial, g, CGPointMake(10.5, 10.5), 0, CGPointMake(10.5, 10.5), 10, 0);
  expectColor(px(radial, 10, 10), 250, 0, 5, 255, 8);
  EXPECT_EQ(qAlpha(px(radial, 0, 0)), 0); // outside the end circle
  EXPECT_GT(qBlue(px(radial, 10, 1)), 200);
}

TEST_F(BitmapContextTest, TransformsAndPaths) {
  const CGContextRef c = argbContext(10, 10);
  CGContextTranslateCTM(c, 5, 5);
  CGContextScaleCTM(c, 2, 2);
  EXPECT_EQ(CGContextGetCTM(c), CGAffineTransformMake(2, 0, 0, 2, 5, 5));
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 1, 1)); // device x 5..7, y-up 5..7 => rows 3..4
  EXPECT_EQ(qAlpha(px(c, 5, 4)), 255);
  EXPECT_EQ(qAlpha(px(c, 6, 3)), 255);
  EXPECT_EQ(qAlpha(px(c, 7, 4)), 0);
  EXPECT_EQ(qAlpha(px(c, 5, 5)), 0);

  // A rounded rectangle leaves its corners empty; an ellipse fills its centre.
  const CGContextRef r = argbContext(20, 20);
  const CGPathRef rounded = CGPathCreateWithRoundedRect(CGRectMake(0, 0, 20, 20), 8, 8, nullptr);
  CGContextAddPath(r, rounded);
  CGContextSetRGBFillColor(r, 0, 0, 0, 1);
  CGContextFillPath(r);
  EXPECT_EQ(qAlpha(px(r, 0, 0)), 0);
  EXPECT_EQ(qAlpha(px(r, 10, 10)), 255);
  EXPECT_EQ(qAlpha(px(r, 10, 0)), 255);
  EXPECT_TRUE(CGPathContainsPoint(rounded, nullptr, CGPointMake(10, 1), false));
  EXPECT_FALSE(CGPathContainsPoint(rounded, nullptr, CGPointMake(0.5, 0.5), false));

  // A one-point stroke of a rectangle on pixel centres covers only its outline.
  const CGContextRef s = argbContext(5, 5);
  CGContextSetRGBStrokeColor(s, 1, 0, 0, 1);
  CGContextStrokeRect(s, CGRectMake(0.5, 0.5, 4, 4));
  EXPECT_EQ(qAlpha(px(s, 0, 2)), 255);
  EXPECT_EQ(qAlpha(px(s, 2, 2)), 0);

  // Arcs: a clockwise half circle from 0 to pi in y-up space covers the lower half.
  const CGContextRef a = argbContext(20, 20);
  CGContextMoveToPoint(a, 10, 10);
  CGContextAddArc(a, 10, 10, 9, 0, 3.14159265358979, 1);
  CGContextClosePath(a);
  CGContextFillPath(a);
  EXPECT_EQ(qAlpha(px(a, 10, 15)), 255); // lower half on screen (y-up below the centre)
  EXPECT_EQ(qAlpha(px(a, 10, 4)), 0);
}

TEST_F(BitmapContextTest, ImagesDrawUprightInBitmapContextsAndFlippedThroughCoreCallsInImageContexts) {
  const CGContextRef c = argbContext(1, 2);
  CGContextDrawImage(c, CGRectMake(0, 0, 1, 2), redOverBlue());
  expectColor(px(c, 0, 0), 255, 0, 0, 255);
  expectColor(px(c, 0, 1), 0, 0, 255, 255);

  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 2), false, 1);
  CGContextDrawImage(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 1, 2), redOverBlue());
  const UIImagePtr flipped = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(flipped);
  EXPECT_GE(qBlue(flipped->CGImage()->qImage().pixel(0, 0)), 250);

  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 2), false, 1);
  UIImage::imageWithCGImage(redOverBlue())->drawInRect(CGRectMake(0, 0, 1, 2));
  const UIImagePtr upright = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(upright);
  EXPECT_GE(qRed(upright->CGImage()->qImage().pixel(0, 0)), 250);
}

TEST_F(BitmapContextTest, ImageContextsStackPerThreadAtTheScreenScale) {
  useDevice(QStringLiteral("phone-large")); // scale 3
  EXPECT_FALSE(UIGraphicsGetCurrentContext());
  EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 1), false, 0);
  const CGContextRef outer = UIGraphicsGetCurrentContext();
  ASSERT_TRUE(outer);
  EXPECT_EQ(CGBitmapContextGetWidth(outer), 6u);
  UIColor::redColor()->setFill();
  UIRectFill(CGRectMake(0, 0, 1, 1)); // top-left point: 3 x 3 pixels
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(1, 1), true, 2);
  EXPECT_NE(UIGraphicsGetCurrentContext(), outer);
  const UIImagePtr inner = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->scale(), 2);
  EXPECT_FALSE(inner->CGImage()->qImage().hasAlphaChannel()); // opaque
  EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);

  std::thread other([] { EXPECT_FALSE(UIGraphicsGetCurrentContext()); });
  other.join();

  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_FALSE(UIGraphicsGetCurrentContext());
  UIGraphicsEndImageContext(); // unmatched: logged, harmless
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), CGSizeMake(2, 1));
  EXPECT_EQ(image->scale(), 3);
  const QImage &q = image->CGImage()->qImage();
  expectColor(q.pixel(2, 2), 255, 0, 0, 255);
  EXPECT_EQ(qAlpha(q.pixel(3, 0)), 0);
}

TEST_F(BitmapContextTest, ShadowsFollowTheOffsetInTheContextsOwnSpace) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(6, 6), false, 1);
  const CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetShadowWithColor(c, CGSizeMake(2, 2), 0, UIColor::blackColor()->CGColor());
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  const QImage &q = image->CGImage()->qImage();
  expectColor(q.pixel(0, 0), 255, 0, 0, 255);
  expectColor(q.pixel(3, 3), 0, 0, 0, 255); // below and to the right in the kit's space
  EXPECT_EQ(qAlpha(q.pixel(5, 5)), 0);

  // In a bare bitmap context a positive height lifts the shadow.
  const CGContextRef raw = argbContext(6, 6);
  CGContextSetShadowWithColor(raw, CGSizeMake(2, 2), 0, UIColor::blackColor()->CGColor());
  CGContextFillRect(raw, CGRectMake(0, 0, 2, 2)); // bottom-left
  EXPECT_EQ(qAlpha(px(raw, 3, 2)), 255);
  EXPECT_EQ(qAlpha(px(raw, 3, 5)), 0);

  const CGContextRef blurred = argbContext(20, 20);
  CGContextSetShadowWithColor(blurred, CGSizeMake(0, 0), 6, UIColor::blackColor()->CGColor());
  CGContextSetRGBFillColor(blurred, 1, 1, 1, 1);
  CGContextFillRect(blurred, CGRectMake(8, 8, 4, 4));
  const int spread = qAlpha(px(blurred, 6, 10));
  EXPECT_GT(spread, 0);
  EXPECT_LT(spread, 255);
}

TEST_F(BitmapContextTest, AnImageOfTheContextKeepsItsPixelsWhileTheContextDrawsOn) {
  const auto centre = [](const CGImageRef &image) { return image->qImage().pixelColor(1, 1).rgba(); };
  // Drawn on by the context's own calls.
  const CGContextRef c = argbContext(2, 2);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
  const CGImageRef red = CGBitmapContextCreateImage(c);
  CGContextSetRGBFillColor(c, 0, 0, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
  expectColor(centre(red), 255, 0, 0, 255);
  expectColor(centre(CGBitmapContextCreateImage(c)), 0, 0, 255, 255);

  // Written through the pointer handed out, before and after the image is made.
  auto *bytes = static_cast<uint8_t *>(CGBitmapContextGetData(c));
  const CGImageRef blue = CGBitmapContextCreateImage(c);
  std::memset(bytes, 0xff, 2 * 2 * 4);
  expectColor(centre(blue), 0, 0, 255, 255);
  expectColor(px(c, 1, 1), 255, 255, 255, 255);

  // Over the caller's memory.
  std::vector<uint8_t> memory(2 * 2 * 4, 0);
  const CGContextRef over = CGBitmapContextCreate(memory.data(), 2, 2, 8, 8, CGColorSpaceCreateDeviceRGB(),
                                                  kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  const CGImageRef clear = CGBitmapContextCreateImage(over);
  CGContextSetRGBFillColor(over, 0, 1, 0, 1);
  CGContextFillRect(over, CGRectMake(0, 0, 2, 2));
  EXPECT_EQ(memory[1], 255) << "the context still draws into the caller's memory";
  expectColor(centre(clear), 0, 0, 0, 0);
}

TEST_F(BitmapContextTest, APartOfAnImageHasItsPixelsAfterTheWholeGoes) {
  // Every pixel its own colour, so a part read from the wrong place shows.
  const auto numbered = [](QImage::Format format, int w, int h) {
    QImage q(w, h, format);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) q.setPixelColor(x, y, QColor(x * 20, y * 20, 7));
    return q;
  };
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
                                      QImage::Format_Grayscale8, QImage::Format_Mono}) {
    SCOPED_TRACE(int(format));
    const QImage q = numbered(format, 9, 7);
    // A block inside, and whole rows (down to the last one).
    for (const QRect r : {QRect(3, 2, 5, 4), QRect(0, 2, 9, 5)}) {
      auto whole = std::make_shared<CGImage>(q);
      const CGImageRef part = CGImageCreateWithImageInRect(whole, CGRectMake(r.x(), r.y(), r.width(), r.height()));
      whole.reset();
      ASSERT_TRUE(part);
      EXPECT_EQ(part->qImage(), q.copy(r));
      EXPECT_EQ(CGDataProviderCopyData(CGImageGetDataProvider(part)).size(),
                qsizetype(CGImageGetBytesPerRow(part) * CGImageGetHeight(part)));
    }
  }
  EXPECT_FALSE(CGImageCreateWithImageInRect(std::make_shared<CGImage>(numbered(QImage::Format_RGB32, 4, 4)),
                                            CGRectMake(5, 5, 2, 2)));

  // A new opaque context is opaque black, a new one with alpha clear.
  const CGContextRef opaque = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                    kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
  EXPECT_EQ(opaque->bitmap().pixel(1, 1), 0xff000000u);
  EXPECT_EQ(argbContext(2, 2)->bitmap().pixel(1, 1), 0u);

  // Rows of a context's image stay as they were when the context draws on.
  const CGContextRef c = argbContext(3, 4);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 3, 4));
  const CGImageRef rows = CGImageCreateWithImageInRect(CGBitmapContextCreateImage(c), CGRectMake(0, 1, 3, 2));
  CGContextSetRGBFillColor(c, 0, 0, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 3, 4));
  ASSERT_TRUE(rows);
  expectColor(rows->qImage().pixelColor(2, 1).rgba(), 255, 0, 0, 255);
  expectColor(px(c, 2, 2), 0, 0, 255, 255);
}

TEST_F(BitmapContextTest, TallPatternFillsMatchQtsOwnFill) {
  // A tile with a different colour in every pixel, so a row copied from the wrong place shows.
  QImage tile(8, 6, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < tile.height(); ++y)
    for (int x = 0; x < tile.width(); ++x)
      tile.setPixel(x, y, qRgba(x * 30, y * 40, (x + y) * 12, 255));
  QImage seeThrough = tile;
  seeThrough.setPixel(3, 2, qRgba(10, 10, 10, 128));
  const struct {
    const char *name;
    QImage tile;
    CGFloat scale;
    CGRect rect;
  } cases[] = {
      {"1x, whole bitmap", tile, 1, CGRectMake(0, 0, 40, 60)},
      {"2x, inset", tile, 2, CGRectMake(3, 5, 30, 47)},
      {"2x, from a half point", tile, 2, CGRectMake(1.5, 2.5, 30, 40)},
      {"3x", tile, 3, CGRectMake(2, 1, 30, 50)},
      {"see-through tile", seeThrough, 2, CGRectMake(0, 3, 40, 50)},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    const UIColorPtr pattern = UIColor::colorWithPatternImage(UIImage::imageWithCGImage(std::make_shared<CGImage>(k.tile)));
    const auto paint = [&](bool clipped) {
      UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 60), true, k.scale);
      const CGContextRef c = UIGraphicsGetCurrentContext();
      // A clip that cuts nothing takes Qt's own way for the whole fill.
      if (clipped) CGContextClipToRect(c, CGRectMake(-10, -10, 60, 80));
      CGContextSetFillColorWithColor(c, pattern->CGColor());
      CGContextFillRect(c, k.rect);
      const QImage pixels = c->bitmap().copy();
      UIGraphicsEndImageContext();
      return pixels;
    };
    EXPECT_EQ(paint(false), paint(true));
  }
}
