#include "UIKit/UIColor.h"

#include <gtest/gtest.h>

TEST(UIColorTest, HueSaturationBrightnessRoundTrip) {
  struct Case {
    CGFloat r, g, b, h, s, v;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, 1},          {0, 1, 0, 1.0 / 3, 1, 1},       {0, 0, 1, 2.0 / 3, 1, 1},
      {1, 0, 1, 5.0 / 6, 1, 1},    {0.5, 0.25, 0.25, 0, 0.5, 0.5}, {0.2, 0.2, 0.2, 0, 0, 0.2},
      {1, 0.5, 0, 1.0 / 12, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    CGFloat h = -1, s = -1, v = -1, a = -1;
    ASSERT_TRUE(UIColor::colorWithRed(c.r, c.g, c.b, 0.5)->getHue(&h, &s, &v, &a));
    EXPECT_NEAR(h, c.h, 1e-9);
    EXPECT_NEAR(s, c.s, 1e-9);
    EXPECT_NEAR(v, c.v, 1e-9);
    EXPECT_EQ(a, 0.5);
    CGFloat r = -1, g = -1, b = -1;
    ASSERT_TRUE(UIColor::colorWithHue(c.h, c.s, c.v, 1)->getRed(&r, &g, &b, nullptr));
    EXPECT_NEAR(r, c.r, 1e-9);
    EXPECT_NEAR(g, c.g, 1e-9);
    EXPECT_NEAR(b, c.b, 1e-9);
  }
}

TEST(UIColorTest, WhiteColoursKeepTheirSpace) {
  const UIColorPtr grey = UIColor::colorWithWhite(0.25, 0.75);
  EXPECT_EQ(CGColorGetNumberOfComponents(grey->CGColor()), 2u);
  CGFloat w = 0, a = 0, r = 0, g = 0, b = 0;
  ASSERT_TRUE(grey->getWhite(&w, &a));
  EXPECT_EQ(w, 0.25);
  EXPECT_EQ(a, 0.75);
  ASSERT_TRUE(grey->getRed(&r, &g, &b, nullptr));
  EXPECT_EQ(r, 0.25);
  EXPECT_EQ(b, 0.25);
  // An RGB colour has no white form: the outputs stay as they were.
  w = 9;
  EXPECT_FALSE(UIColor::redColor()->getWhite(&w, nullptr));
  EXPECT_EQ(w, 9);
  EXPECT_EQ(CGColorGetNumberOfComponents(UIColor::redColor()->CGColor()), 4u);
}

TEST(UIColorTest, AlphaVariantsAndClamping) {
  const UIColorPtr c = UIColor::colorWithRed(1.5, -1, 0.5, 1)->colorWithAlphaComponent(0.25);
  CGFloat r = 0, g = 0, b = 0, a = 0;
  c->getRed(&r, &g, &b, &a);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0.5);
  EXPECT_EQ(a, 0.25);
  EXPECT_TRUE(UIColor::clearColor()->isEqual(UIColor::colorWithWhite(0, 0)));
  EXPECT_FALSE(UIColor::blackColor()->isEqual(UIColor::colorWithRed(0, 0, 0, 1))); // different spaces
  EXPECT_EQ(UIColor::colorWithCGColor(nullptr), nullptr);
}
