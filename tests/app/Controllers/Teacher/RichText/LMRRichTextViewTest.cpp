// The rich-text editor on screen, walked with synthetic keys, taps and the edit menu.

#include "RichTextFixtures.h"

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "TouchWindowTest.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIMenuController.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace lumora::test;

namespace {

class Owner : public UITextViewDelegate {
public:
  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &, NSRange, const QString &) override {
    return !refuse;
  }
  void textViewDidChange(const UITextViewPtr &) override { ++changes; }
  void textViewDidChangeSelection(const UITextViewPtr &) override { ++selections; }
  bool refuse = false;
  int changes = 0;
  int selections = 0;
};

class LMRRichTextViewTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    window->makeKeyAndVisible();
    view = LMRRichTextView::make(CGRectMake(10, 10, 300, 400));
    view->setFont(UIFont::systemFontOfSize(16));
    window->addSubview(view);
    view->setDelegate(owner);
    ASSERT_TRUE(view->becomeFirstResponder());
  }
  void TearDown() override {
    (void)window->endEditing(true);
    advance(1);
    UIKeyboard::reset();
    UIMenuController::sharedMenuController()->reset();
    TouchWindowTest::TearDown();
  }
  void show(const QStringList &lines, NSRange selection) {
    view->setAttributedText(listText(lines));
    view->setSelectedRange(selection);
  }
  static void send(const char *action) {
    UIApplication::sharedApplication()->sendActionToFromForEvent(QString::fromLatin1(action), nullptr, nullptr,
                                                                 nullptr);
  }
  // The view's text as lines, markers shown.
  QStringList lines() const { return view->text().split(u'\n'); }

  LMRRichTextViewPtr view;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

const QString B = QStringLiteral("\t\u2022\t");

} // namespace

// Return, Backspace, typing and pasting inside and around lists, as a teacher presses them.
TEST_F(LMRRichTextViewTest, ListEditingByKeys) {
  enum Key { Return, Backspace, TypeX, PasteLines };
  struct Case {
    const char *what;
    QStringList before;
    NSRange selection;
    Key key;
    QStringList after;
    NSUInteger caret;
  };
  const Case cases[] = {
      {"return after item 1", {"\t1.\tone", "\t2.\ttwo", "\t3.\tthree"}, {7, 0}, Return,
       {"\t1.\tone", "\t2.\t", "\t3.\ttwo", "\t4.\tthree"}, 12},
      {"return right after the marker", {B + "one"}, {3, 0}, Return, {B, B + "one"}, 7},
      {"return mid item", {"\t1.\tone", "\t2.\ttwo"}, {6, 0}, Return, {"\t1.\ton", "\t2.\te", "\t3.\ttwo"}, 11},
      {"return in an empty numbered item", {"\t1.\ta", "\t2.\t", "\t3.\tb"}, {10, 0}, Return,
       {"\t1.\ta", "", "\t1.\tb"}, 6},
      {"return in an empty item ending the text", {B + "a", B}, {8, 0}, Return, {B + "a", "", ""}, 5},
      {"return in an empty first item", {B, "x"}, {3, 0}, Return, {"", "x"}, 0},
      {"paste of lines splits the item at the caret", {B + "ab"}, {4, 0}, PasteLines, {B + "ax", B + "y", B + "zb"},
       15},
      {"backspace joins item 2 to item 1", {"\t1.\tone", "\t2.\ttwo", "\t3.\tthree"}, {12, 0}, Backspace,
       {"\t1.\tonetwo", "\t2.\tthree"}, 7},
      {"backspace on the first paragraph's marker", {B + "one", "x"}, {3, 0}, Backspace, {"one", "x"}, 0},
      {"backspace on the last item adds no paragraph", {"a", B + "b"}, {5, 0}, Backspace, {"ab"}, 1},
      {"deleting the break before a list and its first item", {"x", "\t1.\ta", "\t2.\tb"}, {1, 6}, Backspace,
       {"x", "\t1.\tb"}, 1},
      {"typing over a selection with a line feed", {"ab", "cd"}, {1, 3}, TypeX, {"axd"}, 2},
      {"return in an ordinary paragraph", {"ab"}, {1, 0}, Return, {"a", "b"}, 2},
      {"typing inside an item", {"\t1.\tab"}, {5, 0}, TypeX, {"\t1.\taxb"}, 6},
  };
  UIEventGenerator keys(window);
  for (const Case &c : cases) {
    show(c.before, c.selection);
    owner->changes = 0;
    switch (c.key) {
    case Return: keys.pressReturn(); break;
    case Backspace: keys.backspace(); break;
    case TypeX: keys.typeText(QStringLiteral("x")); break;
    case PasteLines: keys.paste(QStringLiteral("x\ny\nz")); break;
    }
    EXPECT_EQ(lines(), c.after) << c.what;
    EXPECT_EQ(view->selectedRange().location, c.caret) << c.what;
    EXPECT_EQ(view->selectedRange().length, 0u) << c.what;
    // Every edit reaches the owner, also those the view applies itself.
    EXPECT_EQ(owner->changes, 1) << c.what;
  }
}

// A new item made by Return stays a list item: its text exports inside the list.
TEST_F(LMRRichTextViewTest, ReturnAtTheEndOfAnImportedListAddsAnItem) {
  view->setAttributedText(LMR::attributedStringByConvertingHTML("<ul><li>one</li><li>two</li></ul>", editorAttributes()));
  view->setSelectedRange({view->text().size() > 0 ? NSUInteger(view->text().size()) : 0, 0});
  UIEventGenerator keys(window);
  keys.pressReturn();
  keys.typeText(QStringLiteral("three"));
  EXPECT_EQ(view->htmlString(), "<ul><li>one</li><li>two</li><li>three</li></ul>");
}

// The caret never rests inside a marker; a selection that began there keeps its end.
TEST_F(LMRRichTextViewTest, CaretStaysOutOfMarkers) {
  show({"intro", B + "abc"}, {0, 0});
  UIEventGenerator touches(window);
  // A tap at the very left of the item's line, on its leading tab.
  const CGRect line = view->firstRectForRange(view->textRangeFromRange({6, 1}));
  touches.tap(view->convertPointToView({1, CGRectGetMidY(line)}, nullptr));
  EXPECT_EQ(view->selectedRange().location, 9u);
  EXPECT_EQ(view->selectedRange().length, 0u);

  view->setSelectedRange({7, 4});
  EXPECT_EQ(view->selectedRange().location, 9u);
  EXPECT_EQ(view->selectedRange().length, 2u);
  view->setSelectedRange({7, 1});
  EXPECT_EQ(view->selectedRange().location, 9u);
  EXPECT_EQ(view->selectedRange().length, 0u);
}

// The two toggles and renumbering.
TEST_F(LMRRichTextViewTest, ListToggles) {
  struct Case {
    const char *what;
    QStringList before;
    NSUInteger caret;
    const char *action;
    QStringList after;
    NSUInteger caretAfter;
  };
  const Case cases[] = {
      {"bullet on a bullet", {B + "a"}, 4, "toggleBulletList:", {B + "a"}, 4},
      {"bullet on item 1 renumbers the rest", {"\t1.\ta", "\t2.\tb", "\t3.\tc"}, 5, "toggleBulletList:",
       {B + "a", "\t1.\tb", "\t2.\tc"}, 4},
      {"bullet on an ordinary paragraph", {"a"}, 1, "toggleBulletList:", {B + "a"}, 4},
      {"numbered below item 3", {"\t1.\ta", "\t2.\tb", "\t3.\tc", "d"}, 19, "toggleNumberedList:",
       {"\t1.\ta", "\t2.\tb", "\t3.\tc", "\t4.\td"}, 23},
      {"numbered on a numbered item", {"\t2.\ta"}, 5, "toggleNumberedList:", {"\t2.\ta"}, 5},
      {"numbered on a bullet", {B + "a", "\t5.\tb"}, 4, "toggleNumberedList:", {"\t1.\ta", "\t2.\tb"}, 5},
      {"item 0 stops renumbering", {"a", "\t7.\tb", "\t0.\tc", "\t9.\td"}, 0, "toggleNumberedList:",
       {"\t1.\ta", "\t2.\tb", "\t0.\tc", "\t9.\td"}, 4},
  };
  for (const Case &c : cases) {
    show(c.before, {c.caret, 0});
    owner->changes = 0;
    send(c.action);
    EXPECT_EQ(lines(), c.after) << c.what;
    EXPECT_EQ(view->selectedRange().location, c.caretAfter) << c.what;
    EXPECT_EQ(owner->changes, 0) << c.what << ": a toggle alone does not tell the owner";
  }
}

// The edit menu: style entries only over a selection, list entries always, nothing foreign; the
// styles toggle by the first run.
TEST_F(LMRRichTextViewTest, EditMenuAndStyles) {
  QGuiApplication::clipboard()->clear();
  const auto menu = UIMenuController::sharedMenuController();
  const QStringList lists{"toggleBulletList:", "toggleNumberedList:"};
  view->setText(QStringLiteral("plain words"));
  view->setSelectedRange({2, 0});
  EXPECT_FALSE(view->canPerformActionWithSender("boldText:", nullptr));
  EXPECT_FALSE(view->canPerformActionWithSender("_someoneElses:", nullptr));
  for (const QString &a : lists) EXPECT_TRUE(view->canPerformActionWithSender(a, nullptr));

  UIEventGenerator touches(window);
  const CGRect word = view->firstRectForRange(view->textRangeFromRange({0, 5}));
  touches.doubleTap(view->convertPointToView({CGRectGetMidX(word), CGRectGetMidY(word)}, nullptr));
  ASSERT_EQ(view->selectedRange().length, 5u);
  ASSERT_TRUE(menu->isMenuVisible());
  EXPECT_EQ(menu->visibleActions(),
            (QStringList{"selectAll:", "cut:", "copy:", "boldText:", "italicText:", "underlineText:",
                         "highlightSelectedText:", "strikethroughText:", "toggleBulletList:", "toggleNumberedList:"}));
  EXPECT_EQ(menu->visibleTitles().mid(3), (QStringList{"B", "i", "U", "Highlight", "Strike", "\u25C9", "1.2.3."}));

  // Bold through the menu, then off again; the size stays.
  const QString before = view->htmlString();
  ASSERT_TRUE(menu->performItemAtIndex(3));
  EXPECT_EQ(view->htmlString(), "<strong>plain</strong> words");
  EXPECT_NE(before, view->htmlString()) << "the kept export was dropped";
  send("boldText:");
  EXPECT_EQ(view->textStorage()->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>()->pointSize(), 16);
  EXPECT_EQ(view->htmlString(), "plain words");

  // Italic whose first run is italic comes off the whole selection.
  view->setSelectedRange({0, 3});
  send("italicText:");
  view->setSelectedRange({0, 11});
  send("italicText:");
  EXPECT_EQ(view->htmlString(), "plain words");
  send("highlightSelectedText:");
  send("underlineText:");
  send("strikethroughText:");
  EXPECT_EQ(view->htmlString().toStdString(),
            "<span style=\"text-decoration: underline;\"><span style=\"text-decoration: line-through;\"><span "
            "style=\"background-color: yellow;\">plain words</span></span></span>");
  EXPECT_EQ(owner->changes, 7);

  // Bold over mixed fonts follows the first run.
  view->setText(QStringLiteral("ab"));
  view->textStorage()->addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(16)), {1, 1});
  view->setSelectedRange({0, 2});
  send("boldText:");
  EXPECT_EQ(view->htmlString(), "<strong>ab</strong>");
}

// Arrow keys move by lines and by 10 points; the first line's up arrow stays on it. The caret
// helpers stay inside the text.
TEST_F(LMRRichTextViewTest, ArrowKeysAndCaretHelpers) {
  view->setText(QStringLiteral("first line\nsecond line\nthird"));
  view->setSelectedRange({3, 0});
  UIEventGenerator keys(window);
  keys.pressKey(UIKeyInputUpArrow);
  EXPECT_LE(view->selectedRange().location, 10u) << "still on the first line";
  keys.pressKey(UIKeyInputDownArrow);
  EXPECT_GE(view->selectedRange().location, 11u);
  EXPECT_LE(view->selectedRange().location, 22u);
  const NSUInteger onSecond = view->selectedRange().location;
  keys.pressKey(UIKeyInputRightArrow);
  const NSUInteger right = view->selectedRange().location;
  EXPECT_GT(right, onSecond);
  keys.pressKey(UIKeyInputLeftArrow);
  EXPECT_LT(view->selectedRange().location, right);
  keys.pressKey(UIKeyInputRightArrow, UIKeyModifierShift);
  EXPECT_EQ(view->selectedRange().length, 1u) << "shift still extends the selection";

  view->setSelectedRange({25, 3});
  view->moveCursorToLocation(1000);
  EXPECT_EQ(view->selectedRange().location, NSUInteger(view->text().size()));
  view->setSelectedRange({2, 3});
  view->changeSelectionByDelta(-10);
  EXPECT_EQ(view->selectedRange().location, 0u);
  EXPECT_EQ(view->selectedRange().length, 3u);
  view->changeSelectionByDelta(1000);
  EXPECT_EQ(view->selectedRange().location, NSUInteger(view->text().size()));
  EXPECT_EQ(view->selectedRange().length, 0u);
}

// The kept export: the same string until a change; a refused edit changes nothing and keeps it.
TEST_F(LMRRichTextViewTest, KeptExportAndRefusedEdits) {
  show({B + "a"}, {4, 0});
  const QString html = view->htmlString();
  EXPECT_EQ(html, "<ul><li>a</li></ul>");
  view->textStorage()->replaceCharactersInRange({3, 1}, QStringLiteral("z"));
  EXPECT_EQ(view->htmlString(), html) << "kept until the view hears of a change";
  owner->refuse = true;
  UIEventGenerator keys(window);
  keys.pressReturn();
  keys.typeText(QStringLiteral("q"));
  EXPECT_EQ(view->text(), B + "z");
  EXPECT_EQ(view->htmlString(), html);
  owner->refuse = false;
  keys.typeText(QStringLiteral("q"));
  EXPECT_EQ(view->htmlString(), "<ul><li>zq</li></ul>");
}

// Links made in code, and a tapped link opened only under the open-URL policy.
TEST_F(LMRRichTextViewTest, Links) {
  view->setText(QStringLiteral("see "));
  view->createLinkWithURLAtRange(QStringLiteral("site"), NSURL::URLWithString("https://example.org"), {4, 0});
  EXPECT_EQ(view->text(), "see site ");
  EXPECT_EQ(view->htmlString(), "see <a href= \"https://example.org\" target= \"_blank \" data-mce-href= "
                                "\"https://example.org\">site</a> ");
  view->removeLinkAtRange({4, 4});
  EXPECT_EQ(view->htmlString(), "see site ");
  EXPECT_EQ(owner->changes, 2);
}

// The editor as a teacher sees it: every style, a bulleted and a numbered list, read from HTML.
TEST_F(LMRRichTextViewTest, EditorWithStylesAndListsPicture) {
  (void)view->resignFirstResponder();
  view->setAttributedText(LMR::attributedStringByConvertingHTML(
      "Week <strong>one</strong> <em>reading</em>, <span style=\"text-decoration: underline;\">due</span> "
      "<span style=\"text-decoration: line-through;\">Friday</span> <span style=\"background-color: yellow;\">"
      "Monday</span><br><ul><li>Chapter 1</li><li>Chapter 2</li></ul><ol><li>Read</li><li>Summarise</li>"
      "<li>Discuss</li></ol>",
      editorAttributes()));
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("rich-text-editor"), QStringLiteral("teacher")));
}
