#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIGeometry.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

void expectRect(const CGRect &r, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  EXPECT_NEAR(r.origin.x, x, 1e-9);
  EXPECT_NEAR(r.origin.y, y, 1e-9);
  EXPECT_NEAR(r.size.width, w, 1e-9);
  EXPECT_NEAR(r.size.height, h, 1e-9);
}

} // namespace

TEST(GeometryTest, NegativeRectanglesAreReadStandardized) {
  const CGRect r = CGRectMake(10, 10, -4, -6);
  EXPECT_EQ(CGRectGetMinX(r), 6);
  EXPECT_EQ(CGRectGetMaxY(r), 10);
  EXPECT_EQ(CGRectGetMidX(r), 8);
  EXPECT_EQ(CGRectGetWidth(r), 4);
  EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(6, 4, 4, 6)));
  EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(6, 4)));
  EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(10, 5))); // the far edge is outside
  expectRect(CGRectOffset(r, 1, 1), 7, 5, 4, 6);
}

TEST(GeometryTest, NullRectangleRules) {
  const CGRect a = CGRectMake(0, 0, 10, 10);
  EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(20, 0, 5, 5))));
  // Touching edges meet in a zero-width rectangle, which does not count as intersecting.
  expectRect(CGRectIntersection(a, CGRectMake(10, 0, 5, 5)), 10, 0, 0, 5);
  EXPECT_FALSE(CGRectIntersectsRect(a, CGRectMake(10, 0, 5, 5)));
  EXPECT_TRUE(CGRectIntersectsRect(a, CGRectMake(9, 9, 5, 5)));
  EXPECT_TRUE(CGRectEqualToRect(CGRectUnion(CGRectNull, a), a));
  EXPECT_TRUE(CGRectEqualToRect(CGRectUnion(a, CGRectNull), a));
  expectRect(CGRectUnion(a, CGRectMake(-5, 5, 2, 20)), -5, 0, 15, 25);
  EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
  EXPECT_TRUE(CGRectIsEmpty(CGRectMake(1, 1, 0, 5)));
  EXPECT_FALSE(CGRectIsNull(CGRectZero));
  EXPECT_TRUE(CGRectIsNull(CGRectInset(a, 6, 0)));
  expectRect(CGRectInset(a, 5, -1), 5, -1, 0, 12);
  EXPECT_TRUE(CGRectIsNull(CGRectOffset(CGRectNull, 1, 1)));
  EXPECT_TRUE(CGRectIsNull(CGRectIntegral(CGRectNull)));
  EXPECT_FALSE(CGRectContainsPoint(CGRectNull, CGPointZero));
  EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectOffset(CGRectNull, 0, 0)));
  EXPECT_TRUE(CGRectIsInfinite(CGRectInfinite));
  EXPECT_TRUE(CGRectContainsRect(CGRectInfinite, a));
  EXPECT_TRUE(CGRectContainsRect(a, CGRectMake(2, 2, 8, 8)));
  EXPECT_FALSE(CGRectContainsRect(a, CGRectMake(2, 2, 9, 8)));
}

TEST(GeometryTest, IntegralRoundsOutwards) {
  expectRect(CGRectIntegral(CGRectMake(0.2, 2.5, 10.01, 3)), 0, 2, 11, 4);
  expectRect(CGRectIntegral(CGRectMake(-0.5, -0.5, 1, 1)), -1, -1, 2, 2);
  expectRect(CGRectIntegral(CGRectMake(3, 3, -1.5, 2)), 1, 3, 2, 2);
}

TEST(GeometryTest, AffineTransformsComposeInThePlatformsOrder) {
  // Translate after scale: scale applies to the point first.
  const CGAffineTransform t = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 3), 1, 1);
  const CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 1), t);
  EXPECT_EQ(p, CGPointMake(4, 6));
  const CGAffineTransform c =
      CGAffineTransformConcat(CGAffineTransformMakeScale(2, 3), CGAffineTransformMakeTranslation(1, 1));
  EXPECT_EQ(CGPointApplyAffineTransform(CGPointMake(1, 1), c), CGPointMake(3, 4));
  const CGPoint back = CGPointApplyAffineTransform(p, CGAffineTransformInvert(t));
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
  const CGAffineTransform singular = CGAffineTransformMakeScale(0, 1);
  EXPECT_EQ(CGAffineTransformInvert(singular), singular);
  EXPECT_EQ(CGSizeApplyAffineTransform(CGSizeMake(2, 1), CGAffineTransformMakeTranslation(5, 5)), CGSizeMake(2, 1));
  const CGRect turned =
      CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), CGAffineTransformMakeRotation(std::numbers::pi / 2));
  expectRect(turned, -20, 0, 20, 10);
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformIdentity));
}

TEST(GeometryTest, EdgeInsetsAndTexts) {
  const CGRect r = UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(1, 2, 3, 4));
  expectRect(r, 2, 1, 94, 46);
  EXPECT_EQ(NSStringFromCGRect(CGRectMake(0, 0.5, 10, 20)), QStringLiteral("{{0, 0.5}, {10, 20}}"));
  EXPECT_EQ(NSStringFromCGSize(CGSizeMake(120, 160)), QStringLiteral("{120, 160}"));
  EXPECT_EQ(NSStringFromUIEdgeInsets(UIEdgeInsetsMake(1, 2, 3, 4)), QStringLiteral("{1, 2, 3, 4}"));
}
