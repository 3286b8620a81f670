#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSJSONSerialization.h"

#include "LumoraTest.h"

#include <gtest/gtest.h>

namespace {

using lumora::test::LumoraTest;

const char *const kInSessionCourse = R"({
  "externalId":"C42","inSession":true,"longName":"Biology","versionValue":"7",
  "startDate":"2014-03-01T09:00:00.000 +0000","endDate":"2014-03-31T09:00:00.000 +0000",
  "institution":{"name":"U","tarvidId":5,"isAffiliated":true},
  "transferRecipient":{"email":"x@lumora.test"},
  "materials":[{"externalId":"M1","name":"Slides","rank":2,"courses":[{"id":"C42"}]},
               {"externalId":"M2","name":"Video","rank":1,"materialOrigin":"rss"},{"name":"no id","rank":3}],
  "posts":[{"externalId":"P1","title":"Welcome","course":"C42",
            "activities":[{"externalId":"A1","materials":[{"externalId":"M1"},{"externalId":"M9","name":"elsewhere"}]},
                          {"externalId":"A2","materials":[{"externalId":"M1"}]}]},
           {"externalId":"P2","title":"Week 1","course":"C42","topic":"T1","createDate":"2014-03-02T09:00:00.000 +0000"}],
  "topics":[{"externalId":"T1","name":"Cells","rank":0,"indentationLevel":0}],
  "pages":[{"externalId":"G1","pageType":"custom","createDate":"2014-03-03T09:00:00.000 +0000"},
           {"externalId":"G2","pageType":"desc","createDate":"2014-03-04T09:00:00.000 +0000"},
           {"externalId":"G3","pageType":"custom","createDate":"2014-03-02T09:00:00.000 +0000"}],
  "courseTeachers":[{"role":"owner","userFriendlyFullName":"Ann"},{"role":"EDITOR","userFriendlyFullName":"Bo"},
                    {"role":"editor","userFriendlyFullName":"Cy"}]
})";

class LMRCourseTest : public LumoraTest {
protected:
  LMRCoursePtr courseFrom(const QByteArray &json) const {
    return mapper.newObjectFromJSONObject<LMRCourse>(NSJSONSerialization::JSONObjectWithData(json));
  }
  const LMRObjectMapper mapper{1};
};

TEST_F(LMRCourseTest, InSessionCourseFilesTopiclessPostsUnderAClientOnlyAnnouncementsTopic) {
  const auto course = courseFrom(kInSessionCourse);
  ASSERT_TRUE(course);
  const auto topics = course->topics();
  ASSERT_EQ(topics.size(), 2);
  EXPECT_EQ(topics[0]->externalId(), QStringLiteral("OU_ANNOUNCE_C42"));
  EXPECT_EQ(topics[0]->rank().toInt(), -1);
  EXPECT_EQ(course->posts()[0]->topic(), QStringLiteral("OU_ANNOUNCE_C42"));
  EXPECT_EQ(course->posts()[1]->topic(), QStringLiteral("T1"));

  // Without a topics member the synthetic topic is the only one.
  const auto bare = courseFrom(R"({"externalId":"C1","inSession":1,"posts":[{"title":"p"}]})");
  ASSERT_EQ(bare->topics().size(), 1);
  EXPECT_EQ(bare->posts()[0]->topic(), QStringLiteral("OU_ANNOUNCE_C1"));
  // A self-paced course gets none.
  const auto selfPaced = courseFrom(R"({"externalId":"C2","inSession":false,"posts":[{"title":"p"}]})");
  EXPECT_TRUE(selfPaced->topics().isEmpty());
  EXPECT_TRUE(selfPaced->posts()[0]->topic().isEmpty());
}

TEST_F(LMRCourseTest, MarshallingLeavesTheSyntheticTopicOutAndPutsItBack) {
  const auto course = courseFrom(kInSessionCourse);
  const QVariantMap json = mapper.JSONObjectFromObject(course).toMap();
  const QVariantList topics = json.value(QStringLiteral("topics")).toList();
  ASSERT_EQ(topics.size(), 1);
  EXPECT_EQ(topics[0].toMap().value(QStringLiteral("externalId")), QStringLiteral("T1"));
  EXPECT_FALSE(json.value(QStringLiteral("posts")).toList()[0].toMap().contains(QStringLiteral("topic")));
  // In memory again: one synthetic topic first, the post filed under it.
  ASSERT_EQ(course->topics().size(), 2);
  EXPECT_EQ(course->topics()[0]->externalId(), QStringLiteral("OU_ANNOUNCE_C42"));
  EXPECT_EQ(course->posts()[0]->topic(), QStringLiteral("OU_ANNOUNCE_C42"));
}

TEST_F(LMRCourseTest, ActivitiesShareTheCoursesOwnMaterials) {
  const auto course = courseFrom(kInSessionCourse);
  const auto activities = course->posts()[0]->activities();
  ASSERT_EQ(activities.size(), 2);
  const auto own = course->lookupMaterialByExternalID(QStringLiteral("M1"));
  ASSERT_TRUE(own);
  EXPECT_EQ(activities[0]->materialsList()[0], own);
  EXPECT_EQ(activities[1]->materialsList()[0], own);
  // A listed material the course does not hold stays as it came.
  EXPECT_EQ(activities[0]->materialsList()[1]->name(), QStringLiteral("elsewhere"));
  EXPECT_FALSE(course->isMaterialInCourseMaterials(activities[0]->materialsList()[1]));
  EXPECT_EQ(course->materialsSortedByRank()[0]->externalId(), QStringLiteral("M2"));
  EXPECT_EQ(course->lowestMaterialRank().toInt(), 1);
  ASSERT_EQ(course->rssMaterials().size(), 1);
}

TEST_F(LMRCourseTest, MarshalledCourseReadsBackTheSame) {
  const auto course = courseFrom(kInSessionCourse);
  const QVariant first = mapper.JSONObjectFromObject(course);
  const auto again = mapper.newObjectFromJSONObject<LMRCourse>(first);
  ASSERT_TRUE(again);
  EXPECT_EQ(mapper.JSONObjectFromObject(again), first);
  EXPECT_EQ(again->topics().size(), 2);
  EXPECT_EQ(again->institution()->name(), QStringLiteral("U"));
  EXPECT_EQ(again->transferRecipient().value(QStringLiteral("email")), QStringLiteral("x@lumora.test"));
  EXPECT_EQ(again->materials()[0]->courses().size(), 1);
  // Excluded post members do not travel.
  EXPECT_FALSE(again->posts()[1]->createDate());
  EXPECT_TRUE(course->posts()[1]->createDate());
  // A copy holds new containers of the same elements.
  const auto copy = course->copy();
  EXPECT_NE(copy, course);
  EXPECT_EQ(copy->posts()[0], course->posts()[0]);
  EXPECT_NE(copy->institution(), course->institution());
  copy->setPosts(std::nullopt);
  EXPECT_EQ(course->posts().size(), 2);
}

TEST_F(LMRCourseTest, SettingsAndPredicates) {
  struct Case {
    const char *json;
    bool autoApprove;
  };
  for (const Case c : {Case{R"({"enrollmentType":"MANUAL"})", false}, Case{R"({"enrollmentType":"manual"})", true},
                       Case{R"({"enrollmentType":""})", true}, Case{R"({})", true}}) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(courseFrom(c.json)->isAutoApproveOn(), c.autoApprove);
  }
  const auto course = courseFrom(kInSessionCourse);
  EXPECT_EQ(course->courseOwner()->userFriendlyFullName(), QStringLiteral("Ann"));
  EXPECT_EQ(course->contributorLists(), (QStringList{QStringLiteral("Bo"), QStringLiteral("Cy")}));
  EXPECT_FALSE(courseFrom(R"({"courseTeachers":[{"role":"OWNER"}]})")->courseOwner());
  EXPECT_TRUE(courseFrom(R"({"courseTeachers":[{"role":"EDITOR","userFriendlyFullName":"Bo"}]})")
                  ->contributorLists()
                  .isEmpty());
  // Contributors named only by their parts are listed by them; one without any name is left out.
  EXPECT_EQ(courseFrom(R"({"courseTeachers":[{"role":"OWNER","firstName":"Ada"},
                                            {"role":"EDITOR","firstName":"Bo","lastName":"Prism"},
                                            {"role":"EDITOR"},
                                            {"role":"EDITOR","lastName":"Lens"}]})")
                ->contributorLists(),
            (QStringList{QStringLiteral("Bo Prism"), QStringLiteral("Lens")}));

  QStringList order;
  for (const auto &page : course->pagesWithDefaultCreatedPages())
    order << (page->externalId().isEmpty() ? page->pageType() : page->externalId());
  EXPECT_EQ(order, (QStringList{QStringLiteral("G2"), QStringLiteral("instructor"), QStringLiteral("outline"),
                                QStringLiteral("G3"), QStringLiteral("G1")}));
  EXPECT_EQ(course->overviewPage()->externalId(), QStringLiteral("G2"));

  EXPECT_EQ(courseFrom(R"({"eduLevel":"103"})")->formattedEduLevel(), 4);
  EXPECT_EQ(courseFrom(R"({"eduLevel":"12"})")->formattedEduLevel(), 12);
}

class LMRLiteCourseTest : public LumoraTest {
protected:
  LMRLiteCoursePtr entryFrom(const QByteArray &json) const {
    return mapper.newObjectFromJSONObject<LMRLiteCourse>(NSJSONSerialization::JSONObjectWithData(json));
  }
  const LMRObjectMapper mapper{1};
};

TEST_F(LMRLiteCourseTest, ExpiresOnItsLastDay) {
  // The virtual clock starts on 2 March 2014 at noon UTC.
  struct Case {
    double endOffsetDays;
    bool expired;
  };
  for (const Case c : {Case{0, true}, Case{-3, true}, Case{1, false}}) {
    SCOPED_TRACE(c.endOffsetDays);
    auto entry = std::make_shared<LMRLiteCourse>();
    entry->setEndDate(NSDate::date().dateByAddingTimeInterval(c.endOffsetDays * 86400));
    EXPECT_EQ(entry->isExpired(), c.expired);
  }
  EXPECT_FALSE(std::make_shared<LMRLiteCourse>()->isExpired());
}

TEST_F(LMRLiteCourseTest, SuggestedDatesOfACopyAreFixedOnFirstRequest) {
  auto entry = entryFrom(R"({"startDate":"2014-01-01T00:00:00.000 +0000","endDate":"2014-01-31T00:00:00.000 +0000"})");
  ASSERT_TRUE(entry);
  const NSDate now = NSDate::date();
  EXPECT_DOUBLE_EQ(entry->suggestedStartDateForCourseCopy().timeIntervalSinceReferenceDate(),
                   now.timeIntervalSinceReferenceDate());
  advance(86400);
  EXPECT_DOUBLE_EQ(entry->suggestedStartDateForCourseCopy().timeIntervalSinceReferenceDate(),
                   now.timeIntervalSinceReferenceDate());
  EXPECT_DOUBLE_EQ(entry->suggestedEndDateForCourseCopy().timeIntervalSinceDate(now), 30 * 86400);

  auto selfPaced = std::make_shared<LMRLiteCourse>();
  EXPECT_DOUBLE_EQ(selfPaced->suggestedEndDateForCourseCopy().timeIntervalSinceReferenceDate(),
                   selfPaced->suggestedStartDateForCourseCopy().timeIntervalSinceReferenceDate());
}

TEST_F(LMRLiteCourseTest, PredicatesAndCounts) {
  const auto entry = entryFrom(R"({"coursePublishState":"instore","courseVisibility":"PUBLIC","discussionCount":4,
                                   "teacherRole":"editor","isAffiliated":true,"imageUrl":"https://i"})");
  EXPECT_FALSE(entry->isPublishedCourse());
  EXPECT_TRUE(entry->isPublicCourse());
  EXPECT_EQ(entry->discussionCount().toInt(), 4);
  EXPECT_EQ(entry->teacherRoleType(), 1u);
  EXPECT_TRUE(entry->isAffiliated());
  EXPECT_TRUE(entry->containsCourseImage());
  EXPECT_TRUE(entryFrom(R"({"coursePublishState":"INSTORE"})")->isPublishedCourse());
  EXPECT_TRUE(entryFrom(R"({"coursePublishState":"MARKED"})")->isMarkedCourse());
}

} // namespace
