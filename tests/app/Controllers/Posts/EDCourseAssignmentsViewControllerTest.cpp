// The course assignments list over the posts scenario's course synced by the library, in a window
// and tapped as a user would: due-week and topic sections, a tick saved at once (in the store
// file), the chevron opening the post, expanded rows shared with the course's posts list.

#include "PostsListFixture.h"

#include "Controllers/Posts/EDCourseAssignmentsViewController.h"
#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDPostCell.h"

#include "Library/EDCourseSessionInfo.h"
#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"
#include "Sync/EDFetchRows.h"

#include "CoreData/NSManagedObjectContext.h"

using namespace lumora::test;

namespace {

class Opened : public EDCourseAssignmentsViewControllerDelegate {
public:
  QStringList posts;
  void courseAssignmentsViewControllerDidSelectPost(EDCourseAssignmentsViewController *, const EDPostDataSourcePtr &post,
                                                    const CGRect &rect) override {
    posts << post->postID() + (CGRectEqualToRect(rect, CGRectZero) ? "" : " (rect)");
  }
};

} // namespace

class EDCourseAssignmentsViewControllerTest : public PostsListTest {
protected:
  void TearDown() override {
    list.reset();
    PostsListTest::TearDown();
  }
  void show(NSInteger sectionHeaderType = 0) {
    list = EDCourseAssignmentsViewController::make();
    list->setPostDelegate(opened);
    showInWindow(list);
    list->setCourse(course());
    list->setSectionHeaderType(sectionHeaderType);
    list->reloadData();
    window->layoutIfNeeded();
    advance(1);
  }
  QStringList sections() const {
    QStringList out;
    const auto table = list->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
      const auto header = std::dynamic_pointer_cast<EDTableSectionHeaderView>(list->viewForHeaderInSection(table, s));
      QStringList ids;
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r)
        ids << list->dataController()->assignmentForIndexPath(NSIndexPath::indexPathForRow(r, s))->assignmentID();
      out << header->label()->text() + ": " + ids.join(' ');
    }
    return out;
  }
  EDAssignmentDetailedCellPtr rowOf(const QString &assignmentID) {
    return std::dynamic_pointer_cast<EDAssignmentDetailedCell>(rowWhere(list->tableView(), [&](const NSIndexPath &p) {
      return list->dataController()->assignmentForIndexPath(p)->assignmentID() == assignmentID;
    }));
  }

  std::shared_ptr<Opened> opened = std::make_shared<Opened>();
  EDCourseAssignmentsViewControllerPtr list;
};

// Due-week sections (undated ones under "No Due Date"), topic sections by the topics' stored
// names; a course out of session lists by topic.
TEST_F(EDCourseAssignmentsViewControllerTest, DueWeekAndTopicSections) {
  show(0);
  const QStringList byWeek = sections();
  ASSERT_FALSE(byWeek.isEmpty());
  EXPECT_TRUE(byWeek.filter(QStringLiteral("No Due Date: ")).size() == 1) << byWeek.join(" | ").toStdString();
  EXPECT_TRUE(byWeek.filter(QStringLiteral("c1-a3")).front().startsWith(QStringLiteral("No Due Date: ")));
  EXPECT_TRUE(byWeek.filter(QStringLiteral("c1-a1")).front().startsWith(QStringLiteral("Due Week of December 30, 2014")))
      << byWeek.join(" | ").toStdString();

  list->setSectionHeaderType(1);
  const QStringList byTopic = sections();
  EXPECT_TRUE(byTopic.filter(QStringLiteral("c1-a1")).front().startsWith(QStringLiteral("Light: ")));
  EXPECT_TRUE(byTopic.filter(QStringLiteral("c1-a4")).front().startsWith(QStringLiteral("Mirrors: ")));
  // The topic's stored name.
  const auto p5 = assignment(QStringLiteral("c1-a8"))->post();
  EXPECT_TRUE(byTopic.filter(QStringLiteral("c1-a8")).front().startsWith(p5->rootTopicName() + ": "));

  course()->setInSession(false);
  list = EDCourseAssignmentsViewController::make();
  list->view();
  list->setCourse(course());
  EXPECT_EQ(list->sectionHeaderType(), 1);
}

// A tick is written and saved at once; the chevron asks for the assignment's post.
TEST_F(EDCourseAssignmentsViewControllerTest, TickSavedAtOnceAndChevronOpensThePost) {
  show(1);
  const auto row = rowOf(QStringLiteral("c1-a9"));
  ASSERT_TRUE(row);
  tapView(row->assignmentView()->checkButton());
  EXPECT_TRUE(assignment(QStringLiteral("c1-a9"))->isCompleted());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  tapView(rowOf(QStringLiteral("c1-a9"))->assignmentView()->accessoryView());
  EXPECT_EQ(opened->posts, QStringList{"c1-p2"});
}

// The tick is in the store file the moment it is made: a context of its own, made after the tap,
// reads it from there.
TEST_F(EDCourseAssignmentsViewControllerTest, TickIsInTheStoreAtOnce) {
  show(1);
  tapView(rowOf(QStringLiteral("c1-a1"))->assignmentView()->checkButton());
  const auto fresh = library->libraryDb()->newManagedObjectContext();
  bool seen = false;
  for (const auto &a : ED::fetchRows<EDAssignment>(fresh, EDAssignment::entityName, nullptr))
    if (a->assignmentID() == QLatin1String("c1-a1")) {
      seen = true;
      EXPECT_TRUE(a->isCompleted());
    }
  EXPECT_TRUE(seen);
}

// An assignment expanded here is expanded in the course's posts list too.
TEST_F(EDCourseAssignmentsViewControllerTest, ExpandedRowsSharedWithThePostsList) {
  assignment(QStringLiteral("c1-a3"))
      ->setMessage(QStringLiteral("Draw the ray diagrams of all six cases in the chapter, label every focal point and "
                                  "bring them to class on Monday"));
  show(1);
  const auto row = rowOf(QStringLiteral("c1-a3"));
  const CGFloat collapsed = row->frame().size.height;
  tapView(row->assignmentView()->titleLabel());
  EXPECT_TRUE(library->sessionInfoForCourseID("c1")->expandedAssignments().contains("c1-a3"));
  EXPECT_GT(rowOf(QStringLiteral("c1-a3"))->frame().size.height, collapsed);

  auto posts = EDCoursePostsViewController::make();
  window->setRootViewController(posts);
  posts->setSectionHeaderType(1);
  posts->setCourse(course());
  window->layoutIfNeeded();
  bool found = false;
  for (const auto &cell : posts->tableView()->visibleCells())
    if (const auto postCell = std::dynamic_pointer_cast<EDPostCell>(cell))
      for (const auto &widget : postCell->postView()->assignmentWidgets())
        if (widget->assignment() && widget->assignment()->assignmentID() == QLatin1String("c1-a3")) {
          found = true;
          EXPECT_TRUE(widget->isExpanded());
        }
  EXPECT_TRUE(found);
}
