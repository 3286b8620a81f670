#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/NSStringDrawingLayout.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"

#include <cmath>
#include <functional>

using namespace lumora::test;

namespace {

const QString kEllipsis = QString(QChar(0x2026));

QImage render(const UIViewPtr &view, CGFloat scale = 1) {
  const CGRect b = view->bounds();
  return CACompositor::renderImage(*view->layer(), b.size, scale);
}

// Rows and columns holding ink (alpha above half), as [first, last]; {-1, -1} for none.
struct Ink {
  int top = -1, bottom = -1, left = -1, right = -1;
};
Ink inkOf(const QImage &image) {
  Ink ink;
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (qAlpha(img.pixel(x, y)) < 128) continue;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      ink.left = ink.left < 0 ? x : std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

class CountingLabel : public UILabel {
public:
  using UILabel::UILabel;
  void drawTextInRect(const CGRect &rect) override {
    drawnIn.push_back(rect);
    UILabel::drawTextInRect(rect);
  }
  std::vector<CGRect> drawnIn;
};

// A label whose text is inset, as subclasses do by overriding the two text hooks.
class InsetLabel : public UILabel {
public:
  using UILabel::UILabel;
  CGRect textRectForBounds(const CGRect &bounds, NSInteger lines) const override {
    const CGRect r = UILabel::textRectForBounds(UIEdgeInsetsInsetRect(bounds, kInsets), lines);
    return {{r.origin.x - kInsets.left, r.origin.y - kInsets.top},
            {r.size.width + kInsets.left + kInsets.right, r.size.height + kInsets.top + kInsets.bottom}};
  }
  void drawTextInRect(const CGRect &rect) override { UILabel::drawTextInRect(UIEdgeInsetsInsetRect(rect, kInsets)); }
  static constexpr UIEdgeInsets kInsets{5, 10, 5, 10};
};

} // namespace

class UILabelTest : public LumoraTest {};

TEST_F(UILabelTest, DefaultsAndFittingSizes) {
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 50, 20));
  EXPECT_EQ(label->font()->fontName(), QStringLiteral(".HelveticaNeueInterface-Regular"));
  EXPECT_EQ(label->font()->pointSize(), 17);
  EXPECT_TRUE(label->textColor()->isEqual(UIColor::blackColor()));
  EXPECT_EQ(label->numberOfLines(), 1);
  EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
  EXPECT_EQ(label->textAlignment(), NSTextAlignmentLeft);
  EXPECT_FALSE(label->isUserInteractionEnabled());
  EXPECT_TRUE(label->text().isNull());
  EXPECT_EQ(label->sizeThatFits({100, 100}).width, 0);

  const UIFontPtr font = UIFont::systemFontOfSize(14);
  const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
  label->setFont(font);
  label->setText(text);
  const CGSize line = sizeWithFont(text, font);
  // One line: the whole line whatever the offer.
  EXPECT_EQ(label->sizeThatFits({40, 10}).width, line.width);
  EXPECT_EQ(label->sizeThatFits({40, 10}).height, line.height);
  EXPECT_EQ(label->intrinsicContentSize().width, line.width);
  // Several lines wrap at the offered width, with the line cap.
  label->setNumberOfLines(0);
  const CGSize wrapped = label->sizeThatFits({100, 0});
  EXPECT_LE(wrapped.width, 100);
  EXPECT_EQ(wrapped.height, sizeWithFont(text, font, {100, CGFLOAT_MAX}, NSLineBreakByWordWrapping).height);
  label->setNumberOfLines(2);
  EXPECT_NEAR(label->sizeThatFits({100, 0}).height, 2 * font->lineHeight(), 1);
  label->sizeToFit();
  EXPECT_EQ(label->frame().size.height, label->sizeThatFits({50, 20}).height);

  // Overriding textRectForBounds reaches the fitting size.
  auto inset = std::make_shared<InsetLabel>(CGRectMake(0, 0, 50, 20));
  inset->setFont(font);
  inset->setText(text);
  EXPECT_EQ(inset->sizeThatFits({40, 10}).width, line.width + 20);
  EXPECT_EQ(inset->sizeThatFits({40, 10}).height, line.height + 10);
}

TEST_F(UILabelTest, DrawsVerticallyCentredThroughTheOverridableHook) {
  auto label = std::make_shared<CountingLabel>(CGRectMake(0, 0, 120, 60));
  label->setFont(UIFont::systemFontOfSize(20));
  label->setText(QStringLiteral("HHHH"));
  const QImage img = render(label);
  ASSERT_EQ(label->drawnIn.size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect(label->drawnIn[0], label->bounds()));
  const Ink ink = inkOf(img);
  ASSERT_GE(ink.top, 0);
  // Capitals sit between the baseline and the cap height: the line box is centred, so the ink is
  // centred up to the descent and leading that the line keeps below the baseline.
  const UIFontPtr f = label->font();
  const CGFloat lineTop = (60 - f->lineHeight()) / 2;
  EXPECT_NEAR(ink.top, lineTop + f->ascender() - f->capHeight(), 1.01);
  EXPECT_NEAR(ink.bottom + 1, lineTop + f->ascender(), 1.01);
  EXPECT_LE(ink.left, 2);

  // Alignment moves the text within the width.
  label->setTextAlignment(NSTextAlignmentRight);
  const Ink right = inkOf(render(label));
  EXPECT_GE(right.right, 117);
  label->setTextAlignment(NSTextAlignmentCenter);
  const Ink centred = inkOf(render(label));
  EXPECT_NEAR((centred.left + centred.right + 1) / 2.0, 60, 1.5);
}

TEST_F(UILabelTest, UnchangedLabelsRedrawWithoutLayingTextOut) {
  auto label = std::make_shared<CountingLabel>(CGRectMake(0, 0, 200, 30));
  label->setText(QStringLiteral("A label drawn again and again"));
  (void)render(label);
  ASSERT_EQ(label->drawnIn.size(), 1u);
  // Same text: not even marked for display.
  label->setText(QStringLiteral("A label drawn again and again"));
  EXPECT_FALSE(label->layer()->needsDisplay());
  // Redrawn on request: the layout comes from the cache.
  const quint64 made = NSStringDrawingLayout::layoutsMade();
  label->setNeedsDisplay();
  (void)render(label);
  EXPECT_EQ(label->drawnIn.size(), 2u);
  EXPECT_EQ(NSStringDrawingLayout::layoutsMade(), made);
  // Another label with the same text and width shares it too.
  auto twin = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 30));
  twin->setText(QStringLiteral("A label drawn again and again"));
  (void)render(twin);
  EXPECT_EQ(NSStringDrawingLayout::layoutsMade(), made);
  // A change of font is laid out anew.
  label->setFont(UIFont::boldSystemFontOfSize(17));
  (void)render(label);
  EXPECT_GT(NSStringDrawingLayout::layoutsMade(), made);
}

// A wrapped label sized to fit draws from the layout that measured it when its lines are all as
// tall (a fixed pitch), with the very pixels of a label laid out for its box alone; a box too short
// for the lines, or lines whose heights follow their fonts, are laid out for the box.
TEST_F(UILabelTest, AWrappedLabelSizedToFitDrawsFromItsMeasure) {
  const auto pitched = [](CGFloat pitch) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setMinimumLineHeight(pitch);
    style->setMaximumLineHeight(pitch);
    return QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
                       {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  };
  // Texts of their own each run: layouts are shared process-wide.
  static int run = 0;
  const QString words = QStringLiteral("Read the chapter before the lab and bring the worksheet along %1").arg(++run);
  // Measured at its width, then given the height it asked for, less `shorter`.
  const auto fitted = [&](const NSAttributedString &text, CGFloat shorter) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 150, 10));
    label->setNumberOfLines(0);
    label->setAttributedText(std::make_shared<NSAttributedString>(text));
    const CGSize size = label->sizeThatFits(CGSizeMake(150, CGFLOAT_MAX));
    label->setFrame(CGRectMake(0, 0, 150, size.height - shorter));
    return label;
  };
  const auto label = fitted(NSAttributedString(words, pitched(23)), 0);
  ASSERT_GT(label->frame().size.height, 23 * 2);
  quint64 made = NSStringDrawingLayout::layoutsMade();
  const QImage drawn = render(label);
  EXPECT_EQ(NSStringDrawingLayout::layoutsMade(), made);
  // Never measured, with a line limit it does not reach: laid out for its box, drawn alike.
  const auto alone = std::make_shared<UILabel>(label->frame());
  alone->setNumberOfLines(100);
  alone->setAttributedText(std::make_shared<NSAttributedString>(words, pitched(23)));
  EXPECT_EQ(render(alone), drawn);
  EXPECT_GT(NSStringDrawingLayout::layoutsMade(), made);

  NSMutableAttributedString mixed(words + QStringLiteral(" again"),
                                  {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))}});
  mixed.addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(30)), NSMakeRange(0, 4));
  for (const auto &[text, shorter] : std::vector<std::pair<NSAttributedString, CGFloat>>{
           {NSAttributedString(words + QStringLiteral(" once more"), pitched(23)), 23}, {mixed, 0}}) {
    const auto box = fitted(text, shorter);
    made = NSStringDrawingLayout::layoutsMade();
    (void)render(box);
    EXPECT_EQ(NSStringDrawingLayout::layoutsMade(), made + 1) << shorter;
  }
}

TEST_F(UILabelTest, EqualFontsAndColoursAreKeptAsGivenWithoutRedrawing) {
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
  label->setText(QStringLiteral("x"));
  (void)CACompositor::renderImage(*label->layer(), {100, 20}, 1);
  const UIFontPtr same = UIFont::systemFontOfSize(17);
  label->setFont(same);
  EXPECT_EQ(label->font(), same);
  const UIColorPtr black = UIColor::colorWithWhite(0, 1);
  label->setTextColor(black);
  EXPECT_EQ(label->textColor(), black);
  EXPECT_FALSE(label->layer()->needsDisplay());
  label->setTextColor(UIColor::redColor());
  EXPECT_TRUE(label->layer()->needsDisplay());
  label->setFont(nullptr);
  EXPECT_EQ(label->font()->pointSize(), 17);
}

// Text of one font and colour is laid out without per-run formats, its colour given to the pen. It
// must draw exactly as the general path does: the same text with an attribute that draws nothing
// keeps its formats. Compared pixel for pixel over texts, fonts, alignments, widths, break modes,
// highlighting (the colour comes from the text, not the label's) and two scales.
TEST_F(UILabelTest, PlainTextDrawsAsTheSameTextWithFormats) {
  struct Case {
    QString text;
    bool bold;
    NSTextAlignment alignment;
    CGFloat width;
    NSLineBreakMode mode = NSLineBreakByTruncatingTail;
    NSInteger lines = 1;
    bool highlighted = false;
  };
  const QString longText = QStringLiteral("A line of text far too long for the label it is in");
  const std::vector<Case> cases{
      {QStringLiteral("30:02"), false, NSTextAlignmentRight, 56},
      {QStringLiteral("-1:29:58"), false, NSTextAlignmentLeft, 56},
      {QStringLiteral("W"), true, NSTextAlignmentCenter, 56},
      {QString(), false, NSTextAlignmentCenter, 56},
      {QStringLiteral("Notes  "), false, NSTextAlignmentRight, 120},
      {longText, false, NSTextAlignmentLeft, 120},
      {longText, true, NSTextAlignmentRight, 120, NSLineBreakByTruncatingHead},
      {longText, false, NSTextAlignmentCenter, 120, NSLineBreakByTruncatingMiddle},
      {longText, false, NSTextAlignmentLeft, 120, NSLineBreakByClipping},
      {longText, true, NSTextAlignmentNatural, 120, NSLineBreakByWordWrapping, 0},
      {QStringLiteral("Two lines\nof text"), false, NSTextAlignmentCenter, 120, NSLineBreakByWordWrapping, 0},
      {QString::fromUtf8("שלום עולם"), false, NSTextAlignmentNatural, 120},
      {QString::fromUtf8("مرحبا بالعالم كله اليوم"), true, NSTextAlignmentNatural, 60},
      {QString::fromUtf8("Page 3 — עמוד"), false, NSTextAlignmentRight, 120},
      {QStringLiteral("30:02"), false, NSTextAlignmentRight, 56, NSLineBreakByTruncatingTail, 1, true},
  };
  auto make = [](const Case &c, bool formatted) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, c.width, 44));
    if (formatted)
      label->setAttributedText(std::make_shared<NSAttributedString>(
          c.text, QVariantMap{{QStringLiteral("LMRDrawsNothing"), QStringLiteral("x")}}));
    else
      label->setText(c.text);
    label->setFont(c.bold ? UIFont::boldSystemFontOfSize(22) : UIFont::systemFontOfSize(14));
    label->setTextColor(UIColor::redColor());
    label->setHighlightedTextColor(UIColor::blueColor());
    label->setHighlighted(c.highlighted);
    label->setTextAlignment(c.alignment);
    label->setLineBreakMode(c.mode);
    label->setNumberOfLines(c.lines);
    return label;
  };
  for (const bool large : {false, true}) {
    if (large) useDevice(QStringLiteral("phone-large"));
    const CGFloat scale = UIScreen::mainScreen()->scale();
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "case " << i << " scale " << scale);
      const QImage plain = render(make(cases[i], false), scale);
      EXPECT_EQ(plain, render(make(cases[i], true), scale));
      if (!cases[i].text.isEmpty()) {
        EXPECT_GE(inkOf(plain).right, 0);
      }
    }
  }
}

// A label drawn again shows its new look and nothing of its old one: after each change it equals a
// fresh label made with the same settings. A change that keeps the size and scale is drawn into the
// very picture shown (the old text's pixels cleared); a picture someone else holds never changes.
TEST_F(UILabelTest, ALabelDrawnAgainShowsNothingOfItsOldLook) {
  struct Look {
    QString text = QStringLiteral("Row 1234567 with a long title");
    CGSize size{200, 30};
    UIColorPtr color = UIColor::blackColor();
    bool highlighted = false;
    UIColorPtr shadow;
    NSTextAlignment alignment = NSTextAlignmentLeft;
  };
  const auto apply = [](UILabel &label, const Look &look) {
    label.setFrame({{0, 0}, look.size});
    label.setText(look.text);
    label.setTextColor(look.color);
    label.setHighlightedTextColor(UIColor::greenColor());
    label.setHighlighted(look.highlighted);
    label.setShadowColor(look.shadow);
    label.setTextAlignment(look.alignment);
  };
  const auto bitsOf = [](const UILabelPtr &label) -> const uchar * {
    const CGImageRef shown = label->layer()->contents();
    return shown ? shown->qImage().constBits() : nullptr;
  };
  struct Step {
    const char *name;
    std::function<void(Look &)> change;
    bool samePicture;
  };
  const std::vector<Step> steps{
      {"shorter text", [](Look &l) { l.text = QStringLiteral("W"); }, true},
      {"blank text", [](Look &l) { l.text = QStringLiteral("   "); }, true},
      {"text after blank", [](Look &l) { l.text = QStringLiteral("Ink"); }, true},
      {"longer text", [](Look &l) { l.text = QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"); }, true},
      {"colour", [](Look &l) { l.color = UIColor::redColor(); }, true},
      {"highlighted", [](Look &l) { l.highlighted = true; }, true},
      {"shadow", [](Look &l) { l.shadow = UIColor::blueColor(); }, true},
      {"right aligned", [](Look &l) { l.alignment = NSTextAlignmentRight; }, true},
      {"taller", [](Look &l) { l.size = {200, 44}; }, false},
      {"no text", [](Look &l) { l.text = QString(); }, false},
      {"text again", [](Look &l) { l.text = QStringLiteral("Back"); }, false},
      {"next text", [](Look &l) { l.text = QStringLiteral("gjpqy"); }, true},
  };
  for (const bool large : {false, true}) {
    if (large) useDevice(QStringLiteral("phone-large"));
    const CGFloat scale = UIScreen::mainScreen()->scale();
    Look look;
    auto label = std::make_shared<UILabel>();
    apply(*label, look);
    (void)render(label, scale);
    for (const Step &step : steps) {
      SCOPED_TRACE(testing::Message() << step.name << " at scale " << scale);
      const uchar *before = bitsOf(label);
      step.change(look);
      apply(*label, look);
      const QImage shown = render(label, scale);
      auto fresh = std::make_shared<UILabel>();
      apply(*fresh, look);
      EXPECT_EQ(shown, render(fresh, scale));
      if (step.samePicture) {
        EXPECT_EQ(bitsOf(label), before);
      }
    }
    // Held by someone: drawn elsewhere, the held picture as it was.
    const CGImageRef held = label->layer()->contents();
    ASSERT_TRUE(held);
    const QImage heldPixels = held->qImage().copy();
    look.text = QStringLiteral("Another");
    apply(*label, look);
    const QImage shown = render(label, scale);
    auto fresh = std::make_shared<UILabel>();
    apply(*fresh, look);
    EXPECT_EQ(shown, render(fresh, scale));
    EXPECT_EQ(held->qImage(), heldPixels);
    EXPECT_NE(bitsOf(label), held->qImage().constBits());
  }
}
