#include "../../../platform/QuartzCore/GoldenImage.h"
#include "NotebookScenarioTest.h"

#include "AV/QVAVPlayer.h"
#include "CloudSync/EDNimbralCourseList.h"
#include "Controllers/Courses/EDLegacyMaterialTableHeaderView.h"
#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Notebook/EDLegacyNotebookViewController.h"
#include "Controllers/Notebook/EDLegacyNotebookViewController_Phone.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Controllers/Player/EDNowPlayingButton.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Network/EDStoreAccountController.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/Tables/EDTableView.h"
#include "Sync/EDLegacyRemoteSync.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSSortDescriptor.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

namespace {

constexpr double kLegacyZoomDuration = EDNotebookZoomAnimationController::kDefaultDuration;

// The player's button comes with the player.
class EDLegacyNotebookTestPlaying : public EDNowPlayingButton {
public:
  explicit EDLegacyNotebookTestPlaying(const CGRect &frame) : EDNowPlayingButton(frame) {}
};

// The library scenario's two feed collections, subscribed on another device and filled in by the
// landed library's feed sync over TLS, opened from the shelf of the real study screen.
class EDLegacyNotebookTest : public NotebookScenarioTest {
protected:
  void SetUp() override {
    NotebookScenarioTest::SetUp();
    cloud = std::make_unique<CloudSyncCallRecorder>();
  }
  void TearDown() override {
    EDNowPlayingButton::setMaker({});
    NotebookScenarioTest::TearDown();
  }

  void syncTheCollections(const char *device) {
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary(device, {.feeds = true}));
    physics = collection(QStringLiteral("physics-lectures.xml"));
    ASSERT_TRUE(physics) << names().join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(episodes(physics).size(), 2u) << physics->longName().toStdString();
  }
  QStringList names() {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDLegacyCourse::entityName);
    NSErrorPtr error;
    QStringList out;
    for (const auto &c : library->libraryMoc()->executeFetchRequestOf<EDLegacyCourse>(request, &error))
      out << c->longName() + QStringLiteral(" (") + c->courseID() + QStringLiteral(")");
    return out;
  }
  std::shared_ptr<EDLegacyCourse> collection(const QString &courseID) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDLegacyCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
    NSErrorPtr error;
    const auto found = library->libraryMoc()->executeFetchRequestOf<EDLegacyCourse>(request, &error);
    return found.empty() ? nullptr : found.front();
  }
  // In the list's order.
  std::vector<std::shared_ptr<EDMaterial>> episodes(const std::shared_ptr<EDBaseCourse> &course) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("EDMaterial"));
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), course));
    request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true),
                                 NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("dateCreated"), true),
                                 NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true,
                                                                         QStringLiteral("caseInsensitiveCompare:"))});
    NSErrorPtr error;
    return library->libraryMoc()->executeFetchRequestOf<EDMaterial>(request, &error);
  }
  // Each episode on the device, its file in Documents as a finished download leaves it.
  QStringList downloadEpisodes(const std::shared_ptr<EDBaseCourse> &course) {
    QStringList paths;
    int n = 0;
    for (const auto &episode : episodes(course)) {
      const QString relative = QStringLiteral("feeds/episode-%1.mp3").arg(++n);
      const QString path = dataDir() + QStringLiteral("/Documents/") + relative;
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("ID3 episode");
      episode->setAssetLocalURL(relative);
      episode->setDownloadState(EDMaterialDownloaded);
      paths << path;
    }
    NSErrorPtr error;
    EXPECT_TRUE(library->libraryMoc()->save(&error));
    return paths;
  }

  void checkFailedFeed(const char *device) {
    server->setFault(QLatin1String(FixtureHost::kFeeds), "GET", QStringLiteral("/poetry-hour.xml"),
                     FixtureFault::withStatus(404, "<html>gone</html>"));
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary(device, {.feeds = true}));
    const auto poetry = collection(QStringLiteral("poetry-hour.xml"));
    ASSERT_TRUE(poetry) << names().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(episodes(poetry).empty());
    ASSERT_NO_FATAL_FAILURE(showStudy(device));
    ASSERT_NO_FATAL_FAILURE(openFromShelf(poetry));
    EDMaterialsViewControllerPtr list;
    if (const auto tablet = std::dynamic_pointer_cast<EDLegacyNotebookViewController>(study->notebookViewController()))
      list = tablet->materialsBrowser();
    else if (const auto phone =
                 std::dynamic_pointer_cast<EDLegacyNotebookViewController_Phone>(study->notebookViewController()))
      list = phone->materialsTableViewController();
    ASSERT_TRUE(list);
    window->layoutIfNeeded();
    const auto table = std::dynamic_pointer_cast<EDTableView>(list->tableView());
    ASSERT_TRUE(table);
    const auto word = std::dynamic_pointer_cast<UILabel>(table->emptyContentView());
    ASSERT_TRUE(word) << "an empty page";
    EXPECT_EQ(word->text(),
              QStringLiteral("This collection’s feed could not be loaded: the server answered with error 404."));

    server->clearFaults();
    library->syncWithLegacyCourseFeedsIgnoreLastUpdateTime();
    ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
    processEvents();
    EXPECT_EQ(EDLegacyRemoteSync::feedFailureForCourseID(poetry->courseID()), QString());
    EXPECT_TRUE(runUntil(
        [&] {
          const auto after = std::dynamic_pointer_cast<UILabel>(table->emptyContentView());
          return !(after && after->text() == word->text());
        },
        0))
        << "the word went with the failure";
  }

  void showStudy(const char *device) {
    root = showRoot(device);
    study = root->studyViewController();
    ASSERT_TRUE(study);
    ASSERT_TRUE(study->showingLibrary());
  }
  // A tap on the collection's cover, then the whole zoom.
  void openFromShelf(const std::shared_ptr<EDBaseCourse> &course) {
    const auto cell = study->libraryViewController()->shelf()->cellForObject(course);
    ASSERT_TRUE(cell);
    tapView(cell);
    advance(kLegacyZoomDuration + 0.1);
    processEvents();
    ASSERT_TRUE(study->showingNotebook());
    window->layoutIfNeeded();
  }
  void tapView(const UIViewPtr &view) {
    ASSERT_TRUE(view);
    window->layoutIfNeeded();
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(0.5);
    processEvents();
  }
  void tapItem(const UIBarButtonItemPtr &item) {
    ASSERT_TRUE(item);
    window->layoutIfNeeded();
    const CGRect frame = item->frameInView(nullptr);
    ASSERT_FALSE(CGRectIsNull(frame)) << item->title().toStdString();
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(0.5);
    processEvents();
  }
  // Library: back to the shelf with the zoom; the collection's values and the course list go to
  // the cloud.
  void leaveForTheLibrary(const UIBarButtonItemPtr &item) {
    tapItem(item);
    advance(kLegacyZoomDuration + 0.1);
    processEvents();
    EXPECT_TRUE(study->showingLibrary());
    EXPECT_EQ(cloud->take(), (QStringList{"SET " + physics->courseID(), "SET course list"}));
  }
  UITableViewCellPtr row(const EDMaterialsViewControllerPtr &list, NSInteger index) {
    window->layoutIfNeeded();
    return list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(index, 0));
  }
  // The bar items as a student reads them: titles, a fixed space as its width, the glyph buttons by
  // what they say to the screen reader.
  static QStringList describe(const std::vector<UIBarButtonItemPtr> &items) {
    QStringList out;
    for (const auto &item : items) {
      if (item->isFixedSpace()) {
        out << QString::number(item->width());
        continue;
      }
      if (!item->title().isEmpty()) {
        out << item->title();
        continue;
      }
      UIViewPtr view = item->customView();
      if (std::dynamic_pointer_cast<EDNowPlayingButton>(view)) {
        out << QStringLiteral("now playing");
        continue;
      }
      // The back button sits in a container.
      if (view && !std::dynamic_pointer_cast<UIButton>(view) && !view->subviews().empty())
        view = view->subviews().front();
      const auto button = std::dynamic_pointer_cast<UIButton>(view);
      if (!button)
        out << QStringLiteral("?");
      else if (button->accessibilityLabel() == NSLocalizedString(QStringLiteral("AX_Settings")))
        out << QStringLiteral("settings");
      else if (button->accessibilityLabel() == NSLocalizedString(QStringLiteral("AX_Search")))
        out << QStringLiteral("search");
      else
        out << button->currentTitle();
    }
    return out;
  }

  std::shared_ptr<EDLegacyCourse> physics;
  EDRootViewControllerPtr root;
  std::shared_ptr<EDStudyViewController> study;
};

} // namespace

// The phone: the collection's own stack under Library, Edit and search; the header's drill-down
// with Back and the settings panel, whose subscription change and mark all reach the notebook;
// Edit through the companion removes the selected downloads.
TEST_F(EDLegacyNotebookTest, PhoneStackHeaderDrillDownAndEditing) {
  ASSERT_NO_FATAL_FAILURE(syncTheCollections("phone"));
  const QStringList files = downloadEpisodes(physics);
  ASSERT_NO_FATAL_FAILURE(showStudy("phone"));
  ASSERT_NO_FATAL_FAILURE(openFromShelf(physics));
  const auto notebook =
      std::dynamic_pointer_cast<EDLegacyNotebookViewController_Phone>(study->notebookViewController());
  ASSERT_TRUE(notebook);
  const auto stack = notebook->notebookNavigationController();
  const auto list = notebook->materialsTableViewController();
  ASSERT_EQ(stack->topViewController(), list);
  EXPECT_TRUE(CGRectEqualToRect(notebook->view()->frame(), UIScreen::mainScreen()->bounds()));
  EXPECT_EQ(describe(list->navigationItem()->leftBarButtonItems()), QStringList{"Library"});
  EXPECT_EQ(describe(list->navigationItem()->rightBarButtonItems()), (QStringList{"Edit", "10", "search"}));
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);

  // The header's drill-down.
  const auto header = std::dynamic_pointer_cast<EDLegacyMaterialTableHeaderView>(list->tableView()->tableHeaderView());
  ASSERT_TRUE(header);
  tapView(header);
  const auto detail = std::dynamic_pointer_cast<EDMaterialTableHeaderDetailViewController>(stack->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->detailView()->course(), physics);
  EXPECT_EQ(describe(detail->navigationItem()->leftBarButtonItems()), QStringList{"Back"});
  EXPECT_TRUE(detail->navigationItem()->rightBarButtonItems().empty());
  const auto panel = detail->detailView()->settingsView();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->settingsDelegate(), std::static_pointer_cast<EDMaterialsSettingsViewDelegate>(notebook));

  const auto before = EDNimbralCourseList::sharedInstance()->cloudSyncModificationDate();
  advance(5);
  panel->subscriptionSwitch()->setOnAnimated(false, false);
  panel->subscriptionSwitch()->sendActionsForControlEvents(UIControlEventValueChanged);
  processEvents();
  EXPECT_FALSE(physics->subscribed());
  EXPECT_TRUE(list->showingDownloadedOnly()) << "the list follows the subscription";
  const auto after = EDNimbralCourseList::sharedInstance()->cloudSyncModificationDate();
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(!before || after->timeIntervalSinceReferenceDate() > before->timeIntervalSinceReferenceDate());
  panel->subscriptionSwitch()->setOnAnimated(true, false);
  panel->subscriptionSwitch()->sendActionsForControlEvents(UIControlEventValueChanged);
  processEvents();
  ASSERT_TRUE(physics->subscribed());

  for (const auto &[button, viewed] :
       {std::pair{panel->markAllButtonWatched(), 2}, std::pair{panel->markAllButtonUnWatched(), 0}}) {
    SCOPED_TRACE(viewed);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    processEvents();
    for (const auto &episode : episodes(physics))
      EXPECT_EQ(episode->viewed(), viewed);
    EXPECT_FALSE(library->libraryMoc()->hasChanges()) << "saved";
  }

  tapItem(detail->navigationItem()->leftBarButtonItems().front());
  ASSERT_EQ(stack->topViewController(), list);
  EXPECT_EQ(describe(list->navigationItem()->leftBarButtonItems()), QStringList{"Library"});

  // Editing, run by the companion.
  const auto helper = notebook->materialsViewControllerHelper();
  tapItem(list->navigationItem()->rightBarButtonItems().front());
  ASSERT_TRUE(list->isEditing());
  const auto remove = helper->removeButtonItem();
  const auto select = helper->selectButtonItem();
  EXPECT_EQ(list->navigationItem()->leftBarButtonItems(), (std::vector<UIBarButtonItemPtr>{remove, select}));
  EXPECT_EQ(describe(list->navigationItem()->rightBarButtonItems()), QStringList{"Done"});
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(select->isEnabled());
  tapView(row(list, 1));
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(select->toggleState(), 1);
  tapItem(select);
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(select->toggleState(), 0);
  tapItem(select);
  EXPECT_EQ(list->tableView()->indexPathsForSelectedRows().size(), 2u);
  tapItem(remove);
  for (const QString &file : files)
    EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
  EXPECT_FALSE(remove->isEnabled());
  tapItem(list->navigationItem()->rightBarButtonItems().front());
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(describe(list->navigationItem()->leftBarButtonItems()), QStringList{"Library"});
  EXPECT_EQ(describe(list->navigationItem()->rightBarButtonItems()), (QStringList{"Edit", "10", "search"}));

  cloud->take();
  leaveForTheLibrary(list->navigationItem()->leftBarButtonItems().front());
}

// While an episode plays the phone's list bar leads with the now-playing item; once playback
// stops the item leaves on the next main-queue turn, and the rest of the bar stays.
TEST_F(EDLegacyNotebookTest, PhoneNowPlayingItemLeavesOncePlaybackStops) {
  EDNowPlayingButton::setMaker(
      [](const CGRect &frame) { return std::make_shared<EDLegacyNotebookTestPlaying>(frame); });
  ASSERT_NO_FATAL_FAILURE(syncTheCollections("phone"));
  ASSERT_NO_FATAL_FAILURE(showStudy("phone"));
  root->setCurrentlyPlayingMaterialObjectID(episodes(physics).front()->objectID());
  ASSERT_NO_FATAL_FAILURE(openFromShelf(physics));
  const auto notebook =
      std::dynamic_pointer_cast<EDLegacyNotebookViewController_Phone>(study->notebookViewController());
  ASSERT_TRUE(notebook);
  const auto list = notebook->materialsTableViewController();
  const auto items = list->navigationItem()->rightBarButtonItems();
  ASSERT_EQ(describe(items), (QStringList{"now playing", "10", "Edit", "10", "search"}));
  EXPECT_EQ(items.front(), notebook->nowPlayingButton()) << "the item is kept";

  NSNotificationCenter::defaultCenter()->postNotificationName(QVAVPlayerNotification_PlaybackStopped,
                                                              QVAVPlayer::sharedPlayer());
  processEvents();
  EXPECT_FALSE(root->isPlaying());
  EXPECT_EQ(describe(list->navigationItem()->rightBarButtonItems()), (QStringList{"Edit", "10", "search"}));
}

// A collection opens from its cover, the notebook growing out of a rectangle 0.88 of the cell's
// width. Edit on the tablet: the black edit title, Select All / Select None, the counts, Remove
// deleting the downloaded episodes' files through the material manager; Done and Library after.
TEST_F(EDLegacyNotebookTest, TabletCollectionOpensWithTheZoomAndRemovesSelectedDownloads) {
  ASSERT_NO_FATAL_FAILURE(syncTheCollections("tablet"));
  const QStringList files = downloadEpisodes(physics);
  ASSERT_NO_FATAL_FAILURE(showStudy("tablet"));
  EXPECT_EQ(cloud->take(), QStringList());

  const auto cell = study->libraryViewController()->shelf()->cellForObject(physics);
  ASSERT_TRUE(cell);
  CGRect expected = cell->convertRectToView(cell->bounds(), study->view());
  expected.size.width *= 0.88;
  tapView(cell);
  const auto notebook = std::dynamic_pointer_cast<EDLegacyNotebookViewController>(study->notebookViewController());
  ASSERT_TRUE(notebook);
  const CGRect source = study->sourceBoundingFrameForNotebookZoom(study, notebook);
  EXPECT_TRUE(CGRectEqualToRect(source, expected));
  advance(kLegacyZoomDuration + 0.1);
  processEvents();
  ASSERT_TRUE(study->showingNotebook());
  EXPECT_EQ(cloud->take(), QStringList{"GET " + physics->courseID()});

  // The normal bar: the long name in grey, Library and Edit, settings and search.
  EXPECT_EQ(describe(notebook->navigationItem()->leftBarButtonItems()), (QStringList{"Library", "Edit"}));
  EXPECT_EQ(describe(notebook->navigationItem()->rightBarButtonItems()),
            (QStringList{"settings", "26", "search", "7"}));
  EXPECT_EQ(notebook->navigationItem()->title(), physics->longName());
  const auto list = notebook->materialsBrowser();
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(list->tableView()->rowHeight(), 90);
  // The bar's items answer taps where they are drawn: in the notebook's own bar, not in the hidden
  // bar of the stack the notebook is pushed on.
  EXPECT_TRUE(CGRectEqualToRect(notebook->navigationBar()->frame(), CGRectMake(0, 0, 768, 64)));
  for (const auto &item : notebook->navigationItem()->leftBarButtonItems()) {
    const CGRect frame = item->frameInView(notebook->navigationBar());
    EXPECT_TRUE(CGRectContainsRect(notebook->navigationBar()->bounds(), frame)) << item->title().toStdString();
  }

  tapItem(notebook->navigationItem()->leftBarButtonItems()[1]);
  ASSERT_TRUE(notebook->isEditing());
  EXPECT_TRUE(list->isEditing());
  EXPECT_EQ(notebook->navigationItem()->title(), QStringLiteral("Select Items to Remove"));
  const QVariantMap attributes = notebook->navigationBar()->titleTextAttributes();
  EXPECT_TRUE(attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>()->isEqual(UIColor::blackColor()));
  const auto select = notebook->selectButtonItem();
  const auto remove = notebook->removeButtonItem();
  EXPECT_EQ(notebook->navigationItem()->rightBarButtonItems(), (std::vector<UIBarButtonItemPtr>{select, remove}));
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(select->isEnabled());
  EXPECT_EQ(select->title(), QStringLiteral("Select All"));

  tapView(row(list, 0));
  EXPECT_EQ(notebook->navigationItem()->title(), QStringLiteral("1 Item Selected"));
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(select->title(), QStringLiteral("Select None"));
  tapItem(select);
  EXPECT_EQ(notebook->navigationItem()->title(), QStringLiteral("Select Items to Remove"));
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(select->title(), QStringLiteral("Select All"));
  tapItem(select);
  EXPECT_EQ(notebook->navigationItem()->title(), QStringLiteral("2 Items Selected"));
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("legacy-notebook-editing"), QStringLiteral("notebook")));

  // Removed at once, without asking.
  tapItem(remove);
  for (const QString &file : files)
    EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
  for (const auto &episode : episodes(physics))
    EXPECT_EQ(episode->downloadState(), EDMaterialNotDownloaded);
  EXPECT_TRUE(notebook->isEditing());
  EXPECT_EQ(notebook->navigationItem()->title(), QStringLiteral("Select Items to Remove"));
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0) << "editing lists the downloads only";

  tapItem(notebook->navigationItem()->leftBarButtonItems().front());
  EXPECT_FALSE(notebook->isEditing());
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(notebook->navigationItem()->title(), physics->longName());
  EXPECT_EQ(describe(notebook->navigationItem()->leftBarButtonItems()), (QStringList{"Library", "Edit"}));
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2) << "a subscribed collection keeps its episodes";

  leaveForTheLibrary(notebook->navigationItem()->leftBarButtonItems().front());
}

// The settings popover opens under its button and closes when the tablet turns; Mark All marks
// every episode and saves. A navigation URL first leaves the downloaded-only list, then shows its
// material's details.
TEST_F(EDLegacyNotebookTest, TabletSettingsPopoverClosesOnRotationAndMarksAll) {
  ASSERT_NO_FATAL_FAILURE(syncTheCollections("tablet"));
  ASSERT_NO_FATAL_FAILURE(showStudy("tablet"));
  ASSERT_NO_FATAL_FAILURE(openFromShelf(physics));
  const auto notebook = std::dynamic_pointer_cast<EDLegacyNotebookViewController>(study->notebookViewController());
  ASSERT_TRUE(notebook);

  const auto settings = notebook->navigationItem()->rightBarButtonItems().front();
  tapItem(settings);
  const auto popover = notebook->settingsPopoverController();
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->isPopoverVisible());
  const auto panel = notebook->settingsView();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->settingsDelegate(),
            std::static_pointer_cast<EDMaterialsSettingsViewDelegate>(notebook->materialsBrowser()));
  panel->markAllButtonWatched()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  processEvents();
  for (const auto &episode : episodes(physics))
    EXPECT_EQ(episode->viewed(), 2);
  EXPECT_FALSE(library->libraryMoc()->hasChanges()) << "saved";

  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, true);
  advance(1);
  processEvents();
  EXPECT_FALSE(popover->isPopoverVisible());
  window->layoutIfNeeded();
  EXPECT_EQ(notebook->view()->frame().size.width, 1024);

  // The URL's values are read decoded: the material ID written plainly, then every character of it
  // percent-encoded.
  const auto list = notebook->materialsBrowser();
  const auto all = episodes(physics);
  const auto encoded = [](const QString &value) {
    QString out;
    for (const char c : value.toUtf8())
      out += QStringLiteral("%%1").arg(int(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0')).toUpper();
    return out;
  };
  const struct {
    std::shared_ptr<EDMaterial> material;
    EDUINavigationURLPtr url;
  } cases[] = {
      {all[1], EDUINavigationURL::uiNavigationURLWithCourseIDMaterialID(physics->courseID(), all[1]->materialID())},
      {all[0], EDUINavigationURL::uiNavigationURLWithCourseIDOptions(
                   physics->courseID(), QStringLiteral("materialID=") + encoded(all[0]->materialID()))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url->string().toStdString());
    list->setShowingDownloadedOnly(true);
    notebook->openWithUINavigationURL(c.url);
    advance(1);
    processEvents();
    EXPECT_FALSE(list->showingDownloadedOnly());
    EXPECT_TRUE(list->infoPopoverVisible());
    EXPECT_EQ(list->materialDisplayedInPopover(), c.material);
  }
}

// A subscribed collection whose feed fails is no blank page: its list says why; once the feed is
// read again the word goes.
TEST_F(EDLegacyNotebookTest, ACollectionWhoseFeedFailsSaysSoOnTheTablet) { checkFailedFeed("tablet"); }
TEST_F(EDLegacyNotebookTest, ACollectionWhoseFeedFailsSaysSoOnThePhone) { checkFailedFeed("phone"); }
