// A post editor's assignment row over a course in or out of session: its height by material and
// deep link, the description and due date written into the assignment, the parts it shows and
// where, and the taps it hands to the editor.

#include "../TeacherTaps.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Posts/EDPostEditorAssignmentCell.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSDateFormatter.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIPopoverController.h"

#include "Dates/NSDate+QVAdditions.h"

using namespace lumora::test;

namespace {

class EDPostEditorAssignmentCellTest_Editor : public EDPostEditorAssignmentCellDelegate {
public:
  void scrollRectToVisibleInViewVerticalPadding(const CGRect &, const UIViewPtr &, CGFloat) override {
    calls << QStringLiteral("scroll");
  }
  void scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(const CGRect &, const UIViewPtr &, CGFloat,
                                                                     bool) override {}
  void setScrollEnabled(bool) override {}
  void validate() override { calls << QStringLiteral("validate"); }
  void resignFirstResponders() override { calls << QStringLiteral("resign"); }
  void postEditorAssignmentCellDidTapDelete(EDPostEditorAssignmentCell *) override { calls << QStringLiteral("delete"); }
  void postEditorAssignmentCellDidTapAttachMaterial(EDPostEditorAssignmentCell *, const UIButtonPtr &) override {
    calls << QStringLiteral("attach");
  }
  void postEditorAssignmentCellDidTapDeleteMaterial(EDPostEditorAssignmentCell *) override {
    calls << QStringLiteral("deleteMaterial");
  }
  void postEditorAssignmentCellDidTapDeepLinkDetailsButtonRectInView(EDPostEditorAssignmentCell *, const CGRect &rect,
                                                                     const UIViewPtr &) override {
    calls << QStringLiteral("details");
    detailsRect = rect;
  }
  QStringList calls;
  CGRect detailsRect{};
};

class EDPostEditorAssignmentCellTest : public TouchWindowTest {
protected:
  void TearDown() override {
    if (cell && cell->dueDatePickerViewController())
      cell->dueDatePickerViewController()->popover()->dismissPopoverAnimated(false);
    cell.reset();
    window.reset();
    LMRQXSession::setSharedInstance(nullptr);
    TouchWindowTest::TearDown();
  }
  void useCourse(bool inSession) {
    LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
    const auto session = LMRQXSession::sharedInstance();
    session->teacherSessionData()->setCurrentFullCourse(session->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(QVariantMap{{"externalId", "C1"}, {"inSession", inSession ? 1 : 0}})));
  }
  void open(bool inSession) {
    useCourse(inSession);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 540, 400));
    window->makeKeyAndVisible();
    cell = EDPostEditorAssignmentCell::make();
    cell->setDelegate(editor);
    activity = std::make_shared<LMRListActivity>();
    cell->setActivity(activity);
    window->addSubview(cell);
    cell->setFrame(CGRectMake(0, 0, 540, EDPostEditorAssignmentCell::heightForActivity(activity)));
    window->layoutIfNeeded();
    gen = UIEventGenerator(window);
  }
  void tap(const UIViewPtr &view) {
    tapMiddleOfView(view, [this](double s) { advance(s); });
    advance(0.5);
  }

  std::shared_ptr<EDPostEditorAssignmentCellTest_Editor> editor =
      std::make_shared<EDPostEditorAssignmentCellTest_Editor>();
  EDPostEditorAssignmentCellPtr cell;
  LMRListActivityPtr activity;
  UIEventGenerator gen{nullptr};
};

} // namespace

TEST_F(EDPostEditorAssignmentCellTest, HeightsByMaterialAndDeepLink) {
  struct Case {
    bool inSession;
    const char *mediaType; // none: no material
    double duration;
    const char *startMarker;
    bool showDetails;
    CGFloat height;
  };
  for (const Case &c : {Case{true, "book", 0, "", true, 250}, Case{false, nullptr, 0, "", false, 104},
                        // Just loaded: a chapter link already counts its details line.
                        Case{false, "book", 0, "ch2", false, 206}, Case{true, "video", 600, "95", false, 250},
                        Case{true, "video", 0, "95", false, 206}, Case{true, "pdf", 0, "3", false, 206},
                        Case{true, "audio", 60, "", false, 206}, Case{false, nullptr, 0, "", true, 148}}) {
    SCOPED_TRACE(testing::Message() << c.inSession << " " << (c.mediaType ? c.mediaType : "-") << " " << c.startMarker);
    useCourse(c.inSession);
    auto assignment = std::make_shared<LMRListActivity>();
    if (c.mediaType) {
      auto material = std::make_shared<LMRMaterial>();
      material->setMediaType(QString::fromLatin1(c.mediaType));
      material->setDuration(c.duration);
      assignment->setMaterialsList(QList<LMRMaterialPtr>{material});
    }
    assignment->setStartMarker(QString::fromLatin1(c.startMarker));
    assignment->setShowDeepLinkDetails(c.showDetails);
    EXPECT_EQ(EDPostEditorAssignmentCell::heightForActivity(assignment), c.height);
  }
}

TEST_F(EDPostEditorAssignmentCellTest, InSessionTheDueDateIsChosenAndRemovedInThePicker) {
  open(true);
  ASSERT_TRUE(cell->dueDateButton());
  EXPECT_FALSE(cell->horizontalBorder2()->isHidden());
  EXPECT_EQ(cell->dueDateButton()->frame(), CGRectMake(44, 52, 452, 44));
  EXPECT_EQ(cell->attachMaterialButton()->frame().origin, CGPointMake(58, 96));
  EXPECT_EQ(cell->dueDateButton()->rightLabel()->text(), "Choose date (optional)");

  tap(cell->dueDateButton());
  auto picker = cell->dueDatePickerViewController();
  ASSERT_TRUE(picker);
  EXPECT_EQ(editor->calls, QStringList{"resign"});
  EXPECT_EQ(picker->title(), "Due Date");
  EXPECT_FALSE(picker->showDeleteButton());
  EXPECT_TRUE(picker->popover()->isPopoverVisible());
  const NSDate due = NSDate::date().dateByAddingTimeInterval(3 * 86400);
  picker->delegate()->dateTimePickerViewControllerDidSelectDate(picker, due);
  ASSERT_TRUE(activity->dueDate());
  EXPECT_EQ(*activity->dueDate(), due);
  EXPECT_EQ(cell->dueDateButton()->rightLabel()->text(),
            QV::dateStringFromDate(due, NSDateFormatterMediumStyle, NSDateFormatterNoStyle, false));
  picker->popover()->dismissPopoverAnimated(false);

  // With a date, the picker starts there and offers removal; removing brings the placeholder back.
  tap(cell->dueDateButton());
  picker = cell->dueDatePickerViewController();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->showDeleteButton());
  ASSERT_TRUE(picker->date());
  EXPECT_EQ(*picker->date(), due);
  picker->delegate()->dateTimePickerViewControllerDidSelectDate(picker, std::nullopt);
  EXPECT_FALSE(activity->dueDate());
  EXPECT_EQ(cell->dueDateButton()->rightLabel()->text(), "Choose date (optional)");
}

TEST_F(EDPostEditorAssignmentCellTest, OutOfSessionTheRowEditsItsDescriptionAndHandsTheRestToTheEditor) {
  open(false);
  EXPECT_FALSE(cell->dueDateButton());
  EXPECT_TRUE(cell->horizontalBorder2()->isHidden());
  EXPECT_FALSE(cell->attachMaterialButton()->isHidden());
  EXPECT_TRUE(cell->teacherMaterialView()->isHidden());
  EXPECT_EQ(cell->attachMaterialButton()->frame().origin, CGPointMake(58, 52));

  // Spaces are stored as typed; each keystroke asks the editor to validate.
  const auto &field = cell->descriptionTextField()->rightTextField();
  tap(field);
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_NE(cell->descriptionTextField()->superview(), cell->contentView());
  gen.typeText(QStringLiteral("  "));
  EXPECT_EQ(activity->message(), "  ");
  EXPECT_EQ(editor->calls.count(QStringLiteral("validate")), 2);
  advance(0.2);
  EXPECT_TRUE(editor->calls.contains(QStringLiteral("scroll")));
  gen.pressReturn();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(cell->descriptionTextField()->superview(), cell->contentView());
  EXPECT_EQ(cell->descriptionTextField()->frame(), CGRectMake(44, 8, 452, 44));

  editor->calls.clear();
  tap(cell->attachMaterialButton());
  tap(cell->deleteButton());
  EXPECT_EQ(editor->calls, (QStringList{"resign", "attach", "delete"}));

  // A material takes the attach button's place; a chapter link shows its details line below it.
  auto material = std::make_shared<LMRMaterial>();
  material->setMediaType(QStringLiteral("book"));
  activity->setMaterialsList(QList<LMRMaterialPtr>{material});
  activity->setStartMarker(QStringLiteral("ch2"));
  cell->teacherMaterialView()->setTitle(QStringLiteral("Field Guide"));
  cell->setDeepLinkMode(EDPostEditorAssignmentCell::DeepLinkModeChapter);
  cell->setDeepLinkDetails(QStringLiteral("Chapter 2"));
  cell->setFrame(CGRectMake(0, 0, 540, EDPostEditorAssignmentCell::heightForActivity(activity)));
  window->layoutIfNeeded();
  EXPECT_TRUE(cell->attachMaterialButton()->isHidden());
  EXPECT_FALSE(cell->teacherMaterialView()->isHidden());
  EXPECT_EQ(cell->teacherMaterialView()->frame(), CGRectMake(44, 52, 452, 102));
  EXPECT_FALSE(cell->deepLinkDetailsButton()->isHidden());
  EXPECT_FALSE(cell->horizontalBorder3()->isHidden());
  EXPECT_EQ(cell->deepLinkDetailsButton()->frame(), CGRectMake(95, 154, 401, 44));
  EXPECT_EQ(cell->deepLinkDetails(), "Chapter 2");
  EXPECT_EQ(cell->backgroundImageView()->frame(), CGRectMake(0, 8, 540, 206 - 16));
  editor->calls.clear();
  tap(cell->deepLinkDetailsButton());
  tap(cell->teacherMaterialView()->deleteButton());
  EXPECT_EQ(editor->calls, (QStringList{"details", "deleteMaterial"}));
  EXPECT_EQ(editor->detailsRect, CGRectMake(95, 154, 100, 44));

  cell->setDeepLinkMode(EDPostEditorAssignmentCell::DeepLinkModeNone);
  EXPECT_TRUE(cell->deepLinkDetailsButton()->isHidden());
  EXPECT_TRUE(cell->horizontalBorder3()->isHidden());
  cell->setReordering(true);
  window->layoutIfNeeded();
  EXPECT_EQ(cell->backgroundImageView()->frame(), cell->bounds());
}
