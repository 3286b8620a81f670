// Screens whose second step (initCommon) cannot run in a constructor are made only through their
// make(): no caller can build one without it, with or without a "{}" for the token, and what
// make() hands out has run the step.

#include "../Library/CourseLibraryFixture.h"

#include "Controllers/Courses/EDInfoPageViewController.h"
#include "Controllers/Courses/EDMaterialsPageViewController.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Shell/Root/EDStudyViewController.h"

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

class MadeThroughMakeTest : public CourseLibraryTest {};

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

} // namespace
