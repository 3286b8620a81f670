#include "LumoraTest.h"

#include "CoreGraphics/CGImageProperties.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseCoverGenerator.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "Views/QVGeometry.h"

#include <QColor>

using namespace lumora::test;

namespace {

class EDCourseCoverGeneratorTest : public LumoraTest {
protected:
  void TearDown() override {
    resetAnswers();
    LumoraTest::TearDown();
  }
  void device(const char *name) {
    useDevice(QString::fromLatin1(name));
    resetAnswers();
  }
  static void resetAnswers() {
    QV::testing::resetDeviceAnswers();
    QV::testing::resetGeometryScales();
  }

  // Art of one colour, with another colour in the pixel the binder colour is read from.
  static UIImagePtr art(CGSize size, const UIColorPtr &fill, const UIColorPtr &corner = nullptr) {
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    fill->setFill();
    UIRectFill(CGRectMake(0, 0, size.width, size.height));
    if (corner) {
      corner->setFill();
      UIRectFillUsingBlendMode(CGRectMake(3, std::floor(size.height - 4), 1, 1), kCGBlendModeCopy);
    }
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
  }

  // The colour at a point of the picture, in points.
  static QColor at(const UIImagePtr &picture, CGFloat x, CGFloat y) {
    const QImage pixels = picture->uprightImage();
    return pixels.pixelColor(int(x * picture->scale()), int(y * picture->scale()));
  }

  static void expectColor(const QColor &actual, int r, int g, int b, int a = 255, const char *where = "") {
    SCOPED_TRACE(where);
    EXPECT_NEAR(actual.red(), r, 2);
    EXPECT_NEAR(actual.green(), g, 2);
    EXPECT_NEAR(actual.blue(), b, 2);
    EXPECT_NEAR(actual.alpha(), a, 2);
  }
};

TEST_F(EDCourseCoverGeneratorTest, NilArtOnTabletGivesGreyBinderWithFourDarkerTabs) {
  device("tablet");
  std::uint32_t color = 0;
  UIImagePtr picture = EDCourseCoverGenerator::createCoverWithImage(nullptr, EDCourseCoverTypeModern, false, &color);
  ASSERT_TRUE(picture);
  EXPECT_EQ(color, 0xFF5A5A5Au);
  EXPECT_EQ(picture->size().width, 145);
  EXPECT_EQ(picture->size().height, 180);
  EXPECT_EQ(at(picture, 60, 60).alpha(), 0) << "the square stays empty without art";
  expectColor(at(picture, 60, 136 + 22), 90, 90, 90, 255, "strip");
  // Grey 90 has brightness 0.353: the first tab 0.153, then 0.123, 0.093, 0.063.
  const CGFloat tops[] = {8, 49, 90, 131};
  const int levels[] = {39, 31, 24, 16};
  for (int i = 0; i < 4; ++i)
    expectColor(at(picture, 136 + 5, tops[i] + 20), levels[i], levels[i], levels[i], 255, "tab");
  // The gaps between tabs and the space above the first stay clear.
  EXPECT_EQ(at(picture, 141, 48.5).alpha(), 0);
  EXPECT_EQ(at(picture, 141, 4).alpha(), 0);
  // The tab's left edge is a little darker than its face.
  EXPECT_LT(at(picture, 136.5, 28).red(), at(picture, 141, 28).red());

  UIImagePtr legacy = EDCourseCoverGenerator::createCoverWithImage(nullptr, EDCourseCoverTypeModern, true, nullptr);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->size().width, 136);
  EXPECT_EQ(legacy->size().height, 180);
}

TEST_F(EDCourseCoverGeneratorTest, GeometryFollowsTheDevice) {
  struct Case {
    const char *device;
    CGFloat width, height, cover, firstTabTop, tabHeight;
  };
  const Case cases[] = {
      {"tablet", 145, 180, 136, 8, 40},
      {"phone-large", 107, 133, 100, 9, 28}, // the iPhone7,1 model
      {"phone", 90, 113, 85, 3, 26},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    device(c.device);
    UIImagePtr picture = EDCourseCoverGenerator::createCoverWithImage(art(CGSizeMake(50, 50), UIColor::redColor()),
                                                                      EDCourseCoverTypeModern, false, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, c.width);
    EXPECT_EQ(picture->size().height, c.height);
    EXPECT_EQ(picture->scale(), UIDeviceProfile::current().scale);
    // The fourth tab ends where the layout says, and nothing is drawn right of the cover below it.
    const CGFloat lastTop = c.firstTabTop + 3 * (c.tabHeight + 1);
    EXPECT_EQ(at(picture, c.width - 1, lastTop + c.tabHeight - 0.5).alpha(), 255);
    EXPECT_EQ(at(picture, c.width - 1, lastTop + c.tabHeight + 0.5).alpha(), 0);
    EXPECT_EQ(at(picture, c.width - 1, c.firstTabTop - 0.5).alpha(), 0);
  }
}

TEST_F(EDCourseCoverGeneratorTest, OpaqueCornerGivesTheBinderColourAndDarkeningTabs) {
  device("tablet");
  std::uint32_t color = 0;
  UIImagePtr red = art(CGSizeMake(100, 100), UIColor::blueColor(), UIColor::redColor());
  UIImagePtr picture = EDCourseCoverGenerator::createCoverWithImage(red, EDCourseCoverTypeModern, false, &color);
  ASSERT_TRUE(picture);
  EXPECT_EQ(color, 0xFFFF0000u);
  expectColor(at(picture, 60, 60), 0, 0, 255, 255, "the art fills the square");
  expectColor(at(picture, 60, 160), 255, 0, 0, 255, "strip");
  const int reds[] = {204, 196, 189, 181}; // brightness 0.8, 0.77, 0.74, 0.71
  const CGFloat tops[] = {8, 49, 90, 131};
  for (int i = 0; i < 4; ++i)
    expectColor(at(picture, 141, tops[i] + 20), reds[i], 0, 0, 255, "tab");
}

TEST_F(EDCourseCoverGeneratorTest, NearBlackBinderClampsTabBrightnessAtZero) {
  device("tablet");
  std::uint32_t color = 0;
  UIImagePtr dark = art(CGSizeMake(40, 40), UIColor::colorWithRed(0.1, 0.1, 0.1, 1));
  UIImagePtr picture = EDCourseCoverGenerator::createCoverWithImage(dark, EDCourseCoverTypeModern, false, &color);
  ASSERT_TRUE(picture);
  EXPECT_EQ(color & 0xFF000000u, 0xFF000000u);
  for (CGFloat top : {8.0, 49.0, 90.0, 131.0})
    expectColor(at(picture, 141, top + 20), 0, 0, 0, 255, "tab");
}

TEST_F(EDCourseCoverGeneratorTest, ArtThatCannotGiveAColourKeepsTheDefault) {
  device("phone");
  const struct {
    const char *what;
    UIImagePtr image;
  } cases[] = {
      {"no art", nullptr},
      {"3 points wide", art(CGSizeMake(3, 300), UIColor::redColor())},
      {"3 points tall", art(CGSizeMake(300, 3), UIColor::redColor())},
      {"translucent corner", art(CGSizeMake(20, 20), UIColor::redColor(), UIColor::colorWithRed(0, 1, 0, 0.5))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t color = 0;
    EXPECT_TRUE(EDCourseCoverGenerator::createCoverWithImage(c.image, EDCourseCoverTypeModern, false, &color));
    EXPECT_EQ(color, kEDDefaultBinderColorHex);
  }
  // Just over three points is enough.
  EXPECT_EQ(EDCourseCoverGenerator::binderColorForImage(art(CGSizeMake(4, 4), UIColor::redColor())), 0xFFFF0000u);
}

TEST_F(EDCourseCoverGeneratorTest, OtherTypesGiveOnlyTheColour) {
  device("phone");
  UIImagePtr green = art(CGSizeMake(20, 20), UIColor::greenColor());
  for (NSUInteger type : {NSUInteger(1), NSUInteger(7)}) {
    std::uint32_t color = 0;
    EXPECT_FALSE(EDCourseCoverGenerator::createCoverWithImage(green, type, false, &color));
    EXPECT_EQ(color, 0xFF00FF00u);
  }
  EXPECT_EQ(EDCourseCoverGenerator::coverArtKeySuffixForType(0), QStringLiteral("-modern"));
  EXPECT_EQ(EDCourseCoverGenerator::coverArtKeySuffixForType(7), QStringLiteral("-modern"));
  EXPECT_EQ(EDCourseCoverGenerator::coverArtKeySuffixForType(1), QStringLiteral("-composited"));

  const QVariantMap &properties = EDCourseCoverGenerator::courseCoverStoreProperties();
  EXPECT_EQ(&properties, &EDCourseCoverGenerator::courseCoverStoreProperties());
  EXPECT_EQ(properties.value(kCGImagePropertyPNGDictionary).toMap().value(kCGImagePropertyPNGCompressionFilter).toInt(),
            8);
  EXPECT_EQ(properties.value(QStringLiteral("kCGImagePropertyPNGBandCount")).toInt(), 2);
}

} // namespace
