#include "../../Library/CourseLibraryFixture.h"
#include "OverlayProbe.h"

#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"
#include "Device/QVDevice.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Navigation/EDUINavigationURL.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

// A page that records the navigation URLs it is handed.
class EDEnhancedNotebookTestPage : public EDNotebookPageViewController {
public:
  using EDNotebookPageViewController::EDNotebookPageViewController;
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override {
    opened << (url ? url->string() : QString());
  }
  QStringList opened;
};

class EDEnhancedNotebookViewControllerTest : public CourseLibraryTest {
protected:
  void SetUp() override {
    CourseLibraryTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
    platform::resetTouches();
    for (int tab = 0; tab < EDEnhancedNotebookViewController::kTabCount; ++tab)
      EDEnhancedNotebookViewController::setPageMaker(tab, [](const std::shared_ptr<EDEnhancedCourse> &course) {
        return EDNotebookPageViewController::make<EDEnhancedNotebookTestPage>(course);
      });
    course = addCourse(QStringLiteral("c1"));
    course->setLongName(QStringLiteral("Introduction to Optics"));
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    for (int tab = 0; tab < EDEnhancedNotebookViewController::kTabCount; ++tab)
      EDEnhancedNotebookViewController::setPageMaker(tab, {});
    platform::resetTouches();
    CourseLibraryTest::TearDown();
  }
  // The notebook as the study screen makes it: the remembered tab sent before the view exists.
  EDEnhancedNotebookViewControllerPtr makeNotebook() {
    auto notebook = std::dynamic_pointer_cast<EDEnhancedNotebookViewController>(
        EDNotebookViewController::make(EDNotebookViewController::Kind::Enhanced, course));
    const QVariant tab = course->valueForKey(QStringLiteral("lastOpenedTab"));
    if (notebook && tab.isValid() && tab.toLongLong() < 4) notebook->setTabIndex(NSUInteger(tab.toLongLong()));
    return notebook;
  }
  void show(const EDEnhancedNotebookViewControllerPtr &notebook) {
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
  QStringList opened(const EDEnhancedNotebookViewControllerPtr &notebook, int tab) {
    return std::static_pointer_cast<EDEnhancedNotebookTestPage>(notebook->pageControllerForTabIndex(tab))->opened;
  }
  static QVariant remembered(const std::shared_ptr<EDEnhancedCourse> &course) {
    return course->valueForKey(QStringLiteral("lastOpenedTab"));
  }

  std::shared_ptr<EDEnhancedCourse> course;
  UINavigationControllerPtr navigation;
  UIWindowPtr window;
};

} // namespace

// A tab whose page nobody registered holds the bare page under the tab's name, said once in the
// log however many notebooks show it; the other tabs keep their pages. Unregistering it again
// says it again.
TEST_F(EDEnhancedNotebookViewControllerTest, AnUnregisteredTabHoldsTheBarePageSaidOnce) {
  const std::string line = "Notebook: no Notes page registered; its tab shows the bare page";
  EDEnhancedNotebookViewController::setPageMaker(EDEnhancedNotebookViewController::NotesTab, {});
  testing::internal::CaptureStderr();
  const auto first = makeNotebook()->pageControllerForTabIndex(EDEnhancedNotebookViewController::NotesTab);
  const auto second = makeNotebook()->pageControllerForTabIndex(EDEnhancedNotebookViewController::NotesTab);
  const auto posts = makeNotebook()->pageControllerForTabIndex(EDEnhancedNotebookViewController::PostsTab);
  std::string log = testing::internal::GetCapturedStderr();
  for (const auto &page : {first, second}) {
    ASSERT_TRUE(page);
    EXPECT_FALSE(std::dynamic_pointer_cast<EDEnhancedNotebookTestPage>(page));
    EXPECT_EQ(page->title(), QStringLiteral("Notes"));
    EXPECT_EQ(page->tabBarItem()->title(), QStringLiteral("Notes"));
    EXPECT_EQ(page->course(), course);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<EDEnhancedNotebookTestPage>(posts));
  const auto at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("Posts page"), std::string::npos) << log;

  EDEnhancedNotebookViewController::setPageMaker(EDEnhancedNotebookViewController::NotesTab, {});
  testing::internal::CaptureStderr();
  (void)makeNotebook()->pageControllerForTabIndex(EDEnhancedNotebookViewController::NotesTab);
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

// Opens on the remembered tab (Info without one); out-of-range tabs change nothing; the user's tab
// choice is stored in the course, tabs chosen by the notebook itself are not.
TEST_F(EDEnhancedNotebookViewControllerTest, OpensOnTheRememberedTabAndStoresTheUsersChoice) {
  const struct {
    QVariant stored;
    NSUInteger shown;
  } cases[] = {{QVariant(), 0}, {QVariant(qlonglong(2)), 2}, {QVariant(qlonglong(7)), 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    course->setValue(c.stored, QStringLiteral("lastOpenedTab"));
    const auto notebook = makeNotebook();
    ASSERT_TRUE(notebook);
    notebook->setTabIndex(4);
    EXPECT_EQ(remembered(course), c.stored);
    show(notebook);
    EXPECT_EQ(notebook->tabBarController()->viewControllers().size(), 4u);
    EXPECT_EQ(notebook->tabBarController()->selectedIndex(), c.shown);
    EXPECT_EQ(remembered(course), c.stored);
    window->setRootViewController(nullptr);
  }

  course->setValue(QVariant(), QStringLiteral("lastOpenedTab"));
  const auto notebook = makeNotebook();
  show(notebook);
  window->layoutIfNeeded();
  const auto tabs = notebook->tabBarController()->tabBar()->itemViews();
  ASSERT_EQ(tabs.size(), 4u);
  UIEventGenerator(window).tapView(tabs[3]);
  advance(1);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 3u);
  EXPECT_EQ(remembered(course).toLongLong(), 3);
  notebook->setTabIndex(1);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 1u);
  EXPECT_EQ(remembered(course).toLongLong(), 1);
}

// A URL sent before the first appearance waits and is applied once, on its tab; one sent while
// the notebook shows reaches the page at once; a URL naming no tab goes to the current page.
TEST_F(EDEnhancedNotebookViewControllerTest, NavigationURLsReachThePageOfTheirTab) {
  const auto notebook = makeNotebook();
  const auto posts = EDUINavigationURL::uiNavigationURLWithCourseIDPostID(QStringLiteral("c1"), QStringLiteral("p7"));
  notebook->openWithUINavigationURL(posts);
  EXPECT_EQ(notebook->uiNavigationURL(), posts);
  show(notebook);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 1u);
  EXPECT_EQ(opened(notebook, 1), QStringList{posts->string()});
  EXPECT_FALSE(notebook->uiNavigationURL());
  EXPECT_FALSE(remembered(course).isValid());

  const auto material =
      EDUINavigationURL::uiNavigationURLWithCourseIDMaterialID(QStringLiteral("c1"), QStringLiteral("m3"));
  notebook->openWithUINavigationURL(material);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 3u);
  EXPECT_EQ(opened(notebook, 3), QStringList{material->string()});
  const auto none = EDUINavigationURL::uiNavigationURLWithCourseIDOptions(QStringLiteral("c1"), QStringLiteral("x=1"));
  notebook->openWithUINavigationURL(none);
  EXPECT_EQ(notebook->tabBarController()->selectedIndex(), 3u);
  EXPECT_EQ(opened(notebook, 3), (QStringList{material->string(), none->string()}));
  EXPECT_EQ(opened(notebook, 1).size(), 1);
}

// The notebook's loading of its view goes through the call site the accessibility overlays wrap
// (its pages' are checked with a real page, in the Posts tab's tests: this file's page is a
// test class the runtime does not know).
TEST_F(EDEnhancedNotebookViewControllerTest, AccessibilityCallSiteOfLoadView) {
  OverlayProbe probe;
  ASSERT_TRUE(probe.watch<void()>("EDNotebookViewController", "loadView"));
  const auto notebook = makeNotebook();
  ASSERT_TRUE(notebook);
  show(notebook);
  ASSERT_TRUE(notebook->isViewLoaded());
  EXPECT_EQ(probe.take().count("EDNotebookViewController loadView"), 1);
  EXPECT_EQ(notebook->view()->window(), window);
}
