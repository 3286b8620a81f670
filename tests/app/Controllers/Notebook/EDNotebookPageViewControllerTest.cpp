#include "../../Library/CourseLibraryFixture.h"

#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Controllers/Search/EDCourseShareController.h"
#include "Device/QVDevice.h"
#include "Model/EDEnhancedCourse.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDNotebookPageTestDelegate : public EDNotebookPageViewControllerDelegate {
public:
  void notebookPageControllerPressedLibrary(const EDNotebookPageViewControllerPtr &page) override {
    pressed.push_back(page);
  }
  std::vector<EDNotebookPageViewControllerPtr> pressed;
};

// Only what the pages ask of the sharing screens: a sheet to show.
class EDNotebookPageTestShare : public EDCourseShareController {
public:
  UIViewControllerPtr activityViewController() override { return std::make_shared<UIViewController>(); }
  void setCourse(const std::shared_ptr<EDBaseCourse> &) override {}
};

class EDNotebookPageViewControllerTest : public CourseLibraryTest {
protected:
  void SetUp() override {
    CourseLibraryTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
    platform::resetTouches();
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    page.reset();
    EDCourseShareController::setMaker({});
    platform::resetTouches();
    CourseLibraryTest::TearDown();
  }
  // A page with a list and a detail, on screen in the orientation.
  void showPage(const std::shared_ptr<EDEnhancedCourse> &course, UIInterfaceOrientation orientation) {
    page = EDNotebookPageViewController::make(course);
    page->splitPopViewController()->setLeftViewController(std::make_shared<UIViewController>());
    page->splitPopViewController()->setRightViewController(std::make_shared<UIViewController>());
    page->setTitle(QStringLiteral("Posts"));
    page->setDelegate(delegate);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    window->rotateToInterfaceOrientation(orientation, false);
    window->layoutIfNeeded();
    advance(1);
  }
  std::vector<UIBarButtonItemPtr> left() const { return page->navigationItem()->leftBarButtonItems(); }
  std::vector<UIBarButtonItemPtr> right() const { return page->navigationItem()->rightBarButtonItems(); }
  void tapItem(const UIBarButtonItemPtr &item) {
    window->layoutIfNeeded();
    const CGRect frame = item->frameInView(nullptr);
    ASSERT_FALSE(CGRectIsNull(frame));
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(1);
  }
  float overlayOpacity() const { return page->disableView()->layer()->presentationLayer()->opacity(); }

  std::shared_ptr<EDNotebookPageTestDelegate> delegate = std::make_shared<EDNotebookPageTestDelegate>();
  EDNotebookPageViewControllerPtr page;
  UIWindowPtr window;
};

} // namespace

// The bar's title from the names the course has; a private course never shows the share item,
// and then, with nothing playing, the right side of the bar is empty.
TEST_F(EDNotebookPageViewControllerTest, TheBarTitlesTheCourseAndSharesOnlyPublicCourses) {
  EDCourseShareController::setMaker([] { return std::make_shared<EDNotebookPageTestShare>(); });
  const struct {
    const char *shortName, *longName;
    NSInteger publishState;
    const char *title;
    std::size_t rightItems;
  } cases[] = {
      {"OPT 101", "Introduction to Optics", 0, "OPT 101: Introduction to Optics", 2},
      {"OPT 101", "", 0, "OPT 101", 2},
      {"", "Introduction to Optics", 1, "Introduction to Optics", 0},
      {"", "", 2, "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    const auto course = addCourse(QStringLiteral("c1"));
    course->setShortName(QString::fromUtf8(c.shortName));
    course->setLongName(QString::fromUtf8(c.longName));
    course->setPublishState(c.publishState);
    showPage(course, UIInterfaceOrientationLandscapeLeft);
    EXPECT_EQ(page->navigationItem()->title(), QString::fromUtf8(c.title));
    EXPECT_EQ(page->navigationBar()->topItem(), page->navigationItem());
    EXPECT_EQ(page->navigationBar()->frame(), CGRectMake(0, 0, window->bounds().size.width, 64));
    ASSERT_EQ(right().size(), c.rightItems);
    if (c.rightItems) {
      EXPECT_EQ(right()[1]->width(), 26);
    }
    // Landscape: the list is a pane, so Library stands alone.
    ASSERT_EQ(left().size(), 1u);
    EXPECT_EQ(left()[0]->title(), QStringLiteral("Library"));
    window->setRootViewController(nullptr);
  }
}

// In portrait the list lives in a popover behind the list button, which shows the page's title.
// While the popover is open, Library only closes it; the next tap reaches the delegate. A page
// that is editing as it turns to portrait gets no list button.
TEST_F(EDNotebookPageViewControllerTest, LibraryReachesTheDelegateOnceTheListPopoverIsClosed) {
  showPage(addCourse(QStringLiteral("c1")), UIInterfaceOrientationPortrait);
  ASSERT_EQ(left().size(), 3u);
  EXPECT_EQ(left()[1]->width(), 18);
  const UIBarButtonItemPtr list = left()[2];
  EXPECT_EQ(list->title(), QStringLiteral("Posts"));
  tapItem(list);
  const auto popover = page->splitPopViewController()->popover();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(popover->isPopoverVisible());
  tapItem(page->libraryButton());
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_TRUE(delegate->pressed.empty());
  tapItem(page->libraryButton());
  ASSERT_EQ(delegate->pressed.size(), 1u);
  EXPECT_EQ(delegate->pressed[0], page);

  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  advance(1);
  EXPECT_EQ(left().size(), 1u);
  page->setEditing(true);
  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  advance(1);
  EXPECT_EQ(left().size(), 1u);
}

// The overlay over the list column: faded in over 0.5 s in landscape, gone at once in portrait
// (the list is in the popover then), back over 0.2 s after turning to landscape again; shown
// while in portrait it stays invisible.
TEST_F(EDNotebookPageViewControllerTest, TheOverlayComesBackAfterRotatingToLandscape) {
  showPage(addCourse(QStringLiteral("c1")), UIInterfaceOrientationLandscapeLeft);
  const UIViewPtr overlay = page->disableView();
  EXPECT_EQ(overlay->frame().size.width, 320);
  EXPECT_EQ(overlay->superview(), page->view());
  EXPECT_EQ(page->view()->subviews().back(), overlay);
  EXPECT_EQ(overlayOpacity(), 0);
  page->showLeftSideOverlay();
  advance(0.25);
  EXPECT_GT(overlayOpacity(), 0.05);
  EXPECT_LT(overlayOpacity(), 0.95);
  advance(0.25);
  EXPECT_EQ(overlayOpacity(), 1);

  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  processEvents();
  EXPECT_EQ(overlayOpacity(), 0);
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  processEvents();
  advance(0.1);
  EXPECT_GT(overlayOpacity(), 0.05);
  EXPECT_LT(overlayOpacity(), 0.95);
  advance(0.1);
  EXPECT_EQ(overlayOpacity(), 1);

  page->hideLeftSideOverlay();
  advance(0.3);
  EXPECT_EQ(overlayOpacity(), 0);
  window->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait, false);
  page->showLeftSideOverlay();
  advance(1);
  EXPECT_EQ(overlayOpacity(), 0);
}
