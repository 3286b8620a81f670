#include "TeacherStateTest.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSThread.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRTeacherSessionData.h"
#include "Network/LMRWakeResponse.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"

using namespace lumora::test;

namespace {

LMRLiteCoursePtr liteCourse(const QString &id, const QString &role, const QString &serviceUrl = {}) {
  auto course = std::make_shared<LMRLiteCourse>();
  course->setId(id);
  course->setTeacherRole(role);
  course->setServiceUrl(serviceUrl);
  return course;
}

LMRCoursePtr fullCourse(const QString &externalId) {
  auto course = std::make_shared<LMRCourse>();
  course->setExternalId(externalId);
  return course;
}

LMRAlertPtr alert(const QString &id) {
  auto a = std::make_shared<LMRAlert>();
  a->setAlertId(id);
  return a;
}

QStringList idsOf(const LMRLiteCourseList &courses) {
  QStringList ids;
  for (const auto &course : courses)
    ids.append(course->id());
  return ids;
}

} // namespace

class LMRTeacherSessionDataTest : public TeacherStateTest {
protected:
  void SetUp() override {
    TeacherStateTest::SetUp();
    const auto record = [this](const NSNotification &n) {
      EXPECT_TRUE(NSThread::isMainThread());
      EXPECT_EQ(n.object(), LMRTeacherSessionData::classObject());
      posts.append(n);
    };
    LMRTeacherSessionData::registerForTeacherUpdateNotification(this, record);
    LMRTeacherSessionData::registerForCourseListUpdateNotification(this, record);
    LMRTeacherSessionData::registerForCurrentCourseUpdatedNotification(this, record);
  }
  void TearDown() override {
    processEvents();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    TeacherStateTest::TearDown();
  }
  // The posts so far; they arrive from the main queue, never inside the setter.
  QList<NSNotification> drain() {
    processEvents();
    return std::exchange(posts, {});
  }

  LMRTeacherSessionData data;
  QList<NSNotification> posts;
};

TEST_F(LMRTeacherSessionDataTest, TheCourseListKeepsOwnersAndEditorsInOrder) {
  data.setCurrentLiteCourses({liteCourse("a", "owner"), liteCourse("b", "EDITOR"), liteCourse("c", "REQUESTED"),
                              liteCourse("d", "INCOMING_TRANSFER"), liteCourse("e", "Owner")});
  EXPECT_TRUE(posts.isEmpty()); // queued, not posted inside the setter
  EXPECT_EQ(idsOf(data.currentLiteCourses()), (QStringList{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(idsOf(data.currentFilteredLiteCourses()), (QStringList{"a", "b", "e"}));
  auto sent = drain();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].name(), LMRCourseListChangedNotificationKey);
  EXPECT_EQ(
      idsOf(LMRModelObject::unwrapList<LMRLiteCourse>(sent[0].userInfo().value(LMRCourseListChangedNotificationKey))),
      (QStringList{"a", "b", "e"}));

  data.addLiteCourseToCurrentLiteCourses(liteCourse("f", "EDITOR"));
  EXPECT_EQ(idsOf(data.currentFilteredLiteCourses()), (QStringList{"a", "b", "e", "f"}));
  EXPECT_EQ(drain().size(), 1);

  data.setCurrentLiteCourses({});
  EXPECT_TRUE(data.currentLiteCourses().isEmpty());
  EXPECT_TRUE(data.currentFilteredLiteCourses().isEmpty());
  sent = drain();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].userInfo().value(LMRCourseListChangedNotificationKey).toList(), QVariantList{});
}

TEST_F(LMRTeacherSessionDataTest, TheCurrentCoursesEntryIsFoundWithoutCaseOnlyThere) {
  data.setCurrentLiteCourses({liteCourse("X1", "REQUESTED", "https://pod1.lumora.test/x1"),
                              liteCourse("C7", "OWNER", "https://pod1.lumora.test/c7")});
  EXPECT_FALSE(data.currentLiteCourse());
  EXPECT_TRUE(data.serviceURLForCurrentFullCourse().isNull());
  EXPECT_FALSE(data.isFullCourse());

  const auto course = fullCourse("c7");
  data.setCurrentFullCourse(course);
  ASSERT_TRUE(data.currentLiteCourse());
  EXPECT_EQ(data.currentLiteCourse()->id(), "C7");
  EXPECT_EQ(data.serviceURLForCurrentFullCourse(), "https://pod1.lumora.test/c7");
  EXPECT_FALSE(data.liteCourseWithExternalId("c7")); // exact comparison
  EXPECT_EQ(data.liteCourseWithExternalId("C7"), data.currentLiteCourse());
  EXPECT_TRUE(data.isFullCourse());
  // The unfiltered list is searched: a requested course is found too.
  data.setCurrentFullCourse(fullCourse("x1"));
  EXPECT_EQ(data.serviceURLForCurrentFullCourse(), "https://pod1.lumora.test/x1");
  drain();

  data.setCurrentFullCourse(fullCourse(""));
  EXPECT_FALSE(data.isFullCourse());
  auto sent = drain();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].name(), LMRCurrentCourseUpdatedNotificationKey);
  EXPECT_EQ(LMRModelObject::unwrap(sent[0].userInfo().value(LMRCurrentCourseChangedNotificationDataKey)),
            data.currentFullCourse());

  data.setCurrentFullCourse(nullptr); // cleared quietly
  EXPECT_FALSE(data.currentFullCourse());
  EXPECT_FALSE(data.isFullCourse());
  EXPECT_TRUE(drain().isEmpty());
}

TEST_F(LMRTeacherSessionDataTest, TheCourseLimitCountsOwnedCoursesOfTeachersWithoutAffiliation) {
  const auto courses = [](int owned, int edited) {
    LMRLiteCourseList list;
    for (int i = 0; i < owned; ++i)
      list.append(liteCourse(QStringLiteral("o%1").arg(i), "OWNER"));
    for (int i = 0; i < edited; ++i)
      list.append(liteCourse(QStringLiteral("e%1").arg(i), "EDITOR"));
    list.append(liteCourse("r", "INCOMING_TRANSFER"));
    return list;
  };
  struct Case {
    const char *name;
    int owned, edited;
    bool affiliated;
    bool atLimit;
  } cases[] = {
      {"twelve owned", 12, 0, false, true},
      {"thirteen owned", 13, 0, false, true},
      {"eleven owned, five edited", 11, 5, false, false},
      {"twelve owned, affiliated", 12, 0, true, false},
      {"forty owned, affiliated", 40, 0, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto teacher = std::make_shared<LMRTeacher>();
    auto institution = std::make_shared<LMRInstitution>();
    institution->setIsAffiliated(c.affiliated);
    teacher->setInstitutions(QList<LMRInstitutionPtr>{std::make_shared<LMRInstitution>(), institution});
    data.setTeacher(teacher);
    data.setCurrentLiteCourses(courses(c.owned, c.edited));
    EXPECT_EQ(data.atOrOverCourseLimit(), c.atLimit);
  }
  data.setTeacher(nullptr); // no teacher loaded counts as not affiliated
  data.setCurrentLiteCourses(courses(12, 0));
  EXPECT_TRUE(data.atOrOverCourseLimit());
}

TEST_F(LMRTeacherSessionDataTest, TheTeacherIsAnnouncedEveryTimeAndAlertsAreRemovedByID) {
  auto teacher = std::make_shared<LMRTeacher>();
  teacher->setZelvarId(qlonglong(42));
  teacher->setAlerts(QList<LMRAlertPtr>{alert("a1"), alert("a2"), alert("a1")});
  data.setTeacher(teacher);
  data.setTeacher(teacher);
  data.setTeacher(nullptr);
  auto sent = drain();
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(LMRModelObject::unwrap(sent[1].userInfo().value(LMRTeacherChangedNotificationDataKey)), teacher);
  EXPECT_TRUE(NSNull::isNull(sent[2].userInfo().value(LMRTeacherChangedNotificationDataKey)));

  data.setTeacher(teacher);
  drain();
  EXPECT_EQ(data.alertCount(), 3);
  data.removeAlert(alert("zz")); // no match: nothing changes, nothing is told
  EXPECT_EQ(data.alertCount(), 3);
  EXPECT_TRUE(drain().isEmpty());
  data.removeAlert(alert("a1")); // the first match only
  ASSERT_EQ(teacher->alerts().size(), 2);
  EXPECT_EQ(teacher->alerts()[0]->alertId(), "a2");
  EXPECT_EQ(teacher->alerts()[1]->alertId(), "a1");
  sent = drain();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].name(), LMRTeacherChangedNotificationKey);
  EXPECT_EQ(LMRModelObject::unwrap(sent[0].userInfo().value(LMRTeacherChangedNotificationDataKey)), teacher);
}

TEST_F(LMRTeacherSessionDataTest, PersonIdPodAndTeacherLocation) {
  accounts->switchTo(account(7));
  EXPECT_FALSE(data.personId().isValid());
  LMRDefaultsTeacherStatus::setTeacher(true); // signed in before, nothing loaded yet
  EXPECT_EQ(data.personId().toULongLong(), 7u);
  auto teacher = std::make_shared<LMRTeacher>();
  teacher->setZelvarId(qlonglong(42));
  data.setTeacher(teacher);
  EXPECT_EQ(data.personId().toLongLong(), 42);

  EXPECT_FALSE(data.pod().isValid());
  EXPECT_TRUE(data.teacherLocationURL().isNull());
  auto wake = std::make_shared<LMRWakeResponse>();
  wake->setPodId(3);
  wake->setTeacherLocation("https://pod3.lumora.test/teachers/42");
  data.setWakeResponse(wake);
  EXPECT_EQ(data.pod().toInt(), 3);
  EXPECT_EQ(data.teacherLocationURL(), "https://pod3.lumora.test/teachers/42");
}
