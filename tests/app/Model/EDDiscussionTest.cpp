#include "CourseStoreFixture.h"

#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDInstructor.h"
#include "Model/EDStudent.h"
#include "Shell/Categories/NSString+EDAdditions.h"

using namespace lumora::test;

namespace {

class EDDiscussionTest : public CourseStoreTest {};

TEST_F(EDDiscussionTest, AuthorsOfDiscussionItems) {
  auto instructor = insert<EDInstructor>();
  instructor->setDiscussionFirstName(QStringLiteral("Ada"));
  instructor->setDiscussionLastName(QStringLiteral("Lovelace"));
  instructor->setPersonID(QStringLiteral("P-ADA"));
  instructor->setDiscussionAvatarImage(QByteArray("png"));
  auto student = insert<EDStudent>();
  student->setFirstName(QStringLiteral("Sam"));
  student->setDsid(QStringLiteral("123"));

  auto byInstructor = insert<EDDiscussionReply>();
  byInstructor->setInstructorAuthor(instructor);
  EXPECT_TRUE(byInstructor->authorIsInstructor());
  EXPECT_EQ(byInstructor->authorDisplayName(), QStringLiteral("Ada Lovelace"));
  EXPECT_EQ(byInstructor->authorPersonID(), QStringLiteral("P-ADA"));
  EXPECT_EQ(byInstructor->authorImageData(), QByteArray("png"));
  // Undecodable avatar data falls back to the placeholder picture by its name.
  EXPECT_EQ(byInstructor->authorImage(), UIImage::imageNamed(EDDiscussionItem::kPlaceholderAuthorImageName));
  QImage face(6, 4, QImage::Format_ARGB32);
  face.fill(Qt::green);
  instructor->setDiscussionAvatarImage(
      UIImagePNGRepresentation(UIImage::imageWithCGImage(std::make_shared<CGImage>(face))));
  ASSERT_TRUE(byInstructor->authorImage());
  EXPECT_EQ(byInstructor->authorImage()->size(), CGSizeMake(6, 4));
  instructor->setDiscussionAvatarImage(QByteArray("png"));

  auto byStudent = insert<EDDiscussionReply>();
  byStudent->setStudentAuthor(student);
  EXPECT_FALSE(byStudent->authorIsInstructor());
  EXPECT_EQ(byStudent->authorDisplayName(), QStringLiteral("Sam"));
  EXPECT_EQ(byStudent->authorPersonID(), ED::personIDFromDSID(QStringLiteral("123")));
  EXPECT_TRUE(byStudent->authorImageData().isEmpty());

  auto anonymous = insert<EDDiscussionReply>();
  anonymous->setAnonymous(true);
  EXPECT_FALSE(anonymous->authorIsInstructor());
  EXPECT_TRUE(anonymous->authorDisplayName().isNull());
  EXPECT_TRUE(anonymous->authorPersonID().isNull());
  EXPECT_TRUE(anonymous->authorImageData().isEmpty());
}

TEST_F(EDDiscussionTest, UnreadRepliesAndReadReplies) {
  struct Counts {
    quint32 total, read;
    NSUInteger unread;
  } counts[] = {{5, 7, 0}, {7, 5, 2}, {0, 0, 0}};
  for (const Counts &c : counts) {
    auto d = insert<EDDiscussion>();
    d->setTotalRepliesCount(c.total);
    d->setNumberReadReplies(c.read);
    EXPECT_EQ(d->numberUnreadReplies(), c.unread) << c.total << "/" << c.read;
  }

  auto discussion = insert<EDDiscussion>();
  auto reply = [&](std::optional<double> created) {
    auto r = insert<EDDiscussionReply>();
    r->setDiscussion(discussion);
    if (created) r->setCreateDate(NSDate::dateWithTimeIntervalSinceReferenceDate(*created));
    return r;
  };
  auto atViewed = reply(1000.0), later = reply(1001.0), undated = reply(std::nullopt);
  EXPECT_FALSE(atViewed->isRead());
  EXPECT_FALSE(undated->isRead());
  discussion->setLatestViewedItemCreateTime(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
  EXPECT_TRUE(atViewed->isRead());
  EXPECT_FALSE(later->isRead());
  EXPECT_TRUE(undated->isRead());
}

TEST_F(EDDiscussionTest, RedactionTakesTextAndAuthor) {
  auto student = insert<EDStudent>();
  auto discussion = insert<EDDiscussion>();
  discussion->setTitle(QStringLiteral("Homework"));
  discussion->setBody(QStringLiteral("Question"));
  discussion->setStudentAuthor(student);
  discussion->setHidden(true);
  auto instructor = insert<EDInstructor>();
  auto reply = insert<EDDiscussionReply>();
  reply->setBody(QStringLiteral("Answer"));
  reply->setInstructorAuthor(instructor);
  reply->setDiscussion(discussion);
  save();

  discussion->clearToRedactedState();
  reply->clearToRedactedState();
  save();
  EXPECT_TRUE(discussion->isRedacted());
  EXPECT_TRUE(discussion->title().isNull());
  EXPECT_TRUE(discussion->body().isNull());
  EXPECT_FALSE(discussion->studentAuthor());
  EXPECT_TRUE(student->authoredDiscussions().empty());
  EXPECT_TRUE(discussion->isHidden());
  EXPECT_TRUE(reply->isRedacted());
  EXPECT_TRUE(reply->body().isNull());
  EXPECT_TRUE(instructor->authoredReplies().empty());
  EXPECT_EQ(reply->discussion(), discussion);
}

TEST_F(EDDiscussionTest, ProfilesSeedTheDiscussionIdentity) {
  auto instructor = insert<EDInstructor>();
  instructor->setFirstName(QStringLiteral("Grace"));
  EXPECT_EQ(instructor->discussionFirstName(), QStringLiteral("Grace"));
  instructor->setDiscussionLastName(QStringLiteral("H."));
  instructor->setLastName(QStringLiteral("Hopper"));
  EXPECT_EQ(instructor->lastName(), QStringLiteral("Hopper"));
  EXPECT_EQ(instructor->discussionLastName(), QStringLiteral("H."));
  instructor->setPictureURL(QStringLiteral("https://example.com/g.png"));
  EXPECT_EQ(instructor->discussionAvatarURL(), QStringLiteral("https://example.com/g.png"));
  save();
  EXPECT_FALSE(instructor->hasChanges());

  auto student = insert<EDStudent>();
  student->setAvatarImage(QByteArray("jpg"));
  EXPECT_EQ(student->discussionAvatarImage(), QByteArray("jpg"));
  student->setFirstName(QStringLiteral("Sam"));
  student->setLastName(QStringLiteral("Lee"));
  EXPECT_EQ(student->bestDisplayName(), QStringLiteral("Sam Lee"));
  EXPECT_EQ(student->bestDiscussionDisplayName(), QStringLiteral("Sam Lee"));
}

TEST_F(EDDiscussionTest, TheStudentsPersonIDFollowsTheAccountID) {
  auto student = insert<EDStudent>();
  student->setDsid(QStringLiteral("1001"));
  const QString first = student->personID();
  EXPECT_EQ(first.size(), 64);
  EXPECT_EQ(first, first.toLower());
  student->setPersonID(QStringLiteral("kept"));
  student->setDsid(QStringLiteral("1001"));
  EXPECT_EQ(student->personID(), QStringLiteral("kept"));
  student->setDsid(QStringLiteral("1002"));
  EXPECT_EQ(student->personID(), ED::personIDFromDSID(QStringLiteral("1002")));
  EXPECT_NE(student->personID(), first);
  student->setDsid(QString());
  EXPECT_TRUE(student->personID().isNull());
}

TEST_F(EDDiscussionTest, WeekTitles) {
  auto discussion = insert<EDDiscussion>();
  EXPECT_TRUE(discussion->weekStringWithDateFormatterStyle(NSDateFormatterMediumStyle).isNull());
  discussion->setLatestItemCreateTime(NSDate::date());
  EXPECT_EQ(discussion->weekStringWithDateFormatterStyle(NSDateFormatterMediumStyle),
            QStringLiteral("Discussed This Week"));
  discussion->setLatestItemCreateTime(NSDate::dateWithTimeIntervalSinceNow(-7 * 86400));
  EXPECT_EQ(discussion->weekStringWithDateFormatterStyle(NSDateFormatterMediumStyle),
            QStringLiteral("Discussed Last Week"));
  discussion->setLatestItemCreateTime(NSDate::dateWithTimeIntervalSinceNow(-21 * 86400));
  const QString older = discussion->weekStringWithDateFormatterStyle(NSDateFormatterMediumStyle);
  EXPECT_TRUE(older.startsWith(QStringLiteral("Discussed Week of "))) << older.toStdString();
  EXPECT_GT(older.size(), 18);
}

} // namespace
