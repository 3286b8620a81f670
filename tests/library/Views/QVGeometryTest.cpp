#include "LumoraTest.h"

#include "UIKit/UIGraphics.h"
#include "Views/QVGeometry.h"

#include <cmath>

using namespace lumora::test;

class QVGeometryTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    QV::testing::resetGeometryScales();
  }
  void TearDown() override {
    QV::testing::resetGeometryScales();
    LumoraTest::TearDown();
  }
};

TEST_F(QVGeometryTest, RoundingAndCentringOnThePixelGrid) {
  EXPECT_EQ(QVRectCeil(CGRectMake(0.2, 2.5, 10.01, 3)), CGRectMake(1, 3, 11, 3));
  const CGRect box = CGRectMake(0, 0, 10, 10), container = CGRectMake(0, 0, 15, 15);
  EXPECT_EQ(QVRectCenteredInRectPixelAligned(box, container, 2).origin, CGPointMake(2.5, 2.5));
  EXPECT_EQ(QVRectCenteredInRectPixelAligned(box, container, 1).origin, CGPointMake(3, 3));
  useDevice("phone-large"); // scale 0 means the screen's: 3
  EXPECT_NEAR(QVRectCenteredInRectPixelAligned(box, container, 0).origin.x, 8.0 / 3.0,
              1e-6); // 7.5 pixels round away from zero
  EXPECT_EQ(QVRectCenteredHorizontallyInRect(CGRectMake(0, 7, 10, 10), container, 1), CGRectMake(3, 7, 10, 10));
  EXPECT_EQ(QVRectCenteredOnPoint(box, CGPointMake(10.3, 10), 1).origin, CGPointMake(5, 5));
  EXPECT_EQ(QVRectCenteredInRect(box, CGRectMake(10, 10, 15, 15)).origin, CGPointMake(12.5, 12.5));
}

TEST_F(QVGeometryTest, RoundToScreenPixelKeepsTheFirstScale) {
  useDevice("phone"); // scale 2
  EXPECT_DOUBLE_EQ(QVRoundToScreenPixel(10.3), 10.5);
  useDevice("phone-large");
  EXPECT_DOUBLE_EQ(QVRoundToScreenPixel(10.3), 10.5);
  QV::testing::resetGeometryScales();
  UIDeviceProfile p = UIDeviceProfile::current();
  p.scale = 1;
  useProfile(p);
  EXPECT_DOUBLE_EQ(QVRoundToScreenPixel(10.3), 10);
}

TEST_F(QVGeometryTest, AspectFitAndFill) {
  EXPECT_EQ(QVSizeAspectFitScale(CGSizeZero, CGSizeMake(10, 10)), 0.0f);
  EXPECT_EQ(QVSizeAspectFitScale(CGSizeMake(100, 50), CGSizeMake(50, 50)), 0.5f);
  EXPECT_EQ(QVSizeAspectFillScale(CGSizeMake(100, 50), CGSizeMake(50, 50)), 1.0f);
  EXPECT_EQ(QVSizeAspectFit(CGSizeZero, CGSizeMake(10, 10)), CGSizeZero);
  EXPECT_EQ(QVRectAspectFitInRect(CGRectMake(5, 5, 100, 50), CGRectMake(30, 30, 200, 200)),
            CGRectMake(0, 50, 200, 100));
  // A fractional placement grows to whole pixels on both edges.
  EXPECT_EQ(QVRectAspectFitInRect(CGRectMake(0, 0, 3, 1), CGRectMake(0, 0, 10, 10)), CGRectMake(0, 3, 10, 4));
}

TEST_F(QVGeometryTest, GradientEdgePoints) {
  const CGRect r = CGRectMake(0, 0, 100, 50);
  const struct {
    double angle;
    CGPoint expected;
  } cases[] = {{0, {100, 25}}, {M_PI / 2, {50, 50}}, {M_PI / 4, {75, 50}}, {M_PI, {0, 25}}, {-M_PI / 2, {50, 0}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.angle);
    const CGPoint p = QVRectEdgePointAtAngle(r, c.angle);
    EXPECT_NEAR(p.x, c.expected.x, 1e-3);
    EXPECT_NEAR(p.y, c.expected.y, 1e-3);
  }
}

TEST_F(QVGeometryTest, SizeHelpers) {
  EXPECT_EQ(QVSizeMakeEven(CGSizeMake(5, 6)), CGSizeMake(4, 6));
  EXPECT_EQ(QVSizeMakeEven(CGSizeMake(5.5, -3)), CGSizeMake(4.5, -4));
  EXPECT_EQ(QVSizeCapIfLarger(CGSizeMake(10, 30), CGSizeMake(20, 20)), CGSizeMake(10, 30));
  EXPECT_EQ(QVSizeCapIfLarger(CGSizeMake(30, 30), CGSizeMake(20, 20)), CGSizeMake(20, 20));
  EXPECT_EQ(QVSizeSwap(CGSizeMake(1, 2)), CGSizeMake(2, 1));
  EXPECT_EQ(QVSizeRound(CGSizeMake(1.5, 2.4)), CGSizeMake(2, 2));
  EXPECT_EQ(QVRectScale(CGRectMake(1, 2, 3, 4), 2), CGRectMake(2, 4, 6, 8));
  EXPECT_EQ(QVRectGetCeiledCenter(CGRectMake(0, 0, 3, 5)), CGPointMake(2, 3));
  EXPECT_NEAR(QVDegreesToRadians(180), M_PI, 1e-6);
  EXPECT_NEAR(QVRadiansToDegrees(float(M_PI / 2)), 90, 1e-4);
}

TEST_F(QVGeometryTest, ImageContextAtTheScreenScale) {
  useDevice("phone-large");
  QVGraphicsBeginImageContextWithOptions(CGSizeMake(10, 4), true, 0);
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), CGSizeMake(10, 4));
  EXPECT_EQ(image->scale(), 3);
}
