// The shared look of the teacher's form sheets: templates with highlighted snippets, the
// explanation style, and the input row handing its editing events to its delegate.

#include "LumoraTest.h"

#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"

#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <vector>

using namespace lumora::test;

namespace {

class EDFormSheetTest_Delegate : public UITextFieldDelegate {
public:
  void textFieldDidBeginEditing(const UITextFieldPtr &) override { ++began; }
  void textFieldDidEndEditing(const UITextFieldPtr &) override { ++ended; }
  int began = 0, ended = 0;
};

} // namespace

class EDTeacherFormSheetConstantsTest : public LumoraTest {};

// The n-th snippet fills the n-th "%@" still in the text; a snippet with none left is skipped, and
// a snippet's own "%@" is one a later snippet fills. Only the snippets take the highlight colour;
// everything is system 14 on 16-point lines.
TEST_F(EDTeacherFormSheetConstantsTest, SnippetsFillTheTemplatesPlaceholdersInOrder) {
  const auto highlight = UIColor::redColor();
  const struct {
    const char *name;
    QString templateString;
    QStringList snippets;
    QString text;
    std::vector<NSRange> highlighted;
  } cases[] = {
      {"two places, one snippet", "Send %@ to %@.", {"Optics"}, "Send Optics to %@.", {{5, 6}}},
      {"two places, two snippets", "Send %@ to %@.", {"Optics", "Ada"}, "Send Optics to Ada.", {{5, 6}, {15, 3}}},
      {"no place", "Nothing to fill.", {"Optics", "Ada"}, "Nothing to fill.", {}},
      {"no snippets", "Send %@ to %@.", {}, "Send %@ to %@.", {}},
      {"a snippet's own place", "A %@ B", {"x%@y", "z"}, "A xzy B", {{2, 1}, {3, 1}, {4, 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto text =
        EDTeacherFormSheetConstants::attributedStringWithHighlightColor(highlight, c.templateString, c.snippets);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), c.text);
    std::vector<NSRange> coloured;
    for (const auto &run : text->runs()) {
      const auto font = run.attributes.value(NSFontAttributeName).value<UIFontPtr>();
      ASSERT_TRUE(font);
      EXPECT_EQ(font->pointSize(), 14);
      const auto style = run.attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>();
      ASSERT_TRUE(style);
      EXPECT_EQ(style->minimumLineHeight(), 16);
      EXPECT_EQ(style->maximumLineHeight(), 16);
      const auto foreground = run.attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>();
      ASSERT_TRUE(foreground);
      if (foreground->isEqual(highlight))
        coloured.push_back({run.location, run.length});
      else
        EXPECT_TRUE(foreground->isEqual(UIColor::grayColor())) << run.location;
    }
    // Neighbouring snippets of one colour may share a run: compare the characters they cover.
    std::vector<NSUInteger> expected, got;
    for (const auto &range : c.highlighted)
      for (NSUInteger i = range.location; i < range.location + range.length; ++i)
        expected.push_back(i);
    for (const auto &range : coloured)
      for (NSUInteger i = range.location; i < range.location + range.length; ++i)
        got.push_back(i);
    EXPECT_EQ(got, expected);
  }
}

// The explanation style is one run: grey, system 14, lines 4 points apart; the caption is grey
// system 14, sized to its text.
TEST_F(EDTeacherFormSheetConstantsTest, ExplanationsAndCaptionsTakeTheFormsLook) {
  const auto text = EDTeacherFormSheetConstants::explanationAttributedStringForString("Students see this.");
  ASSERT_EQ(text->runs().size(), 1u);
  const auto &attributes = text->runs()[0].attributes;
  EXPECT_TRUE(attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::grayColor()));
  EXPECT_EQ(attributes.value(NSFontAttributeName).value<UIFontPtr>()->pointSize(), 14);
  EXPECT_EQ(attributes.value(NSParagraphStyleAttributeName).value<NSParagraphStylePtr>()->lineSpacing(), 4);

  const auto caption = EDTeacherFormSheetConstants::inputSectionLabelWithTitle("Course Image");
  EXPECT_TRUE(caption->textColor()->isEqual(UIColor::grayColor()));
  EXPECT_EQ(caption->font()->pointSize(), 14);
  EXPECT_GT(caption->frame().size.width, 0);
  EXPECT_EQ(caption->frame().size, caption->sizeThatFits(CGSizeMake(1000, 1000)));
}

// An input row's field reports its editing to the delegate it was made with; one made without a
// delegate edits all the same.
TEST_F(EDTeacherFormSheetConstantsTest, TheInputRowsFieldReportsToItsDelegate) {
  const auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->makeKeyAndVisible();
  const auto delegate = std::make_shared<EDFormSheetTest_Delegate>();
  for (const bool withDelegate : {true, false}) {
    SCOPED_TRACE(withDelegate);
    const auto row = EDTeacherFormSheetConstants::newTextFieldWithTitle(
        "Name", "Course name", withDelegate ? std::shared_ptr<UITextFieldDelegate>(delegate) : nullptr);
    EXPECT_EQ(row->frame(), CGRectZero);
    EXPECT_TRUE(row->isBottomBorderHidden());
    EXPECT_FALSE(row->isTopBorderHidden());
    EXPECT_EQ(row->borderInsets(), UIEdgeInsetsMake(0, 12, 0, 0));
    row->setFrame(CGRectMake(0, 0, 300, 44));
    window->addSubview(row);
    const int began = delegate->began, ended = delegate->ended;
    ASSERT_TRUE(row->rightTextField()->becomeFirstResponder());
    ASSERT_TRUE(row->rightTextField()->resignFirstResponder());
    EXPECT_EQ(delegate->began - began, withDelegate ? 1 : 0);
    EXPECT_EQ(delegate->ended - ended, withDelegate ? 1 : 0);
    row->removeFromSuperview();
  }
}
