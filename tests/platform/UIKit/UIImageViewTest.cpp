#include "LumoraTest.h"

#include "QuartzCore/CALayer.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIWindow.h"

#include <cmath>
#include <numbers>

using namespace lumora::test;

namespace {

class UIImageViewTest : public LumoraTest {};

UIImagePtr solidImage(int w, int h, QRgb colour, CGFloat scale = 1) {
  QImage q(w, h, QImage::Format_ARGB32_Premultiplied);
  q.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(q), scale);
}

QRgb contentsPixel(const UIViewPtr &v, int x, int y) {
  const CGImageRef contents = v->layer()->contents();
  return contents ? contents->qImage().pixel(x, y) : 0;
}

TEST_F(UIImageViewTest, ShowsImageHighlightedImageAndTemplateInTint) {
  auto red = solidImage(4, 2, qRgb(255, 0, 0), 2), blue = solidImage(6, 6, qRgb(0, 0, 255));
  auto v = std::make_shared<UIImageView>(red, blue);
  EXPECT_EQ(v->frame(), CGRectMake(0, 0, 2, 1));
  EXPECT_FALSE(v->isUserInteractionEnabled());
  EXPECT_EQ(v->layer()->contentsScale(), 2);
  EXPECT_EQ(contentsPixel(v, 0, 0), qRgb(255, 0, 0));
  v->setHighlighted(true);
  EXPECT_EQ(v->currentImage(), blue);
  EXPECT_EQ(contentsPixel(v, 0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(v->sizeThatFits(CGSizeZero), CGSizeMake(6, 6));
  v->setHighlightedImage(nullptr);
  EXPECT_EQ(contentsPixel(v, 0, 0), qRgb(255, 0, 0));

  // A template draws in the tint and follows it; an automatic one only where asked.
  auto mask = solidImage(2, 2, qRgba(0, 0, 0, 255));
  v->setHighlighted(false);
  v->setImage(mask);
  EXPECT_EQ(contentsPixel(v, 0, 0), qRgba(0, 0, 0, 255));
  v->setRendersAutomaticAsTemplate(true);
  EXPECT_EQ(contentsPixel(v, 0, 0), qRgb(0, 122, 255));
  v->setImage(mask->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal));
  EXPECT_EQ(contentsPixel(v, 0, 0), qRgba(0, 0, 0, 255));
  v->setImage(mask->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
  v->setTintColor(UIColor::greenColor());
  EXPECT_EQ(contentsPixel(v, 1, 1), qRgb(0, 255, 0));
}

// A template view moved between parents keeps its picture while the tint it inherits stays the
// same, and is tinted anew when the new parent's tint differs (a nine-part one is drawn again
// each time, in the tint it has then).
TEST_F(UIImageViewTest, TemplateMovedToAParentOfTheSameTintKeepsItsPicture) {
  auto mask = solidImage(8, 8, qRgba(0, 0, 0, 255))->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
  for (const bool nineParts : {false, true}) {
    SCOPED_TRACE(nineParts);
    const auto image = nineParts ? mask->resizableImageWithCapInsets(UIEdgeInsetsMake(2, 2, 2, 2)) : mask;
    auto red1 = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20)), red2 = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20));
    auto blue = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20));
    red1->setTintColor(UIColor::redColor());
    red2->setTintColor(UIColor::redColor());
    blue->setTintColor(UIColor::blueColor());
    auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, 8, 8));
    v->setImage(image);
    red1->addSubview(v);
    v->layoutIfNeeded();
    EXPECT_EQ(contentsPixel(v, 4, 4), qRgb(255, 0, 0));
    const CGImageRef drawn = v->layer()->contents();
    v->removeFromSuperview();
    red2->addSubview(v);
    v->layoutIfNeeded();
    EXPECT_EQ(contentsPixel(v, 4, 4), qRgb(255, 0, 0));
    if (!nineParts) {
      EXPECT_EQ(v->layer()->contents(), drawn) << "the same tint: the picture is kept";
    }
    blue->addSubview(v);
    v->layoutIfNeeded();
    EXPECT_NE(v->layer()->contents(), drawn);
    EXPECT_EQ(contentsPixel(v, 4, 4), qRgb(0, 0, 255));
    blue->setTintColor(UIColor::greenColor());
    EXPECT_EQ(contentsPixel(v, 4, 4), qRgb(0, 255, 0)) << "the parent's own tint changed";
    v->setImage(mask->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal));
    blue->addSubview(v);
    EXPECT_EQ(contentsPixel(v, 4, 4), qRgba(0, 0, 0, 255)) << "no longer a template";
  }
}

TEST_F(UIImageViewTest, CapInsetImageIsDrawnAtTheViewsSize) {
  auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, 10, 4));
  v->setImage(solidImage(3, 3, qRgb(9, 9, 9))->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1)));
  v->layoutIfNeeded();
  ASSERT_TRUE(v->layer()->contents());
  EXPECT_EQ(v->layer()->contents()->width(), 10u);
  v->setFrame(CGRectMake(0, 0, 20, 4));
  v->layoutIfNeeded();
  EXPECT_EQ(v->layer()->contents()->width(), 20u);
}

// Views showing one cap-inset image at one size share its drawing; any other image, size or
// tint shows as drawn for itself.
TEST_F(UIImageViewTest, CapInsetDrawingsAreSharedOnlyByTheSameImageAtTheSameSize) {
  const auto boxed = [](QRgb edge, QRgb middle) {
    QImage q(3, 3, QImage::Format_ARGB32_Premultiplied);
    q.fill(edge);
    q.setPixel(1, 1, middle);
    return UIImage::imageWithCGImage(std::make_shared<CGImage>(q), 1)
        ->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1));
  };
  const auto shown = [](const UIImagePtr &image, CGSize size, const UIColorPtr &tint = nullptr) {
    auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, size.width, size.height));
    if (tint) v->setTintColor(tint);
    v->setImage(image);
    v->layoutIfNeeded();
    return v->layer()->contents() ? v->layer()->contents()->qImage() : QImage();
  };
  const UIImagePtr red = boxed(qRgb(255, 0, 0), qRgb(0, 0, 255));
  const QImage first = shown(red, {8, 5});
  ASSERT_EQ(first.size(), QSize(8, 5));
  EXPECT_EQ(shown(red, {8, 5}), first);
  EXPECT_EQ(shown(boxed(qRgb(255, 0, 0), qRgb(0, 0, 255)), {8, 5}), first);
  EXPECT_EQ(shown(red, {9, 5}).size(), QSize(9, 5));
  // Another image, even where the first one lay in memory, is drawn afresh.
  {
    const UIImagePtr gone = boxed(qRgb(0, 255, 0), qRgb(0, 255, 0));
    EXPECT_EQ(shown(gone, {6, 6}).pixel(0, 0), qRgb(0, 255, 0));
  }
  EXPECT_EQ(shown(boxed(qRgb(0, 0, 0), qRgb(0, 0, 0)), {6, 6}).pixel(0, 0), qRgb(0, 0, 0));
  // Resizable copies of one picture share a drawing only with the same caps.
  QImage strip(3, 1, QImage::Format_ARGB32_Premultiplied);
  strip.setPixel(0, 0, qRgb(255, 0, 0));
  strip.setPixel(1, 0, qRgb(0, 255, 0));
  strip.setPixel(2, 0, qRgb(0, 0, 255));
  const UIImagePtr picture = UIImage::imageWithCGImage(std::make_shared<CGImage>(strip), 1);
  EXPECT_EQ(shown(picture->resizableImageWithCapInsets({0, 1, 0, 1}), {9, 1}).pixel(4, 0), qRgb(0, 255, 0));
  EXPECT_EQ(shown(picture->resizableImageWithCapInsets({0, 1, 0, 1}), {9, 1}).pixel(4, 0), qRgb(0, 255, 0));
  EXPECT_EQ(shown(picture->resizableImageWithCapInsets({0, 2, 0, 0}), {9, 1}).pixel(4, 0), qRgb(0, 0, 255));
  // A template takes each view's own tint.
  const UIImagePtr mask = red->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
  EXPECT_EQ(shown(mask, {8, 5}, UIColor::greenColor()).pixel(4, 2), qRgb(0, 255, 0));
  EXPECT_EQ(shown(mask, {8, 5}, UIColor::redColor()).pixel(4, 2), qRgb(255, 0, 0));
}

TEST_F(UIImageViewTest, CapsLargerThanTheViewShareItInProportion) {
  // Rows: 2 red (top cap), 1 green, 6 blue (bottom cap), drawn 4 high: the top cap keeps its
  // share instead of being covered by the bottom one.
  QImage q(1, 9, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 9; ++y)
    q.setPixel(0, y, y < 2 ? qRgb(255, 0, 0) : y == 2 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
  const UIImagePtr image = UIImage::imageWithCGImage(std::make_shared<CGImage>(q), 1)
                               ->resizableImageWithCapInsets(UIEdgeInsetsMake(2, 0, 6, 0));
  auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, 1, 4));
  v->setImage(image);
  v->layoutIfNeeded();
  ASSERT_TRUE(v->layer()->contents());
  EXPECT_EQ(qRed(contentsPixel(v, 0, 0)), 255);
  EXPECT_EQ(qBlue(contentsPixel(v, 0, 3)), 255);
}

TEST_F(UIImageViewTest, CapsThatMeetStretchTheLineWhereTheyMeet) {
  // Two columns, red and blue, each one column of cap: grown to 6 wide the middle is filled from
  // where the caps meet, not left clear. Rows likewise.
  QImage q(2, 2, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      q.setPixel(x, y, x == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  const UIImagePtr image = UIImage::imageWithCGImage(std::make_shared<CGImage>(q), 1)
                               ->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1));
  auto v = std::make_shared<UIImageView>(CGRectMake(0, 0, 6, 5));
  v->setImage(image);
  v->layoutIfNeeded();
  ASSERT_TRUE(v->layer()->contents());
  EXPECT_EQ(qRed(contentsPixel(v, 0, 2)), 255);
  EXPECT_EQ(qBlue(contentsPixel(v, 5, 2)), 255);
  for (int x = 1; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      EXPECT_EQ(qAlpha(contentsPixel(v, x, y)), 255) << x << "," << y;
}

TEST_F(UIImageViewTest, StretchableImagesStretchOneColumnAndRow) {
  const UIImagePtr image = solidImage(21, 31, qRgb(1, 1, 1));
  const UIImagePtr both = image->stretchableImageWithLeftCapWidth(10, 15);
  EXPECT_EQ(both->capInsets(), UIEdgeInsetsMake(15, 10, 15, 10));
  EXPECT_EQ(both->leftCapWidth(), 10);
  EXPECT_EQ(both->topCapHeight(), 15);
  EXPECT_EQ(both->resizingMode(), UIImageResizingModeStretch);
  // A top cap of 0: the whole height stretches.
  EXPECT_EQ(image->stretchableImageWithLeftCapWidth(13, 0)->capInsets(), UIEdgeInsetsMake(0, 13, 0, 7));
  EXPECT_EQ(image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate)
                ->stretchableImageWithLeftCapWidth(1, 1)
                ->renderingMode(),
            UIImageRenderingModeAlwaysTemplate);
}

TEST_F(UIImageViewTest, SpinnerStylesHidingAndTurningOnTheClock) {
  auto s = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  EXPECT_EQ(s->frame(), CGRectMake(0, 0, 37, 37));
  EXPECT_TRUE(s->isHidden());
  EXPECT_TRUE(s->color()->isEqual(UIColor::whiteColor()));
  s->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleGray);
  EXPECT_TRUE(s->color()->isEqual(UIColor::grayColor()));
  EXPECT_EQ(s->sizeThatFits(CGSizeZero), CGSizeMake(20, 20));
  s->setColor(UIColor::redColor());

  s->startAnimating();
  EXPECT_TRUE(s->isAnimating());
  EXPECT_FALSE(s->isHidden());
  advance(0.25);
  const CGAffineTransform t = s->layer()->presentationLayer()->affineTransform();
  EXPECT_NEAR(std::atan2(t.b, t.a), std::numbers::pi / 2, 1e-6);
  s->stopAnimating();
  EXPECT_TRUE(s->isHidden());
  EXPECT_FALSE(s->layer()->animationForKey(UIActivityIndicatorView::kSpinAnimationKey));

  // Not hiding when stopped; leaving the tree and coming back keeps it turning.
  s->setHidesWhenStopped(false);
  EXPECT_FALSE(s->isHidden());
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 100, 100));
  window->addSubview(s);
  s->startAnimating();
  s->removeFromSuperview();
  window->addSubview(s);
  EXPECT_TRUE(s->layer()->animationForKey(UIActivityIndicatorView::kSpinAnimationKey));
}

} // namespace
