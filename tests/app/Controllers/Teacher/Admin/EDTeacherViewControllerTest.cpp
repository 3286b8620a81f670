// The base of the teacher course tabs: the title from the session course's names, the bar's
// items, Library leaving the course (or only closing the list popover), navigation URLs handled
// once, the activity title's margin by orientation, and the tab bar switched off with the overlay.

#include "LumoraTest.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Teacher/Admin/EDTeacherViewController.h"
#include "Device/QVDevice.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Teacher/LMRCourse.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDTeacherTestTab : public EDTeacherViewController {
public:
  using EDTeacherViewController::EDTeacherViewController;
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) override { opened << url->string(); }
  QStringList opened;
};

} // namespace

class EDTeacherViewControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
    platform::resetTouches();
    LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
    course = std::make_shared<LMRCourse>();
    course->setShortName(QStringLiteral("BIO 1"));
    course->setLongName(QStringLiteral("Cells and Tissues"));
    data()->setCurrentFullCourse(course);
    tab = EDTeacherViewController::initForTeacher<EDTeacherTestTab>();
    tab->splitPopViewController()->setLeftViewController(std::make_shared<UIViewController>());
    tab->splitPopViewController()->setRightViewController(std::make_shared<UIViewController>());
    tab->setTitle(QStringLiteral("Admin"));
    other = std::make_shared<UIViewController>();
    tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({other, tab});
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    tabs.reset();
    tab.reset();
    processEvents();
    // Library reaches the root (made on first use), which makes the cover cache.
    EDRootViewController::setSharedInstance(nullptr);
    EDCourseCoverCache::setSharedInstance(nullptr);
    processEvents();
    LMRQXSession::setSharedInstance(nullptr);
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  static std::shared_ptr<LMRTeacherSessionData> data() { return LMRQXSession::sharedInstance()->teacherSessionData(); }
  void show(UIInterfaceOrientation orientation) {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(orientation, false);
    tabs->setSelectedViewController(tab);
    window->layoutIfNeeded();
    advance(1);
  }
  void tapItem(const UIBarButtonItemPtr &item) {
    window->layoutIfNeeded();
    const CGRect frame = item->frameInView(nullptr);
    ASSERT_FALSE(CGRectIsNull(frame));
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(1);
  }
  std::vector<UIBarButtonItemPtr> right() const { return tab->navigationItem()->rightBarButtonItems(); }

  LMRCoursePtr course;
  std::shared_ptr<EDTeacherTestTab> tab;
  UIViewControllerPtr other;
  UITabBarControllerPtr tabs;
  UIWindowPtr window;
};

TEST_F(EDTeacherViewControllerTest, TheTitleComesFromTheSessionCoursesNamesAndTheRightSideIsSearch) {
  const struct {
    const char *shortName, *longName, *title;
  } cases[] = {
      {"BIO 1", "Cells and Tissues", "BIO 1: Cells and Tissues"},
      {"BIO 1", "", "BIO 1"},
      {"", "Cells and Tissues", "Cells and Tissues"},
      {"", "", ""},
  };
  show(UIInterfaceOrientationLandscapeLeft);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    course->setShortName(QString::fromUtf8(c.shortName));
    course->setLongName(QString::fromUtf8(c.longName));
    tab->updateToolbarAnimated(false);
    EXPECT_EQ(tab->navigationItem()->title(), QString::fromUtf8(c.title));
    EXPECT_EQ(tab->courseTitleString().isNull(), !*c.title) << "no title at all without names";
  }
  // Nothing playing: the search item and an 8-point space, the teacher's own Library on the left.
  ASSERT_EQ(right().size(), 2u);
  EXPECT_EQ(right()[1]->width(), 8);
  ASSERT_FALSE(tab->navigationItem()->leftBarButtonItems().empty());
  EXPECT_EQ(tab->navigationItem()->leftBarButtonItems()[0], tab->teacherLibraryButton());
  EXPECT_EQ(tab->teacherLibraryButton()->title(), QStringLiteral("Library"));
}

TEST_F(EDTeacherViewControllerTest, LibraryFirstClosesTheListPopoverThenLeavesTheCourse) {
  show(UIInterfaceOrientationPortrait);
  const auto items = tab->navigationItem()->leftBarButtonItems();
  ASSERT_EQ(items.size(), 3u);
  tapItem(items[2]);
  const auto popover = tab->splitPopViewController()->popover();
  ASSERT_TRUE(popover && popover->isPopoverVisible());
  tapItem(tab->libraryButton());
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(tab->teacherCourse(), course) << "only the popover closed";
  tapItem(tab->libraryButton());
  EXPECT_FALSE(tab->teacherCourse());
  EXPECT_FALSE(data()->currentFullCourse());
}

TEST_F(EDTeacherViewControllerTest, ANavigationURLIsHandledOnceOnScreenOrOnTheNextAppearance) {
  // Off screen: it waits.
  tab->setNavigationURL(EDUINavigationURL::initWithString(QStringLiteral("lumora://course?tab=admin")));
  EXPECT_TRUE(tab->opened.isEmpty());
  show(UIInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(tab->opened, QStringList{"lumora://course?tab=admin"});
  EXPECT_FALSE(tab->navigationURL());

  // On screen: at once, and an equal text pending already changes nothing.
  tab->setNavigationURL(EDUINavigationURL::initWithString(QStringLiteral("lumora://course?tab=admin&x=1")));
  EXPECT_EQ(tab->opened.size(), 2);
  tabs->setSelectedViewController(other);
  window->layoutIfNeeded();
  const auto pending = EDUINavigationURL::initWithString(QStringLiteral("lumora://course?tab=admin&x=2"));
  tab->setNavigationURL(pending);
  tab->setNavigationURL(EDUINavigationURL::initWithString(pending->string()));
  EXPECT_EQ(tab->opened.size(), 2);
  tabs->setSelectedViewController(tab);
  window->layoutIfNeeded();
  EXPECT_EQ(tab->opened, (QStringList{"lumora://course?tab=admin", "lumora://course?tab=admin&x=1",
                                      "lumora://course?tab=admin&x=2"}));
}

TEST_F(EDTeacherViewControllerTest, TheActivityTitleMovesItsSpinnerWithTheOrientation) {
  show(UIInterfaceOrientationLandscapeLeft);
  tab->addActivityIndicatorWithTitle(QStringLiteral("Saving..."));
  ASSERT_TRUE(tab->progressView());
  EXPECT_EQ(tab->progressView()->leftMargin(), 300);
  EXPECT_EQ(tab->navigationItem()->titleView(), tab->progressView());
  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  advance(1);
  EXPECT_EQ(tab->progressView()->leftMargin(), 0);
  // A layout's bar refresh keeps it.
  window->layoutIfNeeded();
  EXPECT_EQ(tab->navigationItem()->titleView(), tab->progressView());
  tab->removeActivityIndicator();
  EXPECT_FALSE(tab->progressView());
  EXPECT_FALSE(tab->navigationItem()->titleView());
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  advance(1);
  EXPECT_FALSE(tab->progressView());
}

TEST_F(EDTeacherViewControllerTest, TheOverlaySwitchesTheTabBarOffAndACourseUpdateRetitles) {
  show(UIInterfaceOrientationLandscapeLeft);
  tab->showLeftSideOverlay();
  EXPECT_FALSE(other->tabBarItem()->isEnabled());
  EXPECT_FALSE(tab->tabBarItem()->isEnabled());
  tab->hideLeftSideOverlay();
  EXPECT_TRUE(other->tabBarItem()->isEnabled());
  EXPECT_TRUE(tab->tabBarItem()->isEnabled());

  course->setLongName(QStringLiteral("Organs"));
  tab->currentCourseDidUpdate();
  EXPECT_EQ(tab->navigationItem()->title(), "BIO 1: Cells and Tissues") << "queued, not at once";
  processEvents();
  EXPECT_EQ(tab->navigationItem()->title(), "Organs");
}
