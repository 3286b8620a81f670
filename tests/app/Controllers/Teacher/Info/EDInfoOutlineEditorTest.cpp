// The outline editor over course C1 of the fixture's teacher pod: loading, numbering, the editing
// commands on the real table, and the save round trip.

#include "../../../Teacher/TeacherCourseWithStudentCopyTest.h"

#include "Controllers/Teacher/Info/EDInfoOutlineEditorViewController.h"
#include "OverlayProbe.h"
#include "../../../Accessibility/ScreenReaderOn.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "UIKit/UIAccessibilityInspector.h"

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
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <QRegularExpression>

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

// The editor, counting the table's questions for row heights.
class CountingOutlineEditor : public EDInfoOutlineEditorViewController {
public:
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override {
    if (tableView) ++asked;
    return EDInfoOutlineEditorViewController::heightForRowAtIndexPath(tableView, indexPath);
  }
  int asked = 0;
};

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
    counting.reset();
    navigation.reset();
    tabs.reset();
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
    if (counting)
      editor = counting;
    else
      editor = std::make_shared<EDInfoOutlineEditorViewController>();
    editor->setDelegate(host);
    auto page = std::make_shared<LMRPage>();
    page->setPageType(QStringLiteral("outline"));
    editor->setPage(page);
    if (inBars) {
      navigation = std::make_shared<UINavigationController>(editor);
      tabs = std::make_shared<UITabBarController>();
      tabs->setViewControllers({navigation});
      window->setRootViewController(tabs);
    } else {
      window->setRootViewController(editor);
    }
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

  // The centre of a row's grabber, in the window.
  CGPoint grabberOf(NSInteger row) {
    const auto cell = cellAt(row);
    EXPECT_TRUE(cell) << row;
    if (!cell) return CGPointZero;
    const auto grabber = cell->grabberImageView();
    const CGRect b = grabber->bounds();
    return grabber->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
  }
  // The finger down on a row's grabber, held until the press begins, then moved by dy in steps;
  // it stays down.
  void pressAndMove(NSInteger row, CGFloat dy, int steps = 8) {
    finger = grabberOf(row);
    gen.touchDown(finger);
    UIEventGenerator::wait(0.05);
    const CGPoint start = finger;
    for (int i = 1; i <= steps && dy != 0; ++i) {
      finger = CGPointMake(start.x, start.y + dy * i / steps);
      gen.touchMove(finger);
      UIEventGenerator::wait(1.0 / 60);
    }
  }
  void release() {
    gen.touchUp(finger);
    UIEventGenerator::wait(0.05);
    advance(1);
  }
  // The window's top 300 points once what animates has settled.
  QImage topOfTheWindow() {
    window->layoutIfNeeded();
    advance(1);
    window->layoutIfNeeded();
    const CGFloat scale = UIDeviceProfile::current().scale;
    return CACompositor::renderImage(*window->layer(), window->bounds().size, scale)
        .copy(QRect(0, 0, int(window->bounds().size.width * scale), int(300 * scale)));
  }
  QStringList names() {
    QStringList shown;
    for (const auto &t : editor->topics())
      shown << QStringLiteral("%1/%2").arg(t->name()).arg(t->indentationLevel().toInt());
    return shown;
  }
  void openEditing(const std::vector<std::pair<const char *, int>> &outline) {
    QVariantList topics;
    int rank = 0;
    for (const auto &[name, level] : outline) {
      const QByteArray id = "D" + QByteArray::number(rank);
      topics << EDInfoOutlineEditorTest_topic(id.constData(), name, level, rank);
      ++rank;
    }
    open(topics, "dec");
    editor->setEditingAnimated(true, false);
    window->layoutIfNeeded();
  }

  UIWindowPtr window;
  std::shared_ptr<EDInfoOutlineEditorViewController> editor;
  // Set before open: the editor then counts the table's height questions.
  std::shared_ptr<CountingOutlineEditor> counting;
  std::shared_ptr<UINavigationController> navigation;
  std::shared_ptr<UITabBarController> tabs;
  bool inBars = false;
  CGPoint finger = CGPointZero;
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

// Heights are kept between batches, but never past a change: typing a row onto a second line,
// indenting it (a narrower text) and leaving edit mode each give it the height it now needs.
TEST_F(EDInfoOutlineEditorTest, RowHeightsFollowTheirTextLevelAndMode) {
  open({EDInfoOutlineEditorTest_topic("T2", "abc", 0, 0), EDInfoOutlineEditorTest_topic("T5", "Hello", 0, 1)}, "dec");
  editor->setEditingAnimated(true, false);
  window->layoutIfNeeded();
  const auto table = editor->tableView();
  const auto height = [&] {
    window->layoutIfNeeded();
    return table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).size.height;
  };
  const CGFloat oneLine = height();
  caretInto(1, -1);
  const QString words = QStringLiteral(" and more words about the tide that leaves the rock pools full");
  for (int i = 0; i < 3; ++i)
    cellAt(1)->textView()->insertText(words);
  const auto measured = [&] {
    const auto topic = editor->topics()[1];
    return EDInfoOutlineEditorCell::heightForTopic(topic, editor->view()->bounds().size.width, editor->isEditing());
  };
  EXPECT_GT(height(), oneLine);
  EXPECT_EQ(height(), measured());
  tapItem(editor->indentButton());
  EXPECT_EQ(height(), measured()) << "indented";
  editor->setEditingAnimated(false, false);
  EXPECT_EQ(height(), measured()) << "out of edit mode";
}

// Rows made, split, joined and moved keep the height of their own text: a height kept for a row
// never follows another topic into its place.
TEST_F(EDInfoOutlineEditorTest, EveryRowKeepsItsOwnHeightThroughSplitsJoinsAndIndents) {
  const QString words = QStringLiteral("Tides and the rock pools they fill, the creatures that wait in them between "
                                       "one high water and the next, and what a visitor should leave alone");
  open({EDInfoOutlineEditorTest_topic("T1", "Shore", 0, 0), EDInfoOutlineEditorTest_topic("T2", "Cliffs", 0, 1),
        EDInfoOutlineEditorTest_topic("T3", "Dunes", 0, 2)},
       "dec");
  editor->setEditingAnimated(true, false);
  window->layoutIfNeeded();
  const auto table = editor->tableView();
  const auto heightsMatch = [&](const char *step) {
    window->layoutIfNeeded();
    const CGFloat width = editor->view()->bounds().size.width;
    for (NSInteger row = 0; row < table->numberOfRowsInSection(0); ++row)
      EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).size.height,
                EDInfoOutlineEditorCell::heightForTopic(editor->topics()[std::size_t(row)], width, true))
          << step << ", row " << row;
  };
  caretInto(1, -1);
  gen.typeText(QLatin1Char(' ') + words);
  heightsMatch("typed");
  caretInto(1, 6);
  gen.pressReturn();
  heightsMatch("split");
  tapItem(editor->indentButton());
  heightsMatch("indented");
  gen.typeText(QStringLiteral(" and"));
  heightsMatch("typed after the indent");
  caretInto(2, 0);
  gen.backspace();
  heightsMatch("joined");
  caretInto(0, -1);
  gen.pressReturn();
  gen.typeText(words);
  heightsMatch("a new row above the long one");
  EXPECT_EQ(rows().size(), 4);
}

// A keystroke asks the table for no height when its row keeps its own, one that wraps the name
// gives that row its new height with the rows below moved and the others kept, and a turn of the
// tablet (another width) measures every row again.
TEST_F(EDInfoOutlineEditorTest, AKeystrokeMeasuresOnlyItsRowAndAWidthChangeMeasuresAll) {
  counting = std::make_shared<CountingOutlineEditor>();
  openEditing({{"Shore", 0}, {"Cliffs", 1}, {"Dunes", 1}, {"Salt marsh", 0}});
  const auto table = editor->tableView();
  const auto rects = [&] {
    window->layoutIfNeeded();
    std::vector<CGRect> found;
    for (NSInteger row = 0; row < table->numberOfRowsInSection(0); ++row)
      found.push_back(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    return found;
  };
  const auto measuredAll = [&](const char *step) {
    const auto now = rects();
    const CGFloat width = editor->view()->bounds().size.width;
    for (std::size_t row = 0; row < now.size(); ++row)
      EXPECT_EQ(now[row].size.height, EDInfoOutlineEditorCell::heightForTopic(editor->topics()[row], width, true))
          << step << ", row " << row;
  };
  caretInto(1, -1);
  const auto before = rects();
  counting->asked = 0;
  gen.typeText(QStringLiteral(" and caves"));
  EXPECT_EQ(rects().size(), before.size());
  for (std::size_t row = 0; row < before.size(); ++row)
    EXPECT_TRUE(CGRectEqualToRect(rects()[row], before[row])) << "row " << row;
  EXPECT_EQ(counting->asked, 0) << "no row asked again while the row keeps its height";
  EXPECT_EQ(editor->topics()[1]->name(), QStringLiteral("Cliffs and caves"));

  gen.typeText(QStringLiteral(", the birds that nest on their ledges, the falls of rock after a winter's storms "
                              "and the paths that keep away from the edge, whatever the weather"));
  const auto wrapped = rects();
  measuredAll("wrapped");
  EXPECT_GT(wrapped[1].size.height, before[1].size.height);
  EXPECT_EQ(wrapped[0], before[0]);
  EXPECT_EQ(wrapped[2].size.height, before[2].size.height);
  EXPECT_EQ(wrapped[2].origin.y, before[2].origin.y + wrapped[1].size.height - before[1].size.height);
  EXPECT_GT(counting->asked, 0);

  const auto width = [&] {
    window->layoutIfNeeded();
    return editor->view()->bounds().size.width;
  };
  const CGFloat first = width();
  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  if (width() == first) window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  ASSERT_NE(width(), first);
  ASSERT_NE(EDInfoOutlineEditorCell::heightForTopic(editor->topics()[1], width(), true), wrapped[1].size.height)
      << "the long name wraps to other lines at the other width";
  measuredAll("turned");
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
  for (const char *format : {"dec", "mla", "none"}) {
    open(six, format);
    EXPECT_TRUE(matchesGolden(topOfTheWindow(), QStringLiteral("outline-") + QLatin1String(format), QStringLiteral("teacher")));
  }
  open(six, "dec");
  editor->setEditingAnimated(true, false);
  EXPECT_TRUE(matchesGolden(topOfTheWindow(), QStringLiteral("outline-dec-editing"), QStringLiteral("teacher")));
}

// Moves by the grabber's long press and the table's pan: the block (a topic and its children)
// lands before the row its dragged row's bottom edge lies in, or at the end; dropped on itself,
// its children or the row after it, nothing moves; the levels are fitted to the new place.
TEST_F(EDInfoOutlineEditorTest, DragMovesATopicWithItsChildren) {
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, int>> outline;
    NSInteger row;
    CGFloat dy;
    QStringList expected;
  } cases[] = {
      {"into C's row", {{"A", 0}, {"B", 0}, {"C", 0}}, 0, 50, {"B/0", "A/0", "C/0"}},
      {"below the last row", {{"A", 0}, {"B", 0}, {"C", 0}}, 0, 100, {"B/0", "C/0", "A/0"}},
      {"up into A's row", {{"A", 0}, {"B", 0}, {"C", 0}}, 2, -70, {"C/0", "A/0", "B/0"}},
      {"onto its child", {{"A", 0}, {"B", 1}, {"C", 0}, {"D", 0}}, 0, 20, {"A/0", "B/1", "C/0", "D/0"}},
      {"onto the row after it", {{"A", 0}, {"B", 1}, {"C", 0}, {"D", 0}}, 0, 50, {"A/0", "B/1", "C/0", "D/0"}},
      {"a level-1 block to the top",
       {{"X", 0}, {"Y", 0}, {"Z", 1}, {"W", 2}, {"V", 0}},
       2,
       -70,
       {"Z/0", "W/1", "X/0", "Y/0", "V/0"}},
      {"a level-0 block below a level-2 topic",
       {{"S", 0}, {"T", 1}, {"P", 0}, {"Q", 1}, {"R", 2}, {"U", 0}},
       0,
       150,
       {"P/0", "Q/1", "R/2", "S/0", "T/1", "U/0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    openEditing(c.outline);
    pressAndMove(c.row, c.dy);
    ASSERT_NE(editor->draggedCellOffsetId(), -1) << "the long press on the grabber starts a drag";
    ASSERT_TRUE(editor->draggedCellImageView() && editor->draggedCellImageView()->superview());
    const bool moves = names() != c.expected;
    EXPECT_EQ(editor->dropTargetView()->isHidden(), !moves) << "the line shows only where the block would move";
    release();
    EXPECT_EQ(names(), c.expected);
    const QStringList shown = rows();
    for (qsizetype i = 0; i < shown.size(); ++i)
      EXPECT_TRUE(shown[i].endsWith(c.expected[i].section(u'/', 0, 0) + u'/' + c.expected[i].section(u'/', 1)))
          << "row " << i << " shows " << shown[i].toStdString();
    EXPECT_EQ(editor->draggedCellOffsetId(), -1);
    EXPECT_EQ(editor->dropOffsetId(), -1);
    EXPECT_FALSE(editor->draggedCellImageView());
    EXPECT_FALSE(editor->dropTargetView());
    for (const auto &cell : editor->tableView()->visibleCells())
      EXPECT_FALSE(std::static_pointer_cast<EDInfoOutlineEditorCell>(cell)->isLightened());
  }
}

// A press released where it began changes nothing and takes the picture and the line away; while
// the block is held its rows are lightened, the keyboard has gone, and no bar takes touches.
// The drag's start and each new drop place run through call sites an overlay can wrap, and the
// drop place and the dragged row read by key while the drag goes on.
TEST_F(EDInfoOutlineEditorTest, AccessibilityKeysAndCallSitesOfTheDrag) {
  OverlayProbe probe;
  ASSERT_TRUE(probe.watch<void(EDInfoOutlineEditorCellPtr)>("EDInfoOutlineEditorViewController", "startDragWithCell:"));
  ASSERT_TRUE(probe.watch<void(CGPoint)>("EDInfoOutlineEditorViewController", "updateDropTargetWithTranslation:"));
  inBars = true;
  openEditing({{"A", 0}, {"B", 0}, {"C", 1}, {"D", 0}});
  pressAndMove(1, 0);
  EXPECT_EQ(probe.take().first(), QStringLiteral("EDInfoOutlineEditorViewController startDragWithCell:"));
  ASSERT_EQ(editor->draggedCellOffsetId(), 1);
  expectKeyReads({{editor, "draggedCellOffsetId", 1}, {editor, "dropOffsetId", editor->dropOffsetId()}});
  const CGPoint start = finger;
  for (int i = 1; i <= 8; ++i) {
    finger = CGPointMake(start.x, start.y + 120.0 * i / 8);
    gen.touchMove(finger);
    UIEventGenerator::wait(1.0 / 60);
  }
  EXPECT_TRUE(probe.take().contains("EDInfoOutlineEditorViewController updateDropTargetWithTranslation:"));
  EXPECT_NE(editor->dropOffsetId(), -1) << "the drop place moved with the finger";
  expectKeyReads({{editor, "dropOffsetId", editor->dropOffsetId()}});
  release();
  EXPECT_EQ(editor->draggedCellOffsetId(), -1);
}

// With the reader on, the drag says which row it picked up and, at each new drop place, the row it
// would go below or above, or that it is back at its own place.
TEST_F(EDInfoOutlineEditorTest, ReorderingIsSpoken) {
  NSOverlayResetForTesting();
  QV::testing::resetSafeCategories();
  platform::setVoiceOverRunning(true);
  EDAccessibilityInstallSafeCategories();
  const auto inspector = UIAccessibilityInspector::start();
  inBars = true;
  openEditing({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}});
  EXPECT_EQ(editor->indentButton()->accessibilityLabel(), QStringLiteral("Increase indent"));
  EXPECT_EQ(editor->outdentButton()->accessibilityLabel(), QStringLiteral("Decrease indent"));
  inspector->clearNotifications();
  pressAndMove(1, 0);
  const auto moveTo = [&](CGFloat dy) {
    const CGPoint from = finger;
    for (int i = 1; i <= 6; ++i) {
      finger = CGPointMake(from.x, from.y + dy * i / 6);
      gen.touchMove(finger);
      UIEventGenerator::wait(1.0 / 60);
    }
  };
  const CGFloat row = cellAt(1)->frame().size.height;
  moveTo(row * 1.5);
  moveTo(-row * 1.5);
  moveTo(-row * 1.5);
  release();
  QStringList spoken;
  for (const auto &n : inspector->notifications())
    if (n.notification == UIAccessibilityAnnouncementNotification) spoken << n.text;
  // Down past C, back to its own place, then up above A.
  EXPECT_EQ(spoken.join(" | ").toStdString(), "Moving 2. B | Below 3. C | Back at its own place | Above 1. A");
  platform::setVoiceOverRunning(false);
  NSOverlayResetForTesting();
  QV::testing::resetSafeCategories();
}

TEST_F(EDInfoOutlineEditorTest, HoldingAndReleasingWithoutAMove) {
  inBars = true;
  openEditing({{"A", 0}, {"B", 0}, {"C", 1}, {"D", 0}});
  caretInto(3, 0);
  // Row 1: the first row lies under the bar.
  pressAndMove(1, 0);
  ASSERT_EQ(editor->draggedCellOffsetId(), 1);
  EXPECT_EQ(editor->draggedCellChildrenCount(), 1);
  EXPECT_FALSE(cellAt(0)->isLightened());
  EXPECT_TRUE(cellAt(1)->isLightened());
  EXPECT_TRUE(cellAt(2)->isLightened());
  EXPECT_FALSE(cellAt(3)->isLightened());
  EXPECT_FALSE(cellAt(3)->isFirstResponder()) << "the keyboard goes";
  EXPECT_FALSE(navigation->navigationBar()->isUserInteractionEnabled());
  EXPECT_FALSE(navigation->toolbar()->isUserInteractionEnabled());
  EXPECT_FALSE(tabs->tabBar()->isUserInteractionEnabled());
  EXPECT_FALSE(editor->tableView()->scrollsToTop());
  const auto picture = editor->draggedCellImageView();
  ASSERT_TRUE(picture && picture->image());
  EXPECT_EQ(picture->image()->size().height, cellAt(1)->bounds().size.height + cellAt(2)->bounds().size.height)
      << "the row and its child, stacked";
  EXPECT_FLOAT_EQ(picture->layer()->opacity(), 0.7f);
  EXPECT_FLOAT_EQ(picture->layer()->shadowOpacity(), 0.7f);

  release();
  EXPECT_EQ(names(), (QStringList{"A/0", "B/0", "C/1", "D/0"}));
  EXPECT_FALSE(picture->superview());
  EXPECT_FALSE(editor->dropTargetView());
  EXPECT_FALSE(cellAt(1)->isLightened());
  EXPECT_FALSE(cellAt(2)->isLightened());
  EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
  EXPECT_TRUE(navigation->toolbar()->isUserInteractionEnabled());
  EXPECT_TRUE(tabs->tabBar()->isUserInteractionEnabled());
  EXPECT_TRUE(editor->tableView()->scrollsToTop());

  editor->setEditingAnimated(false, false);
  EXPECT_FALSE(editor->dragGestureRecognizer()) << "no drag outside edit mode";
}

// Held at the top edge, the block scrolls the table up 9 points a frame until the list's top,
// then stops; it starts again only after leaving the 35-point zone and coming back.
TEST_F(EDInfoOutlineEditorTest, AutoScrollAtTheTopEdge) {
  std::vector<std::pair<const char *, int>> outline;
  static const QByteArray labels[] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9",
                                      "L10", "L11", "L12", "L13", "L14", "L15", "L16", "L17", "L18", "L19",
                                      "L20", "L21", "L22", "L23", "L24", "L25", "L26", "L27", "L28", "L29",
                                      "L30", "L31", "L32", "L33", "L34", "L35", "L36", "L37", "L38", "L39"};
  for (const auto &label : labels)
    outline.emplace_back(label.constData(), 0);
  openEditing(outline);
  const auto table = editor->tableView();
  table->setContentOffsetAnimated(CGPointMake(0, 200), false);
  window->layoutIfNeeded();
  // The row shown at the table's top; the finger moves it until its middle is above the edge.
  const NSInteger row = table->indexPathForRowAtPoint(CGPointMake(1, 200 + 40))->row();
  const CGFloat rowTop = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).origin.y - 200;
  pressAndMove(row, -(rowTop + 30));
  ASSERT_NE(editor->draggedCellOffsetId(), -1);
  ASSERT_TRUE(editor->autoScrollTimer());
  EXPECT_LT(editor->distanceFromEdgeWithTranslation(editor->dragGestureRecognizer()->translationInView(table)), 0);

  QList<CGFloat> offsets{table->contentOffset().y};
  for (int frame = 0; frame < 40 && offsets.last() > -EDInfoOutlineEditorViewController::kVerticalInset; ++frame) {
    advance(CADisplayLink::kFrameDuration);
    if (table->contentOffset().y != offsets.last()) offsets << table->contentOffset().y;
  }
  ASSERT_EQ(offsets.last(), -EDInfoOutlineEditorViewController::kVerticalInset) << "stopped at the top";
  for (qsizetype i = 1; i + 1 < offsets.size(); ++i)
    EXPECT_EQ(offsets[i - 1] - offsets[i], 9) << "9 points a frame right at the edge, step " << i;
  const auto stopped = editor->autoScrollTimer();
  ASSERT_TRUE(stopped) << "the stopped link stays";
  advance(0.5);
  EXPECT_EQ(table->contentOffset().y, -EDInfoOutlineEditorViewController::kVerticalInset);

  // Moving within the zone does not start it again; leaving it drops the link, coming back starts
  // a new one.
  finger.y += 5;
  gen.touchMove(finger);
  UIEventGenerator::wait(1.0 / 60);
  EXPECT_EQ(editor->autoScrollTimer(), stopped);
  finger.y += 200;
  gen.touchMove(finger);
  UIEventGenerator::wait(1.0 / 60);
  EXPECT_FALSE(editor->autoScrollTimer());
  finger.y -= 205;
  gen.touchMove(finger);
  UIEventGenerator::wait(1.0 / 60);
  EXPECT_TRUE(editor->autoScrollTimer());
  EXPECT_NE(editor->autoScrollTimer(), stopped);
  release();
  EXPECT_FALSE(editor->autoScrollTimer());
  EXPECT_EQ(names().first(), "L" + QString::number(row) + "/0") << "dropped at the top of the list";
}

// The picture of a block floating over the outline with the drop line, and the outline after.
TEST_F(EDInfoOutlineEditorTest, DragGoldens) {
  openEditing({{"Introduction", 0}, {"Goals", 1}, {"Reading", 2}, {"Writing", 2}, {"Method", 1}, {"Review", 0}});
  pressAndMove(1, 120);
  ASSERT_FALSE(editor->dropTargetView()->isHidden());
  EXPECT_TRUE(matchesGolden(topOfTheWindow(), QStringLiteral("outline-dragging"), QStringLiteral("teacher")));
  release();
  EXPECT_EQ(names(), (QStringList{"Introduction/0", "Method/1", "Goals/1", "Reading/2", "Writing/2", "Review/0"}));
  EXPECT_TRUE(matchesGolden(topOfTheWindow(), QStringLiteral("outline-dragged"), QStringLiteral("teacher")));
}

// A dragged order is the order saved, and the student's next sync holds the topics in it.
TEST_F(EDInfoOutlineEditorTest, ADraggedOrderReachesTheServerAndTheStudent) {
  holdOnTheStudentSide();
  openEditing({{"Cells", 0}, {"Tissues", 0}, {"Organs", 1}, {"Review", 0}});
  pressAndMove(1, -35);
  release();
  ASSERT_EQ(names(), (QStringList{"Tissues/0", "Organs/1", "Cells/0", "Review/0"}));
  saveAndWait();
  ASSERT_EQ(host->updated.size(), 1u);
  QStringList sent;
  for (const auto &t : sentTopics())
    sent << t.toMap().value("name").toString();
  EXPECT_EQ(sent, (QStringList{"Tissues", "Organs", "Cells", "Review"}));

  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(QStringLiteral("C1"));
  settleStudentSync();
  EXPECT_EQ(studentValues<EDTopic>(
                [](const EDTopic &t) {
                  return t.name() == QLatin1String("Announcements")
                             ? QString()
                             : QStringLiteral("%1 %2/%3").arg(t.rank(), 6, 10, QChar(u'0')).arg(t.name()).arg(t.indentLevel());
                },
                nullptr)
                .replaceInStrings(QRegularExpression(QStringLiteral("^\\d+ ")), QString()),
            (QStringList{"Tissues/0", "Organs/1", "Cells/0", "Review/0"}));
}

// The outline in editing as the screen reader walks it: on each row its number, its text and a
// grip that names the row it reorders.
TEST_F(EDInfoOutlineEditorTest, TheOutlineAsTheScreenReaderWalksIt) {
  const ScreenReaderOn reader([this](double s) { advance(s); });
  openEditing({{"Cells", 0}, {"Membranes", 1}, {"Tissues", 0}});
  advance(0.5);
  reader.expectGolden(window, QStringLiteral("teacher-outline-editor-tablet"));
}
