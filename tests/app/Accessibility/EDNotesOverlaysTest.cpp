// The notes screens as the screen reader meets them over the notes scenario: the spoken list and
// note page, a book note's hidden cover, the tagged e-book link and body, and the named bar items.

#include "../Controllers/Notes/NotesScenarioFixture.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Controllers/Notes/EDBookNoteCells.h"
#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesViewControllerHelper.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "ScreenReaderOverlays.h"
#include "SpokenGolden.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"
#include "UIKit/UINavigationItem.h"


using namespace lumora::test;

namespace {

class EDNotesOverlaysTest : public NotesScenarioTest {
protected:
  void SetUp() override {
    NotesScenarioTest::SetUp();
    turnOnScreenReaderWithOverlays();
    advance(1.1);
    inspector = UIAccessibilityInspector::start();
  }
  void TearDown() override {
    inspector.reset();
    // The calendar prompt's window goes with the test.
    _UIAlertWindow::reset();
    NotesScenarioTest::TearDown();
    turnOffScreenReaderAndOverlays();
  }
  void choose(const QString &title) {
    const auto rows = browse->cellData();
    for (qsizetype r = 0; r < rows.size(); ++r)
      if (rows[r]->title() == title) {
        tapRow(browse->tableView(), NSInteger(r));
        return;
      }
    ADD_FAILURE() << "no browse row " << title.toStdString();
  }
  // The test's own window: a screen left by another test may hold the key.
  void expectGoldenSequence(const QString &name) {
    window->layoutIfNeeded();
    expectSpokenGolden(*inspector, window, fixturePath(QStringLiteral("accessibility/%1.txt").arg(name)));
  }

  // The notebook asks for the calendar when it first opens: the student declines, as with a
  // double tap on the reader's button.
  void declineTheCalendarPrompt() {
    for (const auto &e : inspector->elements())
      if (e.label == QStringLiteral("Don't Allow")) {
        ASSERT_TRUE(UIAccessibilityInspector::activate(e.element));
        settle();
        return;
      }
  }
  // The book rows on screen, scrolled into sight one by one.
  std::vector<std::shared_ptr<EDBaseBookNoteCell>> bookRows() {
    std::vector<std::shared_ptr<EDBaseBookNoteCell>> rows;
    const auto table = list()->tableView();
    for (NSUInteger r = 0; r < list()->numberOfRows(); ++r) {
      const auto path = NSIndexPath::indexPathForRow(NSInteger(r), 0);
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
      window->layoutIfNeeded();
      if (auto cell = std::dynamic_pointer_cast<EDBaseBookNoteCell>(table->cellForRowAtIndexPath(path)))
        rows.push_back(cell);
    }
    return rows;
  }

  std::shared_ptr<UIAccessibilityInspector> inspector;
};

TEST_F(EDNotesOverlaysTest, ThePhoneListAndNotePageSpeakWithoutBookCovers) {
  ASSERT_NO_FATAL_FAILURE(fillTheStores("phone"));
  ASSERT_NO_FATAL_FAILURE(showNotesTab("phone"));
  ASSERT_NO_FATAL_FAILURE(declineTheCalendarPrompt());
  choose(QStringLiteral("Book Notes"));
  expectGoldenSequence(QStringLiteral("notes-book-list-phone"));

  const auto rows = bookRows();
  ASSERT_FALSE(rows.empty());
  for (const auto &row : rows) {
    ASSERT_TRUE(row->coverButton());
    EXPECT_FALSE(row->coverButton()->isAccessibilityElement()) << "a book note's cover is never an element";
    EXPECT_EQ(QV::qvaxIdentification(*row->paginetLink()), QStringLiteral("paginetLink"));
  }
  // Highlight rows keep their own elements inside the table, and only there.
  const auto highlight = std::find_if(rows.begin(), rows.end(), [](const auto &row) {
    return std::dynamic_pointer_cast<EDHighlightNoteCell>(row) != nullptr;
  });
  ASSERT_NE(highlight, rows.end());
  EXPECT_FALSE((*highlight)->_accessibilityAvoidsMockViewContainers());
  const auto loose = EDTableViewCell::make<EDHighlightNoteCell>();
  EXPECT_TRUE(loose->_accessibilityAvoidsMockViewContainers());

  notesStack->popToRootViewControllerAnimated(false);
  settle();
  choose(QStringLiteral("Course Notes"));
  tapRow(list()->tableView(), 0);
  ASSERT_TRUE(notes->isDrilledDown());
  const auto page = notes->noteDrilldownViewController();
  EXPECT_EQ(QV::qvaxIdentification(*page->bodyTextView()), QStringLiteral("NotesTextViewWithChildren"));
  expectGoldenSequence(QStringLiteral("notes-note-page-phone"));
}

TEST_F(EDNotesOverlaysTest, TheBarItemsAreNamed) {
  const auto helper = EDNotesViewControllerHelper::make();
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->trashButtonItem()->accessibilityLabel(), QStringLiteral("Delete"));
  EXPECT_EQ(helper->composeButtonItem()->accessibilityLabel(), QStringLiteral("Compose"));
  EXPECT_EQ(helper->shareButtonItem()->accessibilityLabel(), QStringLiteral("Share"));

  ASSERT_NO_FATAL_FAILURE(fillTheStores("tablet"));
  ASSERT_NO_FATAL_FAILURE(showNotesTab("tablet", true));
  choose(QStringLiteral("Course Notes"));
  const auto labels = [&] {
    QStringList out;
    for (const auto &item : page->rightItems())
      if (!item->accessibilityLabel().isEmpty()) out << item->accessibilityLabel();
    return out;
  };
  EXPECT_TRUE(labels().contains(QStringLiteral("Compose")));
  tapRow(list()->tableView(), 0);
  ASSERT_TRUE(notes->isDrilledDown());
  EXPECT_TRUE(labels().contains(QStringLiteral("Delete")));
  EXPECT_FALSE(labels().contains(QStringLiteral("Compose")));
}

} // namespace

namespace {

// The tablet's notes: the calendar prompt first, then the course notes list and a note's page.
TEST_F(EDNotesOverlaysTest, TheTabletPromptListAndNotePage) {
  ASSERT_NO_FATAL_FAILURE(fillTheStores("tablet"));
  ASSERT_NO_FATAL_FAILURE(showNotesTab("tablet", true));
  // The calendar prompt up: it alone is read, and escape answers it as its cancel button does.
  const auto prompt = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(prompt && prompt->isVisible());
  expectSpokenGolden(*inspector, UIWindow::keyWindow(),
                     fixturePath(QStringLiteral("accessibility/notes-calendar-prompt-tablet.txt")));
  const auto first = inspector->elements();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(UIAccessibilityInspector::escape(first.front().element));
  settle();
  EXPECT_FALSE(prompt->isVisible());
  choose(QStringLiteral("Course Notes"));
  expectGoldenSequence(QStringLiteral("notes-course-list-tablet"));
  tapRow(list()->tableView(), 0);
  ASSERT_TRUE(notes->isDrilledDown());
  expectGoldenSequence(QStringLiteral("notes-note-page-tablet"));
}

} // namespace
