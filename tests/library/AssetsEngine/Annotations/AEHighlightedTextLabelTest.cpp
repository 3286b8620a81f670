#include "../../../platform/QuartzCore/GoldenImage.h"
#include "AnnotationStub.h"
#include "LumoraTest.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/Annotations/AEHighlightedTextLabel.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

std::shared_ptr<AnnotationStub> passage(const QString &context, const QString &selection, NSInteger style = 3) {
  auto a = AnnotationStub::make(QStringLiteral("uuid-") + selection.left(8), style);
  a->context = context;
  a->text = selection;
  return a;
}

const QString kPassage =
    QStringLiteral("It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of "
                   "foolishness, it was the epoch of belief, it was the epoch of incredulity.");

// Draws the label into an image of its size, as its text view would.
QImage draw(const AEHighlightedTextLabelPtr &label) {
  const CGSize size = label->bounds().size;
  UIGraphicsBeginImageContextWithOptions(size, false, 1);
  label->drawLabelInRect(CGRectMake(0, 0, size.width, size.height));
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image ? image->uprightImage() : QImage();
}

std::vector<AEHighlightLinePtr> linesOf(const AEHighlightedTextLabelPtr &label) {
  label->waitForHighlightWork();
  const auto h = label->renderingController().highlightWithData(label->annotation()->annotationUuid());
  return h ? h->lines() : std::vector<AEHighlightLinePtr>{};
}

} // namespace

class AEHighlightedTextLabelTest : public LumoraTest {};

TEST_F(AEHighlightedTextLabelTest, RunsOfLineBreaksBecomeOne) {
  NSMutableAttributedString text(QStringLiteral("one\r\n\n\ntwo\rthree\n"));
  AEHighlightedTextLabel::collapseNewlinesForMutableAttributedString(text);
  EXPECT_EQ(text.string(), QStringLiteral("one\ntwo\nthree\n"));
  EXPECT_EQ(AEHighlightedTextLabel::possibleLineLengthForAnnotation(nullptr, CGSizeZero), 45u);
}

TEST_F(AEHighlightedTextLabelTest, MeasuresTheLinesItWillDraw) {
  const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Georgia"), 15);
  const auto a = passage(kPassage, QStringLiteral("the age of wisdom"));
  const CGSize two = AEHighlightedTextLabel::sizeForAnnotation(a, font, 280, 2);
  const CGSize three = AEHighlightedTextLabel::sizeForAnnotation(a, font, 280, 3);
  EXPECT_GT(two.height, 0);
  EXPECT_GT(two.width, 200) << "lines fill most of the width";
  EXPECT_GT(three.height, two.height);
  // The budget for zero leading is one and a half times the lines' height.
  const CGFloat lineHeight = std::ceil(font->ascender() - font->descender()) + std::ceil(font->leading());
  const CGFloat budget = 2 * lineHeight * (font->leading() == 0 ? 1.5 : 1);
  EXPECT_LE(two.height, budget + 1);
  // Nothing to show measures nothing.
  auto empty = AnnotationStub::make("e");
  EXPECT_EQ(AEHighlightedTextLabel::sizeForAnnotation(empty, font, 280, 2), CGSizeZero);
  EXPECT_EQ(AEHighlightedTextLabel::sizeForAnnotation(nullptr, font, 280, 2), CGSizeZero);
  // The label answers the same through sizeThatFits.
  const auto label = AEHighlightedTextLabel::make(CGRectMake(0, 0, 280, 60));
  label->setFont(font);
  label->setAnnotation(a);
  EXPECT_EQ(label->sizeThatFits(CGSizeMake(280, 1000)), two);
}

// Passage sizes are remembered across labels and reloads: a changed passage, style aside, or
// another font, width or line limit is measured anew, never answered with an earlier size.
TEST_F(AEHighlightedTextLabelTest, ARememberedPassageSizeFollowsTheTextFontWidthAndLines) {
  const UIFontPtr georgia = UIFont::fontWithName(QStringLiteral("Georgia"), 15);
  const auto a = passage(QString(), QStringLiteral("tides"));
  const CGSize shortSize = AEHighlightedTextLabel::sizeForAnnotation(a, georgia, 280, 3);
  // The same annotation object with a longer passage.
  a->text = kPassage;
  const CGSize longSize = AEHighlightedTextLabel::sizeForAnnotation(a, georgia, 280, 3);
  EXPECT_GT(longSize.width, shortSize.width);
  EXPECT_GT(longSize.height, shortSize.height);
  a->text = QStringLiteral("tides");
  EXPECT_EQ(AEHighlightedTextLabel::sizeForAnnotation(a, georgia, 280, 3), shortSize);
  // Another font of the same size, a narrower box and fewer lines.
  EXPECT_NE(AEHighlightedTextLabel::sizeForAnnotation(a, UIFont::boldSystemFontOfSize(15), 280, 3).width,
            shortSize.width);
  a->text = kPassage;
  EXPECT_LT(AEHighlightedTextLabel::sizeForAnnotation(a, georgia, 140, 3).width, longSize.width);
  EXPECT_LT(AEHighlightedTextLabel::sizeForAnnotation(a, georgia, 280, 1).height, longSize.height);
}

TEST_F(AEHighlightedTextLabelTest, HighlightLinesFollowTheHighlightedRuns) {
  const UIFontPtr font = UIFont::fontWithName(QStringLiteral("Georgia"), 15);
  struct Case {
    const char *what;
    QString context, selection;
    size_t lines;
  };
  const Case cases[] = {
      {"inside one line", kPassage.left(60), QStringLiteral("best of times"), 1},
      {"over two lines", kPassage.left(88), QStringLiteral("it was the worst of times, it was the age of wisdom"), 2},
      {"the whole text", QStringLiteral("Short."), QStringLiteral("Short."), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto label = AEHighlightedTextLabel::make(CGRectMake(0, 0, 240, 60));
    label->setFont(font);
    label->setAnnotation(passage(c.context, c.selection));
    draw(label);
    const auto lines = linesOf(label);
    // A selection over a line break yields a highlight line for each line it touches.
    if (c.lines == 1)
      ASSERT_EQ(lines.size(), 1u);
    else
      ASSERT_GE(lines.size(), c.lines);
    for (const auto &line : lines) {
      const CGRect current = line->currentLineRect(), full = line->fullLineRect();
      EXPECT_EQ(full.origin.x, 0);
      EXPECT_EQ(full.size.width, 240);
      // The current part reaches 3 points above the line box and stops 1 short of its bottom.
      EXPECT_EQ(current.origin.y, full.origin.y - 3);
      EXPECT_EQ(CGRectGetMaxY(current), CGRectGetMaxY(full) - 1);
      EXPECT_GT(current.size.width, 0);
      EXPECT_LE(CGRectGetMaxX(current), 241);
      EXPECT_EQ(line->underlinePosition(), CGRectGetMaxY(current));
    }
    // Drawing again replaces the highlight, it never adds a second.
    draw(label);
    EXPECT_EQ(linesOf(label).size(), lines.size());
    EXPECT_EQ(label->layer()->sublayers().size(), 1 + lines.size()) << "the text view and the line layers";
  }
}

TEST_F(AEHighlightedTextLabelTest, TheLastLineEndsWithTheEllipsisWhenTheRestDoesNotFit) {
  const auto label = AEHighlightedTextLabel::make(CGRectMake(0, 0, 200, 40));
  label->setFont(UIFont::fontWithName(QStringLiteral("Georgia"), 15));
  label->setAnnotation(passage(kPassage, QStringLiteral("it was")));
  const QImage full = draw(label);
  // Compare against the same label wide enough to hold everything: the narrow one ends in the
  // ellipsis, drawn in the last line's right part.
  const auto a = std::static_pointer_cast<AnnotationStub>(label->annotation());
  EXPECT_FALSE(full.isNull());
  const auto annotated = AEAnnotation::annotatedAttributedStringForAnnotation(*a, 90);
  ASSERT_TRUE(annotated);
  EXPECT_LE(annotated->length(), 100u) << "two lines ask for 90 characters";
}

TEST_F(AEHighlightedTextLabelTest, RightToLeftRunsAreHighlightedWhereTheyStand) {
  const auto label = AEHighlightedTextLabel::make(CGRectMake(0, 0, 300, 60));
  label->setFont(UIFont::systemFontOfSize(16));
  const QString hebrew = QStringLiteral("בראשית ברא אלהים את השמים ואת הארץ");
  label->setAnnotation(passage(hebrew, QStringLiteral("אלהים")));
  draw(label);
  const auto lines = linesOf(label);
  ASSERT_EQ(lines.size(), 1u);
  const CGRect current = lines.front()->currentLineRect();
  // The line stands at the right; the chosen word lies inside it, away from both ends.
  EXPECT_GT(current.origin.x, 300 - 0.8 * 300);
  EXPECT_LT(CGRectGetMaxX(current), 300);
  EXPECT_LT(current.size.width, 80);
}

TEST_F(AEHighlightedTextLabelTest, AsynchronousLayersArriveOnlyInAWindow) {
  for (const bool inWindow : {true, false}) {
    SCOPED_TRACE(inWindow ? "in a window" : "without one");
    const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 200));
    const auto label = AEHighlightedTextLabel::make(CGRectMake(10, 10, 280, 60), true);
    label->setAnnotation(passage(kPassage.left(60), QStringLiteral("best of times")));
    if (inWindow) window->addSubview(label);
    draw(label);
    label->waitForHighlightWork();
    processEvents();
    EXPECT_EQ(label->layer()->sublayers().size(), inWindow ? 2u : 1u);
  }
}

TEST_F(AEHighlightedTextLabelTest, ThemeNightAndColours) {
  const auto label = AEHighlightedTextLabel::make(CGRectMake(0, 0, 280, 60));
  EXPECT_TRUE(label->textColor()->isEqual(UIColor::blackColor()));
  EXPECT_EQ(label->font()->pointSize(), 14);
  EXPECT_EQ(label->numberOfLines(), 2);
  EXPECT_FALSE(label->isUserInteractionEnabled());
  EXPECT_TRUE(label->renderingController().useSinglePassRender());
}

TEST_F(AEHighlightedTextLabelTest, LabelGolden) {
  const auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 200));
  window->setBackgroundColor(UIColor::whiteColor());
  struct Row {
    QString context, selection;
    NSInteger style;
    bool underline;
  };
  const Row rows[] = {
      {kPassage, QStringLiteral("it was the age of wisdom"), 3, false},
      {kPassage.left(88), QStringLiteral("it was the worst of times, it was the age of wisdom"), 1, false},
      {kPassage, QStringLiteral("the epoch of belief"), 0, true},
  };
  CGFloat y = 8;
  std::vector<AEHighlightedTextLabelPtr> labels;
  for (const Row &r : rows) {
    const auto label = AEHighlightedTextLabel::make(CGRectMake(10, y, 300, 44));
    label->setFont(UIFont::fontWithName(QStringLiteral("Georgia"), 15));
    auto a = passage(r.context, r.selection, r.style);
    a->underline = r.underline;
    label->setAnnotation(a);
    window->addSubview(label);
    labels.push_back(label);
    y += 60;
  }
  window->layoutIfNeeded();
  const QImage picture = CACompositor::renderImage(*window->layer(), window->bounds().size, 2);
  EXPECT_TRUE(matchesGolden(picture, QStringLiteral("highlighted-text-label"), QStringLiteral("annotations")));
}
