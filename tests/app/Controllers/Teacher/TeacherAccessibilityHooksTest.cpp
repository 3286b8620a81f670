// The teacher screens' rows and editors: the members the accessibility overlays read by key and
// the methods they wrap, each still doing its own work.

#include "Controllers/Teacher/EDDashboardCourseCell.h"
#include "Controllers/Teacher/EDDashboardRows.h"
#include "Controllers/Teacher/Info/EDInfoOutlineEditorCell.h"
#include "Controllers/Teacher/Info/EDInfoOutlineEditorViewController.h"
#include "Controllers/Teacher/Info/EDTeacherInfoPageViewController.h"
#include "Controllers/Teacher/Media/EDMediaAssetPickerViewController.h"
#include "Controllers/Teacher/Posts/EDPostEditorAssignmentCell.h"
#include "Controllers/Teacher/Posts/EDPostReorderCell.h"

#include "LumoraTest.h"
#include "OverlayProbe.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"

using namespace lumora::test;

// Checks that overlays can hook the teacher rows and editors by class and method name. An
// OverlayProbe watches the named methods first, then the test builds the objects and uses them,
// and each take() is compared with the calls expected since the one before. The objects stay alive
// to the end, where their members are read by key and compared with what their C++ accessors
// return.
class TeacherAccessibilityHooksTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    // Comes after the base set-up, so that the tablet is the device in force when the test body
    // builds its cells.
    useDevice(QStringLiteral("tablet"));
  }
};

TEST_F(TeacherAccessibilityHooksTest, RowsAndEditorsReadByKeyAndTheirCallSitesRun) {
  OverlayProbe probe;
  // Watching has to start before any row exists, because the calls expected below happen while
  // rows are made or first used. A class name that can't be watched ends the test here and is
  // printed.
  for (const char *className : {"EDCoursesSearchTableViewCell", "EDDashboardCourseCell", "EDInfoOutlineEditorCell",
                                "EDPostEditorAssignmentCell", "EDPostReorderCell"})
    ASSERT_TRUE(probe.watch<void()>(className, "initWithStyle:reuseIdentifier:")) << className;
  ASSERT_TRUE(probe.watch<void()>("EDInfoOutlineEditorViewController", "loadView"));
  // The template argument carries the wrapped method's return type. This one hands back a view, so
  // the wrapper must pass the result through to the caller.
  ASSERT_TRUE(probe.watch<UIViewPtr()>("EDTeacherInfoPageViewController", "addPageView"));
  ASSERT_TRUE(probe.watch<void()>("EDMediaAssetPickerCell", "initWithFrame:"));

  const auto search = EDCoursesSearchTableViewCell::make(QStringLiteral("Search"));
  const auto course = EDDashboardCourseCell::make(QStringLiteral("CourseCell"));
  const auto assignment = EDPostEditorAssignmentCell::make();
  // The lists compare in order, so the entries must follow the order in which the rows were made.
  EXPECT_EQ(probe.take(), (QStringList{"EDCoursesSearchTableViewCell initWithStyle:reuseIdentifier:",
                                       "EDDashboardCourseCell initWithStyle:reuseIdentifier:",
                                       "EDPostEditorAssignmentCell initWithStyle:reuseIdentifier:"}));

  // These rows build their views on first use, once.
  const auto outline = std::make_shared<EDInfoOutlineEditorCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
  // Two accessors are called on this row, yet the list below holds a single init entry for it: the
  // second accessor must not set the row up again.
  ASSERT_TRUE(outline->grabberImageView());
  ASSERT_TRUE(outline->outlineNumberLabel());
  const auto reorder = std::make_shared<EDPostReorderCell>(UITableViewCellStyleDefault, EDPostReorderCell::kReuseIdentifier);
  ASSERT_TRUE(reorder->deleteButton());
  ASSERT_TRUE(reorder->titleLabel());
  const auto pickerCell = std::make_shared<EDMediaAssetPickerCell>(CGRectMake(0, 0, 80, 80));
  // The setters run before the log is taken and must add nothing to it; only initWithFrame: is
  // expected for this cell.
  pickerCell->setImage(nullptr);
  pickerCell->setAssetType(ALAssetTypeVideo);
  EXPECT_EQ(probe.take(), (QStringList{"EDInfoOutlineEditorCell initWithStyle:reuseIdentifier:",
                                       "EDPostReorderCell initWithStyle:reuseIdentifier:",
                                       "EDMediaAssetPickerCell initWithFrame:"}));
  EXPECT_EQ(pickerCell->videoIndicator()->superview(), pickerCell->contentView());
  EXPECT_EQ(pickerCell->backgroundView(), pickerCell->gradientImageView());

  const auto editor = std::make_shared<EDInfoOutlineEditorViewController>();
  // Asking for the view is what makes the controller run loadView.
  ASSERT_TRUE(editor->view());
  EXPECT_EQ(probe.take(), QStringList{"EDInfoOutlineEditorViewController loadView"});
  const auto pages = std::make_shared<EDTeacherInfoPageViewController>();
  const auto addPage = pages->addPageView();
  ASSERT_TRUE(addPage);
  // The second call must return the same view, not a new one. It still passes through the hook, so
  // two calls leave two entries.
  EXPECT_EQ(pages->addPageView(), addPage);
  EXPECT_EQ(probe.take(), (QStringList{"EDTeacherInfoPageViewController addPageView",
                                       "EDTeacherInfoPageViewController addPageView"}));

  // Each entry is an object, a key and the expected value. Keys are spelled exactly as they are
  // looked up, some with a leading underscore and some without. Views are wrapped as object
  // variants, while the name and the asset list compare as plain values; a picker made with a null
  // argument must give an empty list.
  expectKeyReads({
      {search, "_searchButton", NSObjectVariant(search->searchButton())},
      {course, "_studentCountButton", NSObjectVariant(course->studentCountButton())},
      {course, "_postCountButton", NSObjectVariant(course->postCountButton())},
      {course, "_materialCountButton", NSObjectVariant(course->materialCountButton())},
      {course, "_discussionsCountButton", NSObjectVariant(course->discussionsCountButton())},
      {course->studentCountButton(), "notificationLabel",
       NSObjectVariant(course->studentCountButton()->notificationLabel())},
      {outline, "_grabberImageView", NSObjectVariant(outline->grabberImageView())},
      {outline, "outlineNumberLabel", NSObjectVariant(outline->outlineNumberLabel())},
      {outline, "name", outline->name()},
      {reorder, "_deleteButton", NSObjectVariant(reorder->deleteButton())},
      {assignment, "_deleteButton", NSObjectVariant(assignment->deleteButton())},
      {std::make_shared<EDMediaAssetPickerViewController>(nullptr), "assets", QVariantList()},
      {editor, "outdentButton", NSObjectVariant(editor->outdentButton())},
      {editor, "indentButton", NSObjectVariant(editor->indentButton())},
      {editor, "formatButton", NSObjectVariant(editor->formatButton())},
      {editor, "tableView", NSObjectVariant(editor->tableView())},
  });
}
