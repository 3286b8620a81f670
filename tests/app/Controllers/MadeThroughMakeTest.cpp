// Screens whose second step (initCommon) cannot run in a constructor are made only through their
// make(): no caller can build one without it, with or without a "{}" for the token, and what
// make() hands out has run the step. The kit's screens and every screen built on them (the lists
// among them) share the kit's make.

#include "../Library/CourseLibraryFixture.h"

#include "Controllers/Courses/EDInfoBrowseViewController.h"
#include "Controllers/Courses/EDInfoPageViewController.h"
#include "Controllers/Courses/EDMaterialsPageViewController.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "UIKit/UITabBarItem.h"
#include "ViewControllers/QVSplitPopViewController.h"
#include "ViewControllers/QVTransitioningNavigationController.h"

#include <type_traits>

using namespace lumora::test;

namespace {

template <typename T, typename... Args>
concept BuiltOutsideMake = std::is_constructible_v<T, Args...> || requires(Args... args) {
  T({}, args...);
};

using Course = std::shared_ptr<EDEnhancedCourse>;
static_assert(!BuiltOutsideMake<EDNotebookPageViewController, Course>);
static_assert(!BuiltOutsideMake<EDInfoPageViewController, Course>);
static_assert(!BuiltOutsideMake<EDMaterialsPageViewController, Course>);
static_assert(!BuiltOutsideMake<EDStudyViewController>);
static_assert(!BuiltOutsideMake<EDCourseLibrariesContainingViewController>);
// The kit's family, with the arguments each constructor takes after the token.
static_assert(!BuiltOutsideMake<QVViewController>);
static_assert(!BuiltOutsideMake<QVSplitPopViewController, QString, std::shared_ptr<NSBundle>>);
static_assert(!BuiltOutsideMake<QVTransitioningNavigationController>);
static_assert(!BuiltOutsideMake<EDLibraryViewController>);
static_assert(!BuiltOutsideMake<EDShelfViewController, CGFloat>);
static_assert(!BuiltOutsideMake<EDMaterialsViewController>);
static_assert(!BuiltOutsideMake<EDInfoBrowseViewController>);

class MadeThroughMakeTest : public CourseLibraryTest {
protected:
  // The library screen opens the shared cover cache; it closes with the test, as in the screen tests.
  void TearDown() override {
    EDCourseCoverCache::setSharedInstance(nullptr);
    CourseLibraryTest::TearDown();
  }
};

// The page base's step adopts the split container as a child with the page as its delegate; the
// subclasses' steps give it their panes.
TEST_F(MadeThroughMakeTest, APageFromMakeHasAdoptedItsContainer) {
  const auto course = addCourse(QStringLiteral("c1"));
  const std::vector<EDNotebookPageViewControllerPtr> pages{
      EDNotebookPageViewController::make(course), EDNotebookPageViewController::make<EDInfoPageViewController>(course),
      EDNotebookPageViewController::make<EDMaterialsPageViewController>(course)};
  for (const auto &page : pages) {
    const auto split = page->splitPopViewController();
    ASSERT_TRUE(split);
    EXPECT_EQ(split->parentViewController(), page);
  }
  EXPECT_TRUE(pages[1]->splitPopViewController()->leftViewController());
  EXPECT_TRUE(pages[2]->splitPopViewController()->leftViewController());
}

// Each step below is one that only the screen's initCommon takes.
TEST_F(MadeThroughMakeTest, AScreenFromTheKitsMakeHasRunItsInitCommon) {
  const auto materials = EDMaterialsViewController::make();
  EXPECT_EQ(materials->tabBarItem()->title(), QStringLiteral("Materials"));

  const auto info = EDInfoBrowseViewController::make();
  EXPECT_EQ(info->delegate().get(), static_cast<EDTableViewControllerDelegate *>(info.get()));

  const auto libraryScreen = QVViewController::make<EDLibraryViewController>();
  EXPECT_EQ(EDLibraryViewController::sharedInstance(), libraryScreen);
}

} // namespace
