// The Notes tab over the notes scenario: what the reader's sidecar, the course sync and another
// device's cloud values leave in the stores, as the student sees it on a phone and a tablet.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "FakeApplicationRegistry.h"
#include "NotesScenarioFixture.h"

#include "Controllers/Notes/EDBookNoteCells.h"
#include "Controllers/Player/EDAVNoteCell.h"

using namespace lumora::test;

namespace {

class NotesScenarioNotesTabTest : public NotesScenarioTest {
protected:
  QStringList browseRows() {
    QStringList t;
    for (const auto &row : browse->cellData()) t << row->title() + ":" + row->detailText();
    return t;
  }
  // The browse row of that title chosen, as a tap on it does.
  void choose(const QString &title) {
    const auto rows = browse->cellData();
    for (qsizetype r = 0; r < rows.size(); ++r)
      if (rows[r]->title() == title) {
        tapRow(browse->tableView(), NSInteger(r));
        return;
      }
    ADD_FAILURE() << "no browse row " << title.toStdString();
  }
  // The row of a listed note, scrolled into view.
  UITableViewCellPtr rowOfNote(const QString &uuid) {
    const auto table = list()->tableView();
    const auto path = NSIndexPath::indexPathForRow(NSInteger(listed().indexOf(uuid)), 0);
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionNone, false);
    window->layoutIfNeeded();
    return table->cellForRowAtIndexPath(path);
  }
  // The video note whose thumbnail the cloud holds shows it once fetched; the one whose cloud value
  // is no picture shows none (no still frame is made from a file not on the device).
  void expectTheCloudsThumbnails() {
    const auto thumbnailOf = [&](const char *uuid) -> UIImagePtr {
      const auto cell = std::dynamic_pointer_cast<EDAVNoteCell>(rowOfNote(QLatin1String(uuid)));
      return cell ? cell->thumbnailView()->image() : nullptr;
    };
    ASSERT_TRUE(runUntil([&] { return thumbnailOf("pool-1") != nullptr; }, 0));
    EXPECT_EQ(thumbnailOf("pool-1")->size(), CGSizeMake(80, 60));
    waitForOtherThreads();
    processEvents();
    EXPECT_FALSE(thumbnailOf("pool-2"));
    rowOfNote(listed().front());
    settle();
  }
  void checkTheTab(const char *device) {
    ASSERT_NO_FATAL_FAILURE(fillTheStores(device));
    // The tablet's browse list stands beside the notes in landscape.
    ASSERT_NO_FATAL_FAILURE(showNotesTab(device, /*landscape*/ QLatin1String(device) == QLatin1String("tablet")));
    EXPECT_EQ(browseRows(), (QStringList{"All Notes:17", "Course Notes:3", "Audio/Video Notes:3", "Book Notes:11",
                                         "Coral Atlas:1", "Salt Marshes:1", "The Tides:9"}));
    const QString suffix = QLatin1Char('-') + QLatin1String(device);
    // The tablet's All Notes beside the browse list holds the video notes: their thumbnails first.
    if (!notesStack) {
      ASSERT_NO_FATAL_FAILURE(expectTheCloudsThumbnails());
    }
    EXPECT_TRUE(matchesGolden(picture(), "scenario-browse" + suffix, QStringLiteral("notes")));
    const struct {
      const char *row;
      QStringList notes;
      const char *golden;
    } lists[] = {
        {"Course Notes", {"course-2", "course-3", "course-1"}, "scenario-course-notes"},
        {"Audio/Video Notes", {"pool-2", "pool-1", "whale-1"}, "scenario-av-notes"},
        {"The Tides",
         {"tides-bookmark", "tides-hebrew", "tides-long", "tides-underline", "tides-purple", "tides-pink",
          "tides-yellow", "tides-blue", "tides-green"},
         "scenario-book-notes"},
        {"Coral Atlas", {"coral-1"}, nullptr},
    };
    for (const auto &l : lists) {
      SCOPED_TRACE(l.row);
      choose(QString::fromLatin1(l.row));
      EXPECT_EQ(listed().join(' '), l.notes.join(' ')) << "newest edit first";
      if (QLatin1String(l.row) == QLatin1String("Audio/Video Notes")) {
        ASSERT_NO_FATAL_FAILURE(expectTheCloudsThumbnails());
      }
      if (l.golden) {
        EXPECT_TRUE(matchesGolden(picture(), QLatin1String(l.golden) + suffix, QStringLiteral("notes")));
      }
      // The phone's list was pushed over the browse list: back to it.
      if (notesStack) {
        notesStack->popToRootViewControllerAnimated(false);
        settle();
      }
    }
  }
};

// The link at the end of a book note's date line, by the book's state, tapped as a finger does; a
// tap on "Get Book" downloads the uploaded book.
TEST_F(NotesScenarioNotesTabTest, EachBooksLinkFollowsItsStateWhenTapped) {
  ScopedFake<FakeApplicationRegistry> apps;
  apps->install(QStringLiteral("com.zelvar.Paginet"), QStringLiteral("3.2"), QStringLiteral("Paginet"),
                {QStringLiteral("paginet")});
  ASSERT_NO_FATAL_FAILURE(fillTheStores("phone"));
  ASSERT_NO_FATAL_FAILURE(showNotesTab("phone"));
  choose(QStringLiteral("Book Notes"));
  const auto rowOf = [&](const char *uuid) {
    const QStringList uuids = listed();
    EXPECT_TRUE(uuids.contains(QLatin1String(uuid))) << uuid;
    return NSInteger(uuids.indexOf(QLatin1String(uuid)));
  };
  const auto cellOf = [&](const char *uuid) {
    const auto table = list()->tableView();
    const auto path = NSIndexPath::indexPathForRow(rowOf(uuid), 0);
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<EDBaseBookNoteCell>(table->cellForRowAtIndexPath(path));
  };
  const auto tapLink = [&](const std::shared_ptr<EDBaseBookNoteCell> &cell) {
    const CGRect r = cell->paginetLink()->convertRectToView(cell->paginetLink()->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    settle();
  };
  const struct {
    const char *uuid;
    const char *link;
  } states[] = {{"tides-blue", "View in Paginet"}, {"marsh-1", "Get Book"}, {"coral-1", "View in Catalog"}};
  for (const auto &c : states) {
    const auto cell = cellOf(c.uuid);
    ASSERT_TRUE(cell) << c.uuid;
    EXPECT_EQ(cell->paginetLink()->currentTitle(), QLatin1String(c.link)) << c.uuid;
  }

  // The reader opens the book at the highlight's place.
  tapLink(cellOf("tides-blue"));
  EXPECT_EQ(apps->openedURLs(), QStringList{"paginet://storeid/7001#epubcfi(/6/8!/4/2/1:0)"});
  EXPECT_FALSE(notes->isDrilledDown()) << "the link took the tap, not the row";

  // Get Book starts the uploaded book's download (its probe, then its job); once the book is on the
  // device the link opens it in the reader.
  server->clearRequests();
  const auto marsh = materialNamed(QStringLiteral("Salt Marshes"));
  ASSERT_TRUE(marsh);
  tapLink(cellOf("marsh-1"));
  EXPECT_TRUE(marsh->isDownloading());
  ASSERT_TRUE(runUntil([&] { return marsh->isDownloaded(); }, 0.1, 600));
  settle();
  int fetched = 0;
  for (const auto &r : server->requestsTo(QStringLiteral("cdn1.lumora-cdn.test")))
    fetched += r.path == QLatin1String("/media/c1/salt-marshes.epub");
  EXPECT_EQ(fetched, 2) << "the probe, then the job";
  EXPECT_EQ(cellOf("marsh-1")->paginetLink()->currentTitle(), QStringLiteral("View in Paginet"));
}

TEST_F(NotesScenarioNotesTabTest, ThePhoneListsWhatTheReaderTheSyncAndTheCloudBrought) { checkTheTab("phone"); }
TEST_F(NotesScenarioNotesTabTest, TheTabletListsWhatTheReaderTheSyncAndTheCloudBrought) { checkTheTab("tablet"); }

} // namespace
