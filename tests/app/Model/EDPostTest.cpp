#include "CourseStoreFixture.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSLocale.h"
#include "Library/EDDatabase.h"
#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"

using namespace lumora::test;

namespace {

constexpr double kDay = 86400;

class EDPostTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    course = insert<EDEnhancedCourse>();
    course->setCourseID(QStringLiteral("42"));
  }
  EDPostPtr post() {
    auto p = insert<EDPost>();
    p->setCourse(course);
    return p;
  }
  EDAssignmentPtr assignment() {
    auto a = insert<EDAssignment>();
    a->setPost(post());
    return a;
  }
  void term(double startOffset, double endOffset) {
    course->setInSession(true);
    course->setStartDate(NSDate::dateWithTimeIntervalSinceNow(startOffset));
    course->setEndDate(NSDate::dateWithTimeIntervalSinceNow(endOffset));
  }

  EDEnhancedCoursePtr course;
};

TEST_F(EDPostTest, TopicsGiveTheirRootAndAnnouncementsAreKnownByIt) {
  auto top = insert<EDTopic>();
  top->setTopicID(EDPost::announcementTopicIDForCourseID(QStringLiteral("42")));
  top->setName(QStringLiteral("News"));
  EXPECT_EQ(top->topicID(), QStringLiteral("OU_ANNOUNCE_42"));
  auto child = insert<EDTopic>();
  child->setRootTopic(top);
  child->setParentTopic(top);
  child->setTopicID(QStringLiteral("T2"));

  auto p = post();
  p->setTopic(top);
  EXPECT_EQ(p->rootTopic(), top);
  EXPECT_TRUE(p->isAnnouncement());
  p->setTopic(child);
  EXPECT_EQ(p->rootTopic(), top);
  EXPECT_EQ(p->topicID(), QStringLiteral("T2"));
  EXPECT_EQ(p->rootTopicName(), QStringLiteral("News"));
  p->setTopic(nullptr);
  EXPECT_FALSE(p->rootTopic());
  EXPECT_FALSE(p->isAnnouncement());
}

TEST(EDPostAnnouncementTopicTest, IsTheCoursesAnnouncementIDExactly) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("OU_ANNOUNCE_42"), QStringLiteral("42")},  {QStringLiteral("OU_ANNOUNCE_42"), QStringLiteral("4")},
      {QStringLiteral("OU_ANNOUNCE_4"), QStringLiteral("42")},   {QStringLiteral("OU_ANNOUNCE_420"), QStringLiteral("42")},
      {QStringLiteral("ou_announce_42"), QStringLiteral("42")},  {QStringLiteral("XOU_ANNOUNCE_4"), QStringLiteral("42")},
      {QStringLiteral("42"), QStringLiteral("42")},              {QStringLiteral("OU_ANNOUNCE_"), QString()},
      {QString(), QString()},                                    {QStringLiteral("OU_ANNOUNCE_T1"), QStringLiteral("T2")},
  };
  int matches = 0;
  for (const auto &[topic, course] : cases) {
    const bool built = topic == EDPost::announcementTopicIDForCourseID(course);
    EXPECT_EQ(EDPost::isAnnouncementTopicID(topic, course), built) << topic.toStdString() << " / " << course.toStdString();
    matches += built;
  }
  EXPECT_EQ(matches, 2);
}

TEST_F(EDPostTest, TheAuthorsPictureIsThePostsAuthorImage) {
  auto p = post();
  EXPECT_FALSE(p->authorImage());
  auto author = insert<EDInstructor>();
  p->setAuthor(author);
  EXPECT_FALSE(p->authorImage()) << "an author without picture";
  QImage face(3, 5, QImage::Format_ARGB32);
  face.fill(Qt::blue);
  author->setPictureData(UIImagePNGRepresentation(UIImage::imageWithCGImage(std::make_shared<CGImage>(face))));
  ASSERT_TRUE(p->authorImage());
  EXPECT_EQ(p->authorImage()->size(), CGSizeMake(3, 5));
}

TEST_F(EDPostTest, MessagesKeepTheirPlainText) {
  auto p = post();
  p->setMessage(QStringLiteral("<p>Read <b>chapter 2</b>.</p><ul><li>Cells</li><li>Tissues</li></ul>"));
  const QString plain = p->plainTextMessage();
  EXPECT_FALSE(plain.contains(QLatin1Char('<'))) << plain.toStdString();
  EXPECT_TRUE(plain.contains(QStringLiteral("chapter 2"))) << plain.toStdString();
  EXPECT_TRUE(plain.contains(QStringLiteral("Tissues"))) << plain.toStdString();
  p->setMessage(QString());
  EXPECT_EQ(p->plainTextMessage(), plain);
}

TEST_F(EDPostTest, ReadingAPostRecountsTheCourseAndDirtiesItsRecord) {
  auto first = post();
  post();
  post();
  save();
  course->countUnreadPosts();
  EXPECT_EQ(course->numUnreadPosts(), 3u);
  first->setRead(true);
  EXPECT_EQ(course->numUnreadPosts(), 2u);
  EXPECT_TRUE(first->cloudSyncDirty());
  EXPECT_TRUE(first->isRead());
  EXPECT_EQ(first->cloudSyncDictionaryRepresentation().value(QStringLiteral("read")).toBool(), true);
  auto fresh = post();
  EXPECT_EQ(fresh->cloudSyncDictionaryRepresentation().keys(),
            QStringList{QStringLiteral("cloudSyncModificationDate")});
  fresh->cloudSyncDeserializeFromDictionary(
      {{QStringLiteral("read"), true}, {QStringLiteral("cloudSyncModificationDate"), 99.0}});
  EXPECT_TRUE(fresh->read());
  EXPECT_DOUBLE_EQ(fresh->cloudSyncModificationDate()->timeIntervalSinceReferenceDate(), 99.0);
}

TEST_F(EDPostTest, DiscussionCountsOfAPost) {
  auto p = post();
  auto discussion = [&](const QVariant &read, double latest, double viewed) {
    auto d = insert<EDDiscussion>();
    d->setPost(p);
    d->setValue(read, QStringLiteral("read"));
    d->setLatestItemCreateTime(NSDate::dateWithTimeIntervalSinceReferenceDate(latest));
    d->setLatestViewedItemCreateTime(NSDate::dateWithTimeIntervalSinceReferenceDate(viewed));
  };
  EXPECT_FALSE(p->latestDiscussionUpdateTime());
  discussion(true, 100, 100);
  discussion(true, 300, 200); // read, but something newer arrived
  discussion(false, 150, 150);
  discussion(QVariant(), 120, 120);
  save();
  EXPECT_EQ(p->discussionsCount(), 4u);
  EXPECT_EQ(p->updatedDiscussionsCount(), 3u);
  ASSERT_TRUE(p->latestDiscussionUpdateTime());
  EXPECT_EQ(p->latestDiscussionUpdateTime()->timeIntervalSinceReferenceDate(), 300);
  EXPECT_EQ(EDPost::postWithPostID(QString(), *db), nullptr);
}

TEST_F(EDPostTest, WeekIdentifiersUseTheWeekBasedYear) {
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
  struct Case {
    const char *date, *week;
  } cases[] = {
      // The last days of December belong to the first week of the next year.
      {"2014-12-29T12:00:00Z", "2015001"},
      {"2015-01-07T12:00:00Z", "2015002"},
      {"2014-06-15T12:00:00Z", "2014025"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.date);
    const NSDate date = NSDate::fromQDateTime(QDateTime::fromString(QString::fromLatin1(c.date), Qt::ISODate));
    EXPECT_EQ(EDPost::weekIdentifierForDate(date), QString::fromLatin1(c.week));
  }
  NSLocale::setCurrentLocale(nullptr);
}

TEST_F(EDPostTest, DueAndOverdueRules) {
  auto fresh = assignment();
  ASSERT_TRUE(fresh->dueTime());
  EXPECT_TRUE(fresh->dueTime()->isEqualToDate(EDAssignment::unspecifiedDueTime()));
  EXPECT_EQ(EDAssignment::unspecifiedDueTime().timeIntervalSince1970(), 0);

  struct Case {
    const char *name;
    bool inSession;
    double termStart, termEnd; // from now
    std::optional<double> due; // from now; nil: unspecified
    bool completed;
    bool specified, overdue;
  } cases[] = {
      {"due yesterday in term", true, -30 * kDay, 30 * kDay, -kDay, false, true, true},
      {"completed", true, -30 * kDay, 30 * kDay, -kDay, true, true, false},
      {"due tomorrow", true, -30 * kDay, 30 * kDay, kDay, false, true, false},
      {"after the term", true, -60 * kDay, -30 * kDay, -40 * kDay, false, true, false},
      {"before the term", true, 10 * kDay, 30 * kDay, -kDay, false, true, false},
      {"unspecified", true, -30 * kDay, 30 * kDay, std::nullopt, false, false, false},
      {"not in session", false, -30 * kDay, 30 * kDay, -kDay, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto a = assignment();
    term(c.termStart, c.termEnd);
    course->setInSession(c.inSession);
    if (c.due) a->setDueTime(NSDate::dateWithTimeIntervalSinceNow(*c.due));
    a->setCompleted(c.completed);
    EXPECT_EQ(a->hasSpecifiedDueTime(), c.specified);
    EXPECT_EQ(a->isOverdue(), c.overdue);
    if (!c.specified) {
      EXPECT_EQ(a->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle), QStringLiteral("No Due Date"));
    }
  }
}

TEST_F(EDPostTest, DueWeekTitles) {
  term(-60 * kDay, 60 * kDay);
  auto a = assignment();
  a->setDueTime(NSDate::date());
  EXPECT_EQ(a->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle), QStringLiteral("Due This Week"));
  a->setDueTime(NSDate::dateWithTimeIntervalSinceNow(7 * kDay));
  EXPECT_EQ(a->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle), QStringLiteral("Due Next Week"));
  a->setDueTime(NSDate::dateWithTimeIntervalSinceNow(-7 * kDay));
  EXPECT_EQ(a->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle), QStringLiteral("Due Last Week"));
  a->setDueTime(NSDate::dateWithTimeIntervalSinceNow(30 * kDay));
  EXPECT_FALSE(a->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle).startsWith(QStringLiteral("Due ")) &&
               a->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle).endsWith(QStringLiteral("Week")));
}

TEST_F(EDPostTest, AssignedMediaDuration) {
  struct Case {
    const char *start, *end;
    bool video;
    double duration, expected;
  } cases[] = {
      {"30", "90.4", true, 300, 60},   {"0", "90", true, 300, 0},   {"30", "", true, 300, 270},
      {"30", nullptr, true, 300, 270}, {"  ", "90", true, 300, 0},  {"x", "90", true, 300, 0},
      {"30", "abc", true, 300, 270},   {"100", "50", true, 300, 0}, {"30", "90", false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + (c.end ? c.end : "nil"));
    auto a = assignment();
    if (c.video) {
      auto video = insert<EDMaterialAV>();
      video->setDuration(c.duration);
      a->setMaterial(video);
    } else {
      a->setMaterial(insert<EDMaterialDocument>());
    }
    a->setStartMark(QString::fromLatin1(c.start));
    a->setEndMark(c.end ? QString::fromLatin1(c.end) : QString());
    EXPECT_DOUBLE_EQ(a->assignedMediaDuration(), c.expected);
  }
}

TEST_F(EDPostTest, CompletingStampsTheRecordAndTopicsSeeOnlyTheirOwnPosts) {
  auto a = assignment();
  a->setCompleted(true);
  EXPECT_TRUE(a->cloudSyncDirty());
  EXPECT_TRUE(a->cloudSyncDictionaryRepresentation().value(QStringLiteral("completed")).toBool());
  a->cloudSyncDeserializeFromDictionary(
      {{QStringLiteral("completed"), false}, {QStringLiteral("cloudSyncModificationDate"), 5.0}});
  EXPECT_FALSE(a->isCompleted());
  EXPECT_DOUBLE_EQ(a->cloudSyncModificationDate()->timeIntervalSinceReferenceDate(), 5.0);

  auto parent = insert<EDTopic>();
  auto child = insert<EDTopic>();
  child->setParentTopic(parent);
  child->setRootTopic(parent);
  child->setIndentLevel(1);
  auto p = post();
  p->setTopic(child);
  save();
  EXPECT_TRUE(child->hasUnreadItem());
  EXPECT_FALSE(parent->hasUnreadItem());
  EXPECT_EQ(parent->numberOfPosts(), 0u);
  EXPECT_EQ(child->numberOfPosts(), 1u);
  EXPECT_TRUE(parent->isRootLevel());
  EXPECT_FALSE(child->isRootLevel());
  p->setRead(true);
  EXPECT_FALSE(child->hasUnreadItem());
}

} // namespace
