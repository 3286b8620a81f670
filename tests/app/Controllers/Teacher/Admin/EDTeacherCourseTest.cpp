// The taught course and topic as the posts screens see them: counts of published posts, drafts
// and assignments, the topics' levels and post counts from the session course, and the caches
// that a new post or topic list drops.

#include "LumoraTest.h"

#include "Controllers/Teacher/Admin/EDTeacherCourse.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRObjectMapper.h"

using namespace lumora::test;

namespace {

QVariantMap post(const QString &id, const QString &topic, const QVariantMap &state, int activities) {
  QVariantMap p = state;
  p["externalId"] = id;
  p["topic"] = topic;
  QVariantList list;
  for (int i = 0; i < activities; ++i) list << QVariantMap{{"externalId", id + QString::number(i)}};
  p["activities"] = list;
  return p;
}

const QVariantMap kPublished{{"postState", "PUBLISHED"}};
// Unpublished by its state, published by its date.
const QVariantMap kDated{{"postState", "UNPUBLISHED"}, {"publishDate", "2015-01-05T12:00:00.000 +0000"}};
const QVariantMap kDraft{{"postState", "UNPUBLISHED"}};

} // namespace

class EDTeacherCourseTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    LMRQXSession::setSharedInstance(std::make_shared<LMRQXSession>());
  }
  void TearDown() override {
    processEvents(); // the session's course announcements
    LMRQXSession::setSharedInstance(nullptr);
    LumoraTest::TearDown();
  }
  static LMRCoursePtr course(const QVariantList &posts, const QVariantMap &extra = {}) {
    QVariantMap json = extra;
    json["externalId"] = "C1";
    json["shortName"] = "BIO 1";
    json["posts"] = posts;
    json["topics"] = QVariantList{QVariantMap{{"externalId", "T1"}, {"name", "Cells"}, {"rank", 2}},
                                  QVariantMap{{"externalId", "T2"}, {"indentationLevel", 1}},
                                  QVariantMap{{"externalId", "T3"}, {"indentationLevel", 0}}};
    return LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(json);
  }
  static void makeCurrent(const LMRCoursePtr &c) {
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(c);
  }
  static EDTeacherTopicPtr topic(const EDTeacherCourse &c, const QString &id) {
    for (const auto &t : c.topicsSet())
      if (t->topicID() == id) return t;
    return nullptr;
  }
};

TEST_F(EDTeacherCourseTest, CountsFollowThePublishedStateAndDraftAssignmentsDoNotCount) {
  struct Case {
    const char *name;
    QVariantList posts;
    int published, drafts, assignments;
  };
  const std::vector<Case> cases{
      {"no posts", {}, 0, 0, 0},
      {"only drafts", {post("D1", "T1", kDraft, 3), post("D2", "T2", {}, 1)}, 0, 2, 0},
      {"mixed", {post("P1", "T1", kPublished, 2), post("P2", "T1", kDated, 1), post("D1", "T1", kDraft, 4)}, 2, 1, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto adapter = EDTeacherCourse::initWithCourse(course(c.posts));
    // The property reads -1 until something wraps the posts; the protocol's count wraps them first.
    EXPECT_EQ(adapter->postsCount(), -1);
    EXPECT_EQ(adapter->unreadPostCount(), NSUInteger(c.published));
    EXPECT_EQ(adapter->postsCount(), c.published);
    EXPECT_EQ(adapter->unreadDraftsCount(), NSUInteger(c.drafts));
    EXPECT_EQ(adapter->uncheckedAssignmentCount(), NSUInteger(c.assignments));
    EXPECT_EQ(adapter->hasDrafts(), c.drafts > 0);
    EXPECT_EQ(adapter->postDataSources().size(), std::size_t(c.posts.size()));
    EXPECT_EQ(adapter->publishedPosts().size(), std::size_t(c.published));
  }
}

TEST_F(EDTeacherCourseTest, TopicsCountTheSessionCoursesPublishedPostsOnceAndKnowTheirLevel) {
  const auto c = course({post("P1", "T1", kPublished, 0), post("P2", "T1", kDated, 0), post("D1", "T2", kDraft, 0)});
  // No session course yet: the first count is 0, and it stays.
  const auto early = EDTeacherCourse::initWithCourse(c);
  EXPECT_EQ(topic(*early, "T1")->numberOfPosts(), 0u);
  makeCurrent(c);
  EXPECT_EQ(topic(*early, "T1")->numberOfPosts(), 0u);

  const auto adapter = EDTeacherCourse::initWithCourse(c);
  EXPECT_EQ(topic(*adapter, "T1")->postsCount(), -1);
  EXPECT_EQ(topic(*adapter, "T1")->numberOfPosts(), 2u);
  EXPECT_EQ(topic(*adapter, "T2")->numberOfPosts(), 0u) << "only drafts";
  EXPECT_EQ(topic(*adapter, "T3")->numberOfPosts(), 0u) << "no posts";
  EXPECT_EQ(topic(*adapter, "T1")->name(), "Cells");
  EXPECT_EQ(topic(*adapter, "T1")->rank(), 2);
  EXPECT_TRUE(topic(*adapter, "T1")->isRootLevel()) << "no level";
  EXPECT_FALSE(topic(*adapter, "T2")->isRootLevel());
  EXPECT_TRUE(topic(*adapter, "T3")->isRootLevel());
  for (const auto &t : adapter->topicDataSources()) EXPECT_FALSE(t->hasUnreadItem());
}

// The topics of a list count from one pass over the session course; a new list after a post was
// published or moved, or after a refetch, counts again and never shows the earlier counts.
TEST_F(EDTeacherCourseTest, TopicCountsFollowAPostChangedOrACourseRefetchedSinceTheLastList) {
  const auto c = course({post("P1", "T1", kPublished, 0), post("D1", "T1", kDraft, 0), post("P2", "T3", kPublished, 0)});
  makeCurrent(c);
  const auto counts = [&](const LMRCoursePtr &from) {
    const auto adapter = EDTeacherCourse::initWithCourse(from);
    return std::vector<NSUInteger>{topic(*adapter, "T1")->numberOfPosts(), topic(*adapter, "T2")->numberOfPosts(),
                                   topic(*adapter, "T3")->numberOfPosts()};
  };
  EXPECT_EQ(counts(c), (std::vector<NSUInteger>{1, 0, 1}));
  c->posts()[1]->setPostState("PUBLISHED");
  EXPECT_EQ(counts(c), (std::vector<NSUInteger>{2, 0, 1})) << "published since";
  c->posts()[2]->setTopic("T2");
  EXPECT_EQ(counts(c), (std::vector<NSUInteger>{2, 1, 0})) << "moved since";
  const auto refetched = course({post("P1", "T3", kPublished, 0)});
  makeCurrent(refetched);
  EXPECT_EQ(counts(refetched), (std::vector<NSUInteger>{0, 0, 1})) << "refetched";
}

TEST_F(EDTeacherCourseTest, ANewPostListRebuildsEveryCacheAndANewTopicListOnlyTheTopics) {
  const auto adapter = EDTeacherCourse::initWithCourse(course({post("P1", "T1", kPublished, 1)}));
  const auto posts = adapter->postsSet().front();
  const auto published = adapter->publishedPosts().front();
  const auto firstTopic = adapter->topicsSet().front();

  adapter->setTopics(adapter->LMRCourse::topics());
  EXPECT_EQ(adapter->postsSet().front(), posts);
  EXPECT_EQ(adapter->publishedPosts().front(), published);
  EXPECT_NE(adapter->topicsSet().front(), firstTopic);

  const auto secondTopic = adapter->topicsSet().front();
  adapter->setPosts(adapter->LMRCourse::posts());
  EXPECT_EQ(adapter->postsCount(), -1);
  EXPECT_EQ(adapter->draftsCount(), -1);
  EXPECT_EQ(adapter->assignmentsCount(), -1);
  EXPECT_NE(adapter->postsSet().front(), posts);
  EXPECT_NE(adapter->publishedPosts().front(), published);
  EXPECT_NE(adapter->topicsSet().front(), secondTopic);
}

TEST_F(EDTeacherCourseTest, ThePostsAnswerTheirCourseAndAPostOnItsOwnBuildsTheSessionsOnce) {
  const auto c = course({post("P1", "T1", kPublished, 0)});
  const auto adapter = EDTeacherCourse::initWithCourse(c);
  EXPECT_EQ(adapter->postsSet().front()->courseDataSource().get(), static_cast<EDCourseDataSource *>(adapter.get()));
  EXPECT_EQ(adapter->publishedPosts().front()->courseDataSource().get(),
            static_cast<EDCourseDataSource *>(adapter.get()));

  const auto alone = EDTeacherPost::initWithPost(c->posts().front());
  EXPECT_FALSE(alone->courseDataSource()) << "no session course";
  makeCurrent(c);
  const auto built = alone->courseDataSource();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->courseID(), "C1");
  EXPECT_EQ(alone->courseDataSource(), built);
}

TEST_F(EDTeacherCourseTest, TheProtocolReadsTheCoursesOwnValues) {
  const auto bare = EDTeacherCourse::initWithCourse(course({}));
  EXPECT_EQ(bare->courseID(), "C1");
  EXPECT_EQ(bare->shortName(), "BIO 1");
  EXPECT_TRUE(bare->hostname().isEmpty()) << "no course URL";
  EXPECT_FALSE(bare->isInSession());
  EXPECT_FALSE(bare->isAllowingDiscussion());
  EXPECT_TRUE(bare->discussionStatusRefreshURL().isEmpty()) << "no local record";

  const auto full = EDTeacherCourse::initWithCourse(
      course({}, {{"courseUrl", "https://teach.example.test/courses/C1"}, {"inSession", true}, {"allowsDiscussion", true}}));
  EXPECT_EQ(full->hostname(), "teach.example.test");
  EXPECT_TRUE(full->isInSession());
  EXPECT_TRUE(full->currentlyInSession());
  EXPECT_TRUE(full->isAllowingDiscussion());
}
