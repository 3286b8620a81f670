#include "../../Controllers/Notebook/NotebookScenarioTest.h"
#include "StorePageFixtureRoutes.h"
#include "../../Accessibility/ScreenReaderOn.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Store/EDPlaceholderViewController.h"
#include "Controllers/Store/EDScriptInterface.h"
#include "Controllers/Store/EDStoreController.h"
#include "Controllers/Store/EDStoreScreens.h"
#include "Controllers/Store/EDStoreSearchViewController.h"
#include "Controllers/Store/EDStoreZoomAnimationController.h"
#include "Controllers/Store/EDViewControllerFactory.h"
#include "CoreData/NSPredicate.h"
#include "Device/QVDevice.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Network/EDStoreBagController.h"
#include "QuartzCore/CALayer.h"
#include "ScenarioContentRoutes.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "StoreFixtureRoutes.h"
#include "StoreUI/KUPageScriptEngine.h"
#include "StoreUI/KUStorePageViewController.h"
#include "StoreUI/KUWebPageViewController.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

// The store inside the application as the study screen shows it, over the library scenario, the
// store's pages from the fixture and the root's own screens for the pages' script.
class StudyStoreTest : public NotebookScenarioTest {
protected:
  void SetUp() override {
    NotebookScenarioTest::SetUp();
    addStorePageRoutes(*server);
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    EDStoreScreens::install();
    // Page scripts run on the wall clock; sanitised builds are slow.
    KUPageScriptEngine::setRunLimitForTesting(30000);
  }
  void TearDown() override {
    KUPageScriptEngine::setRunLimitForTesting(0);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    EDStoreScreens::setShared({});
    if (window) window->setRootViewController(nullptr);
    window.reset();
    EDRootViewController::setSharedInstance(nullptr);
    KUClientController::setSharedController(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    NotebookScenarioTest::TearDown();
  }
  // Until the sections are the store's tabs (the fixture answers on its own thread).
  bool waitForTabs(const EDStoreControllerPtr &store) {
    return runUntil([&] { return store->tabBarController()->viewControllers().size() == 4u; }, 0);
  }
  static std::vector<UIViewControllerPtr> stackOf(const UIViewControllerPtr &tab) {
    const auto navigation = std::dynamic_pointer_cast<UINavigationController>(tab);
    return navigation ? navigation->viewControllers() : std::vector<UIViewControllerPtr>{};
  }
  // The links the store opened: pages on its stacks that are not a section's own.
  static QStringList openedLinks(const EDStoreControllerPtr &store) {
    QStringList links;
    for (const auto &tab : store->tabBarController()->viewControllers())
      for (const auto &controller : stackOf(tab))
        if (const auto page = std::dynamic_pointer_cast<KUStorePageViewController>(controller))
          if (!page->section() && page->URLRequestProperties())
            links << page->URLRequestProperties()->URL().absoluteString();
    return links;
  }
  // The store's first tab, shown with its pictures in: they come from the fixture in real time and
  // move the page's text down.
  KUStorePageViewControllerPtr featuredPage(const EDStoreControllerPtr &store) {
    const auto featured = std::dynamic_pointer_cast<KUStorePageViewController>(
        stackOf(store->tabBarController()->viewControllers()[0]).front());
    if (!featured || !runUntil([&] { return featured->state() == KUStorePageViewController::State::Shown; }, 0.1) ||
        !runUntil([&] { return featured->webPage()->picturesInFlight() == 0; }, 0.1))
      return nullptr;
    window->layoutIfNeeded();
    advance(0.5);
    return featured;
  }
  // The library's scale and fade as drawn now.
  static std::pair<double, double> shownScaleAndAlpha(const UIViewPtr &view) {
    const auto shown = view->layer()->presentationLayer();
    return {shown->affineTransform().a, shown->opacity()};
  }
};

// The store pushes over the library with the zoom (the library grows to 2 and fades), becomes the
// shared store client with the application's factory, shows the fixture's sections as tabs by
// type, keeps this phone upright, and its Library button zooms back and tears its screens down.
TEST_F(StudyStoreTest, TheStoreComesInWithItsTabsAndLeavesThroughItsExit) {
  const auto root = showRoot("phone");
  const auto study = root->studyViewController();
  const auto library = study->view();
  root->presentStore();
  const auto store = study->storeController();
  ASSERT_TRUE(store);
  EXPECT_EQ(KUClientController::sharedController(), store);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDViewControllerFactory>(store->viewControllerFactory()));
  const auto zoom = study->animationControllerForOperationFromViewControllerToViewController(
      root, UINavigationControllerOperationPush, study, store->tabBarController());
  ASSERT_TRUE(std::dynamic_pointer_cast<EDStoreZoomAnimationController>(zoom));
  EXPECT_DOUBLE_EQ(zoom->transitionDuration(nullptr), double(0.33f));
  advance(0.165);
  processEvents();
  const auto [inScale, inAlpha] = shownScaleAndAlpha(library);
  EXPECT_NEAR(inScale, 1.5, 0.2);
  EXPECT_NEAR(inAlpha, 0.5, 0.2);
  advance(0.5);
  ASSERT_TRUE(root->showingStore());
  EXPECT_TRUE(store->isActive());
  EXPECT_EQ(root->supportedInterfaceOrientations(), NSUInteger(UIInterfaceOrientationMaskPortrait));

  ASSERT_TRUE(waitForTabs(store));
  const auto tabs = store->tabBarController();
  QStringList titles;
  for (const auto &tab : tabs->viewControllers())
    titles << tab->tabBarItem()->title();
  EXPECT_EQ(titles, (QStringList{"Featured", "Search", "Account", "Top"}));
  const auto roots = [&](std::size_t i) { return stackOf(tabs->viewControllers()[i]).front(); };
  EXPECT_TRUE(std::dynamic_pointer_cast<EDStoreSearchViewController>(roots(1)));
  EXPECT_FALSE(std::dynamic_pointer_cast<KUStorePageViewController>(roots(2)));
  for (std::size_t i : {0u, 3u})
    EXPECT_TRUE(std::dynamic_pointer_cast<KUStorePageViewController>(roots(i))) << i;
  const auto featured = std::dynamic_pointer_cast<KUStorePageViewController>(roots(0));
  ASSERT_TRUE(runUntil([&] { return featured->state() == KUStorePageViewController::State::Shown; }, 0.1));
  EXPECT_TRUE(std::dynamic_pointer_cast<EDScriptInterface>(featured->webPage()->scriptEngine().scriptInterface()));

  const auto exit = featured->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(exit && exit->view());
  EXPECT_EQ(exit->title(), QStringLiteral("Library"));
  window->layoutIfNeeded();
  UIEventGenerator(window).tapView(exit->view());
  advance(0.165);
  processEvents();
  const auto [outScale, outAlpha] = shownScaleAndAlpha(library);
  EXPECT_NEAR(outScale, 1.5, 0.2);
  EXPECT_NEAR(outAlpha, 0.5, 0.2);
  advance(0.5);
  EXPECT_TRUE(root->showingLibrary());
  EXPECT_TRUE(CGAffineTransformIsIdentity(library->transform()));
  EXPECT_DOUBLE_EQ(library->alpha(), 1.0);
  EXPECT_FALSE(store->isActive());
  EXPECT_NE(store->tabBarController(), tabs) << "the store's screens went with it";
}

// A link given with the push opens three seconds later, and only if the store still shows then;
// while it shows a link opens at once without a second push.
TEST_F(StudyStoreTest, TheDelayedLinkOpensOnlyWhileTheStoreShows) {
  const QString item = QStringLiteral("https://store.lumora.test/store/items/5.html");
  const QString other = QStringLiteral("https://store.lumora.test/store/items/999.html");
  const auto root = showRoot("phone");
  const auto study = root->studyViewController();
  for (const bool leaveFirst : {true, false}) {
    SCOPED_TRACE(leaveFirst ? "left before the delay" : "still showing");
    root->presentStoreWithURL(NSURL::URLWithString(item));
    const auto store = study->storeController();
    ASSERT_TRUE(waitForTabs(store));
    advance(2.5);
    EXPECT_TRUE(openedLinks(store).isEmpty()) << "the fresh store sets itself up first";
    if (leaveFirst) {
      root->presentLibrary(false);
      advance(1);
      ASSERT_TRUE(root->showingLibrary());
      EXPECT_TRUE(openedLinks(store).isEmpty());
      EXPECT_TRUE(store->tabBarController()->viewControllers().empty()) << "nothing made a store in the background";
      EXPECT_FALSE(root->showingStore());
      continue;
    }
    advance(1);
    EXPECT_EQ(openedLinks(store), QStringList{item});
    const auto depth = root->viewControllers().size();
    root->presentStoreWithURL(NSURL::URLWithString(other));
    EXPECT_EQ(openedLinks(store), (QStringList{item, other}));
    advance(1);
    EXPECT_EQ(root->viewControllers().size(), depth);
  }
}

// "Enroll" on the featured page's enhanced course queues its subscribing, pending sync, returns
// to the library, posts the subscription, and the course the page named arrives from the fixture.
TEST_F(StudyStoreTest, EnrollOnTheFeaturedPageBringsTheCourse) {
  int subscribedPosts = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &) { ++subscribedPosts; }, EDCourseLibrary::EDCourseLibraryDidSubscribeToCourse);
  const auto root = showRoot("phone");
  library->syncQueue()->setSuspended(true);
  root->presentStore();
  advance(1);
  const auto store = root->studyViewController()->storeController();
  ASSERT_TRUE(waitForTabs(store));
  ASSERT_TRUE(featuredPage(store));
  const auto inspector = UIAccessibilityInspector::start();
  CGRect enroll = CGRectNull;
  // The item's name and its byline come just before its button.
  QString shownName;
  const auto elements = inspector->elementsOf(window);
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i].label.trimmed() == QStringLiteral("Enroll") && CGRectIsNull(enroll)) {
      enroll = elements[i].frame;
      if (i >= 2) shownName = elements[i - 2].label.trimmed();
    }
  ASSERT_FALSE(CGRectIsNull(enroll));
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(enroll), CGRectGetMidY(enroll)));
  // The page closes the store on the main queue after the handler; then the zoom back.
  advance(0.5);
  processEvents();
  advance(1);

  std::vector<std::shared_ptr<EDEnhancedCourseSync>> syncs;
  for (const auto &operation : library->syncQueue()->operations())
    if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) syncs.push_back(sync);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0]->courseURL().absoluteString(), fixtureCourseURL(QString::fromLatin1(kStorePageFeaturedCourse)));
  EXPECT_TRUE(syncs[0]->shouldSubscribeToNewCourse());
  EXPECT_TRUE(syncs[0]->coursePendingApproval());
  EXPECT_TRUE(root->showingLibrary());
  EXPECT_FALSE(store->isActive());
  EXPECT_EQ(subscribedPosts, 1);

  library->syncQueue()->setSuspended(false);
  ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  processEvents();
  const auto courses = ED::fetchRows<EDEnhancedCourse>(
      library->libraryMoc(), EDEnhancedCourse::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"),
                                       QVariant(QString::fromLatin1(kStorePageFeaturedCourse))));
  ASSERT_EQ(courses.size(), 1u);
  // The course that lands is the one the page named.
  EXPECT_EQ(courses[0]->longName(), shownName);
  EXPECT_EQ(shownName, QStringLiteral("Digital Photography"));
  // The shelf makes way for the course (its empty view fades out).
  advance(1);
}

// The tabs as a user meets them: Account says which store account is signed in (the section has
// no page of its own); Search has its field above the store's start page, and a term typed there
// shows the store's results, whose Enroll queues that course.
TEST_F(StudyStoreTest, TheAccountAndSearchTabsShowWhatTheyAreFor) {
  const auto root = showRoot("phone");
  library->syncQueue()->setSuspended(true);
  root->presentStore();
  advance(1);
  const auto store = root->studyViewController()->storeController();
  ASSERT_TRUE(waitForTabs(store));
  const auto tabs = store->tabBarController();
  // Taps the tab bar's item of that title (the lowest element so named).
  const auto tapTab = [&](const QString &title) {
    window->layoutIfNeeded();
    const auto inspector = UIAccessibilityInspector::start();
    CGRect frame = CGRectNull;
    for (const auto &element : inspector->elementsOf(window))
      if (element.label.trimmed() == title && (CGRectIsNull(frame) || element.frame.origin.y > frame.origin.y))
        frame = element.frame;
    ASSERT_FALSE(CGRectIsNull(frame)) << title.toStdString();
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(0.5);
    processEvents();
    window->layoutIfNeeded();
  };

  tapTab(QStringLiteral("Account"));
  EXPECT_EQ(tabs->selectedIndex(), 2u);
  const auto account = std::dynamic_pointer_cast<KUViewController>(stackOf(tabs->viewControllers()[2]).front());
  ASSERT_TRUE(account && account->accountLabel());
  EXPECT_EQ(account->accountLabel()->text(),
            QStringLiteral("Signed in to the store as %1.").arg(defaultStoreFixtureAccount().name));
  EXPECT_EQ(account->accountLabel()->window(), window);

  tapTab(QStringLiteral("Search"));
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  const auto search =
      std::dynamic_pointer_cast<EDStoreSearchViewController>(stackOf(tabs->viewControllers()[1]).front());
  ASSERT_TRUE(search);
  ASSERT_TRUE(runUntil([&] { return search->state() == KUStorePageViewController::State::Shown; }, 0.1));
  const auto bar = search->searchBar();
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->window(), window);
  const CGRect barFrame = bar->convertRectToView(bar->bounds(), nullptr);
  EXPECT_TRUE(CGRectContainsRect(window->bounds(), barFrame));
  EXPECT_GE(search->webPage()->view()->convertRectToView(search->webPage()->view()->bounds(), nullptr).origin.y,
            CGRectGetMaxY(barFrame));
  UIEventGenerator(window).tapView(bar->searchField());
  UIEventGenerator(window).typeText(QStringLiteral("photo"));
  UIEventGenerator(window).pressReturn();
  ASSERT_TRUE(runUntil(
      [&] {
        return search->state() == KUStorePageViewController::State::Shown && search->URLRequestProperties() &&
               search->URLRequestProperties()->URL().host() == QLatin1String(FixtureHost::kSearch);
      },
      0.1));
  EXPECT_EQ(search->URLRequestProperties()->URL().absoluteString(),
            QStringLiteral("https://search.lumora.test/search?term=photo"));
  window->layoutIfNeeded();
  advance(0.5);
  const auto inspector = UIAccessibilityInspector::start();
  QStringList shown;
  CGRect enroll = CGRectNull;
  for (const auto &element : inspector->elementsOf(window)) {
    shown << element.label.trimmed();
    if (element.label.trimmed() == QStringLiteral("Enroll")) enroll = element.frame;
  }
  EXPECT_TRUE(shown.contains(QStringLiteral("Digital Photography"))) << shown.join(u'|').toStdString();
  ASSERT_FALSE(CGRectIsNull(enroll));
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(enroll), CGRectGetMidY(enroll)));
  advance(0.5);
  processEvents();
  std::vector<std::shared_ptr<EDEnhancedCourseSync>> syncs;
  for (const auto &operation : library->syncQueue()->operations())
    if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) syncs.push_back(sync);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0]->courseURL().absoluteString(), fixtureCourseURL(QString::fromLatin1(kStorePageFeaturedCourse)));
  library->syncQueue()->setSuspended(false);
  ASSERT_TRUE(runUntil([&] { return library->syncQueue()->operationCount() == 0; }, 0));
  processEvents();
  // The shelf makes way for the course (its empty view fades out).
  advance(1);
}

// The featured page offers the sample's own two feeds; Subscribe under one brings that collection
// with its episodes.
TEST_F(StudyStoreTest, TheFeaturedPageOffersTheSamplesFeedsAndOneArrivesWithItsEpisodes) {
  const auto root = showRoot("phone");
  root->presentStore();
  advance(1);
  const auto store = root->studyViewController()->storeController();
  ASSERT_TRUE(waitForTabs(store));
  ASSERT_TRUE(featuredPage(store));
  const auto inspector = UIAccessibilityInspector::start();
  const auto elements = inspector->elementsOf(window);
  QStringList feeds;
  CGRect subscribe = CGRectNull;
  for (std::size_t i = 2; i < elements.size(); ++i)
    if (elements[i].label.trimmed() == QStringLiteral("Subscribe")) {
      feeds << elements[i - 2].label.trimmed();
      if (CGRectIsNull(subscribe)) subscribe = elements[i].frame;
    }
  EXPECT_EQ(feeds, (QStringList{QStringLiteral("Lumora Lectures in Physics"), QStringLiteral("Poetry Hour")}));
  ASSERT_FALSE(CGRectIsNull(subscribe));
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(subscribe), CGRectGetMidY(subscribe)));
  advance(0.5);
  processEvents();
  std::shared_ptr<EDLegacyCourse> course;
  ASSERT_TRUE(runUntil(
      [&] {
        processEvents();
        const auto found = ED::fetchRows<EDLegacyCourse>(
            library->libraryMoc(), EDLegacyCourse::entityName,
            NSPredicate::predicateWithFormat(QStringLiteral("feedURL == %@"),
                                             QVariant(scenarioFeedURL(QStringLiteral("/physics-lectures.xml")))));
        course = found.empty() ? nullptr : found.front();
        return course && course->materials().size() == 2u;
      },
      0.1));
  EXPECT_EQ(course->longName(), QStringLiteral("Lumora Lectures in Physics"));
  EXPECT_TRUE(course->subscribed());
  EXPECT_TRUE(root->showingLibrary());
}

// The store's featured page as the screen reader walks it, on the phone and the tablet: the bar,
// the page's text and links as elements, and the section tabs.
TEST_F(StudyStoreTest, TheFeaturedPageAsTheScreenReaderWalksIt) {
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    const ScreenReaderOn reader([this](double s) { advance(s); });
    const auto root = showRoot(device);
    library->syncQueue()->setSuspended(true);
    root->presentStore();
    advance(1);
    const auto store = root->studyViewController()->storeController();
    ASSERT_TRUE(waitForTabs(store));
    ASSERT_TRUE(featuredPage(store));
    reader.expectGolden(window, QStringLiteral("store-page-%1").arg(QLatin1String(device)));
    library->syncQueue()->setSuspended(false);
    window->setRootViewController(nullptr);
    window.reset();
    EDRootViewController::setSharedInstance(nullptr);
    KUClientController::setSharedController(nullptr);
    processEvents();
  }
}
