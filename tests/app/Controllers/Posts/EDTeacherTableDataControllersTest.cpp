// The teacher data controllers over the teacher's full course as the web API delivers it
// (unmarshalled by the session's own mapper): published states, placeholders, moves, deletes and
// renumbering of the reorder screen, the assignments' sections and the one-day lists; and the
// post and assignment adapters they are built of.

#include "PostsScenarioFixture.h"

#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Posts/EDSingleDayTeacherTableDataController.h"
#include "Controllers/Posts/EDTeacherAssignmentsTableDataController.h"
#include "Controllers/Posts/EDTeacherPostsTableDataController.h"
#include "Controllers/Posts/EDTeacherTableDataOrder.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"
#include "Controllers/Teacher/EDTeacherPost.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRTopic.h"
#include "Teacher/LMRObjectMapper.h"
#include "Text/QVHTMLStripper.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Foundation/NSNotificationCenter.h"

#include <QTimeZone>

#include <set>

using namespace lumora::test;

namespace {

using Table = std::vector<QStringList>;

// Placeholders show as "-".
Table table(const EDPostsTableDataController &c) {
  Table out;
  for (NSUInteger s = 0; s < c.numberOfSections(); ++s) {
    out.emplace_back();
    for (NSUInteger r = 0; r < c.numberOfRowsInSection(s); ++r) {
      const QString id = c.postForIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), NSInteger(s)))->postID();
      out.back() << (id.isEmpty() ? QStringLiteral("-") : id);
    }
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
// Each row's topic and rank, "topic:rank".
Table ranks(const EDTeacherPostsTableDataController &c) {
  Table out;
  for (const auto &section : c.filteredPostsBySection()) {
    out.emplace_back();
    for (const auto &post : section)
      out.back() << post->topicID() + ":" + QString::number(post->rankForTopic().toInt());
  }
  return out;
}

} // namespace

class EDTeacherTableDataControllersTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
    const auto session = LMRQXSession::sharedInstance();
    course = session->objectMapper()->newObjectFromJSONObject<LMRCourse>(postsScenarioJSON("teacher-course.json"));
    ASSERT_TRUE(course);
    session->teacherSessionData()->setCurrentFullCourse(course);
  }
  void TearDown() override {
    processEvents(); // the session's course announcement
    LMRQXSession::setSharedInstance(nullptr);
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    LumoraTest::TearDown();
  }
  LMRCoursePtr course;
};

TEST_F(EDTeacherTableDataControllersTest, PublishedStatesAndPlaceholders) {
  auto posts = std::make_shared<EDTeacherPostsTableDataController>();
  // Top-level topics by rank: the client's announcements first.
  QStringList topics;
  for (const auto &t : posts->topics())
    topics << t->externalId();
  EXPECT_EQ(topics, (QStringList{"OU_ANNOUNCE_T1", "tb", "tp", "tr"}));
  struct Case {
    std::int32_t state;
    bool placeholders;
    Table rows;
  };
  const Case cases[] = {
      {0, false, {}},
      {0, true, {{"-"}, {"-"}, {"-"}, {"-"}}},
      {1, false, {{"P4"}, {"P1", "P2"}, {"P3"}}},
      {2, false, {{"D1"}, {"D2"}}},
      {3, false, {{"P4"}, {"P1", "P2"}, {"P3", "D1"}, {"D2"}}},
      // Every top-level topic has a section, row 0 its placeholder.
      {1, true, {{"-", "P4"}, {"-", "P1", "P2"}, {"-", "P3"}, {"-"}}},
      {3, true, {{"-", "P4"}, {"-", "P1", "P2"}, {"-", "P3", "D1"}, {"-", "D2"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("state %1 placeholders %2").arg(c.state).arg(c.placeholders).toStdString());
    posts->setPublishedState(c.state);
    posts->setInsertDummyFirstPosts(c.placeholders);
    EXPECT_EQ(table(*posts), c.rows);
  }
  // Narrowed to a topic, its placeholder included.
  posts->setFilterTopicID("tp");
  EXPECT_EQ(table(*posts), (Table{{"-", "P3", "D1"}}));
  // By week the placeholders carry now and stand in this week's section; drafts by their
  // modification date.
  posts->setFilterTopicID({});
  posts->setOrdering(1);
  const QString thisWeek = ED::weekIdentifier(NSDate::date());
  bool found = false;
  for (NSUInteger s = 0; s < posts->numberOfSections(); ++s) {
    const auto &section = posts->filteredPostsBySection()[s];
    const auto placeholders =
        std::count_if(section.begin(), section.end(), [](auto &p) { return p->postID().isEmpty(); });
    if (placeholders) {
      EXPECT_EQ(placeholders, 4);
      EXPECT_EQ(section.front()->weekIdentifier(), thisWeek);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(table(*posts), (Table{{"P2", "P1", "-", "-", "-", "-", "D1", "P4"}, {"P3", "D2"}}));
  EXPECT_FALSE(posts->postForIndexPath(NSIndexPath::indexPathForRow(8, 0)));
  EXPECT_EQ(posts->numberOfRowsInSection(2), 0u);
}

// The rows' course and their topics' ranks are read once per reload, for all the rows: a reload
// after a refetch answers the refetched course and orders by its ranks, never the earlier ones.
TEST_F(EDTeacherTableDataControllersTest, AReloadAfterARefetchAnswersTheRefetchedCourseInEveryRow) {
  auto posts = std::make_shared<EDTeacherPostsTableDataController>();
  posts->setPublishedState(1);
  EXPECT_EQ(table(*posts), (Table{{"P4"}, {"P1", "P2"}, {"P3"}}));
  const auto rowCourses = [&] {
    std::set<const EDCourseDataSource *> seen;
    for (const auto &section : posts->filteredPostsBySection())
      for (const auto &post : section) {
        const auto course = post->courseDataSource();
        seen.insert(course.get());
        EXPECT_TRUE(course && course->courseID() == "T1") << post->postID().toStdString();
      }
    return seen;
  };
  const auto before = rowCourses();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_TRUE((*before.begin())->isInSession());

  // Refetched: out of session, and topic tb now ranked after tr.
  QVariantMap json = postsScenarioJSON("teacher-course.json");
  QVariantList topics = json.value("topics").toList();
  for (QVariant &topic : topics)
    if (topic.toMap().value("externalId") == "tb") {
      QVariantMap t = topic.toMap();
      t["rank"] = 5;
      topic = t;
    }
  json["topics"] = topics;
  json["inSession"] = false;
  const auto session = LMRQXSession::sharedInstance();
  session->teacherSessionData()->setCurrentFullCourse(
      session->objectMapper()->newObjectFromJSONObject<LMRCourse>(json));
  posts->reloadData();
  EXPECT_EQ(table(*posts), (Table{{"P4"}, {"P3"}, {"P1", "P2"}}));
  const auto after = rowCourses();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE((*after.begin())->isInSession());
}

// The adapters share the fetched posts' values until either side writes: a refetch that renames a
// post, moves it to another topic and changes its assignments shows in every list and in its row's
// height, and a move on the reorder screen's rows never reaches the session's course or another list.
TEST_F(EDTeacherTableDataControllersTest, ARefetchThatRenamesMovesAndChangesAssignmentsShowsEverywhere) {
  auto posts = std::make_shared<EDTeacherPostsTableDataController>();
  posts->setPublishedState(1);
  auto reorder = std::make_shared<EDTeacherPostsTableDataController>();
  reorder->setPublishedState(1);
  auto assignments = std::make_shared<EDTeacherAssignmentsTableDataController>();
  assignments->setOrdering(0);
  const auto row = [](const EDPostsTableDataController &c, const QString &id) -> EDPostDataSourcePtr {
    for (NSUInteger s = 0; s < c.numberOfSections(); ++s)
      for (NSUInteger r = 0; r < c.numberOfRowsInSection(s); ++r)
        if (auto post = c.postForIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), NSInteger(s)));
            post->postID() == id)
          return post;
    return nullptr;
  };
  const auto messages = [&] {
    QStringList out;
    for (NSUInteger s = 0; s < assignments->numberOfSections(); ++s)
      for (NSUInteger r = 0; r < assignments->numberOfRowsInSection(s); ++r) {
        const auto a = assignments->assignmentForIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), NSInteger(s)));
        out << a->assignmentID() + ":" + a->message();
      }
    return out;
  };
  ASSERT_EQ(table(*posts), (Table{{"P4"}, {"P1", "P2"}, {"P3"}}));
  EXPECT_EQ(row(*posts, "P1")->title(), "First light");
  const CGFloat twoAssignments = EDCoursePostsViewController::heightForPostRow(row(*posts, "P1"), 700, true, "T1");
  EXPECT_EQ(messages(),
            (QStringList{"A5:Say hello", "A1:Read the notes", "A2:Bring a mirror", "A3:Lab sheet", "A6:Try at home"}));

  // A move on the reorder rows writes only their own values.
  reorder->movePostFromSourceIndexPathToDestinationIndexPath(NSIndexPath::indexPathForRow(1, 1),
                                                             NSIndexPath::indexPathForRow(1, 2));
  ASSERT_EQ(table(*reorder), (Table{{"P4"}, {"P1"}, {"P3", "P2"}}));
  for (const auto &post : course->posts())
    if (post->externalId() == "P2") {
      EXPECT_EQ(post->topic(), "tb");
    }
  posts->reloadData();
  EXPECT_EQ(table(*posts), (Table{{"P4"}, {"P1", "P2"}, {"P3"}}));

  // Refetched: P1 renamed and moved to Review; A1 gone, A2 reworded, A7 and A8 new.
  QVariantMap json = postsScenarioJSON("teacher-course.json");
  QVariantList list = json.value("posts").toList();
  for (QVariant &value : list) {
    QVariantMap post = value.toMap();
    if (post.value("externalId") != "P1") continue;
    post["title"] = "First light, revised";
    post["topic"] = "tr";
    QVariantList activities;
    for (const QVariant &a : post.value("activities").toList())
      if (a.toMap().value("externalId") == "A2") {
        QVariantMap changed = a.toMap();
        changed["message"] = "Bring two mirrors";
        activities << changed;
      }
    for (const char *id : {"A7", "A8"}) {
      QVariantMap added = activities.front().toMap();
      added["externalId"] = id;
      added["message"] = QStringLiteral("New %1").arg(id);
      added["rank"] = activities.size() + 2;
      activities << added;
    }
    post["activities"] = activities;
    value = post;
  }
  json["posts"] = list;
  const auto session = LMRQXSession::sharedInstance();
  session->teacherSessionData()->setCurrentFullCourse(
      session->objectMapper()->newObjectFromJSONObject<LMRCourse>(json));
  for (const auto &c : {posts, reorder})
    c->reloadData();
  assignments->reloadData();

  for (const auto &c : {posts, reorder}) {
    EXPECT_EQ(table(*c), (Table{{"P4"}, {"P2"}, {"P3"}, {"P1"}}));
    const auto p1 = row(*c, "P1");
    EXPECT_EQ(p1->title(), "First light, revised");
    EXPECT_EQ(p1->topicID(), "tr");
    EXPECT_EQ(p1->assignmentsCount(), 3u);
  }
  EXPECT_GT(EDCoursePostsViewController::heightForPostRow(row(*posts, "P1"), 700, true, "T1"), twoAssignments);
  EXPECT_EQ(messages(), (QStringList{"A5:Say hello", "A3:Lab sheet", "A6:Try at home", "A2:Bring two mirrors",
                                     "A7:New A7", "A8:New A8"}));
}

TEST_F(EDTeacherTableDataControllersTest, MovesDeletesAndRenumbering) {
  auto posts = std::make_shared<EDTeacherPostsTableDataController>();
  posts->setPublishedState(3);
  posts->setInsertDummyFirstPosts(true);
  ASSERT_EQ(table(*posts), (Table{{"-", "P4"}, {"-", "P1", "P2"}, {"-", "P3", "D1"}, {"-", "D2"}}));

  // P2 into Review: its topic, and both sections numbered -1, 0, 1 ...
  posts->movePostFromSourceIndexPathToDestinationIndexPath(NSIndexPath::indexPathForRow(2, 1),
                                                           NSIndexPath::indexPathForRow(1, 3));
  EXPECT_EQ(table(*posts), (Table{{"-", "P4"}, {"-", "P1"}, {"-", "P3", "D1"}, {"-", "P2", "D2"}}));
  EXPECT_EQ(ranks(*posts), (Table{{"OU_ANNOUNCE_T1:-1", "OU_ANNOUNCE_T1:0"},
                                  {"tb:-1", "tb:0"},
                                  {"tp:-1", "tp:0", "tp:1"},
                                  {"tr:-1", "tr:0", "tr:1"}}));
  // Within a section.
  posts->movePostFromSourceIndexPathToDestinationIndexPath(NSIndexPath::indexPathForRow(2, 2),
                                                           NSIndexPath::indexPathForRow(1, 2));
  EXPECT_EQ(table(*posts)[2], (QStringList{"-", "D1", "P3"}));
  // Outside the sections or rows: nothing.
  const Table before = table(*posts);
  for (const auto &[from, to] : {std::pair{NSIndexPath::indexPathForRow(0, 9), NSIndexPath::indexPathForRow(0, 0)},
                                 std::pair{NSIndexPath::indexPathForRow(5, 1), NSIndexPath::indexPathForRow(0, 1)},
                                 std::pair{NSIndexPath::indexPathForRow(1, 1), NSIndexPath::indexPathForRow(7, 3)},
                                 std::pair{NSIndexPath::indexPathForRow(1, 1), NSIndexPath::indexPathForRow(2, 1)},
                                 std::pair{NSIndexPath::indexPathForRow(1, 1), NSIndexPath::indexPathForRow(0, 4)}})
    posts->movePostFromSourceIndexPathToDestinationIndexPath(from, to);
  EXPECT_EQ(table(*posts), before);

  // The only real post of a topic deleted: the placeholder stays.
  posts->deletePostAtIndexPath(NSIndexPath::indexPathForRow(1, 1));
  posts->deletePostAtIndexPath(NSIndexPath::indexPathForRow(4, 0));
  posts->deletePostAtIndexPath(NSIndexPath::indexPathForRow(0, 7));
  EXPECT_EQ(table(*posts), (Table{{"-", "P4"}, {"-"}, {"-", "D1", "P3"}, {"-", "P2", "D2"}}));
  EXPECT_EQ(ranks(*posts)[2], (QStringList{"tp:-1", "tp:0", "tp:1"}));

  // reloadData drops the edits that were not sent.
  posts->reloadData();
  EXPECT_EQ(table(*posts), (Table{{"-", "P4"}, {"-", "P1", "P2"}, {"-", "P3", "D1"}, {"-", "D2"}}));
}

TEST_F(EDTeacherTableDataControllersTest, ACrossSectionMoveTakesTheDestinationRowsTopic) {
  // Drafts only, no placeholders: section 1 lists Review, while the second top-level topic is
  // Basics. The move follows the rows.
  auto posts = std::make_shared<EDTeacherPostsTableDataController>();
  posts->setPublishedState(2);
  ASSERT_EQ(table(*posts), (Table{{"D1"}, {"D2"}}));
  posts->movePostFromSourceIndexPathToDestinationIndexPath(NSIndexPath::indexPathForRow(0, 0),
                                                           NSIndexPath::indexPathForRow(1, 1));
  EXPECT_EQ(table(*posts), (Table{{}, {"D2", "D1"}}));
  EXPECT_EQ(ranks(*posts), (Table{{}, {"tr:-1", "tr:0"}}));
  // Into the section emptied just now: the topic its rows had.
  posts->movePostFromSourceIndexPathToDestinationIndexPath(NSIndexPath::indexPathForRow(0, 1),
                                                           NSIndexPath::indexPathForRow(0, 0));
  EXPECT_EQ(ranks(*posts), (Table{{"tp:-1"}, {"tr:-1"}}));
  // The moved post sorts under its new topic once the sections are built again.
  posts->setOrdering(0);
  EXPECT_EQ(table(*posts), (Table{{"D2"}, {"D1"}}));
}

namespace {

// The sections as the rows' own answers give them, read afresh through the adapters at every
// step: what the controller builds with the keys read once must come out the same.
Table sectionsReadThroughTheAdapters(const EDTeacherPostsTableDataController &c, const LMRCoursePtr &course) {
  using namespace ED::TeacherOrder;
  std::vector<EDTeacherPostPtr> rows;
  if (c.insertDummyFirstPosts())
    for (const auto &topic : c.topics()) {
      auto placeholder = std::make_shared<EDTeacherPost>();
      placeholder->setRankForTopic(-1);
      placeholder->setTopic(topic->externalId());
      placeholder->setPublishDate(NSDate::date());
      rows.push_back(placeholder);
    }
  for (const auto &post : course->posts()) {
    const bool published = post->isPublished();
    if (((c.publishedState() & 1) && published) || ((c.publishedState() & 2) && !published))
      rows.push_back(EDTeacherPost::initWithPost(post));
  }
  if (!c.filterTopicID().isNull())
    std::erase_if(rows, [&](const EDTeacherPostPtr &p) { return p->topicID() != c.filterTopicID(); });
  const bool byDate = c.ordering() != 0;
  std::stable_sort(rows.begin(), rows.end(), [&](const EDTeacherPostPtr &a, const EDTeacherPostPtr &b) {
    if (byDate) return compare(b->publishTime(), a->publishTime()) < 0;
    return precedes(compare(a->rootTopicRank(), b->rootTopicRank()), compare(a->topicID(), b->topicID()),
                    compare(a->rankForTopic(), b->rankForTopic()), compare(a->publishTime(), b->publishTime()),
                    compare(a->title(), b->title()));
  });
  Table out;
  for (const auto &section : group<EDTeacherPost>(rows, [&](const EDTeacherPost &p) {
         return byDate ? p.weekIdentifier() : p.topicID();
       })) {
    out.emplace_back();
    for (const auto &p : section)
      out.back() << (p->postID().isEmpty() ? QStringLiteral("-") : p->postID());
  }
  return out;
}

// A course whose posts tie at every key in turn: two topics of one rank, a topic the course does
// not have, ranks and times shared or unset, equal titles, drafts without any date, and a topic
// left empty by the drafts.
QVariantMap tiedCourseJSON(QVariantMap json) {
  QVariantList topics = json.value("topics").toList();
  topics.append(QVariantMap{{"externalId", "tq"}, {"name", "Questions"}, {"indentationLevel", 0}, {"rank", 3}});
  topics.append(QVariantMap{{"externalId", "tz"}, {"name", "Unranked"}, {"indentationLevel", 0}});
  json["topics"] = topics;
  QVariantList posts = json.value("posts").toList();
  const auto post = [&](const QString &id, const QVariant &topic, const QVariant &rank, const QString &state,
                        const QVariant &publish, const QVariant &modify, const QString &title) {
    QVariantMap p{{"externalId", id}, {"title", title}, {"course", "T1"}, {"postState", state}};
    if (topic.isValid()) p["topic"] = topic;
    if (rank.isValid()) p["rankForTopic"] = rank;
    if (publish.isValid()) p["publishDate"] = publish;
    if (modify.isValid()) p["modifyDate"] = modify;
    posts.append(p);
  };
  const QVariant none;
  post("X1", "tp", 1, "PUBLISHED", "2014-03-02T08:00:00.000 +0000", none, "Another practice");
  post("X2", "tp", none, "PUBLISHED", "2014-03-05T09:00:00.000 +0000", none, "Unranked practice");
  post("X3", "tx", 0, "PUBLISHED", "2014-03-03T09:00:00.000 +0000", none, "Lost topic");
  post("X4", "tb", 0, "PUBLISHED", "2014-03-03T09:00:00.000 +0000", none, "First light");
  post("X5", "tq", 0, "PUBLISHED", "2014-03-10T09:00:00.000 +0000", none, "A question");
  post("X6", "tq", 0, "DRAFT", none, none, "Undated draft");
  post("X7", "tz", 2, "DRAFT", none, "2014-03-10T09:00:00.000 +0000", "Unranked topic");
  post("X8", "tb", 0, "PUBLISHED", "2014-03-03T09:00:00.000 +0000", none, "First light");
  post("X9", "tp", 1, "DRAFT", none, "2014-03-02T08:00:00.000 +0000", "Draft practice");
  json["posts"] = posts;
  return json;
}

} // namespace

TEST_F(EDTeacherTableDataControllersTest, SectionsEqualThoseOfKeysReadThroughTheAdapters) {
  const auto session = LMRQXSession::sharedInstance();
  const QVariantMap json = tiedCourseJSON(postsScenarioJSON("teacher-course.json"));
  course = session->objectMapper()->newObjectFromJSONObject<LMRCourse>(json);
  session->teacherSessionData()->setCurrentFullCourse(course);
  auto posts = std::make_shared<EDTeacherPostsTableDataController>();
  const auto everyMode = [&](const char *when) {
    for (const int ordering : {0, 1})
      for (const bool placeholders : {false, true})
        for (const std::int32_t state : {1, 2, 3})
          for (const QString &filter : {QString(), QStringLiteral("tp"), QStringLiteral("OU_ANNOUNCE_T1")}) {
            SCOPED_TRACE(QStringLiteral("%1: ordering %2 placeholders %3 state %4 filter %5")
                             .arg(when).arg(ordering).arg(placeholders).arg(state).arg(filter).toStdString());
            posts->setOrdering(ordering);
            posts->setInsertDummyFirstPosts(placeholders);
            posts->setPublishedState(state);
            posts->setFilterTopicID(filter);
            const Table built = table(*posts);
            EXPECT_EQ(built, sectionsReadThroughTheAdapters(*posts, course));
            // Asked again without a change: the same sections.
            EXPECT_EQ(table(*posts), built);
          }
  };
  everyMode("tied");
  posts->setOrdering(0);
  posts->setInsertDummyFirstPosts(false);
  posts->setPublishedState(3);
  posts->setFilterTopicID({});
  // A topic the course lacks ranks 0; equal ranks by topic ID, then rank (unset first), time, title
  // and the course's order.
  EXPECT_EQ(table(*posts), (Table{{"P4"},
                                  {"X3"},
                                  {"X7"},
                                  {"P1", "X4", "X8", "P2"},
                                  {"X2", "P3", "X1", "D1", "X9"},
                                  {"X6", "X5"},
                                  {"D2"}}));

  // A refetch after the sections were built: Questions now ranked first, X1 moved to Review, X5
  // renamed and drafted, P1 gone. The reload shows it all.
  QVariantMap changed = json;
  QVariantList topics = changed.value("topics").toList();
  for (QVariant &topic : topics)
    if (topic.toMap().value("externalId") == "tq") {
      QVariantMap t = topic.toMap();
      t["rank"] = -5;
      topic = t;
    }
  changed["topics"] = topics;
  QVariantList refetched;
  for (const QVariant &value : changed.value("posts").toList()) {
    QVariantMap p = value.toMap();
    if (p.value("externalId") == "P1") continue;
    if (p.value("externalId") == "X1") p["topic"] = "tr";
    if (p.value("externalId") == "X5") {
      p["title"] = "B question";
      p["postState"] = "DRAFT";
      p.remove("publishDate");
    }
    refetched.append(p);
  }
  changed["posts"] = refetched;
  course = session->objectMapper()->newObjectFromJSONObject<LMRCourse>(changed);
  session->teacherSessionData()->setCurrentFullCourse(course);
  posts->reloadData();
  EXPECT_EQ(table(*posts), (Table{{"X5", "X6"},
                                  {"P4"},
                                  {"X3"},
                                  {"X7"},
                                  {"X4", "X8", "P2"},
                                  {"X2", "P3", "D1", "X9"},
                                  {"D2", "X1"}}));
  everyMode("refetched");
}

TEST_F(EDTeacherTableDataControllersTest, AssignmentsAndOneDay) {
  auto assignments = std::make_shared<EDTeacherAssignmentsTableDataController>();
  // Drafts' assignments are left out; the two without a due date share the first section.
  assignments->setOrdering(1);
  EXPECT_EQ(table(*assignments), (Table{{"A6", "A2"}, {"A5", "A3", "A1"}}));
  assignments->setOrdering(0);
  EXPECT_EQ(table(*assignments), (Table{{"A5"}, {"A1", "A2", "A3"}, {"A6"}}));
  // The topic filter is kept, not applied.
  assignments->setFilterTopicID("tp");
  EXPECT_EQ(table(*assignments).size(), 3u);
  EXPECT_FALSE(assignments->assignmentForIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  EXPECT_EQ(assignments->numberOfRowsInSection(3), 0u);
  // The adapters' posts were let go: each assignment finds its post in the session course.
  const auto a1 = std::dynamic_pointer_cast<EDTeacherAssignment>(
      assignments->assignmentForIndexPath(NSIndexPath::indexPathForRow(0, 1)));
  ASSERT_TRUE(a1 && a1->teacherPost());
  EXPECT_EQ(a1->teacherPost()->postID(), "P1");

  auto day = std::make_shared<EDSingleDayTeacherTableDataController>();
  struct Case {
    std::optional<NSDate> date;
    QStringList posts, assignments;
  };
  const NSDate noon = NSDate::date(); // Sunday 2 March 2014, 12:00 UTC
  const Case cases[] = {
      {noon, {"P4"}, {"A5"}}, // the draft of that day is not listed
      {QV::dateWithDeltaDays(noon, 2), {"P2"}, {"A3"}},
      {QV::dateWithDeltaDays(noon, -1), {"P3"}, {}},
      {std::nullopt, {}, {}},
  };
  for (const Case &c : cases) {
    day->setFilterDate(c.date);
    QStringList p, a;
    for (NSUInteger r = 0; r < day->numberOfPosts(); ++r)
      p << day->postForRow(r)->postID();
    for (NSUInteger r = 0; r < day->numberOfAssignments(); ++r)
      a << day->assignmentForRow(r)->assignmentID();
    EXPECT_EQ(p, c.posts);
    EXPECT_EQ(a, c.assignments);
    EXPECT_FALSE(day->postForRow(day->numberOfPosts()));
  }

  // Without a session course every list is empty.
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
  assignments->reloadData();
  day->reloadData();
  day->setFilterDate(noon);
  EXPECT_EQ(assignments->numberOfSections(), 0u);
  EXPECT_EQ(day->numberOfPosts() + day->numberOfAssignments(), 0u);
  EXPECT_EQ(EDTeacherPostsTableDataController().numberOfSections(), 0u);
}

TEST_F(EDTeacherTableDataControllersTest, TheAdaptersAnswerThePostAndAssignmentProtocols) {
  const auto posts = course->posts();
  const auto draft = EDTeacherPost::initWithPost(posts[3]); // D1: no publish date
  EXPECT_EQ(draft->postID(), "D1");
  EXPECT_EQ(draft->publishTime(), draft->modifyDate());
  EXPECT_EQ(draft->isPublished(), std::optional<bool>(false));
  EXPECT_EQ(draft->rootTopicName(), "Practice");
  EXPECT_EQ(draft->rootTopicRank(), 3);
  EXPECT_TRUE(draft->isRead());
  // A post on its own builds its course from the session's, once.
  const auto own = draft->courseDataSource();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->courseID(), course->externalId());
  EXPECT_EQ(draft->courseDataSource(), own);
  const auto welcome = EDTeacherPost::initWithPost(posts[5]);
  EXPECT_TRUE(welcome->isAnnouncement());
  EXPECT_FALSE(draft->isAnnouncement());
  int reads = 0;
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [&](const NSNotification &) { ++reads; }, kEDPostDataSourceReadNotification);
  draft->setRead(false);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  EXPECT_EQ(reads, 1);

  // A topic the course lacks, a date before 2000, no activities.
  auto stray = std::make_shared<EDTeacherPost>();
  stray->setTopic("elsewhere");
  stray->setPublishDate(NSDate::dateWithTimeIntervalSince1970(0));
  EXPECT_TRUE(stray->rootTopicName().isNull());
  EXPECT_EQ(stray->rootTopicRank(), 0);
  EXPECT_EQ(stray->weekIdentifier(), "0");
  EXPECT_EQ(stray->assignmentsCount(), 0u);

  // Overdue all of the due day; never completed; no course yet, so no specified due time.
  const auto first = EDTeacherPost::initWithPost(posts[0]);
  ASSERT_EQ(first->assignmentsCount(), 2u);
  auto assignment = first->assignments().front();
  EXPECT_EQ(assignment->postDataSource(), first);
  struct Due {
    std::optional<NSDate> due;
    bool overdue;
  };
  const NSDate noon = NSDate::date();
  for (const Due &d : {Due{QV::dateForBeginningOfDay(noon), true}, Due{QV::dateWithDeltaDays(noon, -3), true},
                       Due{QV::dateWithDeltaDays(noon, 1), false}, Due{std::nullopt, false}}) {
    assignment->setDueDate(d.due);
    EXPECT_EQ(assignment->isOverdue(), d.overdue);
  }
  assignment->setCompleted(true);
  EXPECT_FALSE(assignment->isCompleted());
  EXPECT_FALSE(assignment->hasSpecifiedDueTime());
  EXPECT_EQ(assignment->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle), "No Due Date");
  EXPECT_EQ(assignment->order(), 1);
}

// Plain texts are kept by message across adapters: a message written since, or another adapter's
// message, never shows an earlier one's text.
// The count is read from the activities without making them: it must answer what assignments()
// would make, whatever else the list holds, and follow a later write.
TEST_F(EDTeacherTableDataControllersTest, TheAssignmentsCountIsThatOfTheActivitiesHeldNow) {
  const auto post = std::make_shared<EDTeacherPost>();
  const auto activity = [] { return LMRModelObject::wrap(std::make_shared<LMRActivity>()); };
  post->setValueForKey(QStringLiteral("activities"),
                       QVariantList{activity(), LMRModelObject::wrap(std::make_shared<LMRTopic>()),
                                    LMRModelObject::wrap(nullptr), QStringLiteral("a1"), activity()});
  EXPECT_EQ(post->activitiesCount(), post->activities().size());
  EXPECT_EQ(post->assignmentsCount(), 2u);
  post->setActivities(QList{std::make_shared<LMRActivity>()});
  EXPECT_EQ(post->assignmentsCount(), 1u);
  post->setActivities(std::nullopt);
  EXPECT_EQ(post->assignmentsCount(), 0u);
  post->setValueForKey(QStringLiteral("activities"), QStringLiteral("none"));
  EXPECT_EQ(post->assignmentsCount(), 0u);
  EXPECT_EQ(post->assignments().size(), 0u);
}

TEST_F(EDTeacherTableDataControllersTest, APlainTextMessageIsThatOfTheMessageNow) {
  const auto post = EDTeacherPost::initWithPost(course->posts()[0]);
  const auto other = EDTeacherPost::initWithPost(course->posts()[0]);
  const QString messages[] = {
      "<p>Bring a <b>mirror</b></p>", "<p>Bring two mirrors</p><ul><li>one</li><li>two</li></ul>",
      "<p>Bring a <b>mirror</b></p>", QString(""), QString(), "plain words", "<p>Bring two mirrors</p>"};
  for (const QString &message : messages) {
    SCOPED_TRACE(message.toStdString());
    post->setMessage(message);
    const QString expected = QVHTMLStripper::extractPlainTextBody(message);
    EXPECT_EQ(post->plainTextMessage(), expected);
    EXPECT_EQ(post->plainTextMessage().isNull(), expected.isNull());
    // Another adapter, another message.
    other->setMessage(message + " too");
    EXPECT_EQ(other->plainTextMessage(), QVHTMLStripper::extractPlainTextBody(message + " too"));
    EXPECT_EQ(post->plainTextMessage(), expected);
  }
}

TEST_F(EDTeacherTableDataControllersTest, TheDueWeekFollowsTheWeekBasedYearAndTheCourseInSession) {
  course->setInSession(true);
  const auto post = EDTeacherPost::initWithPost(course->posts()[0]);
  const auto assignment = post->assignments().front();
  // Monday 29 December 2014, noon UTC: already the first week of 2015.
  const auto at = [](int y, int m, int d) {
    return NSDate::dateWithTimeIntervalSince1970(
        double(QDateTime(QDate(y, m, d), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch()));
  };
  NSClock::useVirtualClock(at(2014, 12, 29).timeIntervalSinceReferenceDate());
  struct Case {
    NSDate due;
    QString text;
  };
  const NSDate far = at(2015, 1, 14);
  const Case cases[] = {
      {at(2015, 1, 2), "Due This Week"},
      {at(2015, 1, 6), "Due Next Week"},
      {at(2014, 12, 23), "Due Last Week"},
      // The due day itself, not its week's first day.
      {far, "Due Week of " + QV::dateStringFromDate(far, NSDateFormatterMediumStyle, NSDateFormatterNoStyle, true)},
  };
  for (const Case &c : cases) {
    assignment->setDueDate(c.due);
    ASSERT_TRUE(assignment->hasSpecifiedDueTime());
    EXPECT_EQ(assignment->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle), c.text);
  }
  EXPECT_TRUE(cases[3].text.contains("14"));
  // Out of session the date is not shown at all.
  course->setInSession(false);
  const auto outOfSession = EDTeacherPost::initWithPost(course->posts()[0])->assignments().front();
  outOfSession->setDueDate(far);
  EXPECT_EQ(outOfSession->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle), "No Due Date");

  // The medium of the first material; none without one.
  auto video = std::make_shared<LMRMaterial>();
  video->setMediaType("video_mp4");
  assignment->setMaterialsList(QList<LMRMaterialPtr>{video});
  EXPECT_TRUE(assignment->hasMaterial());
  EXPECT_EQ(assignment->materialType(), "video");
  assignment->setMaterialsList(QList<LMRMaterialPtr>{});
  EXPECT_TRUE(assignment->materialType().isEmpty());

  // A released creator whose post has left the course: no post, so no due time.
  std::shared_ptr<EDTeacherAssignment> orphan;
  {
    const auto creator = EDTeacherPost::initWithPost(course->posts()[0]);
    orphan = creator->assignments().front();
  }
  auto emptied = std::make_shared<LMRCourse>();
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(emptied);
  orphan->setDueDate(far);
  EXPECT_FALSE(orphan->teacherPost());
  EXPECT_FALSE(orphan->hasSpecifiedDueTime());
}

// The teacher's list counts the discussions of the library's posts of its rows' IDs at once: each
// row's count is the one its post answers on its own (none without a library post), and a change
// in the library leaves no counts to go by.
class EDTeacherPostsRowCountsTest : public PostsScenarioTest {};

TEST_F(EDTeacherPostsRowCountsTest, EachRowCountsTheDiscussionsOfTheLibrarysPostOfItsID) {
  ASSERT_NO_FATAL_FAILURE(syncTheDiscussions());
  LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
  const auto session = LMRQXSession::sharedInstance();
  // P1 and P2 are the library's c1-p2 and c1-p3, each with a discussion; the others have none.
  QVariantMap json = postsScenarioJSON("teacher-course.json");
  QVariantList list = json.value("posts").toList();
  for (QVariant &value : list) {
    QVariantMap post = value.toMap();
    const QString id = post.value("externalId").toString();
    if (id == "P1" || id == "P2") post["externalId"] = id == "P1" ? "c1-p2" : "c1-p3";
    value = post;
  }
  json["posts"] = list;
  session->teacherSessionData()->setCurrentFullCourse(
      session->objectMapper()->newObjectFromJSONObject<LMRCourse>(json));

  EDTeacherPostsTableDataController posts;
  posts.setPublishedState(3);
  const auto counts = posts.rowCounts();
  ASSERT_TRUE(counts);
  EXPECT_TRUE(counts->isCurrent());
  std::map<QString, NSUInteger> discussions;
  for (NSUInteger s = 0; s < posts.numberOfSections(); ++s)
    for (NSUInteger r = 0; r < posts.numberOfRowsInSection(s); ++r) {
      const auto post = posts.postForIndexPath(NSIndexPath::indexPathForRow(NSInteger(r), NSInteger(s)));
      const auto count = counts->countOf(post);
      ASSERT_TRUE(count) << post->postID().toStdString();
      EXPECT_EQ(count->discussions, post->discussionsCount()) << post->postID().toStdString();
      EXPECT_EQ(count->assignments, post->assignmentsCount()) << post->postID().toStdString();
      discussions[post->postID()] = count->discussions;
    }
  EXPECT_EQ(discussions,
            (std::map<QString, NSUInteger>{{"c1-p2", 1}, {"c1-p3", 1}, {"P3", 0}, {"P4", 0}, {"D1", 0}, {"D2", 0}}));

  // Unsaved in the library: the counts are stale and none are made.
  const auto local = post("c1-p2");
  ASSERT_TRUE(local);
  local->setFollowed(!local->isFollowed());
  EXPECT_FALSE(counts->isCurrent());
  EXPECT_FALSE(posts.rowCounts());
  processEvents(); // the session's course announcement
  LMRQXSession::setSharedInstance(nullptr);
}
