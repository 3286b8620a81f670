#include "TouchWindowTest.h"

#include "Controllers/Teacher/Info/EDInfoOutlineEditorCell.h"
#include "Services/Pasteboard/UIPasteboard.h"
#include "Teacher/LMRTopic.h"

#include "UIKit/UIEventGenerator.h"

using namespace lumora::test;

namespace {

// Records what the row asks of the editor; an add request is carried out as the editor would
// (the row shows its new text), so the row's own caret handling can be seen.
class Requests : public EDInfoOutlineEditorCellDelegate {
public:
  void infoOutlineEditorCellDidChangeTopicName(const EDInfoOutlineEditorCellPtr &, const QString &name) override {
    names << name;
  }
  void infoOutlineEditorCellShouldDeleteCellWithText(const EDInfoOutlineEditorCellPtr &, const QString &text) override {
    deletes << text;
  }
  void infoOutlineEditorCellShouldAddTopicAfterCell(const EDInfoOutlineEditorCellPtr &cell, const QString &text,
                                                    const QString &current, bool toEnd) override {
    adds.push_back({text, current, toEnd});
    cell->setName(current);
  }
  struct Add {
    QString text, current;
    bool toEnd;
    bool operator==(const Add &) const = default;
  };
  QStringList names, deletes;
  std::vector<Add> adds;
};

class EDInfoOutlineEditorCellTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    window->makeKeyAndVisible();
    cell = std::make_shared<EDInfoOutlineEditorCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
    cell->setFrame(CGRectMake(0, 0, 320, 60));
    cell->setDelegate(requests);
    cell->setEditingAnimated(true, false);
    window->addSubview(cell);
    window->layoutIfNeeded();
  }
  // The row reading `text`, the caret (or selection) placed, ready for keys.
  void start(const QString &text, NSRange selection) {
    cell->setName(text);
    ASSERT_TRUE(cell->becomeFirstResponder());
    cell->textView()->setSelectedRange(selection);
    requests->names.clear();
  }
  NSRange caret() { return cell->textView()->selectedRange(); }

  EDInfoOutlineEditorCellPtr cell;
  std::shared_ptr<Requests> requests = std::make_shared<Requests>();
  UIEventGenerator gen{nullptr};
};

} // namespace

// Return splits the row at the caret (after deleting a selection); the line feed never goes in.
TEST_F(EDInfoOutlineEditorCellTest, ReturnSplitsAtTheCaret) {
  struct Case {
    const char *name;
    const char *text;
    NSRange selection;
    Requests::Add add;
  } cases[] = {
      {"inside", "Hello", NSMakeRange(3, 0), {"lo", "Hel", false}},
      {"at the end", "Hello", NSMakeRange(5, 0), {"", "Hello", false}},
      {"over a selection", "Hello there", NSMakeRange(2, 3), {" there", "He", false}},
  };
  gen = UIEventGenerator(window);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    requests->adds.clear();
    start(QString::fromLatin1(c.text), c.selection);
    gen.pressReturn();
    ASSERT_EQ(requests->adds.size(), 1u);
    EXPECT_EQ(requests->adds[0], c.add);
    EXPECT_EQ(cell->name(), c.add.current) << "no line feed inserted";
    EXPECT_EQ(caret().location, NSUInteger(c.add.current.size())) << "the row's caret at its end";
  }
}

// Pastes: a single line goes in at the caret; several lines (split at every line-break character)
// become an add request whose caret goes to the end of the last row; white space over a
// selection only deletes it.
TEST_F(EDInfoOutlineEditorCellTest, PastesOfOneAndOfSeveralLines) {
  struct Case {
    const char *name;
    const char16_t *text;
    NSRange selection;
    const char16_t *pasted;
    const char16_t *rowText;            // the row afterwards
    std::optional<Requests::Add> add;   // the add request, when there is one
    NSUInteger caret;
  } cases[] = {
      {"one line, in the middle", u"abef", NSMakeRange(2, 0), u"cd", u"abcdef", std::nullopt, 4},
      {"three lines into an empty row", u"", NSMakeRange(0, 0), u"one\ntwo\nthree", u"one",
       Requests::Add{"two\nthree", "one", true}, 3},
      {"a trailing break", u"", NSMakeRange(0, 0), u"one\n", u"one", Requests::Add{"", "one", true}, 3},
      {"the row's tail follows the last line", u"XY", NSMakeRange(1, 0), u"a\nb", u"Xa",
       Requests::Add{"bY", "Xa", true}, 2},
      {"CRLF breaks twice", u"", NSMakeRange(0, 0), u"a\r\nb", u"a", Requests::Add{"\nb", "a", true}, 1},
      {"U+2028 breaks", u"", NSMakeRange(0, 0), u"a\u2028b", u"a", Requests::Add{"b", "a", true}, 1},
      {"white space over a selection", u"keep this", NSMakeRange(4, 5), u"  \t ", u"keep", std::nullopt, 4},
  };
  gen = UIEventGenerator(window);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    requests->adds.clear();
    start(QString::fromUtf16(c.text), c.selection);
    gen.paste(QString::fromUtf16(c.pasted));
    EXPECT_EQ(cell->name(), QString::fromUtf16(c.rowText));
    if (c.add) {
      ASSERT_EQ(requests->adds.size(), 1u);
      EXPECT_EQ(requests->adds[0].text, c.add->text);
      EXPECT_EQ(requests->adds[0].current, c.add->current);
      EXPECT_TRUE(requests->adds[0].toEnd);
    } else {
      EXPECT_TRUE(requests->adds.empty());
      ASSERT_FALSE(requests->names.isEmpty()) << "the topic's name follows";
      EXPECT_EQ(requests->names.last(), QString::fromUtf16(c.rowText));
    }
    EXPECT_EQ(caret(), NSMakeRange(c.caret, 0));
  }
  // The edit menu's Paste reads the general pasteboard.
  UIPasteboard::useMemoryPasteboard(true);
  UIPasteboard::generalPasteboard()->setString(QStringLiteral("one\ntwo"));
  requests->adds.clear();
  start(QString(), NSMakeRange(0, 0));
  cell->textView()->paste(nullptr);
  EXPECT_EQ(cell->name(), "one");
  ASSERT_EQ(requests->adds.size(), 1u);
  EXPECT_EQ(requests->adds[0].text, "two");
  UIPasteboard::generalPasteboard()->setString(QString());
  UIPasteboard::useMemoryPasteboard(false);
}

// Backspace at the very start asks to delete the row with its text; with a selection it deletes
// the selection instead.
TEST_F(EDInfoOutlineEditorCellTest, BackspaceAtTheStart) {
  gen = UIEventGenerator(window);
  start(QStringLiteral("def"), NSMakeRange(0, 0));
  gen.backspace();
  EXPECT_EQ(requests->deletes, QStringList{"def"});
  EXPECT_EQ(cell->name(), "def");

  requests->deletes.clear();
  start(QStringLiteral("def"), NSMakeRange(0, 2));
  gen.backspace();
  EXPECT_TRUE(requests->deletes.isEmpty());
  EXPECT_EQ(cell->name(), "f");
  EXPECT_EQ(requests->names.last(), "f");
}

// 35 points for no name and for a blank one (one 20-point line and 15); a longer name wraps
// within the text width, which is narrower in edit mode and at deeper levels.
TEST_F(EDInfoOutlineEditorCellTest, HeightsForTopics) {
  const auto topic = [](const QString &name, int level) {
    auto t = std::make_shared<LMRTopic>();
    if (!name.isNull()) t->setName(name);
    t->setIndentationLevel(level);
    return t;
  };
  EXPECT_EQ(EDInfoOutlineEditorCell::heightForTopic(nullptr, 700, true), 35);
  EXPECT_EQ(EDInfoOutlineEditorCell::heightForTopic(topic(QString(), 0), 700, true), 35);
  EXPECT_EQ(EDInfoOutlineEditorCell::heightForTopic(topic(QStringLiteral("   "), 0), 700, true), 35);
  EXPECT_EQ(EDInfoOutlineEditorCell::heightForTopic(topic(QStringLiteral("Cells"), 2), 700, false), 35);
  const QString longName = QStringLiteral("The structure of the cell and the membranes around it, in some detail");
  const CGFloat viewing = EDInfoOutlineEditorCell::heightForTopic(topic(longName, 0), 400, false);
  const CGFloat editing = EDInfoOutlineEditorCell::heightForTopic(topic(longName, 0), 400, true);
  const CGFloat deeper = EDInfoOutlineEditorCell::heightForTopic(topic(longName, 2), 400, true);
  EXPECT_GT(viewing, 35);
  EXPECT_EQ(std::fmod(viewing - 15, 20), 0) << "whole 20-point lines";
  EXPECT_GE(editing, viewing);
  EXPECT_GT(deeper, editing);
}

// The layout places the number, the text and the grabber by the level; the grabber shows only
// in edit mode; writing the caret offset -1 puts it at the end.
TEST_F(EDInfoOutlineEditorCellTest, LayoutByLevelAndMode) {
  cell->setIndentationLevel(2);
  cell->setName(QStringLiteral("Reading"));
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->outlineNumberLabel()->frame(), CGRectMake(70, 1, 62, 34));
  const CGFloat w = cell->contentView()->bounds().size.width;
  EXPECT_EQ(cell->textView()->UIView::frame(), CGRectMake(140, 0, w - 70 - 100 - 70, 60));
  EXPECT_EQ(cell->grabberImageView()->frame().origin.x, w - 100 + 8);
  EXPECT_FALSE(cell->grabberImageView()->isHidden());
  EXPECT_TRUE(cell->textView()->isEditable());
  cell->setEditingAnimated(false, false);
  cell->layoutIfNeeded();
  EXPECT_TRUE(cell->grabberImageView()->isHidden());
  EXPECT_FALSE(cell->textView()->isEditable());
  EXPECT_EQ(cell->textView()->UIView::frame().size.width, cell->contentView()->bounds().size.width - 70 - 50 - 70);
  cell->setCursorOffset(-1);
  EXPECT_EQ(caret(), NSMakeRange(7, 0));
  cell->setCursorOffset(2);
  EXPECT_EQ(caret(), NSMakeRange(2, 0));
}
