#include "../Notebook/NotebookScenarioTest.h"

#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"

using namespace lumora::test;

// The scenario's first course, synced as at launch: its six materials keep their kinds, and the
// Materials browser offers a row for each kind, the application and the web link included.
class EDMaterialsScenarioTest : public NotebookScenarioTest {};

TEST_F(EDMaterialsScenarioTest, EveryKindOfTheSampleCourseHasItsBrowserRow) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("tablet", {}));
  const auto c1 = course(QStringLiteral("c1"));
  ASSERT_TRUE(c1);
  QStringList kinds;
  for (const auto &material : c1->materials())
    kinds << material->materialType();
  kinds.sort();
  EXPECT_EQ(kinds, (QStringList{"app", "document", "document", "document", "link", "video"}));

  const auto browser = EDMaterialBrowseViewController::make();
  browser->setCourse(c1);
  browser->view();
  EXPECT_EQ(browser->browseTableOrderedMaterialTypes(), (QStringList{"all", "video", "document", "app", "link"}));
}
