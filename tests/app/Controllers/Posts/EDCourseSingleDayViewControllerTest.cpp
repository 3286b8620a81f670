// The one-day list over the posts scenario's course synced by the library, in a window and tapped
// as a user would: the day's posts then its assignments under their day headers, a tapped post
// marked read and saved before it is handed on, the chevron handing on the post without marking,
// ticks saved (none written when the box already agrees), expansion in the course's shared list.

#include "PostsListFixture.h"

#include "Controllers/Posts/EDCourseSingleDayViewController.h"
#include "Controllers/Posts/EDPostCell.h"

#include "Library/EDCourseSessionInfo.h"
#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"

#include "CoreData/NSManagedObjectContext.h"

#include <QDateTime>

using namespace lumora::test;

namespace {

class Opened : public EDCourseSingleDayViewControllerDelegate {
public:
  QStringList posts;
  void courseSingleDayViewControllerDidSelectPost(EDCourseSingleDayViewController *, const EDPostDataSourcePtr &post,
                                                  const CGRect &rect) override {
    posts << post->postID() + (CGRectEqualToRect(rect, CGRectZero) ? "" : " (rect)");
  }
};

NSDate day(const char *iso) { return NSDate::fromQDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)); }

} // namespace

class EDCourseSingleDayViewControllerTest : public PostsListTest {
protected:
  void TearDown() override {
    list.reset();
    PostsListTest::TearDown();
  }
  void show(const NSDate &date) {
    list = EDCourseSingleDayViewController::make();
    list->setPostDelegate(opened);
    list->setCourse(course());
    list->setFilterDate(date);
    showInWindow(list);
    window->layoutIfNeeded();
    advance(1);
  }
  QStringList sections() const {
    QStringList out;
    const auto table = list->tableView();
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
      const auto header = std::dynamic_pointer_cast<EDTableSectionHeaderView>(list->viewForHeaderInSection(table, s));
      QStringList ids;
      for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
        if (list->sectionTypeForSectionIndex(NSUInteger(s)) == EDCourseSingleDayViewController::AssignmentsSection)
          ids << list->dataController()->assignmentForRow(NSUInteger(r))->assignmentID();
        else
          ids << list->dataController()->postForRow(NSUInteger(r))->postID();
      }
      out << header->label()->text() + ": " + ids.join(' ');
    }
    return out;
  }
  UITableViewCellPtr rowAt(NSInteger row, NSInteger section) {
    return rowWhere(list->tableView(), [&](const NSIndexPath &p) { return p.row() == row && p.section() == section; });
  }

  std::shared_ptr<Opened> opened = std::make_shared<Opened>();
  EDCourseSingleDayViewControllerPtr list;
};

// Posts first, then assignments; a day with only one kind has one section of that kind, a day with
// neither none. The day's edges belong to it (00:00 and 23:59:59.5), the next midnight does not.
TEST_F(EDCourseSingleDayViewControllerTest, DaySections) {
  const struct {
    const char *day;
    QStringList sections;
  } cases[] = {
      {"2015-01-02T12:00:00Z", {"POSTED 1/2/15: c1-p9 c1-p2 c1-p8", "DUE 1/2/15: c1-a9 c1-a2"}},
      {"2020-12-29T08:00:00Z", {"DUE 12/29/20: c1-a7"}},
      {"2014-12-29T23:00:00Z", {"POSTED 12/29/14: c1-p1"}},
      {"2015-01-05T12:00:00Z", {}},
  };
  for (const auto &c : cases) {
    show(day(c.day));
    EXPECT_EQ(sections(), c.sections) << c.day << ": " << sections().join(" | ").toStdString();
  }
  // Another day on the open list reloads it.
  list->setFilterDate(day("2020-12-29T08:00:00Z"));
  EXPECT_EQ(sections(), QStringList{"DUE 12/29/20: c1-a7"});
}

// A tapped post is marked read and saved, then handed on with its row; the chevron hands on the
// assignment's post and marks nothing; a tick is saved at once and an agreeing box writes nothing;
// an expanded row is recorded in the course's shared list and grows.
TEST_F(EDCourseSingleDayViewControllerTest, RowsReadTicksAndExpansion) {
  // Long enough to be cut, so the row can expand.
  assignment("c1-a2")->setMessage(QStringLiteral("Work all twelve problems of the first set, show every step of each "
                                                 "and hand in the sheet at the start of Monday's class"));
  show(day("2015-01-02T12:00:00Z"));
  ASSERT_FALSE(post("c1-p2")->isRead());
  tapView(std::dynamic_pointer_cast<EDPostCell>(rowAt(1, 0))->postView()->titleLabel());
  EXPECT_TRUE(post("c1-p2")->isRead());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  EXPECT_EQ(opened->posts, QStringList{"c1-p2 (rect)"});

  auto row = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(rowAt(1, 1));
  ASSERT_TRUE(row);
  ASSERT_EQ(row->assignmentView()->assignment()->assignmentID(), QStringLiteral("c1-a2"));
  const bool p1Read = post("c1-p1")->isRead();
  tapView(row->assignmentView()->accessoryView());
  EXPECT_EQ(opened->posts, (QStringList{"c1-p2 (rect)", "c1-p1"}));
  EXPECT_EQ(post("c1-p1")->isRead(), p1Read);

  tapView(row->assignmentView()->checkButton());
  EXPECT_TRUE(assignment("c1-a2")->isCompleted());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  tapView(std::dynamic_pointer_cast<EDAssignmentDetailedCell>(rowAt(1, 1))->assignmentView()->checkButton());
  EXPECT_FALSE(assignment("c1-a2")->isCompleted());
  EXPECT_FALSE(library->libraryMoc()->hasChanges());
  const auto stamp = assignment("c1-a2")->cloudSyncModificationDate();
  row = std::dynamic_pointer_cast<EDAssignmentDetailedCell>(rowAt(1, 1));
  list->widgetCheckboxWasTappedForCell(row.get());
  EXPECT_EQ(assignment("c1-a2")->cloudSyncModificationDate(), stamp);

  const CGFloat collapsed = row->frame().size.height;
  tapView(row->assignmentView()->titleLabel());
  EXPECT_TRUE(library->sessionInfoForCourseID("c1")->expandedAssignments().contains("c1-a2"));
  EXPECT_GT(rowAt(1, 1)->frame().size.height, collapsed);
}
