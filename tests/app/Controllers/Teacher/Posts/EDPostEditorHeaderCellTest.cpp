// The post editor's first row over a course in the teacher session: the topic list of top-level
// topics, the title and topic written into the post with the editor's validation, the message's
// placeholder, and the layout's one set of constraints.

#include "../TeacherTaps.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Posts/EDPostEditorHeaderCell.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"

using namespace lumora::test;

namespace {

class EDPostEditorHeaderCellTest_Editor : public EDPostEditorHeaderCellDelegate {
public:
  void scrollRectToVisibleInViewVerticalPadding(const CGRect &, const UIViewPtr &, CGFloat padding) override {
    scrolls.push_back(padding);
  }
  void scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(const CGRect &, const UIViewPtr &, CGFloat,
                                                                     bool) override {}
  void setScrollEnabled(bool) override {}
  void validate() override { ++validations; }
  void resignFirstResponders() override { ++resigns; }
  std::vector<CGFloat> scrolls;
  int validations = 0;
  int resigns = 0;
};

QVariantMap EDPostEditorHeaderCellTest_topic(const char *id, const char *name, int level, int rank) {
  return {{"externalId", QLatin1String(id)}, {"name", QLatin1String(name)}, {"indentationLevel", level},
          {"rank", rank}};
}

class EDPostEditorHeaderCellTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
    const QVariantMap course{
        {"externalId", "C1"},
        {"topics", QVariantList{EDPostEditorHeaderCellTest_topic("T2", "Cells", 0, 2),
                                EDPostEditorHeaderCellTest_topic("T1a", "Membranes", 1, 1),
                                EDPostEditorHeaderCellTest_topic("T1", "Atoms", 0, 1),
                                EDPostEditorHeaderCellTest_topic("T0", "Welcome", 0, 0)}}};
    const auto session = LMRQXSession::sharedInstance();
    session->teacherSessionData()->setCurrentFullCourse(
        session->objectMapper()->newObjectFromJSONObject<LMRCourse>(QVariant(course)));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 540, 600));
    window->makeKeyAndVisible();
    cell = EDPostEditorHeaderCell::make();
    cell->setDelegate(editor);
    window->addSubview(cell);
    cell->setFrame(CGRectMake(0, 0, 540, EDPostEditorHeaderCell::kHeight));
    window->layoutIfNeeded();
    gen = UIEventGenerator(window);
  }
  void TearDown() override {
    if (const auto list = cell->topicSelectionViewController()) list->popover()->dismissPopoverAnimated(false);
    cell.reset();
    window.reset();
    LMRQXSession::setSharedInstance(nullptr);
    TouchWindowTest::TearDown();
  }
  void tap(const UIViewPtr &view) {
    tapMiddleOfView(view, [this](double s) { advance(s); });
    advance(0.5);
  }

  std::shared_ptr<EDPostEditorHeaderCellTest_Editor> editor = std::make_shared<EDPostEditorHeaderCellTest_Editor>();
  EDPostEditorHeaderCellPtr cell;
  UIEventGenerator gen{nullptr};
};

} // namespace

TEST_F(EDPostEditorHeaderCellTest, TheTopicListOffersTopLevelTopicsByRankAndTheChoiceReachesThePost) {
  auto post = std::make_shared<LMRPost>();
  post->setTopic(QStringLiteral("gone"));
  cell->setPost(post);
  EXPECT_EQ(cell->topicButton()->rightLabel()->text(), "Select a Topic");

  tap(cell->topicButton());
  const auto list = cell->topicSelectionViewController();
  ASSERT_TRUE(list);
  EXPECT_EQ(editor->resigns, 1);
  EXPECT_EQ(list->options(), (QStringList{"Welcome", "Atoms", "Cells"}));
  EXPECT_EQ(list->selectedIndex(), -1);
  EXPECT_TRUE(list->popover()->isPopoverVisible());

  list->delegate()->selectionViewControllerDidSelectItemAtIndex(list, 2);
  EXPECT_EQ(post->topic(), "T2");
  EXPECT_EQ(cell->topicButton()->rightLabel()->text(), "Cells");
  EXPECT_EQ(editor->validations, 1);
  list->popover()->dismissPopoverAnimated(false);

  // The list opens anew with the post's topic marked.
  tap(cell->topicButton());
  ASSERT_NE(cell->topicSelectionViewController(), list);
  EXPECT_EQ(cell->topicSelectionViewController()->selectedIndex(), 2);

  // A post whose topic is known shows its name at once.
  auto other = std::make_shared<LMRPost>();
  other->setTopic(QStringLiteral("T1"));
  const auto fresh = EDPostEditorHeaderCell::make();
  fresh->setPost(other);
  EXPECT_EQ(fresh->topicButton()->rightLabel()->text(), "Atoms");
}

TEST_F(EDPostEditorHeaderCellTest, TypingTheTitleWritesThePostAndReturnMovesIntoTheMessage) {
  auto post = std::make_shared<LMRPost>();
  cell->setPost(post);
  const auto &field = cell->titleTextField()->rightTextField();
  tap(field);
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_EQ(editor->scrolls, (std::vector<CGFloat>{5}));
  gen.typeText(QStringLiteral("Lab"));
  EXPECT_EQ(post->title(), "Lab");
  EXPECT_EQ(editor->validations, 3);

  // Return hands the keyboard to the message, whose placeholder goes and whose text turns black.
  const auto &message = cell->messageTextView();
  EXPECT_EQ(message->text(), "Write your message here");
  gen.pressReturn();
  EXPECT_FALSE(field->isFirstResponder());
  ASSERT_TRUE(message->isFirstResponder());
  EXPECT_EQ(message->text(), "");
  EXPECT_TRUE(message->textColor()->isEqual(UIColor::blackColor()));
  EXPECT_EQ(post->title(), "Lab");

  // Left empty, the placeholder comes back in light grey; the post never gets the message.
  EXPECT_TRUE(cell->resignFirstResponder());
  EXPECT_EQ(message->text(), "Write your message here");
  const auto colour = message->attributedText()->attributesAtIndex(0).value(NSForegroundColorAttributeName);
  EXPECT_TRUE(colour.value<UIColorPtr>()->isEqual(UIColor::lightGrayColor()));
  EXPECT_TRUE(post->message().isNull());
}

TEST_F(EDPostEditorHeaderCellTest, StoredMessagesShowConvertedOrAsThePlaceholder) {
  struct Case {
    const char *message;
    const char *shown;
    bool placeholder;
  };
  for (const Case &c : {Case{"", "Write your message here", true}, Case{" \n\t", "Write your message here", true},
                        Case{"<b>Read</b> this", "Read this", false},
                        // A stored text equal to the placeholder's is still emptied when editing begins.
                        Case{"Write your message here", "Write your message here", false}}) {
    SCOPED_TRACE(c.message);
    auto post = std::make_shared<LMRPost>();
    post->setMessage(QString::fromUtf8(c.message));
    cell->setPost(post);
    const auto &message = cell->messageTextView();
    EXPECT_EQ(message->text(), c.shown);
    if (c.placeholder) {
      const auto colour = message->attributedText()->attributesAtIndex(0).value(NSForegroundColorAttributeName);
      EXPECT_TRUE(colour.value<UIColorPtr>()->isEqual(UIColor::lightGrayColor()));
    }
    tap(message);
    ASSERT_TRUE(message->isFirstResponder());
    EXPECT_EQ(message->text(), c.placeholder || QString::fromUtf8(c.message) == c.shown ? "" : c.shown);
    cell->resignFirstResponder();
  }
}

TEST_F(EDPostEditorHeaderCellTest, LayoutKeepsOneSetOfConstraintsAndStacksTheRow) {
  const auto &content = cell->contentView();
  const auto count = content->constraints().size();
  EXPECT_GT(count, 0u);
  for (const CGFloat width : {540.0, 700.0}) {
    cell->setFrame(CGRectMake(0, 0, width, EDPostEditorHeaderCell::kHeight));
    window->layoutIfNeeded();
    EXPECT_EQ(content->constraints().size(), count);
    EXPECT_EQ(cell->basicInfoContainer()->frame(), CGRectMake(0, 32, width, 88));
    EXPECT_EQ(cell->topicButton()->frame().size.height, 44);
    EXPECT_EQ(cell->messageTextView()->UIView::frame().size.width, width);
    EXPECT_GE(cell->messageLabel()->frame().origin.y, CGRectGetMaxY(cell->basicInfoContainer()->frame()) + 32);
    const CGRect assignments = cell->assignmentsLabel()->frame();
    EXPECT_EQ(assignments.size.height, 16);
    EXPECT_EQ(CGRectGetMaxY(assignments), EDPostEditorHeaderCell::kHeight - 5);
    EXPECT_EQ(assignments.origin.y, CGRectGetMaxY(cell->messageTextView()->UIView::frame()) + 29);
  }
}
