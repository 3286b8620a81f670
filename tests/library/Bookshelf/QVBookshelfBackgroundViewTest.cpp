#include "LumoraTest.h"

#include "Bookshelf/QVBookshelfImageGenerator.h"
#include "Device/QVDevice.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "Views/QVBookshelfBackgroundView.h"
#include "Views/QVLibraryTileView.h"
#include "Views/QVLibraryTiledBackgroundView.h"

#include <QImage>

using namespace lumora::test;

namespace {

UIImagePtr picture(int w, int h, CGFloat scale = 1) {
  QImage pixels(w, h, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::darkYellow);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels), scale);
}

std::vector<CGFloat> rowTops(const UIView &view) {
  std::vector<CGFloat> tops;
  for (const auto &row : view.subviews())
    tops.push_back(row->frame().origin.y);
  return tops;
}

// Hands out fixed pictures per variant and records what it was asked to create.
class RecordingGenerator : public QVBookshelfImageGenerator {
public:
  struct Create {
    CGSize size;
    bool pad, portrait, alternate;
  };
  std::vector<Create> creates;
  int shelves = -1;
  CGFloat shelfHeight = -1;
  QVBookshelfImageConfigurationPtr configuration;
  UIImagePtr top[4]; // portrait, landscape, alternate portrait, alternate landscape
  std::vector<UIImagePtr> arrays[4];

  void setNumberOfShelves(int count) override { shelves = count; }
  void setShelfHeight(CGFloat height) override { shelfHeight = height; }
  void setConfiguration(const QVBookshelfImageConfigurationPtr &c) override { configuration = c; }
  void createWithSize(CGSize size, bool isPad, bool isPortrait, CGFloat, bool alternate) override {
    creates.push_back({size, isPad, isPortrait, alternate});
  }
  std::vector<UIImagePtr> portraitImageArray() override { return arrays[0]; }
  std::vector<UIImagePtr> landscapeImageArray() override { return arrays[1]; }
  std::vector<UIImagePtr> alternatePortraitImageArray() override { return arrays[2]; }
  std::vector<UIImagePtr> alternateLandscapeImageArray() override { return arrays[3]; }
  UIImagePtr portraitTopShelfImage() override { return top[0]; }
  UIImagePtr landscapeTopShelfImage() override { return top[1]; }
  UIImagePtr alternatePortraitTopShelfImage() override { return top[2]; }
  UIImagePtr alternateLandscapeTopShelfImage() override { return top[3]; }
};

QVBookshelfImageConfigurationPtr configuration(bool modern, int shelves = 3) {
  auto c = std::make_shared<QVBookshelfImageConfiguration>();
  c->setUsesModernUI(modern);
  c->setNumberOfShelves(shelves);
  c->setShelfHeight(100);
  c->setTopShelfHeight(250);
  c->setShelfGradientTopColor(UIColor::colorWithRed(1, 0, 0, 1));
  c->setShelfGradientMidColor(UIColor::colorWithRed(0, 1, 0, 1));
  c->setShelfGradientMidY(0.4);
  c->setShelfGradientBottomColor(UIColor::colorWithRed(0, 0, 1, 1));
  return c;
}

class QVBookshelfBackgroundViewTest : public LumoraTest {
protected:
  void TearDown() override {
    QVBookshelfImageGenerator::setMaker({});
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  std::shared_ptr<RecordingGenerator> installGenerator() {
    auto g = std::make_shared<RecordingGenerator>();
    QVBookshelfImageGenerator::setMaker([g] { return g; });
    return g;
  }
};

} // namespace

TEST_F(QVBookshelfBackgroundViewTest, RowsWrapWhenScrolledPastATileAndShiftWhenPulledPastTheTop) {
  const struct {
    CGFloat offset;
    std::vector<CGFloat> tops;
  } cases[] = {
      {0, {0, 10, 20}},    {5, {-5, 5, 15}},
      {15, {15, -5, 5}},   // row 0 went more than a tile above the top: back at the bottom
      {35, {-5, 5, 15}},   // a whole column further on looks the same
      {-7, {7, 17, 27}},   // pulled down: no wrapping
      {-42, {12, 22, 32}}, // modulo the column, which looks the same
  };
  auto tiled = std::make_shared<QVLibraryTiledBackgroundView>(CGRectMake(0, 0, 50, 30));
  tiled->setHeight(10);
  tiled->setTileCount(3, {});
  for (const auto &k : cases) {
    SCOPED_TRACE(k.offset);
    tiled->setOffset(CGPointMake(3, k.offset));
    EXPECT_EQ(rowTops(*tiled), k.tops);
  }
  // An equal offset lays nothing out again.
  CGRect moved = tiled->subviews()[0]->frame();
  moved.origin.y = 99;
  tiled->subviews()[0]->setFrame(moved);
  tiled->setOffset(CGPointMake(3, -42));
  EXPECT_EQ(tiled->subviews()[0]->frame().origin.y, 99);
}

TEST_F(QVBookshelfBackgroundViewTest, TilesAreMadeOnceAndPicturesReplaceThem) {
  auto tiled = std::make_shared<QVLibraryTiledBackgroundView>(CGRectMake(5, 0, 60, 40));
  tiled->setHeight(20);
  std::vector<CGRect> frames;
  tiled->setTileCount(2, [&](int, const CGRect &frame) -> UIViewPtr {
    frames.push_back(frame);
    return std::make_shared<QVLibraryTileView>(frame);
  });
  tiled->setTileCount(5, {}); // only while there are none
  ASSERT_EQ(tiled->tiles().size(), 2u);
  EXPECT_EQ(frames[1].origin.x, 0); // bounds, not frame
  EXPECT_EQ(frames[1].origin.y, 20);
  EXPECT_EQ(frames[1].size.width, 60);
  for (const auto &tile : tiled->tiles()) {
    EXPECT_TRUE(tile->isOpaque());
    EXPECT_FALSE(tile->isUserInteractionEnabled());
    EXPECT_EQ(tile->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
  }

  // No pictures keep the gradient tiles.
  tiled->setImages({});
  EXPECT_TRUE(std::dynamic_pointer_cast<QVLibraryTileView>(tiled->subviews()[0]));

  const std::vector<UIImagePtr> pictures{picture(60, 20), picture(60, 20), picture(60, 20)};
  tiled->setImages(pictures);
  ASSERT_EQ(tiled->subviews().size(), 3u);
  ASSERT_EQ(tiled->tiles().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto view = std::dynamic_pointer_cast<UIImageView>(tiled->subviews()[i]);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->image(), pictures[i]);
    EXPECT_EQ(view->frame().origin.y, 20 * CGFloat(i));
  }
  // New wrappers of the same pictures change nothing; other pictures show in the same tiles.
  const UIViewPtr first = tiled->subviews()[0];
  tiled->setImages({UIImage::imageWithCGImage(pictures[0]->CGImage()), pictures[1], pictures[2]});
  EXPECT_EQ(tiled->images()[0], pictures[0]);
  const std::vector<UIImagePtr> others{picture(60, 20), picture(60, 20), picture(60, 20)};
  tiled->setImages(others);
  EXPECT_EQ(tiled->subviews()[0], first);
  EXPECT_EQ(std::static_pointer_cast<UIImageView>(first)->image(), others[0]);
}

TEST_F(QVBookshelfBackgroundViewTest, PicturesBeforeAnyTileMakeTheTiles) {
  auto tiled = std::make_shared<QVLibraryTiledBackgroundView>(CGRectMake(0, 0, 60, 40));
  tiled->setHeight(15);
  tiled->setImages({picture(60, 15), picture(60, 15)});
  ASSERT_EQ(tiled->tiles().size(), 2u);
  EXPECT_EQ(rowTops(*tiled), (std::vector<CGFloat>{0, 15}));
  tiled->setTileCount(4, {});
  EXPECT_EQ(tiled->tiles().size(), 2u);
}

TEST_F(QVBookshelfBackgroundViewTest, FlatStyleGradientsWithTheTopAreaBehindTheShelves) {
  auto view =
      QVBookshelfBackgroundView::make(CGRectMake(0, 0, 320, 480), 100, CGSizeZero, CGSizeZero, configuration(true));
  EXPECT_TRUE(view->isOpaque());
  EXPECT_FALSE(view->imageGenerator());
  EXPECT_FALSE(view->topShelfImageView());
  ASSERT_TRUE(view->topGradientView());
  ASSERT_EQ(view->subviews().size(), 2u);
  EXPECT_EQ(view->subviews()[0], view->topGradientView());
  EXPECT_EQ(view->subviews()[1], view->shelves());
  // The mid stop sits as far down the top area as it does down one shelf.
  const auto top = view->topGradientView()->gradientLayer();
  ASSERT_EQ(top->locations().size(), 3u);
  EXPECT_DOUBLE_EQ(top->locations()[1], 0.4 * 100 / 250);
  EXPECT_EQ(top->colors().size(), 3u);

  ASSERT_EQ(view->shelves()->tiles().size(), 3u);
  const auto tile = std::dynamic_pointer_cast<QVLibraryTileView>(view->shelves()->tiles()[2]);
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->gradientLayer()->locations(), (std::vector<double>{0, 0.4, 1}));
  EXPECT_TRUE(CGColorEqualToColor(tile->gradientLayer()->colors()[2], UIColor::colorWithRed(0, 0, 1, 1)->CGColor()));

  view->setOffset(CGPointMake(4, 30));
  view->layoutIfNeeded();
  const CGRect frame = view->topGradientView()->frame();
  EXPECT_EQ(frame.origin.x, 4);
  EXPECT_EQ(frame.origin.y, -30 - 150);
  EXPECT_EQ(frame.size.width, 320);
  EXPECT_EQ(frame.size.height, 250);
  EXPECT_EQ(view->shelves()->offset().y, 30);
}

TEST_F(QVBookshelfBackgroundViewTest, ClassicStyleWithoutARendererShowsTheGradientTiles) {
  QVBookshelfImageGenerator::setMaker([] { return nullptr; });
  auto view =
      QVBookshelfBackgroundView::make(CGRectMake(0, 0, 320, 480), 100, CGSizeZero, CGSizeZero, configuration(false));
  QVBookshelfImageGenerator::setMaker({});
  EXPECT_FALSE(view->imageGenerator());
  ASSERT_TRUE(view->topShelfImageView());
  view->setOffset(CGPointMake(0, 12));
  view->layoutIfNeeded();
  EXPECT_FALSE(view->topShelfImageView()->image());
  ASSERT_EQ(view->shelves()->tiles().size(), 3u);
  EXPECT_TRUE(std::dynamic_pointer_cast<QVLibraryTileView>(view->shelves()->tiles()[0]));
  EXPECT_EQ(view->shelves()->offset().y, 12);
}

TEST_F(QVBookshelfBackgroundViewTest, ClassicStyleAsksForEveryVariantWithIdiomSizes) {
  const struct {
    const char *device;
    CGSize portrait, landscape, alternate;
    CGSize expectedPortrait, expectedLandscape;
    bool pad;
  } cases[] = {
      {"phone-small", CGSizeZero, CGSizeZero, CGSizeZero, {320, 480}, {480, 320}, false},
      {"tablet", CGSizeZero, CGSizeZero, {700, 768}, {768, 1024}, {1024, 768}, true},
      {"tablet", {768, 1000}, {1024, 700}, CGSizeZero, {768, 1000}, {1024, 700}, true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.device);
    useDevice(QString::fromLatin1(k.device));
    QV::testing::resetDeviceAnswers();
    const auto g = installGenerator();
    const auto config = configuration(false, 4);
    auto view =
        QVBookshelfBackgroundView::make(CGRectMake(0, 0, 300, 400), 90, k.portrait, k.landscape, k.alternate, config);
    EXPECT_EQ(view->imageGenerator(), g);
    EXPECT_EQ(g->shelves, 4);
    EXPECT_EQ(g->shelfHeight, 90);
    EXPECT_EQ(g->configuration, config);
    const bool alternate = k.alternate.width != 0;
    ASSERT_EQ(g->creates.size(), alternate ? 3u : 2u);
    EXPECT_FALSE(g->creates[0].portrait);
    EXPECT_EQ(g->creates[0].size.width, k.expectedLandscape.width);
    EXPECT_EQ(g->creates[0].size.height, k.expectedLandscape.height);
    EXPECT_TRUE(g->creates[1].portrait);
    EXPECT_EQ(g->creates[1].size.width, k.expectedPortrait.width);
    EXPECT_EQ(g->creates[1].size.height, k.expectedPortrait.height);
    for (const auto &c : g->creates)
      EXPECT_EQ(c.pad, k.pad);
    if (alternate) {
      EXPECT_FALSE(g->creates[2].portrait);
      EXPECT_TRUE(g->creates[2].alternate);
      EXPECT_EQ(g->creates[2].size.width, 700);
    }
  }
}

TEST_F(QVBookshelfBackgroundViewTest, ClassicLayoutShowsTheVariantOfOrientationAndWidth) {
  const auto g = installGenerator();
  for (int i = 0; i < 4; ++i) {
    g->top[i] = picture(300, 200 + 10 * i, 2);
    g->arrays[i] = {picture(300, 90), picture(300, 90), picture(300, 90)};
  }
  auto view =
      QVBookshelfBackgroundView::make(CGRectMake(0, 0, 300, 400), 90, CGSizeZero, CGSizeZero, configuration(false));
  const struct {
    UIInterfaceOrientation orientation;
    bool alternate;
    int variant;
  } cases[] = {
      {UIInterfaceOrientationPortrait, false, 0},
      {UIInterfaceOrientationLandscapeLeft, false, 1},
      {UIInterfaceOrientationPortrait, true, 2},
      {UIInterfaceOrientationLandscapeRight, true, 3},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.variant);
    UIDeviceProfile profile = *UIDeviceProfile::builtInProfileNamed(QStringLiteral("phone"));
    profile.statusBarOrientation = k.orientation;
    useProfile(profile);
    view->setUseAlternateSize(k.alternate);
    view->setOffset(CGPointMake(2, 7 + k.variant));
    view->layoutIfNeeded();
    EXPECT_EQ(view->topShelfImageView()->image(), g->top[k.variant]);
    const CGRect frame = view->topShelfImageView()->frame();
    const CGFloat height = (200 + 10 * k.variant) / 2.0;
    EXPECT_EQ(frame.origin.x, 2);
    EXPECT_EQ(frame.origin.y, 90 - height - (7 + k.variant));
    EXPECT_EQ(frame.size.width, 300);
    EXPECT_EQ(frame.size.height, height);
    // The generated pictures took the gradient tiles' place.
    ASSERT_EQ(view->shelves()->tiles().size(), 3u);
    const auto tile = std::dynamic_pointer_cast<UIImageView>(view->shelves()->tiles()[1]);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->image(), g->arrays[k.variant][1]);
  }
}
