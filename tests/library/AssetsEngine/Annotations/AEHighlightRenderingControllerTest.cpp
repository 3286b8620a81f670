#include "../../../platform/QuartzCore/GoldenImage.h"
#include "AnnotationStub.h"
#include "LumoraTest.h"

#include "AssetsEngine/Annotations/AEHighlightRenderingController.h"
#include "UIKit/UIScreen.h"

#include <QPainter>

using namespace lumora::test;

namespace {

AEHighlightLinePtr line(const CGRect &current, const CGRect &full) {
  auto l = std::make_shared<AEHighlightLine>();
  l->setCurrentLineRect(current);
  l->setFullLineRect(full);
  l->setUnderlinePosition(CGRectGetMaxY(current));
  return l;
}

AEHighlightPtr highlight(const std::shared_ptr<AnnotationStub> &annotation, std::vector<AEHighlightLinePtr> lines) {
  auto h = std::make_shared<AEHighlight>();
  h->setAnnotation(annotation);
  h->setLines(lines);
  return h;
}

// A line whose inset (stroke) rectangle is `width` points wide: the stroke reaches 11 points past
// the text on each side.
AEHighlightLinePtr lineOfStrokeWidth(CGFloat width, CGFloat y = 40) {
  const CGRect text = CGRectMake(30, y, width - 22, 21);
  return line(text, text);
}

using C = AEHighlightRenderingController;

} // namespace

class AEHighlightRenderingControllerTest : public LumoraTest {};

TEST_F(AEHighlightRenderingControllerTest, InsetsReachPastTheTextAndSwapForVerticalText) {
  const auto marker = highlight(AnnotationStub::make("m"), {});
  const auto under = highlight(AnnotationStub::make("u", 0, true), {});
  EXPECT_EQ(C::insetsForHighlight(marker), UIEdgeInsetsMake(1, -11, -4, -11));
  EXPECT_EQ(C::insetsForHighlight(under), UIEdgeInsetsMake(1, 0, -4, 0));
  marker->setIsVertical(true);
  EXPECT_EQ(C::insetsForHighlight(marker, CGRectZero, 1), UIEdgeInsetsMake(-11, -4, -11, 1));
  const auto l = line(CGRectMake(50, 10, 100, 20), CGRectMake(0, 10, 300, 20));
  EXPECT_EQ(C::p_currentLineRectForLine(l, under), CGRectMake(50, 11, 100, 23));
  l->setIncludesCapSpace(true);
  EXPECT_EQ(C::p_currentLineRectForLine(l, under), CGRectMake(50, 10, 100, 20));
}

struct ArtCase {
  CGFloat width;
  const char *tag;
};

TEST_F(AEHighlightRenderingControllerTest, ArtworkSizeFollowsTheLineWidth) {
  const ArtCase cases[] = {{40, "_100"}, {100, "_100"}, {100.5, "_442"}, {442, "_442"}, {443, ""}, {2000, ""}};
  const auto l = lineOfStrokeWidth(100);
  for (const ArtCase &c : cases) {
    const QString tag = QString::fromLatin1(c.tag);
    const NSUInteger v = C::p_variantForLine(l, 4, false);
    EXPECT_EQ(C::p_highlightMaskFileForHighlightLine(l, c.width, false),
              QStringLiteral("AEHighlightMask%1-%2").arg(tag).arg(v));
    EXPECT_EQ(C::p_striationFileForHighlightLine(l, c.width, false),
              QStringLiteral("AEHighlightStriations%1-%2").arg(tag).arg(v));
    EXPECT_TRUE(UIImage::imageNamed(C::p_highlightMaskFileForHighlightLine(l, c.width, false))) << c.width;
    EXPECT_TRUE(UIImage::imageNamed(C::p_striationFileForHighlightLine(l, c.width, false))) << c.width;
  }
  EXPECT_TRUE(C::p_underlineFileForHighlightLine(l, true, false).endsWith(QStringLiteral("-Night")));
  EXPECT_TRUE(UIImage::imageNamed(C::p_underlineFileForHighlightLine(l, true, false)));
  EXPECT_TRUE(UIImage::imageNamed(C::p_underlineFileForHighlightLine(l, false, false)));
}

TEST_F(AEHighlightRenderingControllerTest, TheVariantIsAFunctionOfTheLinesPlace) {
  QSet<NSUInteger> seen;
  for (int y = 0; y < 400; y += 20) {
    const auto a = line(CGRectMake(40, y, 100, 20), CGRectMake(10, y, 300, 20));
    const auto b = line(CGRectMake(40, y, 100, 20), CGRectMake(10, y, 300, 20));
    const NSUInteger v = C::p_variantForLine(a, 4, false);
    EXPECT_EQ(v, C::p_variantForLine(b, 4, false)) << "same geometry, same variant";
    EXPECT_EQ(v, C::p_variantForLine(a, 4, false)) << "and again";
    EXPECT_GE(v, 1u);
    EXPECT_LE(v, 4u);
    const NSUInteger u = C::p_variantForLine(a, 3, false);
    EXPECT_GE(u, 1u);
    EXPECT_LE(u, 3u);
    seen.insert(v);
    // Vertical text seeds from the other coordinates; the width plays no part.
    const auto c = line(CGRectMake(40, y, 180, 20), CGRectMake(10, y, 300, 20));
    EXPECT_EQ(C::p_variantForLine(c, 4, false), v);
  }
  EXPECT_GT(seen.size(), 1) << "neighbouring lines differ";
  const auto word = line(CGRectMake(40, 0, 30, 20), CGRectMake(10, 0, 300, 20));
  word->setIsSingleWord(true);
  EXPECT_EQ(C::p_variantForLine(word, 4, false), 2u);
  EXPECT_EQ(C::p_variantForLine(word, 3, false), 2u);
  EXPECT_EQ(C::p_variantForLine(word, 1, false), 1u);
}

struct CapCase {
  CGFloat w, h;
  CGFloat capW, capH;
};

TEST_F(AEHighlightRenderingControllerTest, TheMaskIsCutInNinePartsWithCapsOfTheLinesSize) {
  // A mask of our own: 100 x 24 points at 2x.
  QImage pixels(200, 48, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::white);
  const UIImagePtr mask = UIImage::imageWithCGImage(std::make_shared<const CGImage>(pixels), 2);
  const auto marker = highlight(AnnotationStub::make("m"), {});
  const CapCase cases[] = {{40, 10, 20, 5}, {80, 20, 30, 6}, {61, 13, 30, 6}};
  for (const CapCase &c : cases) {
    SCOPED_TRACE(c.w);
    const auto l = line(CGRectMake(0, 0, c.w, c.h), CGRectMake(0, 0, c.w, c.h));
    l->setIncludesCapSpace(true);
    const auto pieces = C::p_maskPiecesForLine(l, marker, C::p_transformInfoForRect(l->currentLineRect(), 0), mask);
    const bool middleColumn = 2 * c.w - 4 * c.capW > 0;
    ASSERT_EQ(pieces.size(), middleColumn ? 9u : 6u);
    // The corners keep the cap size; the first piece is the top left, drawn at the canvas's top.
    EXPECT_EQ(pieces.front().destination, CGRectMake(0, c.h - c.capH, c.capW, c.capH));
    EXPECT_EQ(pieces.front().source, CGRectMake(0, 0, 2 * c.capW, 2 * c.capH));
    EXPECT_EQ(pieces.back().destination, CGRectMake(c.w - c.capW, 0, c.capW, c.capH));
    EXPECT_EQ(pieces.back().source, CGRectMake(200 - 2 * c.capW, 48 - 2 * c.capH, 2 * c.capW, 2 * c.capH));
  }
}

TEST_F(AEHighlightRenderingControllerTest, ThePartOfALineTakesItsWindowOfTheTexture) {
  QImage pixels(200, 48, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::white);
  const UIImagePtr mask = UIImage::imageWithCGImage(std::make_shared<const CGImage>(pixels), 2);
  const auto marker = highlight(AnnotationStub::make("m"), {});
  struct Case {
    const char *what;
    CGFloat x, w;    // the part, within a full line from 0, 24 high, caps in place
    CGFloat centreX; // where the centre column is cut, pixels
    CGFloat centreW;
  };
  const Case cases[] = {
      {"at the line's start", 0, 80, 60, 40},        {"10 points in", 10, 80, 80, 40},
      {"clamped inside the image", 40, 80, 100, 40}, // 60 + 80 > 200 - 80: the window stops at the image's end
      {"wider than the image", 0, 150, 60, 80},      // the whole middle, stretched
      {"wider and offset", 30, 150, 60, 80},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto l = line(CGRectMake(c.x, 0, c.w, 24), CGRectMake(0, 0, 300, 24));
    l->setIncludesCapSpace(true);
    const auto pieces = C::p_maskPiecesForLine(l, marker, C::p_transformInfoForRect(l->currentLineRect(), 0), mask);
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces[1].source, CGRectMake(c.centreX, 0, c.centreW, 12));
    EXPECT_EQ(pieces[1].destination, CGRectMake(30, 18, c.w - 60, 6));
    EXPECT_GE(pieces[1].source.origin.x, 60) << "never inside the left cap";
    EXPECT_LE(CGRectGetMaxX(pieces[1].source), 140) << "never inside the right cap";
  }
  // A mask exactly two caps high has no middle row; corners and edges are still cut.
  QImage flat(200, 24, QImage::Format_ARGB32_Premultiplied);
  flat.fill(Qt::white);
  const auto l = line(CGRectMake(0, 0, 80, 24), CGRectMake(0, 0, 80, 24));
  l->setIncludesCapSpace(true);
  const auto pieces = C::p_maskPiecesForLine(l, marker, C::p_transformInfoForRect(l->currentLineRect(), 0),
                                             UIImage::imageWithCGImage(std::make_shared<const CGImage>(flat), 2));
  ASSERT_EQ(pieces.size(), 6u);
  for (const auto &piece : pieces)
    EXPECT_EQ(piece.source.size.height, 12);
}

TEST_F(AEHighlightRenderingControllerTest, LineSpaceTurnsVerticalLinesToRunAlongX) {
  const CGRect r = CGRectMake(10, 20, 30, 200);
  const auto horizontal = C::p_transformInfoForRect(r, 0);
  EXPECT_EQ(CGPointApplyAffineTransform(CGPointMake(10, 20), horizontal.forward), CGPointMake(0, 0));
  EXPECT_EQ(horizontal.back, CGAffineTransformIdentity);
  const auto vertical = C::p_transformInfoForRect(r, 1);
  // (px, py) -> (py, w - px) after the translation.
  EXPECT_EQ(CGPointApplyAffineTransform(CGPointMake(10, 220), vertical.forward), CGPointMake(200, 30));
  EXPECT_EQ(
      CGPointApplyAffineTransform(CGPointApplyAffineTransform(CGPointMake(5, 7), vertical.forward), vertical.back),
      CGPointMake(-5, -13));
  const auto mirrored = C::p_transformInfoForRect(r, 2);
  EXPECT_EQ(CGPointApplyAffineTransform(CGPointMake(13, 27), mirrored.forward), CGPointMake(7, 3));
}

TEST_F(AEHighlightRenderingControllerTest, NightLinesFillTheBaseAtFourFifthsAlpha) {
  // The base colour shows where the striations leave it: compare a column's most opaque pixel.
  const auto maxAlpha = [](const UIImagePtr &image) {
    const QImage pixels = image->uprightImage().convertToFormat(QImage::Format_ARGB32);
    int best = 0;
    for (int y = 0; y < pixels.height(); ++y)
      best = std::max(best, qAlpha(pixels.pixel(pixels.width() / 2, y)));
    return best;
  };
  const auto l = lineOfStrokeWidth(200);
  for (const bool single : {true, false}) {
    SCOPED_TRACE(single ? "single pass" : "two pass");
    const auto h = highlight(AnnotationStub::make("m", 3), {l});
    const UIImagePtr day = C::imageForLine(l, h, false, false, single);
    const UIImagePtr night = C::imageForLine(l, h, true, false, single);
    ASSERT_TRUE(day && night);
    EXPECT_EQ(day->size(), CGSizeMake(200, 24));
    EXPECT_NEAR(maxAlpha(night), 0.8 * maxAlpha(day), 3);
  }
}

TEST_F(AEHighlightRenderingControllerTest, LayersAreMadeUpdatedOnlyWhenMovedAndRemoved) {
  C controller;
  controller.setUseSinglePassRender(true);
  const auto a = lineOfStrokeWidth(120, 10), b = lineOfStrokeWidth(80, 40);
  const auto older = AnnotationStub::make("older", 2), newer = AnnotationStub::make("newer", 1),
             under = AnnotationStub::make("under", 0, true);
  older->modified = NSDate(100);
  newer->modified = NSDate(200);
  under->modified = NSDate(50);
  const auto hUnder = highlight(under, {lineOfStrokeWidth(60, 100)});
  const auto hNewer = highlight(newer, {lineOfStrokeWidth(60, 70)});
  const auto hOlder = highlight(older, {a, b});
  controller.addHighlight(hUnder, "under");
  controller.addHighlight(hNewer, "newer");
  controller.addHighlight(hOlder, "older");
  const auto layers = controller.highlightLayers();
  ASSERT_EQ(layers.size(), 4u);
  // Highlights before underlines, older before newer, lines in order.
  EXPECT_EQ(layers[0], controller.layerForLine(a));
  EXPECT_EQ(layers[1], controller.layerForLine(b));
  EXPECT_EQ(layers[2], controller.layerForLine(hNewer->lines()[0]));
  EXPECT_EQ(layers[3], controller.layerForLine(hUnder->lines()[0]));
  EXPECT_EQ(controller.annotationUuidForHighlightLayer(layers[1]), QStringLiteral("older"));
  EXPECT_TRUE(controller.annotationUuidForHighlightLayer(CALayer::layer()).isNull());
  EXPECT_EQ(layers[0]->frame(), CGRectMake(30 - 11, 11, 120, 24));
  EXPECT_EQ(layers[0]->valueForKey(kAEHighlightLayerCurrentRectKey).value<CGRect>(), a->currentLineRect());

  // Unchanged: the same contents; moved: rendered again; zero: hidden.
  const CGImageRef before = layers[0]->contents();
  controller.updatedHighlight(hOlder);
  EXPECT_EQ(layers[0]->contents(), before);
  controller.updatedHighlight(hOlder, true);
  EXPECT_NE(layers[0]->contents(), before);
  a->setCurrentLineRect(CGRectMake(30, 12, 98, 21));
  controller.updatedHighlight(hOlder);
  EXPECT_EQ(layers[0]->frame(), CGRectMake(30 - 11, 13, 120, 24));
  b->setCurrentLineRect(CGRectMake(0.005, 0, 0, 0.009));
  controller.updatedHighlight(hOlder);
  EXPECT_TRUE(controller.layerForLine(b)->isHidden());

  // Removing takes the layers out of the host's tree.
  const auto host = CALayer::layer();
  for (const auto &layer : controller.highlightLayers())
    host->addSublayer(layer);
  controller.removeHighlightForData("older");
  controller.removeHighlightForData("missing");
  EXPECT_EQ(host->sublayers().size(), 2u);
  EXPECT_FALSE(controller.highlightWithData("older"));
  EXPECT_FALSE(controller.layerForLine(a));
}

TEST_F(AEHighlightRenderingControllerTest, FiltersBlendLinesWithoutTheirOwnTextPicture) {
  C controller;
  controller.setCanUseFilters(true);
  const auto l = lineOfStrokeWidth(100);
  controller.addHighlight(highlight(AnnotationStub::make("m"), {l}), "m");
  auto layer = std::dynamic_pointer_cast<AEHighlightLineLayer>(controller.layerForLine(l));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->blendMode(), 1);
  EXPECT_EQ(layer->compositingFilter(), kCAFilterMultiplyBlendMode);
  controller.setInvertedContent(true);
  controller.updatedHighlight(controller.highlightWithData("m"), true);
  EXPECT_EQ(layer->blendMode(), 2);
  EXPECT_EQ(layer->compositingFilter(), kCAFilterScreenBlendMode);
  layer->setBlendMode(0);
  EXPECT_TRUE(layer->compositingFilter().isEmpty());
}

// Every style, the underline and night, at the widths where the artwork changes.
TEST_F(AEHighlightRenderingControllerTest, HighlightSheet) {
  const CGFloat widths[] = {100, 100.5, 442, 443};
  const CGFloat rowHeight = 30, scale = UIScreen::mainScreen()->scale();
  struct Style {
    NSInteger style;
    bool underline;
  };
  const Style styles[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {0, true}};
  const int rows = 2 * int(std::size(styles)) * 2;
  QImage sheet(int(2 * 470 * scale), int(rows * rowHeight * scale), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&sheet);
  p.scale(scale, scale);
  int row = 0;
  for (const bool night : {false, true}) {
    p.fillRect(QRectF(0, row * rowHeight, 940, 2 * std::size(styles) * rowHeight),
               night ? QColor(28, 28, 30) : QColor(255, 255, 255));
    for (const Style &s : styles) {
      CGFloat x = 4;
      for (int i = 0; i < 4; ++i) {
        if (i == 2) {
          ++row;
          x = 4;
        }
        const CGFloat w = widths[i];
        const auto l = lineOfStrokeWidth(w, 100 + row * 20);
        const auto h = highlight(AnnotationStub::make("s", s.style, s.underline), {l});
        const UIImagePtr image = C::imageForLine(l, h, night, false, true);
        ASSERT_TRUE(image) << s.style << " " << w;
        p.drawImage(QRectF(x, row * rowHeight + 3, image->size().width, image->size().height), image->uprightImage());
        x += (i == 0 ? 110 : 470);
      }
      ++row;
    }
  }
  p.end();
  EXPECT_TRUE(matchesGolden(sheet, QStringLiteral("highlight-sheet"), QStringLiteral("annotations")));
}
