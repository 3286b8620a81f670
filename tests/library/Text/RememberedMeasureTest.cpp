/*
 * Counts how often a measuring callback runs, to show when a remembered text measure is given back
 * and when a new one is taken. The callback answers a height that the caller picks, so the height
 * returned tells by itself which call produced the measure.
 */
#include "LumoraTest.h"

#include "Text/NSAttributedString+QVAdditions.h"
#include "UIKit/UIFont.h"

using namespace lumora::test;

class RememberedMeasureTest : public LumoraTest {};

// A measure is reused only for the same characters, attributes, box and kind; anything else is
// measured anew, and the remembered text is a copy the caller's later edits do not reach.
TEST_F(RememberedMeasureTest, ReusedOnlyForTheSameTextBoxAndKind) {
  const UIFontPtr font = UIFont::systemFontOfSize(16);
  const QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(font)}};
  // The counts below hold only if this text has not been measured before; the fixture's address
  // keeps it apart from fixed texts.
  const QString text = QStringLiteral("remembered measure %1").arg(quintptr(this));
  int measured = 0;
  const auto measureAs = [&](const NSAttributedString &s, CGSize box, const QString &kind, CGFloat height) {
    return QV::rememberedMeasureOfText(s, box, kind, [&] {
      ++measured;
      return CGSizeMake(1, height);
    });
  };
  const NSAttributedString first(text, attributes);
  EXPECT_EQ(measureAs(first, {100, 50}, QStringLiteral("a"), 10).height, 10);
  // An equal string built separately, with the same font object, is a hit: the callback would have
  // given 99.
  EXPECT_EQ(measureAs(NSAttributedString(text, attributes), {100, 50}, QStringLiteral("a"), 99).height, 10);
  EXPECT_EQ(measured, 1);

  const struct {
    const char *what;
    NSAttributedString text;
    CGSize box;
    QString kind;
  } others[] = {
      {"other characters", NSAttributedString(text + QStringLiteral("."), attributes), {100, 50}, QStringLiteral("a")},
      {"another font object",
       NSAttributedString(text, {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))}}),
       {100, 50},
       QStringLiteral("a")},
      {"no attributes", NSAttributedString(text), {100, 50}, QStringLiteral("a")},
      {"a wider box", NSAttributedString(text, attributes), {101, 50}, QStringLiteral("a")},
      {"a taller box", NSAttributedString(text, attributes), {100, 51}, QStringLiteral("a")},
      {"another kind", NSAttributedString(text, attributes), {100, 50}, QStringLiteral("b")},
  };
  // Rows ask for 20, 21 and so on, so a row wrongly served from an earlier entry would show a
  // height that is not its own.
  CGFloat height = 20;
  for (const auto &o : others) {
    const int before = measured;
    EXPECT_EQ(measureAs(o.text, o.box, o.kind, height).height, height) << o.what;
    EXPECT_EQ(measured, before + 1) << o.what;
    ++height;
  }

  // The caller's text edited after the measure: the edit is another text.
  NSMutableAttributedString edited(text, attributes);
  measureAs(edited, {300, 50}, QStringLiteral("a"), 7);
  edited.replaceCharactersInRange(NSMakeRange(0, 1), QStringLiteral("R"));
  EXPECT_EQ(measureAs(edited, {300, 50}, QStringLiteral("a"), 8).height, 8);
  // The unedited text still finds the 7 stored before the edit, so the entry did not turn into the
  // "R" text.
  EXPECT_EQ(measureAs(NSAttributedString(text, attributes), {300, 50}, QStringLiteral("a"), 9).height, 7);
}
