#include "../../../platform/QuartzCore/GoldenImage.h"
#include "AnnotationStub.h"
#include "LumoraTest.h"

#include "AssetsEngine/Annotations/AEMarginNote.h"
#include "QuartzCore/CACompositor.h"

using namespace lumora::test;

namespace {

AEMarginNotePtr note(const QString &uuid, CGFloat yStart, NSInteger side = 0, CGFloat xOffset = 0) {
  auto n = std::make_shared<AEMarginNote>();
  n->setAnnotation(AnnotationStub::make(uuid));
  n->setTheme(AEAnnotationTheme::yellowTheme(false));
  n->setYStart(yStart);
  n->setYEnd(yStart + 40);
  n->setSide(side);
  n->setXOffset(xOffset);
  return n;
}

// The marker images are 22 points square.
constexpr CGFloat kSize = 22;

} // namespace

class AEMarginNotesControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    controller.setOwnerSize(CGSizeMake(600, 800));
  }
  CGPoint centre(const AEMarginNotePtr &n) const { return controller.layerForMarginNote(n)->position(); }
  AEMarginNotesController controller;
};

TEST_F(AEMarginNotesControllerTest, MarkersStandInTheirMarginNextToThePassage) {
  const auto left = note("a", 100), right = note("b", 300, 1), shifted = note("c", 500, 0, 7);
  controller.setOwnerFrame(CGRectMake(5, 40, 600, 800));
  for (const auto &n : {left, right, shifted})
    controller.addMarginNote(n);
  EXPECT_EQ(centre(left), CGPointMake(5 + 10 + kSize / 2, 100 + 40 + kSize / 2));
  // A right-side marker ends w points left of the owner's right edge less 10, before its offset.
  EXPECT_EQ(centre(right), CGPointMake(5 + 600 - 10 - kSize / 2, 300 + 40 + kSize / 2));
  EXPECT_EQ(centre(shifted), CGPointMake(5 + 10 + 7 + kSize / 2, 500 + 40 + kSize / 2));
  EXPECT_EQ(controller.layerForMarginNote(left)->bounds(), CGRectMake(0, 0, kSize, kSize));
  EXPECT_EQ(controller.layers().size(), 3u);
  // setOwnerSize puts the origin back to zero.
  controller.setOwnerSize(CGSizeMake(300, 400));
  EXPECT_EQ(controller.ownerFrame(), CGRectMake(0, 0, 300, 400));
}

TEST_F(AEMarginNotesControllerTest, CoveredMarkersArePushedDownAndComeBackWhenFreed) {
  struct Case {
    const char *what;
    CGFloat secondStart;
    CGFloat expectedCentreY;
  };
  // The first marker's box runs 22 points either side of its centre at 111. The second's lower
  // right corner (centre + 11) must leave that box: it moves in steps of 28.
  const Case cases[] = {
      {"well below", 200, 211},
      {"corner on the box's lower edge", 111, 122}, // corner at 133: the edge is outside
      {"corner just inside", 110.5, 149.5},         // 121.5 -> 149.5
      {"same start", 100, 139},                     // 111 -> 139, corner 150
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AEMarginNotesController fresh;
    fresh.setOwnerSize(CGSizeMake(600, 800));
    const auto a = note("a", 100), b = note("b", c.secondStart);
    fresh.addMarginNote(a);
    fresh.addMarginNote(b);
    EXPECT_EQ(fresh.layerForMarginNote(a)->position().y, 111);
    EXPECT_EQ(fresh.layerForMarginNote(b)->position().y, c.expectedCentreY);
  }
}

TEST_F(AEMarginNotesControllerTest, EqualStartsGoByUuidAndRemovalLaysOutAgain) {
  const auto later = note("b", 100), earlier = note("a", 100), third = note("c", 100);
  controller.addMarginNote(later);
  controller.addMarginNote(third);
  controller.addMarginNote(earlier);
  EXPECT_EQ(centre(earlier).y, 111);
  EXPECT_EQ(centre(later).y, 111 + 28);
  EXPECT_EQ(centre(third).y, 111 + 28 * 2);
  controller.removeMarginNote(earlier);
  EXPECT_EQ(centre(later).y, 111) << "the pushed marker moves back up";
  EXPECT_FALSE(controller.layerForMarginNote(earlier));
  EXPECT_EQ(controller.layers().size(), 2u);
}

TEST_F(AEMarginNotesControllerTest, HitTestPicksTheNearestBoxAndMissesOutside) {
  const auto top = note("a", 100), low = note("b", 130);
  controller.addMarginNote(top);
  controller.addMarginNote(low);
  const CGPoint t = centre(top), l = centre(low);
  ASSERT_LT(l.y - t.y, 44) << "the boxes overlap";
  EXPECT_EQ(controller.marginNoteAtPoint(CGPointMake(t.x, t.y + 2)), top);
  EXPECT_EQ(controller.marginNoteAtPoint(CGPointMake(l.x, l.y - 2)), low);
  // The box is 120 wide: 59 points to the side still hits, 61 misses.
  EXPECT_EQ(controller.marginNoteAtPoint(CGPointMake(t.x + 59, t.y)), top);
  EXPECT_FALSE(controller.marginNoteAtPoint(CGPointMake(t.x + 61, t.y)));
  EXPECT_FALSE(controller.hasMarginNoteAtPoint(CGPointMake(300, 600)));
  EXPECT_TRUE(controller.hasMarginNoteAtPoint(t));
}

TEST_F(AEMarginNotesControllerTest, PressingDarkensOnlyTheMarkersOwnPixels) {
  const auto n = note("a", 100);
  controller.addMarginNote(n);
  const CALayerPtr layer = controller.layerForMarginNote(n);
  const CGImageRef normal = layer->contents();
  controller.highlightLayerOfNote(n);
  const CGImageRef dark = layer->contents();
  ASSERT_TRUE(dark);
  ASSERT_NE(dark, normal);
  const QImage before = normal->qImage().convertToFormat(QImage::Format_ARGB32);
  const QImage after = dark->qImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(before.size(), after.size());
  const QPoint paper(before.width() / 3, before.height() / 4), corner(0, 0);
  EXPECT_EQ(qAlpha(after.pixel(corner)), 0) << "the clear corner stays clear";
  EXPECT_EQ(qAlpha(after.pixel(paper)), qAlpha(before.pixel(paper)));
  EXPECT_NEAR(qRed(after.pixel(paper)), qRed(before.pixel(paper)) * 0.7, 2);
  controller.unhighlightLayerOfNote(n);
  EXPECT_EQ(layer->contents(), normal);
}

// Markers of every colour down both margins, one pushed below its neighbour, one pressed.
TEST_F(AEMarginNotesControllerTest, MarginNotesGolden) {
  const auto host = CALayer::layer();
  host->setFrame(CGRectMake(0, 0, 320, 240));
  host->setBackgroundColor(CGColorCreateGenericGray(1, 1));
  controller.setOwnerSize(CGSizeMake(320, 240));
  const AEAnnotationThemePtr themes[] = {
      AEAnnotationTheme::greenTheme(false),  AEAnnotationTheme::blueTheme(false),
      AEAnnotationTheme::yellowTheme(false), AEAnnotationTheme::pinkTheme(false),
      AEAnnotationTheme::purpleTheme(false), AEAnnotationTheme::underlineTheme(false)};
  std::vector<AEMarginNotePtr> notes;
  for (int i = 0; i < 6; ++i) {
    auto n = note(QStringLiteral("n%1").arg(i), i < 3 ? 20 : 40 * i, i % 2);
    n->setTheme(themes[i]);
    controller.addMarginNote(n);
    notes.push_back(n);
  }
  controller.highlightLayerOfNote(notes[4]);
  for (const CALayerPtr &layer : controller.layers())
    host->addSublayer(layer);
  const QImage picture = CACompositor::renderImage(*host, host->bounds().size, 2);
  EXPECT_TRUE(matchesGolden(picture, QStringLiteral("margin-notes"), QStringLiteral("annotations")));
}
