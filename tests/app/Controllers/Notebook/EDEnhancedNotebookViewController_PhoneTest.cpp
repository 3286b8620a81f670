#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../CloudSync/CloudSyncCallRecorder.h"
#include "../Courses/EDInfoPagesFixture.h"
#include "../Library/LibraryShelfOrder.h"

#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Notebook/EDEnhancedNotebookViewController_Phone.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Controllers/Notes/EDNoteDrilldownViewController.h"
#include "Controllers/Notes/EDNotesDetailViewController.h"
#include "Controllers/Notes/EDNotesViewControllerHelper.h"
#include "Controllers/Search/EDCourseShareController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Model/EDMaterial.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"

#include "QuartzCore/CACompositor.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

const QString kSettings = QStringLiteral("onSettingsButtonClick:");
const QString kShare = QStringLiteral("shareButtonTap:");
const QString kSearch = QStringLiteral("onSearchButtonClick:");

class EDEnhancedNotebookPhoneTestShare : public EDCourseShareController {
public:
  UIViewControllerPtr activityViewController() override { return std::make_shared<UIViewController>(); }
  void setCourse(const std::shared_ptr<EDBaseCourse> &) override {}
};

class EDEnhancedNotebookPhoneTestSession : public EDSearchSession {
public:
  void setSuspendClearingSearchURL(bool suspend) override { calls << suspend; }
  QString highlightStringForResultTypeAsset(int, const QString &) override { return {}; }
  QList<bool> calls;
};

class EDEnhancedNotebookPhoneTestSearch : public EDSearchViewController {
public:
  void presentForViewControllerForCourse(const UIViewControllerPtr &, const std::shared_ptr<EDBaseCourse> &) override {}
  void setDelegate(const std::weak_ptr<EDSearchViewControllerDelegate> &) override {}
  std::shared_ptr<EDSearchSession> recentSearchSession() override { return session; }
  std::shared_ptr<EDEnhancedNotebookPhoneTestSession> session = std::make_shared<EDEnhancedNotebookPhoneTestSession>();
};

// The library scenario's student on a phone, synced over TLS; share and search screens stand in
// for the notebook's callers, so that their items show.
class EDEnhancedNotebookPhoneTest : public InfoPagesTest {
protected:
  void SetUp() override {
    InfoPagesTest::SetUp();
    useInfoDevice(QStringLiteral("phone"));
    platform::resetTouches();
    NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseShareController::setMaker([] { return std::make_shared<EDEnhancedNotebookPhoneTestShare>(); });
    EDSearchViewController::setMaker([search = search] { return search; });
    cloud = std::make_unique<CloudSyncCallRecorder>();
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
    c1 = course(QStringLiteral("c1"));
    ASSERT_TRUE(c1);
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    navigation.reset();
    cloud.reset();
    EDMaterialManager::setSharedInstance(nullptr);
    EDMaterialReporter::setSharedInstance(nullptr);
    EDCourseShareController::setMaker({});
    EDSearchViewController::setMaker({});
    platform::resetTouches();
    InfoPagesTest::TearDown();
  }

  // As the study screen makes it: the remembered tab sent before the view exists.
  EDEnhancedNotebookViewController_PhonePtr makeNotebook() {
    auto notebook = std::dynamic_pointer_cast<EDEnhancedNotebookViewController_Phone>(
        EDNotebookViewController::make(EDNotebookViewController::Kind::EnhancedPhone, c1));
    const QVariant tab = c1->valueForKey(QStringLiteral("lastOpenedTab"));
    if (notebook && tab.isValid() && tab.toLongLong() < 4) notebook->setTabIndex(NSUInteger(tab.toLongLong()));
    return notebook;
  }
  void show(const EDEnhancedNotebookViewController_PhonePtr &notebook) {
    navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    navigation->setNavigationBarHidden(true);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    advance(1);
    navigation->pushViewControllerAnimated(notebook, false);
    window->layoutIfNeeded();
    advance(1);
  }
  void tapItem(const UIBarButtonItemPtr &item, bool settle = true) {
    ASSERT_TRUE(item);
    window->layoutIfNeeded();
    const CGRect r = item->frameInView(nullptr);
    ASSERT_FALSE(CGRectIsNull(r));
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    if (settle) advance(1);
  }
  void tapRow(const UITableViewPtr &table, NSInteger row) {
    window->layoutIfNeeded();
    const auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    ASSERT_TRUE(cell);
    const CGRect r = cell->convertRectToView(cell->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
  }
  void tapTab(const EDEnhancedNotebookViewController_PhonePtr &notebook, std::size_t tab) {
    window->layoutIfNeeded();
    const auto tabs = notebook->tabBarController()->tabBar()->itemViews();
    ASSERT_EQ(tabs.size(), 4u);
    UIEventGenerator(window).tapView(tabs[tab]);
    advance(1);
  }
  static UINavigationControllerPtr selectedStack(const EDEnhancedNotebookViewController_PhonePtr &notebook) {
    return std::dynamic_pointer_cast<UINavigationController>(notebook->tabBarController()->selectedViewController());
  }
  // Right items, first the rightmost: fixed spaces by width, the others by action.
  static QStringList rightItems(const EDEnhancedNotebookViewController_PhonePtr &notebook,
                                const UIViewControllerPtr &controller) {
    QStringList described;
    for (const auto &item : controller->navigationItem()->rightBarButtonItems()) {
      const auto control = std::dynamic_pointer_cast<UIControl>(item->customView());
      if (item == notebook->nowPlayingButton()) {
        described << QStringLiteral("now playing");
      } else if (control) {
        QStringList actions;
        for (const auto &target : control->allTargets())
          actions += control->actionsForTargetForControlEvent(target, UIControlEventTouchUpInside);
        described << actions.join(QLatin1Char(','));
      } else if (item->action().isEmpty()) {
        described << QStringLiteral("s%1").arg(item->width());
      } else {
        described << item->action();
      }
    }
    return described;
  }
  QString uiPosition() const {
    const auto url = EDCurrentUIContext::sharedCurrentUIContext()->uiNavigationURL();
    return url ? url->string() : QString();
  }

  // The course's notebook opened from the shelf by the study screen, on the given tab.
  EDEnhancedNotebookViewController_PhonePtr openThroughTheStudyScreen(NSUInteger tab) {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    const auto root = EDRootViewController::sharedInstance();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    c1->setLastOpenedTab(tab);
    root->studyViewController()->openCourse(c1);
    advance(EDNotebookZoomAnimationController::kDefaultDuration + 0.1);
    processEvents();
    return std::dynamic_pointer_cast<EDEnhancedNotebookViewController_Phone>(
        root->studyViewController()->notebookViewController());
  }

  // The gear of a stack's root, then the settings screen is up.
  void openSettings(const EDEnhancedNotebookViewController_PhonePtr &notebook,
                    const UIViewControllerPtr &rootController) {
    const auto items = rootController->navigationItem()->rightBarButtonItems();
    const NSInteger at = rightItems(notebook, rootController).indexOf(kSettings);
    ASSERT_GE(at, 0);
    ASSERT_NO_FATAL_FAILURE(tapItem(items[std::size_t(at)]));
    advance(1);
    ASSERT_EQ(notebook->presentedViewController(), notebook->settingsViewController());
  }
  // The settings screen's Done.
  void closeSettings(const EDEnhancedNotebookViewController_PhonePtr &notebook) {
    const auto content = std::dynamic_pointer_cast<UINavigationController>(notebook->settingsViewController());
    ASSERT_TRUE(content);
    ASSERT_NO_FATAL_FAILURE(tapItem(content->topViewController()->navigationItem()->leftBarButtonItem()));
    advance(1);
    processEvents();
    ASSERT_FALSE(notebook->presentedViewController());
  }

  std::shared_ptr<EDEnhancedNotebookPhoneTestSearch> search = std::make_shared<EDEnhancedNotebookPhoneTestSearch>();
  std::unique_ptr<CloudSyncCallRecorder> cloud;
  std::shared_ptr<EDEnhancedCourse> c1;
  UINavigationControllerPtr navigation;
  UIWindowPtr window;
};

} // namespace

// A synced course opened by the study screen on the phone shows its remembered tab, whose root
// carries Library; a tapped tab is remembered; Library goes back to the shelf and
// sends the course's data and the course list to the cloud.
TEST_F(EDEnhancedNotebookPhoneTest, ASyncedCourseOpensThroughTheStudyScreenOnItsRememberedTab) {
  ASSERT_TRUE(fixShelfOrder(moc()));
  const auto notebook = openThroughTheStudyScreen(3);
  const auto study = EDRootViewController::sharedInstance()->studyViewController();
  ASSERT_TRUE(study->showingNotebook());
  ASSERT_TRUE(notebook);
  EXPECT_EQ(notebook->course(), c1);
  EXPECT_EQ(cloud->take(), QStringList{"GET " + c1->courseID()});
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 3u);
  EXPECT_EQ(selectedStack(notebook)->topViewController(), notebook->materialsViewController());
  EXPECT_EQ(uiPosition(), "lmr-nav://" + c1->courseID() + "?tab=materials");

  ASSERT_NO_FATAL_FAILURE(tapTab(notebook, 0));
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 0u);
  EXPECT_EQ(c1->valueForKey(QStringLiteral("lastOpenedTab")).toLongLong(), 0);
  const auto library = notebook->infoViewController()->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(library);
  EXPECT_EQ(library->action(), QStringLiteral("onHomeButtonClick:"));
  ASSERT_NO_FATAL_FAILURE(tapItem(library));
  advance(EDNotebookZoomAnimationController::kDefaultDuration + 0.1);
  processEvents();
  EXPECT_TRUE(study->showingLibrary());
  EXPECT_EQ(cloud->take(), (QStringList{"SET " + c1->courseID(), "SET course list"}));
}

// Every stack's root has Library on the left and the same right items; a private course has no
// share item; a screen pushed deeper keeps none of them.
TEST_F(EDEnhancedNotebookPhoneTest, RootBarsOfEveryStack) {
  const auto material = c1->materials().front();
  const struct {
    const char *name;
    bool isPrivate, playing;
    QStringList right;
  } cases[] = {
      {"public", false, false, {"s-6", kSettings, "s15", kShare, "s15", kSearch}},
      {"private", true, false, {"s-6", kSettings, "s15", kSearch}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c1->setValue(QVariant(qlonglong(c.isPrivate ? 1 : 0)), QStringLiteral("publishState"));
    c1->setLastOpenedTab(0);
    EDRootViewController::sharedInstance()->setCurrentlyPlayingMaterialObjectID(c.playing ? material->objectID()
                                                                                          : nullptr);
    const auto notebook = makeNotebook();
    ASSERT_TRUE(notebook);
    show(notebook);
    for (const UIViewControllerPtr &rootController : {UIViewControllerPtr(notebook->infoViewController()),
                                                      UIViewControllerPtr(notebook->materialsViewController())}) {
      EXPECT_EQ(rightItems(notebook, rootController), c.right);
      const auto left = rootController->navigationItem()->leftBarButtonItem();
      ASSERT_TRUE(left);
      EXPECT_EQ(left->action(), QStringLiteral("onHomeButtonClick:"));
      ASSERT_NO_FATAL_FAILURE(tapTab(notebook, 3));
    }
    if (c.name == std::string("public")) {
      ASSERT_NO_FATAL_FAILURE(tapTab(notebook, 0));
      EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("notebook-phone-root-bars"),
                                QStringLiteral("notebook")));
    }
    // Deeper: the type list pushed from the browser.
    ASSERT_NO_FATAL_FAILURE(tapTab(notebook, 3));
    ASSERT_NO_FATAL_FAILURE(tapRow(notebook->materialsViewController()->tableView(), 0));
    const auto list =
        std::dynamic_pointer_cast<EDMaterialsViewController>(selectedStack(notebook)->topViewController());
    ASSERT_TRUE(list);
    const QStringList deeper =
        c.playing ? QStringList{"now playing", "s15", "onEditButtonClick:"} : QStringList{"onEditButtonClick:"};
    EXPECT_EQ(rightItems(notebook, list), deeper);
    window->setRootViewController(nullptr);
  }
  EDRootViewController::sharedInstance()->setCurrentlyPlayingMaterialObjectID(nullptr);
}

// While something plays, the materials list leaves its title to the now-playing item in portrait
// and keeps it in landscape; a store page on the stack allows portrait only.
TEST_F(EDEnhancedNotebookPhoneTest, NowPlayingItemAndMaterialsTitleFollowPlayback) {
  c1->setLastOpenedTab(3);
  const auto notebook = makeNotebook();
  show(notebook);
  ASSERT_NO_FATAL_FAILURE(tapRow(notebook->materialsViewController()->tableView(), 0));
  const auto list = std::dynamic_pointer_cast<EDMaterialsViewController>(selectedStack(notebook)->topViewController());
  ASSERT_TRUE(list);
  ASSERT_FALSE(list->navigationTitle().isEmpty());
  const auto root = EDRootViewController::sharedInstance();
  root->setCurrentlyPlayingMaterialObjectID(c1->materials().front()->objectID());
  notebook->updateToolbar();
  EXPECT_TRUE(list->navigationItem()->title().isNull());
  notebook->updateMaterialNavigationTitleVisibilityForOrientation(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(list->navigationItem()->title(), list->navigationTitle());
  root->setCurrentlyPlayingMaterialObjectID(nullptr);
  notebook->updateToolbar();
  EXPECT_EQ(rightItems(notebook, list), QStringList{"onEditButtonClick:"});
  EXPECT_EQ(list->navigationItem()->title(), list->navigationTitle());

  // A store page on the Materials stack: portrait only, and no now-playing item over it.
  EXPECT_EQ(notebook->supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskAllButUpsideDown));
  root->setCurrentlyPlayingMaterialObjectID(c1->materials().front()->objectID());
  const auto store = std::make_shared<KUStorePageViewController>();
  selectedStack(notebook)->pushViewControllerAnimated(store, false);
  advance(1);
  EXPECT_EQ(notebook->supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskPortrait));
  EXPECT_TRUE(rightItems(notebook, store).isEmpty());
  root->setCurrentlyPlayingMaterialObjectID(nullptr);
}

// Tapping the selected tab again pops its stack to the root; choosing another tab pops that one.
TEST_F(EDEnhancedNotebookPhoneTest, SelectedTabTappedPopsToRoot) {
  c1->setLastOpenedTab(0);
  const auto notebook = makeNotebook();
  show(notebook);
  ASSERT_GE(notebook->infoViewController()->browseTableOrderedInfoPages().size(), 2u);
  ASSERT_NO_FATAL_FAILURE(tapRow(notebook->infoViewController()->tableView(), 1));
  ASSERT_EQ(notebook->infoNavigationController()->viewControllers().size(), 2u);
  ASSERT_NO_FATAL_FAILURE(tapTab(notebook, 0));
  EXPECT_EQ(notebook->infoNavigationController()->viewControllers().size(), 1u);

  ASSERT_NO_FATAL_FAILURE(tapRow(notebook->infoViewController()->tableView(), 1));
  ASSERT_NO_FATAL_FAILURE(tapTab(notebook, 3));
  ASSERT_NO_FATAL_FAILURE(tapTab(notebook, 0));
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 0u);
  EXPECT_EQ(notebook->infoNavigationController()->viewControllers().size(), 1u);
  EXPECT_EQ(c1->valueForKey(QStringLiteral("lastOpenedTab")).toLongLong(), 0);
}

// The settings screen comes up modally and stays through its own presentation; turning the phone
// closes it; its Done closes it too.
TEST_F(EDEnhancedNotebookPhoneTest, SettingsScreenClosesOnRotation) {
  c1->setLastOpenedTab(0);
  const auto notebook = makeNotebook();
  show(notebook);
  const auto items = notebook->infoViewController()->navigationItem()->rightBarButtonItems();
  const auto described = rightItems(notebook, notebook->infoViewController());
  const auto settings = items.begin() + described.indexOf(kSettings);
  ASSERT_GE(described.indexOf(kSettings), 0);
  ASSERT_NO_FATAL_FAILURE(tapItem(*settings, false));
  EXPECT_TRUE(notebook->presentingSettings());
  advance(1);
  processEvents();
  EXPECT_FALSE(notebook->presentingSettings());
  ASSERT_EQ(notebook->presentedViewController(), notebook->settingsViewController());
  EXPECT_EQ(notebook->settingsView()->settingsDelegate().get(),
            static_cast<EDMaterialsSettingsViewDelegate *>(notebook.get()));

  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  advance(1);
  processEvents();
  EXPECT_FALSE(notebook->presentedViewController());

  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  advance(1);
  // The root's bar was made again when the notebook came back.
  ASSERT_NO_FATAL_FAILURE(openSettings(notebook, notebook->infoViewController()));
  ASSERT_NO_FATAL_FAILURE(closeSettings(notebook));
}

// Navigation URLs into an open notebook, by tab and ID: the stack and depth they leave, and the UI
// position written once the stack settles. IDs are percent-encoded both ways. Posts and Notes
// have no screens yet: their tab is chosen and the search session's URL clearing resumes.
TEST_F(EDEnhancedNotebookPhoneTest, NavigationURLsRouteIntoTheStacks) {
  const QString materialID = c1->materials().front()->materialID();
  c1->setLastOpenedTab(2);
  const auto notebook = makeNotebook();
  show(notebook);
  ASSERT_GE(notebook->infoViewController()->browseTableOrderedInfoPages().size(), 2u);
  // An ID that needs escaping.
  const auto page = notebook->infoViewController()->browseTableOrderedInfoPages().back();
  page->setPageID(QStringLiteral("a&b=c"));
  notebook->infoViewController()->updateInfoPage();
  const auto &ordered = notebook->infoViewController()->browseTableOrderedInfoPages();
  const auto at = std::find(ordered.begin(), ordered.end(), page);
  ASSERT_NE(at, ordered.end());
  const NSInteger row = NSInteger(at - ordered.begin());

  const auto url = [](const QString &options) {
    return EDUINavigationURL::uiNavigationURLWithCourseIDOptions(QStringLiteral("c1"), options);
  };
  const struct {
    const char *name;
    EDUINavigationURLPtr url;
    NSUInteger tab;
    std::size_t depth;
    QString position;
    bool logged;
  } cases[] = {
      {"tab", url(QStringLiteral("tab=info")), 0, 1, QStringLiteral("lmr-nav://c1?tab=info"), false},
      {"unknown infoID", url(QStringLiteral("infoID=nope")), 0, 1, QStringLiteral("lmr-nav://c1?tab=info"), false},
      {"infoID",
       EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(
           QStringLiteral("c1"), EDUINavigationURL::escapedQueryValue(QStringLiteral("a&b=c"))),
       0, 2, QStringLiteral("lmr-nav://c1?tab=info&browser=a%26b%3Dc&infoID=a%26b%3Dc"), false},
      // The list opens the material's detail over itself.
      {"materialID", EDUINavigationURL::uiNavigationURLWithCourseIDMaterialID(QStringLiteral("c1"), materialID), 3, 3,
       "lmr-nav://c1?tab=materials&browser=all&drilldown=true&materialID=" +
           EDUINavigationURL::escapedQueryValue(materialID),
       false},
      {"unknown materialID", url(QStringLiteral("materialID=nope")), 3, 2,
       QStringLiteral("lmr-nav://c1?tab=materials&browser=all"), false},
      // The Posts stack: the browser, then the container at every topic.
      {"postID", EDUINavigationURL::uiNavigationURLWithCourseIDPostID(QStringLiteral("c1"), QStringLiteral("p1")), 1, 2,
       QString(), false},
      {"topicID", url(QStringLiteral("topicID=t1")), 1, 2, QString(), false},
      // The notes list over the browse list, scrolled to the note when the list holds it.
      {"noteID", EDUINavigationURL::uiNavigationURLWithCourseIDNoteID(QStringLiteral("c1"), QStringLiteral("n1")), 2, 2,
       QString(), false},
      {"none", url(QStringLiteral("x=1")), 2, 2, QString(), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    search->session->calls.clear();
    testing::internal::CaptureStderr();
    notebook->openWithUINavigationURL(c.url);
    advance(1);
    processEvents();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("ERROR -[EDEnhancedNotebookViewController_Phone openWithUINavigationURL:]") != std::string::npos,
              c.logged);
    EXPECT_EQ(notebook->tabBarController()->selectedIndex(), c.tab);
    EXPECT_EQ(selectedStack(notebook)->viewControllers().size(), c.depth);
    // Posts and Notes write no position here: it stays where it was.
    if (!c.position.isNull()) {
      EXPECT_EQ(uiPosition(), c.position);
    }
    if (c.tab != 3) {
      EXPECT_EQ(search->session->calls, QList<bool>{false});
    }
    if (c.depth == 2 && c.tab == 0) {
      EXPECT_EQ(selectedStack(notebook)->topViewController(),
                notebook->infoViewController()->infoDetailViewController());
      EXPECT_EQ(notebook->infoViewController()->selectedIndexPath().row(), row);
    }
    if (c.tab == 3 && c.depth == 2) {
      EXPECT_TRUE(std::dynamic_pointer_cast<EDMaterialsViewController>(selectedStack(notebook)->topViewController()));
    }
    if (c.tab == 3 && c.depth == 3) {
      const auto detail =
          std::dynamic_pointer_cast<EDMaterialDetailViewController>(selectedStack(notebook)->topViewController());
      ASSERT_TRUE(detail);
      EXPECT_EQ(detail->material()->materialID(), materialID);
    }
  }
  // The notebook's own tab choices are not remembered.
  EXPECT_EQ(c1->valueForKey(QStringLiteral("lastOpenedTab")).toLongLong(), 2);
}

// A URL that arrives before the notebook shows is applied once, on its tab, and dropped at the
// first appearance; the next appearance opens on the remembered tab.
TEST_F(EDEnhancedNotebookPhoneTest, AWaitingURLIsAppliedOnceThenTheRememberedTab) {
  c1->setLastOpenedTab(3);
  const auto notebook = makeNotebook();
  const QStringList ids = pageIDs(QStringLiteral("c1"));
  ASSERT_FALSE(ids.isEmpty());
  const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(QStringLiteral("c1"), ids.front());
  notebook->openWithUINavigationURL(url);
  EXPECT_EQ(notebook->uiNavigationURL(), url);
  show(notebook);
  EXPECT_FALSE(notebook->uiNavigationURL());
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 0u);
  EXPECT_EQ(notebook->infoNavigationController()->topViewController(),
            notebook->infoViewController()->infoDetailViewController());
  EXPECT_EQ(c1->valueForKey(QStringLiteral("lastOpenedTab")).toLongLong(), 3);

  navigation->popViewControllerAnimated(false);
  advance(1);
  navigation->pushViewControllerAnimated(notebook, false);
  advance(1);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 3u);
  EXPECT_EQ(selectedStack(notebook)->topViewController(), notebook->materialsViewController());

  // Out of range: nothing selected, nothing stored.
  notebook->setTabIndex(4);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 3u);
  EXPECT_EQ(c1->valueForKey(QStringLiteral("lastOpenedTab")).toLongLong(), 3);
  notebook->setTabIndex(0);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 0u);
  EXPECT_EQ(c1->valueForKey(QStringLiteral("lastOpenedTab")).toLongLong(), 0);
}

// A video tapped where it cannot open, then Mark All As Viewed from the course settings: nothing
// plays, so the materials list shows every row watched and none with the now-playing mark.
TEST_F(EDEnhancedNotebookPhoneTest, MarkAllAsViewedLeavesNoNowPlayingMark) {
  ASSERT_TRUE(fixShelfOrder(moc()));
  const auto notebook = openThroughTheStudyScreen(3);
  ASSERT_TRUE(notebook);
  const auto root = EDRootViewController::sharedInstance();
  ASSERT_FALSE(root->isPlaying());
  // The list of every material first, where the video is tapped as if to play it; then back to
  // the browser, whose bar has the gear.
  ASSERT_NO_FATAL_FAILURE(tapRow(notebook->materialsViewController()->tableView(), 0));
  const auto list = std::dynamic_pointer_cast<EDMaterialsViewController>(selectedStack(notebook)->topViewController());
  ASSERT_TRUE(list);
  window->layoutIfNeeded();
  std::shared_ptr<EDMaterialCell> videoRow;
  for (const auto &visible : list->tableView()->visibleCells())
    if (const auto cell = std::dynamic_pointer_cast<EDMaterialCell>(visible);
        cell && cell->material() && cell->material()->materialType() == QLatin1String("video"))
      videoRow = cell;
  ASSERT_TRUE(videoRow);
  UIEventGenerator(window).tapView(videoRow);
  advance(1);
  // Without the player's screens the video cannot open: nothing plays.
  EXPECT_EQ(root->topViewController(), UIViewControllerPtr(notebook));
  EXPECT_FALSE(root->isPlaying());
  while (selectedStack(notebook)->viewControllers().size() > 1) {
    selectedStack(notebook)->popViewControllerAnimated(true);
    advance(1);
  }
  ASSERT_NO_FATAL_FAILURE(openSettings(notebook, notebook->materialsViewController()));
  const auto button = notebook->settingsView()->markAllButtonWatched();
  window->layoutIfNeeded();
  UIEventGenerator(window).tapView(button);
  advance(1);
  for (const auto &material : c1->materials())
    EXPECT_EQ(material->viewed(), 2);
  ASSERT_NO_FATAL_FAILURE(closeSettings(notebook));

  ASSERT_NO_FATAL_FAILURE(tapRow(notebook->materialsViewController()->tableView(), 0));
  const auto shown = std::dynamic_pointer_cast<EDMaterialsViewController>(selectedStack(notebook)->topViewController());
  ASSERT_TRUE(shown);
  window->layoutIfNeeded();
  EXPECT_FALSE(root->isPlaying());
  std::size_t rows = 0;
  for (const auto &visible : shown->tableView()->visibleCells()) {
    const auto cell = std::dynamic_pointer_cast<EDMaterialCell>(visible);
    ASSERT_TRUE(cell);
    ++rows;
    SCOPED_TRACE(cell->material()->materialType().toStdString());
    EXPECT_TRUE(cell->unwatchedImageView()->isHidden());
    const bool mark =
        cell->hasNowPlayingIcon() && !cell->nowPlayingIcon()->isHidden() && cell->nowPlayingIcon()->window() == window;
    EXPECT_FALSE(mark);
  }
  EXPECT_GE(rows, 4u);
}

// The phone's note page offers share beside trash; the notebook presents the note's share sheet
// with the text as typed.
TEST_F(EDEnhancedNotebookPhoneTest, TheNotePageSharesItsNoteFromTheNotebook) {
  c1->setLastOpenedTab(2);
  const auto notebook = makeNotebook();
  ASSERT_TRUE(notebook);
  show(notebook);
  const auto &helper = notebook->notesViewControllerHelper();
  ASSERT_TRUE(helper);
  helper->onComposeButtonClick(nullptr);
  advance(1);
  processEvents();
  const auto page = helper->notesController()->notesDetailViewController()->noteDrilldownViewController();
  ASSERT_EQ(selectedStack(notebook)->topViewController(), page);
  const QStringList items = rightItems(notebook, page);
  const QString share = QStringLiteral("shareButtonTap:"), trash = QStringLiteral("onTrashButtonClick:");
  ASSERT_EQ(items.indexOf(share) + 2, items.indexOf(trash)) << items.join(' ').toStdString();
  EXPECT_EQ(items[items.indexOf(share) + 1], QStringLiteral("s10"));

  page->bodyTextView()->becomeFirstResponder();
  page->bodyTextView()->insertText(QStringLiteral("Ask about the prism"));
  ASSERT_NO_FATAL_FAILURE(tapItem(page->navigationItem()->rightBarButtonItems()[std::size_t(items.indexOf(share))]));
  processEvents();
  const auto &controller = helper->noteShareController();
  EXPECT_EQ(notebook->presentedViewController(), controller->activityViewController());
  EXPECT_EQ(controller->note(), page->note());
  EXPECT_EQ(controller->sharePasteboardText(), QStringLiteral("Ask about the prism"));
  notebook->dismissViewControllerAnimatedCompletion(false);
  advance(1);
}
