// The Core Data table data controllers over the course store synced from the posts scenario: the
// section tables of posts and assignments around two New Years, the filters, the one-day bounds,
// the discussions and replies, and the change batches a background sync sends to an open list.

#include "PostsScenarioFixture.h"

#include "Controllers/Posts/EDAssignmentsTableDataController.h"
#include "Controllers/Posts/EDCoreDataAssignmentsTableDataController.h"
#include "Controllers/Posts/EDCoreDataDiscussionsTableDataController.h"
#include "Controllers/Posts/EDCoreDataPostsTableDataController.h"
#include "Controllers/Posts/EDCoreDataRepliesTableDataController.h"
#include "Controllers/Posts/EDCoreDataSingleDayTableDataController.h"
#include "Controllers/Posts/EDDiscussionsTableDataController.h"
#include "Controllers/Posts/EDPostsTableDataController.h"
#include "Controllers/Posts/EDRepliesTableDataController.h"
#include "Controllers/Posts/EDSingleDayTableDataController.h"
#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"

#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"

#include <QTimeZone>

#include <algorithm>
#include <map>
#include <set>

using namespace lumora::test;

namespace {

using Table = std::vector<QStringList>;

QString pathText(const NSIndexPath &p) { return QStringLiteral("%1.%2").arg(p.section()).arg(p.row()); }

// What an owner heard, in order, as text.
class Heard : public EDPostsTableDataControllerDelegate,
              public EDAssignmentsTableDataControllerDelegate,
              public EDDiscussionsTableDataControllerDelegate,
              public EDSingleDayTableDataControllerDelegate {
public:
  QStringList events;

  void postsDataControllerWillChangeData(EDPostsTableDataController *) override { events << "will"; }
  void insertedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &p, const NSIndexPath &to) override {
    events << "insert " + p->postID() + " " + pathText(to);
  }
  void deletedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &p, const NSIndexPath &from) override {
    events << "delete " + p->postID() + " " + pathText(from);
  }
  void updatedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &p, const NSIndexPath &at) override {
    events << "update " + p->postID() + " " + pathText(at);
  }
  void movedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &p, const NSIndexPath &from,
                 const NSIndexPath &to) override {
    events << "move " + p->postID() + " " + pathText(from) + ">" + pathText(to);
  }
  void insertedSectionAtIndex(EDPostsTableDataController *, NSUInteger i) override {
    events << "section+ " + QString::number(i);
  }
  void deletedSectionAtIndex(EDPostsTableDataController *, NSUInteger i) override {
    events << "section- " + QString::number(i);
  }
  void postsDataControllerDidChangeData(EDPostsTableDataController *) override { events << "did"; }

  void assignmentsDataControllerWillChangeData(EDAssignmentsTableDataController *) override { events << "will"; }
  void insertedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &a,
                          const NSIndexPath &to) override {
    events << "insert " + a->assignmentID() + " " + pathText(to);
  }
  void deletedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &a,
                         const NSIndexPath &from) override {
    events << "delete " + a->assignmentID() + " " + pathText(from);
  }
  void updatedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &a,
                         const NSIndexPath &at) override {
    events << "update " + a->assignmentID() + " " + pathText(at);
  }
  void movedAssignment(EDAssignmentsTableDataController *, const EDAssignmentDataSourcePtr &a, const NSIndexPath &from,
                       const NSIndexPath &to) override {
    events << "move " + a->assignmentID() + " " + pathText(from) + ">" + pathText(to);
  }
  void insertedSectionAtIndex(EDAssignmentsTableDataController *, NSUInteger i) override {
    events << "section+ " + QString::number(i);
  }
  void deletedSectionAtIndex(EDAssignmentsTableDataController *, NSUInteger i) override {
    events << "section- " + QString::number(i);
  }
  void assignmentsDataControllerDidChangeData(EDAssignmentsTableDataController *) override { events << "did"; }

  void discussionsDataControllerWillChangeData(EDDiscussionsTableDataController *) override { events << "will"; }
  void insertedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &d,
                          const NSIndexPath &to) override {
    events << "insert " + d->discussionID() + " " + pathText(to);
  }
  void deletedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &d,
                         const NSIndexPath &from) override {
    events << "delete " + d->discussionID() + " " + pathText(from);
  }
  void updatedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &d, const NSIndexPath &at) override {
    events << "update " + d->discussionID() + " " + pathText(at);
  }
  void movedDiscussion(EDDiscussionsTableDataController *, const EDDiscussionPtr &d, const NSIndexPath &from,
                       const NSIndexPath &to) override {
    events << "move " + d->discussionID() + " " + pathText(from) + ">" + pathText(to);
  }
  void insertedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger i) override {
    events << "section+ " + QString::number(i);
  }
  void deletedSectionAtIndex(EDDiscussionsTableDataController *, NSUInteger i) override {
    events << "section- " + QString::number(i);
  }
  void discussionsDataControllerDidChangeData(EDDiscussionsTableDataController *) override { events << "did"; }

  void updatedPost(EDSingleDayTableDataController *, const EDPostDataSourcePtr &p, NSUInteger row) override {
    events << "update " + p->postID() + " " + QString::number(row);
  }
  void updatedAssignment(EDSingleDayTableDataController *, const EDAssignmentDataSourcePtr &a,
                         NSUInteger row) override {
    events << "update " + a->assignmentID() + " " + QString::number(row);
  }
  void singleDayDataControllerDidChangeData(EDSingleDayTableDataController *) override { events << "did"; }
};

Table table(const EDPostsTableDataController &c) {
  Table out;
  for (NSUInteger s = 0; s < c.numberOfSections(); ++s) {
    out.emplace_back();
    for (NSUInteger r = 0; r < c.numberOfRowsInSection(s); ++r)
      out.back() << c.postForIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), NSInteger(s)))->postID();
  }
  return out;
}
Table table(const EDAssignmentsTableDataController &c) {
  Table out;
  for (NSUInteger s = 0; s < c.numberOfSections(); ++s) {
    out.emplace_back();
    for (NSUInteger r = 0; r < c.numberOfRowsInSection(s); ++r)
      out.back() << c.assignmentForIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), NSInteger(s)))->assignmentID();
  }
  return out;
}
Table table(const EDDiscussionsTableDataController &c) {
  Table out;
  for (NSUInteger s = 0; s < c.numberOfSections(); ++s) {
    out.emplace_back();
    for (NSUInteger r = 0; r < c.numberOfRowsInSection(s); ++r)
      out.back() << c.discussionForIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), NSInteger(s)))->discussionID();
  }
  return out;
}

// Plays the heard batch on the table the owner showed, as a table view would (deletions at the old
// places, then insertions at the new ones; a move is both), for comparing with the new rows.
Table replay(Table shown, const QStringList &events) {
  std::set<std::pair<int, int>> goneRows;
  std::set<int> goneSections, newSections;
  std::map<std::pair<int, int>, QString> arriving;
  const auto place = [](const QString &text) {
    return std::make_pair(text.section('.', 0, 0).toInt(), text.section('.', 1, 1).toInt());
  };
  for (const QString &e : events) {
    const QStringList w = e.split(' ');
    if (w[0] == "delete") goneRows.insert(place(w[2]));
    if (w[0] == "insert") arriving[place(w[2])] = w[1];
    if (w[0] == "move") {
      goneRows.insert(place(w[2].section('>', 0, 0)));
      arriving[place(w[2].section('>', 1, 1))] = w[1];
    }
    if (w[0] == "section-") goneSections.insert(w[1].toInt());
    if (w[0] == "section+") newSections.insert(w[1].toInt());
  }
  Table kept;
  for (int s = 0; s < int(shown.size()); ++s) {
    if (goneSections.count(s)) continue;
    kept.emplace_back();
    for (int r = 0; r < shown[s].size(); ++r)
      if (!goneRows.count({s, r})) kept.back() << shown[s][r];
  }
  for (const int s : newSections)
    kept.insert(kept.begin() + std::min<int>(s, int(kept.size())), QStringList());
  for (const auto &[at, id] : arriving) // in index-path order
    if (at.first < int(kept.size())) kept[at.first].insert(std::min<int>(at.second, kept[at.first].size()), id);
  return kept;
}

std::optional<NSDate> utc(int y, int mo, int d, int h = 12, int mi = 0, double s = 0) {
  const QDateTime t(QDate(y, mo, d), QTime(h, mi, int(s), int((s - int(s)) * 1000)), QTimeZone::utc());
  return NSDate::dateWithTimeIntervalSince1970(double(t.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

class EDCoreDataTableDataControllersTest : public PostsScenarioTest {};

TEST_F(EDCoreDataTableDataControllersTest, PostSectionsByWeekAcrossNewYearsAndByEqualRankTopics) {
  auto heard = std::make_shared<Heard>();
  auto posts = std::make_shared<EDCoreDataPostsTableDataController>(heard);
  posts->setCourseID("c1");
  const Table byWeek{{"c1-p7"}, {"c1-p6", "c1-p5"}, {"c1-p3"}, {"c1-p10", "c1-p9", "c1-p2", "c1-p8", "c1-p4", "c1-p1"}};
  const Table byTopic{
      {"c1-p5"}, {"c1-p1", "c1-p2", "c1-p8", "c1-p9"}, {"c1-p3", "c1-p6", "c1-p10"}, {"c1-p4", "c1-p7"}};
  struct Case {
    std::int32_t ordering;
    QString topic;
    Table rows;
    QStringList keys; // of each section's first row: its week, or its root topic
  };
  const Case cases[] = {
      // 29 Dec 2014 - 3 Jan 2015 is one week, in the year of its Saturday; 28 Dec 2020 too.
      {1, {}, byWeek, {"2021002", "2021001", "2015002", "2015001"}},
      // Mirrors and Lenses share rank 3: two sections, by topic ID; topicless posts first.
      {0, {}, byTopic, {"OU_ANNOUNCE_c1", "c1-t1", "c1-t3", "c1-t4"}},
      {0, "c1-t3", {byTopic[2]}, {"c1-t3"}},
      // A topic filter counts only by topic.
      {2, "c1-t3", byWeek, {"2021002", "2021001", "2015002", "2015001"}},
      {0, "c1-t2", {}, {}}, // a child topic is nobody's root
      {1, {}, byWeek, {"2021002", "2021001", "2015002", "2015001"}},
  };
  NSFetchedResultsControllerPtr previous;
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("ordering %1 topic %2").arg(c.ordering).arg(c.topic).toStdString());
    posts->setOrdering(c.ordering);
    posts->reloadData();
    const Table before = table(*posts);
    posts->setFilterTopicID(c.topic);
    // Nothing is read again before reloadData.
    EXPECT_EQ(table(*posts), before);
    posts->reloadData();
    EXPECT_EQ(table(*posts), c.rows);
    QStringList keys;
    for (NSUInteger s = 0; s < posts->numberOfSections(); ++s) {
      const auto first = std::dynamic_pointer_cast<EDPost>(posts->postForIndexPath(NSIndexPath::indexPathForRow(0, s)));
      ASSERT_TRUE(first);
      keys << (c.ordering ? first->weekIdentifier() : first->rootTopic()->topicID());
    }
    EXPECT_EQ(keys, c.keys);
    // A new section key, a new fetched-results controller.
    if (previous && previous->sectionNameKeyPath() != posts->fetchedResultsController()->sectionNameKeyPath()) {
      EXPECT_NE(previous, posts->fetchedResultsController());
    }
    previous = posts->fetchedResultsController();
    EXPECT_FALSE(posts->postForIndexPath(NSIndexPath::indexPathForRow(0, NSInteger(posts->numberOfSections()))));
    EXPECT_EQ(posts->numberOfRowsInSection(posts->numberOfSections()), 0u);
  }
  EXPECT_FALSE(posts->postForIndexPath(NSIndexPath::indexPathForRow(6, 3)));
  EXPECT_TRUE(posts->postForIndexPath(NSIndexPath::indexPathForRow(5, 3)));
  EXPECT_TRUE(heard->events.isEmpty());
}

TEST_F(EDCoreDataTableDataControllersTest, AssignmentSectionsPutTheUndatedFirst) {
  auto assignments = std::make_shared<EDCoreDataAssignmentsTableDataController>();
  assignments->setCourseID("c1");
  struct Case {
    std::int32_t ordering;
    QString topic;
    Table rows;
    QStringList keys;
  };
  const Case cases[] = {
      // No due date and one before 2000 alike: the epoch, under "0", first.
      {1,
       {},
       {{"c1-a3", "c1-a4"}, {"c1-a1", "c1-a9", "c1-a2", "c1-a5"}, {"c1-a7", "c1-a6"}, {"c1-a8"}},
       {"0", "2015001", "2021001", "2021002"}},
      {0,
       {},
       {{"c1-a8"}, {"c1-a1", "c1-a2", "c1-a3", "c1-a9"}, {"c1-a4", "c1-a6"}, {"c1-a5", "c1-a7"}},
       {"OU_ANNOUNCE_c1", "c1-t1", "c1-t3", "c1-t4"}},
      {0, "c1-t4", {{"c1-a5", "c1-a7"}}, {"c1-t4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ordering);
    assignments->setOrdering(c.ordering);
    assignments->setFilterTopicID(c.topic);
    assignments->reloadData();
    EXPECT_EQ(table(*assignments), c.rows);
    QStringList keys;
    for (NSUInteger s = 0; s < assignments->numberOfSections(); ++s) {
      const auto first = std::dynamic_pointer_cast<EDAssignment>(
          assignments->assignmentForIndexPath(NSIndexPath::indexPathForRow(0, s)));
      ASSERT_TRUE(first);
      keys << (c.ordering ? first->weekIdentifier() : first->post()->rootTopic()->topicID());
    }
    EXPECT_EQ(keys, c.keys);
  }
  EXPECT_FALSE(assignments->assignmentForIndexPath(NSIndexPath::indexPathForRow(2, 0)));
  EXPECT_EQ(assignments->numberOfRowsInSection(1), 0u);
  // Without a course ID only the topic narrows.
  assignments->setCourseID({});
  assignments->reloadData();
  EXPECT_EQ(table(*assignments), (Table{{"c1-a5", "c1-a7"}}));
}

TEST_F(EDCoreDataTableDataControllersTest, OneDayRunsFromItsStartToTheNextStart) {
  auto heard = std::make_shared<Heard>();
  auto day = std::make_shared<EDCoreDataSingleDayTableDataController>(heard);
  day->setCourseID("c1");
  struct Case {
    std::optional<NSDate> date;
    QStringList posts, assignments;
  };
  const Case cases[] = {
      // Posts newest first, assignments in due order; 00:00:00.000 in, 23:59:59.500 in, the next
      // 00:00:00.000 out.
      {utc(2015, 1, 2, 15), {"c1-p9", "c1-p2", "c1-p8"}, {"c1-a9", "c1-a2"}},
      {utc(2015, 1, 2, 0), {"c1-p9", "c1-p2", "c1-p8"}, {"c1-a9", "c1-a2"}},
      {utc(2015, 1, 2, 23, 59, 59.9), {"c1-p9", "c1-p2", "c1-p8"}, {"c1-a9", "c1-a2"}},
      {utc(2015, 1, 3, 8), {"c1-p10"}, {"c1-a5"}},
      {utc(2014, 12, 30, 0), {}, {"c1-a1"}},
      {utc(2014, 12, 29, 0), {"c1-p1"}, {}},
      // The epoch stands for no due date; nothing else is due then.
      {utc(1970, 1, 1, 0), {}, {"c1-a3", "c1-a4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.date->description().toStdString());
    day->setFilterDate(c.date);
    day->reloadData();
    QStringList posts, assignments;
    for (NSUInteger r = 0; r < day->numberOfPosts(); ++r)
      posts << day->postForRow(r)->postID();
    for (NSUInteger r = 0; r < day->numberOfAssignments(); ++r)
      assignments << day->assignmentForRow(r)->assignmentID();
    EXPECT_EQ(posts, c.posts);
    EXPECT_EQ(assignments, c.assignments);
    EXPECT_FALSE(day->postForRow(day->numberOfPosts()));
    EXPECT_FALSE(day->assignmentForRow(day->numberOfAssignments()));
  }
  // Without a day, the whole course.
  day->setFilterDate(std::nullopt);
  day->reloadData();
  EXPECT_EQ(day->numberOfPosts(), 10u);
  EXPECT_EQ(day->numberOfAssignments(), 9u);

  // Ticked on another screen: the row's update, then did-change.
  day->setFilterDate(utc(2015, 1, 2));
  day->reloadData();
  const auto ticked = std::dynamic_pointer_cast<EDAssignment>(day->assignmentForRow(1));
  ASSERT_TRUE(ticked);
  ticked->setCompleted(true);
  ticked->saveChanges();
  processEvents();
  EXPECT_EQ(heard->events, (QStringList{"update c1-a2 1", "did"}));
}

TEST_F(EDCoreDataTableDataControllersTest, ABackgroundSyncReachesTheOpenListsInOneBatch) {
  auto heardPosts = std::make_shared<Heard>(), heardAssignments = std::make_shared<Heard>();
  auto posts = std::make_shared<EDCoreDataPostsTableDataController>(heardPosts);
  auto assignments = std::make_shared<EDCoreDataAssignmentsTableDataController>(heardAssignments);
  auto byTopic = std::make_shared<EDCoreDataAssignmentsTableDataController>();
  posts->setCourseID("c1");
  posts->setOrdering(1);
  posts->reloadData();
  assignments->setCourseID("c1");
  assignments->setOrdering(1);
  assignments->reloadData();
  byTopic->setCourseID("c1");
  byTopic->reloadData();
  const Table shownPosts = table(*posts), shownAssignments = table(*assignments);

  ASSERT_NO_FATAL_FAILURE(syncTheLaterChange());

  // p1 moved into the next week, p11 came; a6 moved a week on, a7 went (and its week with it),
  // a10 came.
  const Table newPosts{
      {"c1-p11", "c1-p7"}, {"c1-p6", "c1-p5"}, {"c1-p1", "c1-p3"}, {"c1-p10", "c1-p9", "c1-p2", "c1-p8", "c1-p4"}};
  const Table newAssignments{{"c1-a3", "c1-a4"}, {"c1-a1", "c1-a9", "c1-a2", "c1-a5"}, {"c1-a8", "c1-a10", "c1-a6"}};
  EXPECT_EQ(table(*posts), newPosts);
  EXPECT_EQ(table(*assignments), newAssignments);
  for (const auto &[heard, shown, now] :
       {std::tuple{heardPosts, shownPosts, newPosts}, std::tuple{heardAssignments, shownAssignments, newAssignments}}) {
    ASSERT_GE(heard->events.size(), 3);
    EXPECT_EQ(heard->events.front(), "will");
    EXPECT_EQ(heard->events.back(), "did");
    EXPECT_EQ(heard->events.count("will"), 1) << heard->events.join(", ").toStdString();
    EXPECT_EQ(replay(shown, heard->events), now) << heard->events.join(", ").toStdString();
  }
  EXPECT_TRUE(heardPosts->events.contains("insert c1-p11 0.0"));
  EXPECT_TRUE(heardPosts->events.contains("move c1-p1 3.5>2.0"));
  EXPECT_TRUE(heardAssignments->events.contains("delete c1-a7 2.0"));
  EXPECT_TRUE(heardAssignments->events.contains("section- 2"));
  EXPECT_TRUE(heardAssignments->events.contains("insert c1-a10 2.1"));
  EXPECT_TRUE(heardAssignments->events.contains("move c1-a6 2.1>2.2"));
  // A list without an owner follows all the same.
  EXPECT_EQ(table(*byTopic),
            (Table{{"c1-a8"}, {"c1-a1", "c1-a2", "c1-a3", "c1-a9"}, {"c1-a4", "c1-a6"}, {"c1-a5", "c1-a10"}}));
}

TEST_F(EDCoreDataTableDataControllersTest, DiscussionsAndReplies) {
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  auto heard = std::make_shared<Heard>();
  auto list = std::make_shared<EDCoreDataDiscussionsTableDataController>(heard);
  list->setCourseID("c1");
  struct Case {
    bool followedOnly, byWeek;
    QString postID;
    Table rows;
  };
  const Case cases[] = {
      // Most recently active first.
      {false, false, {}, {{"c1-d4", "c1-d2", "c1-d1", "c1-d5", "c1-d3", "c1-d6", "c1-d8", "c1-d7"}}},
      {false, true, {}, {{"c1-d4"}, {"c1-d2"}, {"c1-d1", "c1-d5", "c1-d3"}, {"c1-d6", "c1-d8", "c1-d7"}}},
      {true, false, {}, {{"c1-d2", "c1-d6"}}},
      {false, false, "c1-p3", {{"c1-d4"}}},
      {true, false, "c1-p3", {{}}},
      {false, false, {}, {{"c1-d4", "c1-d2", "c1-d1", "c1-d5", "c1-d3", "c1-d6", "c1-d8", "c1-d7"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.followedOnly).arg(c.byWeek).arg(c.postID).toStdString());
    list->setFollowedOnly(c.followedOnly);
    list->setSectionByWeek(c.byWeek);
    list->setPostID(c.postID);
    list->reloadData();
    EXPECT_EQ(table(*list), c.rows);
  }

  // A new reply moves its discussion to the top, into a week of its own.
  list->setSectionByWeek(true);
  list->reloadData();
  const Table shown = table(*list);
  QVariantList statuses;
  for (const QVariant &s : postsScenarioJSON("discussions.json").value("statuses").toList()) {
    QVariantMap status = s.toMap();
    if (status.value("courseId") != "c1") continue;
    if (status.value("discussionId") == "c1-d3") {
      status.insert("numberOfReplies", 1);
      status.insert("dateOfLatestActivity", "2021-01-05T10:00:00.000 +0000");
    }
    statuses << status;
  }
  discussions->addReply("c1-d3", DiscussionFixture::replyRecord("c1-r4", "Count me in."));
  discussions->setStatuses("c1", statuses);
  library->syncDiscussionsWithCourseID("c1", true, true);
  ASSERT_NO_FATAL_FAILURE(waitForSyncs());
  const Table now{{"c1-d3"}, {"c1-d4"}, {"c1-d2"}, {"c1-d1", "c1-d5"}, {"c1-d6", "c1-d8", "c1-d7"}};
  EXPECT_EQ(table(*list), now);
  EXPECT_TRUE(heard->events.contains("move c1-d3 2.2>0.0")) << heard->events.join(", ").toStdString();
  EXPECT_TRUE(heard->events.contains("section+ 0"));
  EXPECT_EQ(replay(shown, heard->events), now);

  auto replies = std::make_shared<EDCoreDataRepliesTableDataController>();
  replies->setDiscussionID("c1-d1");
  replies->reloadData();
  ASSERT_EQ(replies->numberOfReplies(), 2u);
  EXPECT_EQ(replies->replyForIndexPath(NSIndexPath::indexPathForRow(0, 0))->replyID(), "c1-r1"); // oldest first
  EXPECT_EQ(replies->replyForIndexPath(NSIndexPath::indexPathForRow(1, 0))->replyID(), "c1-r2");
  EXPECT_FALSE(replies->replyForIndexPath(NSIndexPath::indexPathForRow(0, 1)));
  replies->setDiscussionID("c1-d4");
  replies->reloadData();
  EXPECT_EQ(replies->numberOfReplies(), 0u);
  EXPECT_FALSE(replies->replyForIndexPath(NSIndexPath::indexPathForRow(0, 0)));
}

TEST(EDTableDataControllerBasesTest, ABaseHoldsNoRows) {
  auto owner = std::make_shared<Heard>();
  EDPostsTableDataController posts(owner);
  EDAssignmentsTableDataController assignments(owner);
  EDSingleDayTableDataController day(owner);
  EDDiscussionsTableDataController discussions(owner);
  EDRepliesTableDataController replies;
  posts.reloadData();
  assignments.reloadData();
  day.reloadData();
  discussions.reloadData();
  replies.reloadData();
  const NSIndexPath origin = NSIndexPath::indexPathForRow(0, 0);
  EXPECT_EQ(posts.numberOfSections() + posts.numberOfRowsInSection(0), 0u);
  EXPECT_EQ(assignments.numberOfSections() + assignments.numberOfRowsInSection(0), 0u);
  EXPECT_EQ(discussions.numberOfSections() + discussions.numberOfRowsInSection(0), 0u);
  EXPECT_EQ(day.numberOfPosts() + day.numberOfAssignments() + replies.numberOfReplies(), 0u);
  EXPECT_FALSE(posts.postForIndexPath(origin) || assignments.assignmentForIndexPath(origin) ||
               discussions.discussionForIndexPath(origin) || replies.replyForIndexPath(origin) || day.postForRow(0) ||
               day.assignmentForRow(0));
  // The owner is held weakly.
  EXPECT_EQ(posts.viewController(), owner);
  owner.reset();
  EXPECT_FALSE(posts.viewController());
  EXPECT_EQ(posts.ordering(), 0);
  EXPECT_EQ(posts.publishedState(), 0);
  EXPECT_TRUE(posts.filterTopicID().isNull());
}
