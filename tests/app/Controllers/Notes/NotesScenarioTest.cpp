// The Notes tab over the notes scenario: what the reader's sidecar, the course sync and another
// device's cloud values leave in the stores, as the student sees it on a phone and a tablet.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../Player/PlayerEngineScope.h"
#include "FakeApplicationRegistry.h"
#include "FakeMediaBackend.h"
#include "FakeMediaLibrary.h"
#include "NotesScenarioFixture.h"

#include "Controllers/Notes/EDBookNoteCells.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Controllers/Player/EDAVViewController.h"
#include "Controllers/Search/EDTellAFriendHTMLGenerator.h"

#include "Foundation/NSLocalizedString.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/MediaLibrary/MPMediaItem.h"
#include "UIKit/UIActivityViewController.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"

#include <QJsonDocument>

#include <functional>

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
  // The bar item of that action on the controller's bar, tapped where it stands.
  bool tapBarItem(const UIViewControllerPtr &controller, const char *action) {
    const QString wanted = QLatin1String(action);
    std::vector<UIBarButtonItemPtr> items = controller->navigationItem()->leftBarButtonItems();
    for (const auto &item : controller->navigationItem()->rightBarButtonItems())
      items.push_back(item);
    // A bar's custom view may hold its button inside a container.
    std::function<bool(const UIViewPtr &)> holds = [&](const UIViewPtr &view) {
      if (!view) return false;
      if (const auto control = std::dynamic_pointer_cast<UIControl>(view))
        for (const auto &target : control->allTargets())
          if (control->actionsForTargetForControlEvent(target, UIControlEventTouchUpInside).contains(wanted)) return true;
      for (const auto &sub : view->subviews())
        if (holds(sub)) return true;
      return false;
    };
    for (const auto &item : items) {
      if (item->action() != wanted && !holds(item->customView())) continue;
      window->layoutIfNeeded();
      const CGRect frame = item->frameInView(nullptr);
      UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
      settle();
      return true;
    }
    ADD_FAILURE() << "no bar item for " << action;
    return false;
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
    // The reader's highlight on the course's PDF reached the store, yet no count or list holds it:
    // the PDF, though filed as a book, is a document, and only books, videos and audio have listed
    // notes (a document has no asset to match them by).
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("AEAnnotation"));
    request->setPredicate(
        NSPredicate::predicateWithFormat(QStringLiteral("annotationUuid == %@"), QStringLiteral("tables-1")));
    NSErrorPtr error;
    const auto onTheDocument = notes->managedObjectContext()->executeFetchRequestOf<AEAnnotation>(request, &error);
    ASSERT_EQ(onTheDocument.size(), 1u);
    const auto document = materialNamed(QStringLiteral("Tide Tables"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->materialType(), QStringLiteral("document"));
    EXPECT_FALSE(c1()->materialForAnnotation(*onTheDocument.front()));
    if (!notesStack) {
      EXPECT_FALSE(listed().contains(QStringLiteral("tables-1"))) << "All Notes";
    }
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

// A book note mailed from its page ends with the store's tell-a-friend footer for that book once
// the page came, made safe; a book whose page fails keeps the logo row.
TEST_F(NotesScenarioNotesTabTest, ABookNotesMailEndsWithItsBooksStoreFooter) {
  ASSERT_NO_FATAL_FAILURE(fillTheStores("phone"));
  ASSERT_NO_FATAL_FAILURE(showNotesTab("phone"));
  const auto notebook = navigation->topViewController();
  const QString tellAFriend = QStringLiteral("/Servalon/QFUserPublishing.svx/wa/tellAFriendEmailBody");
  const auto pageAsked = [&](const char *id) {
    for (const auto &r : server->requestsTo(QString::fromLatin1(FixtureHost::kWeb)))
      if (r.path == tellAFriend && r.query == QLatin1String("id=") + QLatin1String(id)) return true;
    return false;
  };
  // The note opened from its book's list, its page's share item tapped, Mail chosen: the mail's text.
  const auto mailOf = [&](const char *book, const char *uuid, const char *storeID, bool pageAnswers) -> QString {
    choose(QLatin1String(book));
    tapRow(list()->tableView(), NSInteger(listed().indexOf(QLatin1String(uuid))));
    const auto &page = notes->noteDrilldownViewController();
    if (!notes->isDrilledDown() || !page->note() || page->note()->annotationUuid() != QLatin1String(uuid)) {
      ADD_FAILURE() << "the note page of " << uuid << " is not open";
      return {};
    }
    // The page of the book is asked for when the note is shared; the mail is written once it answered.
    if (!tapBarItem(page, "shareButtonTap:")) return {};
    const auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(notebook->presentedViewController());
    if (!sheet || !runUntil([&] { return pageAsked(storeID); }, 0.1)) {
      ADD_FAILURE() << "no share sheet, or no page asked for " << storeID;
      return {};
    }
    // Asked is not answered: under load the answer can still be on its way to the client.
    const quint64 tarvidID = QByteArray(storeID).toULongLong();
    const auto footerCame = [&] {
      return !EDTellAFriendHTMLGenerator::sharedInstance()->HTMLForTarvidID(tarvidID).isEmpty();
    };
    if (pageAnswers && !runUntil(footerCame, 0)) {
      ADD_FAILURE() << "the page of " << storeID << " never came";
      return {};
    }
    waitForOtherThreads();
    processEvents();
    if (!sheet->performActivity(UIActivityTypeMail)) return {};
    settle();
    const auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(notebook->presentedViewController());
    if (!composer) {
      ADD_FAILURE() << "no mail composer";
      return {};
    }
    const QString body = composer->messageBody();
    notebook->dismissViewControllerAnimatedCompletion(false);
    notesStack->popToRootViewControllerAnimated(false);
    settle();
    return body;
  };
  const QString logo = NSLocalizedString(QStringLiteral("Email_SentFromLumora"));

  const QString tides = mailOf("The Tides", "tides-blue", "7001", true);
  EXPECT_TRUE(tides.contains(QLatin1String("Ask about spring tides."))) << "the note";
  EXPECT_TRUE(tides.contains(QLatin1String("See it in the store"))) << "the store's footer";
  EXPECT_FALSE(tides.contains(logo)) << "in place of the logo row";
  EXPECT_FALSE(tides.contains(QLatin1String("<script"), Qt::CaseInsensitive)) << "nothing of the page runs";
  EXPECT_FALSE(tides.contains(QLatin1String("Released:")));

  const QString coral = mailOf("Coral Atlas", "coral-1", "7003", false);
  EXPECT_TRUE(coral.contains(QLatin1String("A reef is built by animals"))) << "the quote";
  EXPECT_TRUE(coral.contains(logo)) << "the page failed: the logo row stays";
  EXPECT_FALSE(coral.contains(QLatin1String("See it in the store"))) << "no other book's footer";
}

// A course note written while the key/value service is at its write limit (1197) stays on the
// device, and the next sync once the window has passed puts it into the cloud.
TEST_F(NotesScenarioNotesTabTest, ANoteWrittenAtTheWriteLimitReachesTheCloudAfterTheWindow) {
  ASSERT_NO_FATAL_FAILURE(fillTheStores("phone"));
  ASSERT_NO_FATAL_FAILURE(showNotesTab("phone"));
  const auto notebook = navigation->topViewController();
  const std::uint64_t student = defaultStoreFixtureAccount().dsid;
  const QString key = QStringLiteral("ED-GN-12152011-1-c1");
  const auto cloudHolds = [&](const char *text) {
    const auto entry = kvs->entry(student, kKeyValueDomain, key);
    return entry && QJsonDocument::fromVariant(KeyValueFixture::payloadOf(entry->value)).toJson().contains(text);
  };
  const auto refused = [&] {
    int n = 0;
    for (const auto &r : kvs->requestsTo(QStringLiteral("/putall")))
      n += r.status == 1197;
    return n;
  };
  // Composed from the browse list, typed, and left by the back item: saved on the device.
  const auto compose = [&](const char *text) {
    ASSERT_TRUE(tapBarItem(browse, "onComposeButtonClick:"));
    const auto &page = notes->noteDrilldownViewController();
    ASSERT_TRUE(notes->isDrilledDown());
    page->bodyTextView()->becomeFirstResponder();
    page->bodyTextView()->insertText(QLatin1String(text));
    // Back through the note page and the list the note went into, to the browse list.
    for (int level = 0; level < 3 && notesStack->topViewController() != browse; ++level)
      ASSERT_TRUE(tapBarItem(notesStack->topViewController(), "onBackButtonClick:"));
    ASSERT_EQ(notesStack->topViewController(), browse);
  };
  // The notebook left for the library, which sets the course's values; then opened again.
  const auto leaveAndComeBack = [&] {
    ASSERT_TRUE(tapBarItem(browse, "onHomeButtonClick:"));
    ASSERT_TRUE(runUntil([&] { return controllerIdle(); }, 0));
    if (navigation->topViewController() != notebook) navigation->pushViewControllerAnimated(notebook, false);
    settle();
  };
  // One set in each two-minute window.
  kvs->setWriteLimit(1, 120);

  ASSERT_NO_FATAL_FAILURE(compose("Tide table for the trip"));
  ASSERT_NO_FATAL_FAILURE(leaveAndComeBack());
  EXPECT_TRUE(cloudHolds("Tide table for the trip")) << "the window's one write";

  ASSERT_NO_FATAL_FAILURE(compose("Bring a thermometer"));
  ASSERT_NO_FATAL_FAILURE(leaveAndComeBack());
  EXPECT_EQ(refused(), 1) << "one set refused; later ones wait out the window without asking";
  EXPECT_FALSE(cloudHolds("Bring a thermometer"));

  advance(121);
  ASSERT_NO_FATAL_FAILURE(leaveAndComeBack());
  EXPECT_TRUE(cloudHolds("Bring a thermometer")) << "past the window the next sync puts it up";
  EXPECT_TRUE(cloudHolds("Tide table for the trip"));
  EXPECT_TRUE(cloudHolds("Field trip on Friday")) << "the other device's notes kept";
}

// A thumbnail fetch the network drops leaves its row without a picture, and is asked for again when
// the row is shown again.
TEST_F(NotesScenarioNotesTabTest, AThumbnailWhoseFetchDropsIsAskedAgainWhenItsRowShowsAgain) {
  ASSERT_NO_FATAL_FAILURE(fillTheStores("phone"));
  ASSERT_NO_FATAL_FAILURE(showNotesTab("phone"));
  const auto thumbnailOf = [&](const char *uuid) -> UIImagePtr {
    const auto cell = std::dynamic_pointer_cast<EDAVNoteCell>(rowOfNote(QLatin1String(uuid)));
    return cell ? cell->thumbnailView()->image() : nullptr;
  };
  const QString cloud = QString::fromLatin1(FixtureHost::kKeyValue);
  server->setFault(cloud, "POST", QStringLiteral("/getall"), FixtureFault::drop());
  server->clearRequests();
  choose(QStringLiteral("Audio/Video Notes"));
  ASSERT_TRUE(runUntil([&] { return !server->requestsTo(cloud).empty(); }, 0.1)) << "the thumbnail asked for";
  ASSERT_TRUE(runUntil([&] { return controllerIdle(); }, 0));
  waitForOtherThreads();
  settle();
  EXPECT_FALSE(thumbnailOf("pool-1")) << "its fetch was dropped";

  server->clearFaults();
  notesStack->popToRootViewControllerAnimated(false);
  settle();
  choose(QStringLiteral("Audio/Video Notes"));
  ASSERT_TRUE(runUntil([&] { return thumbnailOf("pool-1") != nullptr; }, 0));
  EXPECT_EQ(thumbnailOf("pool-1")->size(), CGSizeMake(80, 60));
}

// The thumbnail of an audio note plays the audio from the note's time, with the artwork the
// device's media library holds for it.
TEST_F(NotesScenarioNotesTabTest, AnAudioNotesThumbnailPlaysFromItsTimeWithTheLibrarysArtwork) {
  ScopedPlayerEngine player;
  registerPlayerPlugin();
  player.fake().addMedia(NSURL::URLWithString(QStringLiteral("https://cdn1.lumora-cdn.test/media/c1/whales.mp3")),
                         FakeMediaBackend::audio(120));
  ScopedFake<FakeMediaLibrary> mediaLibrary;
  const QString art = scenarioFolder() + QStringLiteral("/art/whales.png");
  mediaLibrary->addItem({{MPMediaItemPropertyTitle, QStringLiteral("Whale song")}, {MPMediaItemPropertyArtwork, art}});
  ASSERT_NO_FATAL_FAILURE(fillTheStores("phone"));
  underTheRoot = true;
  ASSERT_NO_FATAL_FAILURE(showNotesTab("phone"));
  const auto root = EDRootViewController::sharedInstance();
  const auto notebook = root->topViewController();
  choose(QStringLiteral("Audio/Video Notes"));
  const auto cell = std::dynamic_pointer_cast<EDAVNoteCell>(rowOfNote(QStringLiteral("whale-1")));
  ASSERT_TRUE(cell);
  const CGRect thumbnail = cell->thumbnailView()->convertRectToView(cell->thumbnailView()->bounds(), nullptr);
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(thumbnail), CGRectGetMidY(thumbnail)));
  settle();

  const auto viewer = std::dynamic_pointer_cast<EDAVViewController>(root->topViewController());
  ASSERT_TRUE(viewer) << "the player is pushed over the notebook";
  EXPECT_TRUE(root->isPlayingMaterial(materialNamed(QStringLiteral("Whale song"))));
  EXPECT_DOUBLE_EQ(viewer->options().value(QStringLiteral("start")).toDouble(), 95.25) << "the note's time";
  const auto artwork = viewer->options().value(QStringLiteral("artwork")).value<UIImagePtr>();
  ASSERT_TRUE(artwork);
  EXPECT_EQ(CGImageGetWidth(artwork->CGImage()), 600u);
  // The library's picture, drawn larger: on average close to it, pixel by pixel.
  const QImage source = QImage(art).convertToFormat(QImage::Format_RGB32);
  const QImage shown = artwork->uprightImage()
                           .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
  double difference = 0;
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      const QColor a = source.pixelColor(x, y), b = shown.pixelColor(x, y);
      difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
  EXPECT_LT(difference / (3.0 * source.width() * source.height()), 6.0);
  viewer->onBack();
  settle();
  EXPECT_EQ(root->topViewController(), notebook) << "back on the notebook";
}

TEST_F(NotesScenarioNotesTabTest, ThePhoneListsWhatTheReaderTheSyncAndTheCloudBrought) { checkTheTab("phone"); }
TEST_F(NotesScenarioNotesTabTest, TheTabletListsWhatTheReaderTheSyncAndTheCloudBrought) { checkTheTab("tablet"); }

} // namespace
