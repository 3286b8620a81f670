// The post editor's last row: the button across the row, 44 high and 4 below its top, whatever the
// row's width, and its tap told to the editor.

#include "../TeacherTaps.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Posts/EDPostEditorFooterCell.h"

using namespace lumora::test;

namespace {

class EDPostEditorFooterCellTest_Editor : public EDPostEditorFooterCellDelegate {
public:
  void scrollRectToVisibleInViewVerticalPadding(const CGRect &, const UIViewPtr &, CGFloat) override {}
  void scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(const CGRect &, const UIViewPtr &, CGFloat,
                                                                     bool) override {}
  void setScrollEnabled(bool) override {}
  void validate() override {}
  void resignFirstResponders() override {}
  void postEditorFooterCellDidTapAddAssignment(EDPostEditorFooterCell *cell) override { tapped.push_back(cell); }
  std::vector<EDPostEditorFooterCell *> tapped;
};

class EDPostEditorFooterCellTest : public TouchWindowTest {};

} // namespace

TEST_F(EDPostEditorFooterCellTest, TheButtonSpansTheRowAndTellsTheEditor) {
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 700, 200));
  window->makeKeyAndVisible();
  const auto cell = EDPostEditorFooterCell::make();
  EXPECT_EQ(cell->reuseIdentifier(), "EDPostEditorFooterCell");
  EXPECT_EQ(cell->addAssignmentButton()->titleForState(UIControlStateNormal), "Add Assignment");
  EXPECT_EQ(cell->addAssignmentButton()->superview(), cell->contentView());
  window->addSubview(cell);
  for (const CGFloat width : {540.0, 700.0}) {
    cell->setFrame(CGRectMake(0, 0, width, EDPostEditorFooterCell::kHeight));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->addAssignmentButton()->frame(), CGRectMake(0, 4, width, 44));
  }

  // No editor yet: nothing to tell.
  tapMiddleOfView(cell->addAssignmentButton(), [this](double s) { advance(s); });
  const auto editor = std::make_shared<EDPostEditorFooterCellTest_Editor>();
  cell->setDelegate(editor);
  tapMiddleOfView(cell->addAssignmentButton(), [this](double s) { advance(s); });
  advance(0.5);
  ASSERT_EQ(editor->tapped.size(), 1u);
  EXPECT_EQ(editor->tapped.front(), cell.get());
}
