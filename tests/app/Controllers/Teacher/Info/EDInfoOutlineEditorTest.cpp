// The outline editor over course C1 of the fixture's teacher pod: loading, numbering, the editing
// commands on the real table, and the save round trip.

#include "../../../Teacher/TeacherCourseWithStudentCopyTest.h"

#include "Controllers/Teacher/Info/EDInfoOutlineEditorViewController.h"

#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Foundation/NSJSONSerialization.h"
#include "QuartzCore/CACompositor.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDTopic.h"
#include "Foundation/NSLocalizedString.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRPage.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

namespace {

class Host : public EDPageEditDelegate {
public:
  void didUpdatePage(const std::shared_ptr<LMRPage> &page) override { updated.push_back(page); }
  void didAddNewPage(const std::shared_ptr<LMRPage> &) override {}
  void didErrorOnUpdate(const NSErrorPtr &) override { ++errors; }
  void addActivityIndicatorWithTitle(const QString &title) override { titles << title; }
  void removeActivityIndicator() override { titles << QStringLiteral("-"); }
  std::vector<std::shared_ptr<LMRPage>> updated;
  int errors = 0;
  QStringList titles;
};

QVariantMap EDInfoOutlineEditorTest_topic(const char *id, const char *name, int level, int rank) {
  return {{"externalId", QLatin1String(id)}, {"name", QLatin1String(name)}, {"indentationLevel", level},
          {"rank", rank},                    {"course", "C1"},              {"description", "d"}};
}

std::vector<LMRListTopicPtr> EDInfoOutlineEditorTest_levels(const std::vector<int> &levels) {
  std::vector<LMRListTopicPtr> topics;
  for (const int level : levels)
    topics.push_back(LMRListTopic::initWithIndentationLevel(level));
  return topics;
}

class EDInfoOutlineEditorTest : public TeacherCourseWithStudentCopyTest {
protected:
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    if (window) window->setRootViewController(nullptr);
    window.reset();
    editor.reset();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    platform::resetTouches();
    TeacherCourseWithStudentCopyTest::TearDown();
  }

  // C1 with these topics and format, fetched into the session, the editor showing it on a tablet.
  void open(const QVariantList &topics, const QVariant &format) {
    teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) {
      r["topics"] = topics;
      if (format.isValid()) r["outlineNumberFormat"] = format;
    });
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({course});
    data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(*teachers->course(QStringLiteral("C1")))));
    processEvents();
    server->clearRequests();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    editor = std::make_shared<EDInfoOutlineEditorViewController>();
    editor->setDelegate(host);
    auto page = std::make_shared<LMRPage>();
    page->setPageType(QStringLiteral("outline"));
    editor->setPage(page);
    window->setRootViewController(editor);
    window->makeKeyAndVisible();
    editor->reloadInfoPageData();
    window->layoutIfNeeded();
    gen = UIEventGenerator(window);
  }
  // Each row as "number name/level", from the cells the table shows.
  QStringList rows() {
    window->layoutIfNeeded();
    QStringList shown;
    const auto table = editor->tableView();
    for (NSInteger row = 0; row < table->numberOfRowsInSection(0); ++row) {
      const auto cell = cellAt(row);
      if (!cell) {
        shown << QStringLiteral("?");
        continue;
      }
      shown << QStringLiteral("%1 %2/%3").arg(cell->outlineNumber(), cell->name()).arg(cell->indentationLevel());
    }
    return shown;
  }
  EDInfoOutlineEditorCellPtr cellAt(NSInteger row) {
    editor->tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<EDInfoOutlineEditorCell>(
        editor->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
  }
  // The caret into a row, as a tap on its text puts it.
  void caretInto(NSInteger row, int offset) {
    const auto cell = cellAt(row);
    ASSERT_TRUE(cell);
    gen.tapView(cell->textView());
    advance(0.5);
    ASSERT_TRUE(cell->isFirstResponder());
    cell->setCursorOffset(offset);
  }
  void tapItem(const UIBarButtonItemPtr &item) {
    ASSERT_TRUE(item->isEnabled());
    editor->performActionWithSenderForEvent(item->action(), item, nullptr);
    window->layoutIfNeeded();
  }
  // Done, and the answer and the refetch waited for.
  void saveAndWait() {
    const std::size_t before = host->updated.size();
    const int titlesBefore = int(host->titles.size());
    editor->save();
    ASSERT_TRUE(runUntil([&] { return int(host->titles.size()) >= titlesBefore + 2; }, 0)) << "the save ends";
    waitForOtherThreads();
    processEvents();
    (void)before;
    window->layoutIfNeeded();
  }
  QVariantList sentTopics() {
    for (const auto &r : podRequests())
      if (r.method == "PUT" && r.path == podPath(QStringLiteral("/courses/C1/outline")))
        return NSJSONSerialization::JSONObjectWithData(r.body).toMap().value("topics").toList();
    return {};
  }

  UIWindowPtr window;
  std::shared_ptr<EDInfoOutlineEditorViewController> editor;
  std::shared_ptr<Host> host = std::make_shared<Host>();
  UIEventGenerator gen{nullptr};
};

} // namespace

// Levels are only ever lowered: at most 2, never more than one below the topic above, the first
// at 0 and none below 0; the counters number each topic among its siblings.
TEST(EDInfoOutlinePositioning, LevelsAndCounters) {
  struct Case {
    std::vector<int> levels, expected;
  } cases[] = {
      {{1, 2, 2, 3}, {0, 1, 2, 2}}, {{2, 0}, {0, 0}}, {{0, 2, 2}, {0, 1, 2}},
      {{0, 1, 5}, {0, 1, 2}},       {{0, -1}, {0, 0}}, {{5}, {0}},
  };
  for (const Case &c : cases) {
    auto topics = EDInfoOutlineEditorTest_levels(c.levels);
    EDInfoOutlineEditorViewController::enforceTopicPositioningConstraints(topics);
    std::vector<int> levels;
    for (const auto &t : topics)
      levels.push_back(t->indentationLevel().toInt());
    EXPECT_EQ(levels, c.expected);
  }
  auto topics = EDInfoOutlineEditorTest_levels({0, 1, 2, 2, 1, 0});
  EDInfoOutlineEditorViewController::enforceTopicPositioningConstraints(topics);
  const QList<QList<NSInteger>> positions{{0}, {0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1}, {1}};
  for (std::size_t i = 0; i < topics.size(); ++i)
    EXPECT_EQ(topics[i]->position(), positions[qsizetype(i)]) << i;
}

// The numbers in each format, the 27th sibling at level 1 and the 110th topic at level 0.
TEST(EDInfoOutlinePositioning, NumbersInEachFormat) {
  auto topics = EDInfoOutlineEditorTest_levels({0, 1, 2, 2, 1, 0});
  EDInfoOutlineEditorViewController::enforceTopicPositioningConstraints(topics);
  const QStringList decimal{"1.", "1.1.", "1.1.1.", "1.1.2.", "1.2.", "2."};
  const QStringList alpha{"I.", "A.", "1.", "2.", "B.", "II."};
  for (std::size_t i = 0; i < topics.size(); ++i) {
    EXPECT_EQ(topics[i]->outlineNumberWithFormat(0), decimal[qsizetype(i)]);
    EXPECT_EQ(topics[i]->outlineNumberWithFormat(1), alpha[qsizetype(i)]);
    EXPECT_EQ(topics[i]->outlineNumberWithFormat(2), QString());
  }
  std::vector<int> wide(28, 1);
  wide[0] = 0;
  topics = EDInfoOutlineEditorTest_levels(wide);
  EDInfoOutlineEditorViewController::enforceTopicPositioningConstraints(topics);
  EXPECT_EQ(topics[26]->outlineNumberWithFormat(1), "Z.");
  EXPECT_EQ(topics[27]->outlineNumberWithFormat(1), "AA.");
  topics = EDInfoOutlineEditorTest_levels(std::vector<int>(110, 0));
  EDInfoOutlineEditorViewController::enforceTopicPositioningConstraints(topics);
  EXPECT_EQ(topics[109]->outlineNumberWithFormat(1), "CX.");
  EXPECT_EQ(topics[109]->outlineNumberWithFormat(0), "110.");
}

// Loading: the announcement topic is left out, the rest sorted by rank and renumbered 0…n−1 (the
// rows that show them), levels made valid; the format from the course.
TEST_F(EDInfoOutlineEditorTest, LoadsTheCoursesTopicsInRankOrder) {
  open({EDInfoOutlineEditorTest_topic("T3", "Review", 0, 30), EDInfoOutlineEditorTest_topic("OU_ANNOUNCE_C1", "News", 0, 1),
        EDInfoOutlineEditorTest_topic("T1", "Cells", 0, 10), EDInfoOutlineEditorTest_topic("T2", "Membranes", 5, 20),
        EDInfoOutlineEditorTest_topic("T4", "Later", -1, 40)},
       "mla");
  EXPECT_EQ(editor->outlineFormat(), 1);
  EXPECT_EQ(rows(), (QStringList{"I. Cells/0", "A. Membranes/1", "II. Review/0", "III. Later/0"}));
  for (std::size_t i = 0; i < editor->topics().size(); ++i)
    EXPECT_EQ(editor->topics()[i]->rank().toInt(), int(i));
  EXPECT_FALSE(editor->messageView()->isHidden() && editor->topics().empty());

  for (const auto &[format, code] : {std::pair<QVariant, int>{"dec", 0}, {"none", 2}, {QVariant(), 2}}) {
    teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) { r.remove("outlineNumberFormat"); });
    open({EDInfoOutlineEditorTest_topic("T1", "Cells", 0, 0)}, format);
    EXPECT_EQ(editor->outlineFormat(), code) << format.toString().toStdString();
  }
}

// Return, backspace, indent and outdent on the real table, with the buttons' states.
TEST_F(EDInfoOutlineEditorTest, EditingCommands) {
  open({EDInfoOutlineEditorTest_topic("T2", "abc", 0, 0), EDInfoOutlineEditorTest_topic("T5", "Hello", 0, 1)}, "dec");
  editor->setEditingAnimated(true, false);
  window->layoutIfNeeded();

  caretInto(1, 3);
  advance(1);
  EXPECT_GT(editor->keyboardRect().size.height, 0);
  EXPECT_EQ(editor->tableView()->contentInset().bottom, editor->keyboardRect().size.height)
      << "the rows stay clear of the keyboard";
  gen.pressReturn();
  EXPECT_EQ(rows(), (QStringList{"1. abc/0", "2. Hel/0", "3. lo/0"}));
  ASSERT_TRUE(cellAt(2)->isFirstResponder()) << "the new row takes the caret";
  EXPECT_EQ(cellAt(2)->textView()->selectedRange(), NSMakeRange(0, 0));
  EXPECT_TRUE(editor->indentButton()->isEnabled());
  EXPECT_FALSE(editor->outdentButton()->isEnabled()) << "level 0";

  tapItem(editor->indentButton());
  EXPECT_EQ(rows(), (QStringList{"1. abc/0", "2. Hel/0", "2.1. lo/1"}));
  EXPECT_TRUE(editor->outdentButton()->isEnabled());
  EXPECT_FALSE(editor->indentButton()->isEnabled()) << "never two below the topic above";
  editor->indentTapped();
  EXPECT_EQ(rows(), (QStringList{"1. abc/0", "2. Hel/0", "2.1. lo/1"}));
  tapItem(editor->outdentButton());
  EXPECT_EQ(rows(), (QStringList{"1. abc/0", "2. Hel/0", "3. lo/0"}));

  // Backspace at the start of "Hel" joins it to "abc", the caret at the join.
  caretInto(1, 0);
  gen.backspace();
  EXPECT_EQ(rows(), (QStringList{"1. abcHel/0", "2. lo/0"}));
  ASSERT_TRUE(cellAt(0)->isFirstResponder());
  EXPECT_EQ(cellAt(0)->textView()->selectedRange(), NSMakeRange(3, 0));
  EXPECT_FALSE(editor->indentButton()->isEnabled()) << "row 0";
}

// A topic with posts cannot be merged away: the alert says how many.
TEST_F(EDInfoOutlineEditorTest, BackspaceRefusedForATopicWithPosts) {
  open({EDInfoOutlineEditorTest_topic("T2", "Intro", 0, 0), EDInfoOutlineEditorTest_topic("T1", "Cells", 0, 1)}, "dec");
  editor->setEditingAnimated(true, false);
  window->layoutIfNeeded();
  caretInto(1, 0);
  gen.backspace();
  const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), NSLocalizedString(QStringLiteral("Cannot_Delete_Topic_Title")));
  EXPECT_EQ(alert->message(), NSLocalizedString(QStringLiteral("Cannot_Delete_Topic_One_Post")));
  EXPECT_EQ(rows(), (QStringList{"1. Intro/0", "2. Cells/0"}));
}

// Done sends the whole outline: blank topics without posts gone, a blank one with posts under its
// old name, new topics numbered new-1…, no position or original name; the refetched course loads
// the same rows. A failed save keeps editing and numbers again from new-1.
TEST_F(EDInfoOutlineEditorTest, SaveRoundTrip) {
  open({EDInfoOutlineEditorTest_topic("T1", "Cells", 0, 0), EDInfoOutlineEditorTest_topic("T2", "Tissues", 0, 1)},
       "dec");
  editor->setEditingAnimated(true, false);
  window->layoutIfNeeded();
  caretInto(1, 7);
  gen.pressReturn();
  gen.typeText(QStringLiteral("Organs"));
  tapItem(editor->indentButton());
  gen.pressReturn();            // a blank new topic: dropped by the save
  caretInto(0, 5);
  for (int i = 0; i < 5; ++i)
    gen.backspace();            // "Cells" blanked: it has a post, so it keeps its name
  EXPECT_EQ(rows(), (QStringList{"1. /0", "2. Tissues/0", "2.1. Organs/1", "2.2. /1"}));

  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/outline")),
                   FixtureFault::withStatus(500).once());
  saveAndWait();
  EXPECT_TRUE(editor->isEditing()) << "a failed save keeps editing";
  EXPECT_TRUE(host->updated.empty());
  const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_ERROR_TITLE")));
  alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
  processEvents();
  EXPECT_EQ(rows(), (QStringList{"1. Cells/0", "2. Tissues/0", "2.1. Organs/1"}));
  EXPECT_EQ(editor->topics()[2]->externalId(), "new-1");

  server->clearRequests();
  saveAndWait();
  const QVariantList sent = sentTopics();
  ASSERT_EQ(sent.size(), 3);
  QStringList names, ids;
  for (const auto &t : sent) {
    const QVariantMap topic = t.toMap();
    names << topic.value("name").toString();
    ids << topic.value("externalId").toString();
    EXPECT_FALSE(topic.contains("position"));
    EXPECT_FALSE(topic.contains("originalName"));
    EXPECT_EQ(topic.value("course"), "C1");
    EXPECT_FALSE(topic.value("description").toString().isEmpty());
  }
  EXPECT_EQ(names, (QStringList{"Cells", "Tissues", "Organs"}));
  EXPECT_EQ(ids, (QStringList{"T1", "T2", "new-1"})) << "numbered again from new-1";
  EXPECT_FALSE(editor->isEditing());
  ASSERT_EQ(host->updated.size(), 1u);

  editor->reloadInfoPageData();
  EXPECT_EQ(rows(), (QStringList{"1. Cells/0", "2. Tissues/0", "2.1. Organs/1"}));
  EXPECT_NE(editor->topics()[2]->externalId(), "new-1") << "the server's id";
}

// The teacher renames a topic, indents another and switches to alphanumeric numbering; the
// student's next sync of the same course holds the same names, levels and format.
TEST_F(EDInfoOutlineEditorTest, TheStudentsNextSyncReceivesTheOutline) {
  holdOnTheStudentSide();
  open({EDInfoOutlineEditorTest_topic("T1", "Cells", 0, 0), EDInfoOutlineEditorTest_topic("T2", "Tissues", 0, 1)},
       "dec");
  editor->setEditingAnimated(true, false);
  window->layoutIfNeeded();
  caretInto(0, 5);
  gen.typeText(QStringLiteral(" and genes"));
  caretInto(1, 0);
  tapItem(editor->indentButton());
  editor->formatTapped();
  advance(1);
  ASSERT_TRUE(editor->formatSelectionViewController());
  editor->formatSelectionViewController()->didSelectRowAtIndexPath(
      editor->formatSelectionViewController()->tableView(), NSIndexPath::indexPathForRow(1, 0));
  advance(1);
  EXPECT_EQ(rows(), (QStringList{"I. Cells and genes/0", "A. Tissues/1"}));
  saveAndWait();
  ASSERT_EQ(host->updated.size(), 1u);

  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(QStringLiteral("C1"));
  settleStudentSync();
  EXPECT_EQ(studentValues<EDTopic>(
                [](const EDTopic &t) {
                  return t.name() == QLatin1String("Announcements") ? QString()
                                                                    : t.name() + u'/' + QString::number(t.indentLevel());
                },
                nullptr),
            (QStringList{"Cells and genes/0", "Tissues/1"}));
  EXPECT_EQ(studentValues<EDEnhancedCourse>(
                [](const EDEnhancedCourse &c) { return QString::number(c.outlineNumberFormat()); }, "courseID == %@"),
            QStringList{"1"});
}

// An emptied outline whose save fails gets its empty row back, with the caret in it.
TEST_F(EDInfoOutlineEditorTest, AnEmptiedOutlineGetsItsRowBackAfterAFailedSave) {
  open({EDInfoOutlineEditorTest_topic("T2", "Tissues", 0, 0)}, "dec");
  editor->setEditingAnimated(true, false);
  window->layoutIfNeeded();
  caretInto(0, 7);
  for (int i = 0; i < 7; ++i)
    gen.backspace();
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", podPath(QStringLiteral("/courses/C1/outline")),
                   FixtureFault::withStatus(500).once());
  saveAndWait();
  EXPECT_TRUE(editor->topics().empty()) << "the blank topic without posts went";
  const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(alert);
  alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
  processEvents();
  EXPECT_EQ(rows(), QStringList{"1. /0"});
  EXPECT_TRUE(cellAt(0)->isFirstResponder());
  EXPECT_TRUE(editor->isEditing());
}

// The six-row outline viewing in each format, and editing.
TEST_F(EDInfoOutlineEditorTest, Goldens) {
  const QVariantList six{EDInfoOutlineEditorTest_topic("T1", "Introduction", 0, 0),
                         EDInfoOutlineEditorTest_topic("T2", "Goals", 1, 1),
                         EDInfoOutlineEditorTest_topic("T3", "Reading", 2, 2),
                         EDInfoOutlineEditorTest_topic("T4", "Writing", 2, 3),
                         EDInfoOutlineEditorTest_topic("T5", "Method", 1, 4),
                         EDInfoOutlineEditorTest_topic("T6", "Review", 0, 5)};
  const auto picture = [&] {
    window->layoutIfNeeded();
    advance(1);
    window->layoutIfNeeded();
    const CGFloat scale = UIDeviceProfile::current().scale;
    return CACompositor::renderImage(*window->layer(), window->bounds().size, scale)
        .copy(QRect(0, 0, int(window->bounds().size.width * scale), int(300 * scale)));
  };
  for (const char *format : {"dec", "mla", "none"}) {
    open(six, format);
    EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("outline-") + QLatin1String(format), QStringLiteral("teacher")));
  }
  open(six, "dec");
  editor->setEditingAnimated(true, false);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("outline-dec-editing"), QStringLiteral("teacher")));
}
