#include "CourseStoreFixture.h"

#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Model/EDTopic.h"

#include <algorithm>
#include <functional>

using namespace lumora::test;

namespace {

constexpr double kDay = 86400;

// One member of a protocol: what the entity answers (its own accessor, or the fixture's value)
// and the answer through the protocol pointer.
struct Member {
  const char *name;
  std::function<QVariant()> entity, viaProtocol;
};

void expectSameAnswers(const std::vector<Member> &members) {
  for (const Member &m : members)
    EXPECT_EQ(m.viaProtocol(), m.entity()) << m.name;
}

QVariant time(const std::optional<NSDate> &date) {
  return date ? QVariant(date->timeIntervalSinceReferenceDate()) : QVariant();
}
QVariant address(const void *object) { return QVariant::fromValue(quintptr(object)); }
template <class Base, class T> QVariant addresses(const std::vector<std::shared_ptr<T>> &objects) {
  std::vector<quintptr> all;
  for (auto &o : objects)
    all.push_back(quintptr(static_cast<const Base *>(o.get())));
  std::sort(all.begin(), all.end());
  QVariantList list;
  for (quintptr a : all)
    list.append(QVariant::fromValue(a));
  return list;
}
QVariant imageSize(const UIImagePtr &image) {
  return image ? QVariant(QSizeF(image->size().width, image->size().height)) : QVariant();
}
QByteArray png(int width, int height) {
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  return UIImagePNGRepresentation(UIImage::imageWithCGImage(std::make_shared<CGImage>(picture)));
}

// A course in session with discussions allowed, a topic tree, posts with an assignment on a video
// and a discussion with one reply: values that differ from what a missing answer would give.
class EDDataSourceTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    course = insert<EDEnhancedCourse>();
    course->setCourseID(QStringLiteral("42"));
    course->setShortName(QStringLiteral("BIO 101"));
    course->setCourseURL(QStringLiteral("https://courses.example.com/42"));
    course->setDiscussionStatusRefreshURL(QStringLiteral("https://courses.example.com/42/status"));
    course->setPublishState(1);
    course->setAllowsDiscussion(true);
    course->setInSession(true);
    course->setStartDate(NSDate::dateWithTimeIntervalSinceNow(-30 * kDay));
    course->setEndDate(NSDate::dateWithTimeIntervalSinceNow(30 * kDay));

    root = insert<EDTopic>();
    root->setCourse(course);
    root->setTopicID(EDPost::announcementTopicIDForCourseID(QStringLiteral("42")));
    root->setName(QStringLiteral("News"));
    root->setRank(3);
    child = insert<EDTopic>();
    child->setCourse(course);
    child->setTopicID(QStringLiteral("T2"));
    child->setName(QStringLiteral("Cells"));
    child->setIndentLevel(1);
    child->setParentTopic(root);
    child->setRootTopic(root);

    auto author = insert<EDInstructor>();
    author->setPictureData(png(3, 5));
    post = insert<EDPost>();
    post->setCourse(course);
    post->setPostID(QStringLiteral("P1"));
    post->setTitle(QStringLiteral("Week one"));
    post->setMessage(QStringLiteral("<p>Read <b>chapter 2</b></p>"));
    post->setPublishTime(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
    post->setFollowed(true);
    post->setTopic(child);
    post->setAuthor(author);
    auto other = insert<EDPost>();
    other->setCourse(course);
    other->setTopic(root);

    auto video = insert<EDMaterialAV>();
    video->setMaterialType(QStringLiteral("video"));
    video->setCourse(course);
    assignment = insert<EDAssignment>();
    assignment->setPost(post);
    assignment->setAssignmentID(QStringLiteral("A1"));
    assignment->setMessage(QStringLiteral("Watch it"));
    assignment->setOrder(2);
    assignment->setStartMark(QStringLiteral("30"));
    assignment->setEndMark(QStringLiteral("90.4"));
    assignment->setMaterial(video);
    assignment->setDueTime(NSDate::dateWithTimeIntervalSinceNow(-kDay));
    insert<EDAssignment>()->setPost(post);

    discussion = insert<EDDiscussion>();
    discussion->setCourse(course);
    discussion->setPost(post);
    discussion->setLatestItemCreateTime(NSDate::dateWithTimeIntervalSinceReferenceDate(2000));
    discussion->setLatestViewedItemCreateTime(NSDate::dateWithTimeIntervalSinceReferenceDate(1500));
    save();
    course->countUnreadPosts();
  }

  EDEnhancedCoursePtr course;
  EDTopicPtr root, child;
  EDPostPtr post;
  EDAssignmentPtr assignment;
  EDDiscussionPtr discussion;
};

TEST_F(EDDataSourceTest, ACourseAnswersThroughItsDataSource) {
  EDCourseDataSourcePtr source = course;
  expectSameAnswers({
      {"postDataSources", [&] { return addresses<EDPostDataSource>(course->posts()); },
       [&] { return addresses<EDPostDataSource>(source->postDataSources()); }},
      {"topicDataSources", [&] { return addresses<EDTopicDataSource>(course->topics()); },
       [&] { return addresses<EDTopicDataSource>(source->topicDataSources()); }},
      {"isAllowingDiscussion", [&] { return QVariant(course->isAllowingDiscussion()); },
       [&] { return QVariant(source->isAllowingDiscussion()); }},
      {"courseID", [&] { return QVariant(course->EDBaseCourse::courseID()); },
       [&] { return QVariant(source->courseID()); }},
      {"currentlyInSession", [&] { return QVariant(course->currentlyInSession()); },
       [&] { return QVariant(source->currentlyInSession()); }},
      {"discussionStatusRefreshURL", [&] { return QVariant(course->discussionStatusRefreshURL()); },
       [&] { return QVariant(source->discussionStatusRefreshURL()); }},
      {"endDate", [&] { return time(course->endDate()); }, [&] { return time(source->endDate()); }},
      {"hostname", [&] { return QVariant(QStringLiteral("courses.example.com")); },
       [&] { return QVariant(source->hostname()); }},
      {"isInSession", [&] { return QVariant(course->inSession()); }, [&] { return QVariant(source->isInSession()); }},
      {"shortName", [&] { return QVariant(course->EDBaseCourse::shortName()); },
       [&] { return QVariant(source->shortName()); }},
      {"startDate", [&] { return time(course->startDate()); }, [&] { return time(source->startDate()); }},
      {"unreadPostCount", [&] { return QVariant(2); }, [&] { return QVariant(int(source->unreadPostCount())); }},
      {"uncheckedAssignmentCount", [&] { return QVariant(2); },
       [&] { return QVariant(int(source->uncheckedAssignmentCount())); }},
      {"hasDrafts", [] { return QVariant(false); }, [&] { return QVariant(source->hasDrafts()); }},
      {"unreadDraftsCount", [] { return QVariant(0); }, [&] { return QVariant(int(source->unreadDraftsCount())); }},
  });
  EXPECT_TRUE(source->isAllowingDiscussion() && source->currentlyInSession()) << "the fixture's course";
  EXPECT_EQ(source->postDataSources().size(), 2u);
}

TEST_F(EDDataSourceTest, APostAnswersThroughItsDataSource) {
  EDPostDataSourcePtr source = post;
  expectSameAnswers({
      {"assignmentDataSources", [&] { return addresses<EDAssignmentDataSource>(post->assignments()); },
       [&] { return addresses<EDAssignmentDataSource>(source->assignmentDataSources()); }},
      {"assignmentsCount", [] { return QVariant(2); }, [&] { return QVariant(int(source->assignmentsCount())); }},
      {"courseDataSource", [&] { return address(static_cast<EDCourseDataSource *>(course.get())); },
       [&] { return address(source->courseDataSource().get()); }},
      {"discussionsCount", [] { return QVariant(1); }, [&] { return QVariant(int(source->discussionsCount())); }},
      {"updatedDiscussionsCount", [] { return QVariant(1); },
       [&] { return QVariant(int(source->updatedDiscussionsCount())); }},
      {"latestDiscussionUpdateTime", [] { return QVariant(2000.0); },
       [&] { return time(source->latestDiscussionUpdateTime()); }},
      {"isAnnouncement", [] { return QVariant(true); }, [&] { return QVariant(source->isAnnouncement()); }},
      {"isFollowed", [] { return QVariant(true); }, [&] { return QVariant(source->isFollowed()); }},
      {"isRead", [] { return QVariant(false); }, [&] { return QVariant(source->isRead()); }},
      {"message", [&] { return QVariant(post->message()); }, [&] { return QVariant(source->message()); }},
      {"plainTextMessage", [&] { return QVariant(post->plainTextMessage()); },
       [&] { return QVariant(source->plainTextMessage()); }},
      {"postID", [] { return QVariant(QStringLiteral("P1")); }, [&] { return QVariant(source->postID()); }},
      {"publishTime", [] { return QVariant(1000.0); }, [&] { return time(source->publishTime()); }},
      {"rootTopicName", [] { return QVariant(QStringLiteral("News")); },
       [&] { return QVariant(source->rootTopicName()); }},
      {"title", [] { return QVariant(QStringLiteral("Week one")); }, [&] { return QVariant(source->title()); }},
      {"topicID", [] { return QVariant(QStringLiteral("T2")); }, [&] { return QVariant(source->topicID()); }},
      {"authorImage", [] { return QVariant(QSizeF(3, 5)); }, [&] { return imageSize(source->authorImage()); }},
      {"modifyDate", [] { return QVariant(); }, [&] { return time(source->modifyDate()); }},
      {"isPublished", [] { return QVariant(); },
       [&] { return source->isPublished() ? QVariant(*source->isPublished()) : QVariant(); }},
  });
  EXPECT_FALSE(post->plainTextMessage().contains(QLatin1Char('<')));
}

TEST_F(EDDataSourceTest, PostMarksSetThroughTheDataSourceTakeNumbers) {
  EDPostDataSourcePtr source = post;
  ASSERT_EQ(course->numUnreadPosts(), 2u);
  struct Mark {
    QVariant number;
    bool read;
    quint32 unread;
  } marks[] = {{QVariant(1), true, 1}, {QVariant(0), false, 2}, {QVariant(true), true, 1}};
  for (const Mark &m : marks) {
    post->setCloudSyncDirty(false);
    source->setRead(m.number);
    source->setFollowed(m.number);
    EXPECT_EQ(post->isRead(), m.read) << m.number.toString().toStdString();
    EXPECT_EQ(post->isFollowed(), m.read) << m.number.toString().toStdString();
    EXPECT_TRUE(post->cloudSyncDirty()) << "the read mark travels through the cloud sync";
    EXPECT_EQ(course->numUnreadPosts(), m.unread) << "the course's unread count follows";
  }
  source->setRead(QVariant(1));
  source->saveChanges();
  EXPECT_FALSE(context->hasChanges());
}

TEST_F(EDDataSourceTest, AnAssignmentAnswersThroughItsDataSource) {
  EDAssignmentDataSourcePtr source = assignment;
  expectSameAnswers({
      {"postDataSource", [&] { return address(static_cast<EDPostDataSource *>(post.get())); },
       [&] { return address(source->postDataSource().get()); }},
      {"assignmentID", [] { return QVariant(QStringLiteral("A1")); }, [&] { return QVariant(source->assignmentID()); }},
      {"dueTime", [&] { return time(assignment->dueTime()); }, [&] { return time(source->dueTime()); }},
      {"dueWeekStringWithDateFormatterStyle",
       [&] { return QVariant(assignment->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle)); },
       [&] { return QVariant(source->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle)); }},
      {"endMark", [] { return QVariant(QStringLiteral("90.4")); }, [&] { return QVariant(source->endMark()); }},
      {"hasMaterial", [] { return QVariant(true); }, [&] { return QVariant(source->hasMaterial()); }},
      {"hasSpecifiedDueTime", [] { return QVariant(true); }, [&] { return QVariant(source->hasSpecifiedDueTime()); }},
      {"isCompleted", [] { return QVariant(false); }, [&] { return QVariant(source->isCompleted()); }},
      {"isOverdue", [] { return QVariant(true); }, [&] { return QVariant(source->isOverdue()); }},
      {"materialType", [] { return QVariant(QStringLiteral("video")); },
       [&] { return QVariant(source->materialType()); }},
      {"message", [] { return QVariant(QStringLiteral("Watch it")); }, [&] { return QVariant(source->message()); }},
      {"order", [] { return QVariant(2); }, [&] { return QVariant(int(source->order())); }},
      {"startMark", [] { return QVariant(QStringLiteral("30")); }, [&] { return QVariant(source->startMark()); }},
  });

  for (const QVariant &number : {QVariant(1), QVariant(0), QVariant(true)}) {
    assignment->setCloudSyncDirty(false);
    source->setCompleted(number);
    EXPECT_EQ(assignment->isCompleted(), number.toBool()) << number.toString().toStdString();
    EXPECT_EQ(source->isOverdue(), !number.toBool()) << "a completed assignment is not overdue";
    EXPECT_TRUE(assignment->cloudSyncDirty());
    EXPECT_EQ(course->uncheckedAssignmentCount(), number.toBool() ? 1u : 2u);
  }
  source->saveChanges();
  EXPECT_FALSE(context->hasChanges());
}

TEST_F(EDDataSourceTest, TopicsAnswerThroughTheirDataSource) {
  for (const EDTopicPtr &topic : {root, child}) {
    EDTopicDataSourcePtr source = topic;
    expectSameAnswers({
        {"name", [&] { return QVariant(topic->name()); }, [&] { return QVariant(source->name()); }},
        {"topicID", [&] { return QVariant(topic->topicID()); }, [&] { return QVariant(source->topicID()); }},
        {"rank", [&] { return QVariant(topic->rank()); }, [&] { return QVariant(source->rank()); }},
        {"isRootLevel", [&] { return QVariant(topic == root); }, [&] { return QVariant(source->isRootLevel()); }},
        {"hasUnreadItem", [] { return QVariant(true); }, [&] { return QVariant(source->hasUnreadItem()); }},
        {"numberOfPosts", [] { return QVariant(1); }, [&] { return QVariant(int(source->numberOfPosts())); }},
    });
  }
}

TEST_F(EDDataSourceTest, AReplyAnswersThroughItsDataSource) {
  auto instructor = insert<EDInstructor>();
  instructor->setDiscussionFirstName(QStringLiteral("Ada"));
  instructor->setDiscussionLastName(QStringLiteral("Lovelace"));
  instructor->setPersonID(QStringLiteral("P-ADA"));
  instructor->setDiscussionAvatarImage(png(6, 4));
  auto reply = insert<EDDiscussionReply>();
  reply->setDiscussion(discussion);
  reply->setReplyID(QStringLiteral("R1"));
  reply->setBody(QStringLiteral("Thanks"));
  reply->setCreateDate(NSDate::dateWithTimeIntervalSinceReferenceDate(1200));
  reply->setCreateDateString(QStringLiteral("2001-01-01T00:20:00.000 +0000"));
  reply->setHidden(true);
  reply->setAnonymous(false);
  reply->setInstructorAuthor(instructor);

  EDDiscussionReplyDataSourcePtr source = reply;
  expectSameAnswers({
      {"discussionDataSource", [&] { return address(discussion.get()); },
       [&] { return address(source->discussionDataSource().get()); }},
      {"replyID", [] { return QVariant(QStringLiteral("R1")); }, [&] { return QVariant(source->replyID()); }},
      {"body", [] { return QVariant(QStringLiteral("Thanks")); }, [&] { return QVariant(source->body()); }},
      {"createDateString", [&] { return QVariant(reply->createDateString()); },
       [&] { return QVariant(source->createDateString()); }},
      {"createDate", [] { return QVariant(1200.0); }, [&] { return time(source->createDate()); }},
      {"isHidden", [] { return QVariant(true); }, [&] { return QVariant(source->isHidden()); }},
      {"isAnonymous", [] { return QVariant(false); }, [&] { return QVariant(source->isAnonymous()); }},
      {"isRedacted", [] { return QVariant(false); }, [&] { return QVariant(source->isRedacted()); }},
      {"authorIsInstructor", [] { return QVariant(true); }, [&] { return QVariant(source->authorIsInstructor()); }},
      {"isRead", [] { return QVariant(true); }, [&] { return QVariant(source->isRead()); }},
      {"authorDisplayName", [] { return QVariant(QStringLiteral("Ada Lovelace")); },
       [&] { return QVariant(source->authorDisplayName()); }},
      {"authorImage", [] { return QVariant(QSizeF(6, 4)); }, [&] { return imageSize(source->authorImage()); }},
      {"authorPersonID", [] { return QVariant(QStringLiteral("P-ADA")); },
       [&] { return QVariant(source->authorPersonID()); }},
  });

  for (const QVariant &number : {QVariant(1), QVariant(0)}) {
    source->setRedacted(number);
    EXPECT_EQ(reply->isRedacted(), number.toBool()) << number.toString().toStdString();
  }
  source->clearToRedactedState();
  EXPECT_TRUE(source->isRedacted());
  EXPECT_TRUE(source->body().isNull());
  EXPECT_FALSE(source->authorIsInstructor());
  EXPECT_TRUE(instructor->authoredReplies().empty());
  source->saveChanges();
  EXPECT_FALSE(context->hasChanges());
}

} // namespace
