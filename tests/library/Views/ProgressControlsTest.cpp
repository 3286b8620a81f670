#include "LumoraTest.h"

#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "Views/QVPieProgressView.h"
#include "Views/QVRadialProgressButton.h"

#include <QImage>

#include <array>
#include <cmath>

using namespace lumora::test;

namespace {

QImage render(const UIViewPtr &view) {
  view->layoutIfNeeded();
  return CACompositor::renderImage(*view->layer(), view->bounds().size, 1).convertToFormat(QImage::Format_ARGB32);
}

// Points half way out in the four quarters of a square of `size`, clockwise from twelve o'clock:
// upper right, lower right, lower left, upper left.
std::array<QPoint, 4> quarterPoints(int size) {
  const int near = size / 4, far = size * 3 / 4;
  return {QPoint(far, near), QPoint(far, far), QPoint(near, far), QPoint(near, near)};
}

// Which of the four quarters are painted, as a string of 1s and 0s.
std::string paintedQuarters(const QImage &image, int size) {
  std::string out;
  for (const QPoint &p : quarterPoints(size))
    out += qAlpha(image.pixel(p)) > 128 ? '1' : '0';
  return out;
}

QRgb rgbOf(const UIColorPtr &color) { return color->CGColor()->toQColor().rgb(); }

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 6 && std::abs(qGreen(a) - qGreen(b)) < 6 && std::abs(qBlue(a) - qBlue(b)) < 6;
}

} // namespace

class ProgressControlsTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice("phone");
  }
};

TEST_F(ProgressControlsTest, RadialButtonTakesItsArtworkAndCentresItOnTheWell) {
  auto button = QVRadialProgressButton::buttonWithFrame(CGRectMake(0, 0, 49, 50));
  ASSERT_TRUE(button->backgroundImageForState(UIControlStateNormal));
  EXPECT_TRUE(button->imageForState(UIControlStateNormal));
  EXPECT_TRUE(button->imageForState(UIControlStateSelected));
  EXPECT_EQ(button->sizeThatFits(CGSizeZero), CGSizeMake(40, 40));
  // floor(9 / 2), ceil(10 / 2); the origin of the bounds is not added.
  EXPECT_EQ(button->backgroundRectForBounds(CGRectMake(7, 7, 49, 50)), CGRectMake(4, 5, 40, 40));
  EXPECT_EQ(button->contentRectForBounds(button->bounds()), CGRectMake(4, 5, 40, 40));
  // The centre sits half a point above the well's middle.
  EXPECT_EQ(button->sectorCenter(), CGPointMake(24, 24.5));
  button->layoutIfNeeded();
  EXPECT_EQ(button->imageView()->frame(), CGRectMake(17, 18, 14, 14)) << "the button image is centred on the well";

  button->setBackgroundImageForState(nullptr, UIControlStateNormal);
  EXPECT_EQ(button->sizeThatFits(CGSizeMake(100, 100)), CGSizeZero);
  // The blue default until a colour is set.
  EXPECT_EQ(rgbOf(button->progressColor()), qRgb(32, 143, 254));
  EXPECT_FALSE(button->emptyProgressColor());
  EXPECT_FALSE(button->selectedProgressColor());
}

TEST_F(ProgressControlsTest, RadialButtonSectorGeometry) {
  auto button = QVRadialProgressButton::buttonWithFrame(CGRectMake(0, 0, 40, 40));
  button->setProgress(0.25);
  // round(40 x 0.95 / 2) = 19, times 0.99.
  EXPECT_NEAR(button->sectorRadius(), 18.81, 1e-9);
  EXPECT_NEAR(button->sectorEndAngle(), 0, 1e-6);
  for (const float full : {1.0f, 1.5f})
    EXPECT_NEAR((button->setProgress(full), button->sectorEndAngle()), 4.7076764, 1e-7) << full;
}

// What is drawn where: the sector from twelve o'clock, the empty colour for the rest when set, the
// selected colour while selected.
TEST_F(ProgressControlsTest, RadialButtonDrawsItsSector) {
  auto button = QVRadialProgressButton::buttonWithFrame(CGRectMake(0, 0, 40, 40));
  button->setImageForState(nullptr, UIControlStateNormal);
  button->setImageForState(nullptr, UIControlStateSelected);
  button->setProgressColor(UIColor::colorWithRed(1, 0, 0, 1));
  button->setProgress(0.25);
  EXPECT_EQ(paintedQuarters(render(button), 40), "1000");
  EXPECT_TRUE(near(render(button).pixel(30, 10), qRgb(255, 0, 0)));

  button->setEmptyProgressColor(UIColor::colorWithRed(0, 0, 1, 1));
  const QImage withEmpty = render(button);
  EXPECT_EQ(paintedQuarters(withEmpty, 40), "1111");
  EXPECT_TRUE(near(withEmpty.pixel(10, 30), qRgb(0, 0, 255)));

  button->setSelectedProgressColor(UIColor::colorWithRed(0, 1, 0, 1));
  button->setSelected(true);
  EXPECT_TRUE(near(render(button).pixel(30, 10), qRgb(0, 255, 0)));

  // Full: the whole disc in the progress colour, and with no empty colour nothing else.
  button->setSelected(false);
  button->setEmptyProgressColor(nullptr);
  for (const float full : {1.0f, 1.5f}) {
    button->setProgress(full);
    const QImage image = render(button);
    EXPECT_EQ(paintedQuarters(image, 40), "1111") << full;
    EXPECT_TRUE(near(image.pixel(10, 30), qRgb(255, 0, 0))) << full;
  }
}

struct PieCase {
  bool fills;
  NSInteger direction;
  float progress;
  const char *quarters; // upper right, lower right, lower left, upper left
};

class PieProgressCases : public ProgressControlsTest, public ::testing::WithParamInterface<PieCase> {};

TEST_P(PieProgressCases, FillsTheQuartersTheDirectionSays) {
  const PieCase c = GetParam();
  auto pie = QVPieProgressView::viewWithFrame(CGRectMake(0, 0, 40, 40));
  pie->setFills(c.fills);
  pie->setDirection(c.direction);
  pie->setProgress(c.progress);
  pie->border()->setHidden(true);
  EXPECT_EQ(paintedQuarters(render(pie), 40), c.quarters);
}

INSTANTIATE_TEST_SUITE_P(Table, PieProgressCases,
                         ::testing::Values(PieCase{true, 0, 0.25f, "1000"}, PieCase{true, 1, 0.25f, "0001"},
                                           PieCase{false, 0, 0.25f, "0111"}, PieCase{false, 1, 0.25f, "1110"},
                                           PieCase{true, 7, 0.5f, "1100"}, PieCase{true, 0, 0, "0000"},
                                           PieCase{false, 0, 0, "1111"}, PieCase{false, 1, 0, "1111"},
                                           PieCase{true, 0, 1, "1111"}, PieCase{false, 0, 1, "0000"}));

TEST_F(ProgressControlsTest, PieLayersFollowBoundsAndTint) {
  auto pie = QVPieProgressView::viewWithFrame(CGRectMake(0, 0, 40, 40));
  EXPECT_EQ(pie->shapeLayer(), pie->layer());
  EXPECT_EQ(pie->fill()->superlayer().get(), pie->layer().get());
  EXPECT_EQ(pie->border()->lineWidth(), 1);
  pie->setFrame(CGRectMake(5, 5, 60, 60));
  EXPECT_EQ(pie->fill()->bounds(), CGRectMake(0, 0, 60, 60));
  EXPECT_EQ(pie->fill()->position(), CGPointMake(30, 30));
  EXPECT_EQ(pie->border()->frame(), CGRectMake(0, 0, 60, 60));
  const CGRect oval = CGPathGetBoundingBox(pie->border()->path());
  EXPECT_NEAR(oval.origin.x, 0, 1e-9);
  EXPECT_NEAR(oval.size.width, 60, 1e-9);
  pie->setProgress(0.5);
  EXPECT_EQ(paintedQuarters(render(pie), 60).substr(0, 2), "11");

  pie->setTintColor(UIColor::colorWithRed(1, 0, 0, 1));
  EXPECT_EQ(pie->fill()->fillColor()->toQColor().rgb(), qRgb(255, 0, 0));
  EXPECT_EQ(pie->border()->strokeColor()->toQColor().rgb(), qRgb(255, 0, 0));
}

TEST_F(ProgressControlsTest, PieAnimatesForTheDistanceInSeconds) {
  auto pie = QVPieProgressView::viewWithFrame(CGRectMake(0, 0, 40, 40));
  pie->setProgress(0.2f);
  EXPECT_FALSE(pie->fill()->animationForKey(QStringLiteral("path"))) << "without animation the change is at once";
  pie->setProgressAnimated(0.7f, true);
  const CAAnimationPtr animation = pie->fill()->animationForKey(QStringLiteral("path"));
  ASSERT_TRUE(animation);
  EXPECT_NEAR(animation->duration(), 0.5, 1e-6);
  advance(0.6);
  EXPECT_FALSE(pie->fill()->animationForKey(QStringLiteral("path")));
  EXPECT_FLOAT_EQ(pie->progress(), 0.7f);
}
