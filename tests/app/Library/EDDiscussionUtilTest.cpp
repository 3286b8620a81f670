#include "../Model/CourseStoreFixture.h"
#include "FakeStoreAccounts.h"
#include "FakeStoreBag.h"
#include "FixtureServer.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Network/EDDiscussionResponse.h"
#include "Network/EDReplyResponse.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRQXSession.h"
#include "Sync/EDFetchRows.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIImage.h"

using namespace lumora::test;

namespace {

QString text(const NSURL &url) { return url.isNil() ? QStringLiteral("nil") : url.absoluteString(); }

const QString kHost = QStringLiteral("directory.lumora.test");
const QString kBase = QStringLiteral("https://directory.lumora.test/Servalon/QXStudent.svx/ra/courses/");
const char kDate[] = "2026-03-04T05:06:07.000 +0000";

template <class Record> std::shared_ptr<Record> answer(const QVariantMap &json) {
  auto r = std::make_shared<Record>();
  r->populateWithJSON(json);
  return r;
}

QVariantMap author(const char *personID, const char *role, const QString &avatar = QString(),
                   const char *first = "Ada") {
  QVariantMap a{{"personId", personID}, {"role", role}, {"firstName", first}, {"lastName", "L"}};
  if (!avatar.isNull()) a.insert("avatarUrl", avatar);
  return a;
}

} // namespace

class EDDiscussionUtilURLTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
  }
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    LumoraTest::TearDown();
  }
  ScopedFake<FakeStoreBag> bag;
};

TEST_F(EDDiscussionUtilURLTest, BuildersFillTemplatesAndRefuseUnsafeValues) {
  using U = EDDiscussionUtil;
  struct Case {
    const char *name;
    NSURL url;
    QString expected; // "nil" for none
  };
  const Case cases[] = {
      {"course discussions", U::URLForDiscussionsWithCourseID("c1", kHost, false), kBase + "c1/discussions"},
      {"new discussion is the list URL", U::URLForDiscussionWithCourseID("c1", kHost, false), kBase + "c1/discussions"},
      {"post discussions", U::URLForDiscussionsWithCourseID("c1", kHost, "p1", false),
       kBase + "c1/posts/p1/discussions"},
      {"post list, empty post", U::URLForDiscussionsWithCourseID("c1", kHost, "", false),
       kBase + "c1/posts//discussions"},
      {"new post discussion, empty post", U::URLForDiscussionWithCourseID("c1", kHost, "", false), "nil"},
      {"replies", U::URLForRepliesWithCourseID("c1", kHost, "d1", false), kBase + "c1/discussions/d1/replies"},
      {"status, teacher", U::URLForDiscussionStatusWithCourseID("c1", kHost, true),
       "https://directory.lumora.test/Servalon/QXTeacher.svx/ra/courses/c1/discussions-status"},
      {"followed posts", U::URLForFollowedPostsWithCourseID("c1", kHost, false), kBase + "c1/followed/posts"},
      {"unfollow discussion", U::URLForUnfollowDiscussionWithDiscussionID("d1", "c1", kHost, false),
       kBase + "c1/discussions/d1/unfollow"},
      {"follow post", U::URLForFollowPostWithPostID("p1", "c1", kHost, false), kBase + "c1/posts/p1/follow"},
      {"reply update", U::URLForReplyUpdateWithReplyID("r1", "d1", "c1", kHost, false),
       kBase + "c1/discussions/d1/replies/r1"},
      {"ids are percent-encoded", U::URLForRepliesWithCourseID("c 1", kHost, "d%$", false),
       kBase + "c%201/discussions/d%25%24/replies"},
      {"slash in an id", U::URLForRepliesWithCourseID("c1", kHost, "d/../x", false), "nil"},
      {"query in an id", U::URLForDiscussionUpdateWithDiscussionID("d?x=1", "c1", kHost, false), "nil"},
      {"fragment in an id", U::URLForFollowDiscussionWithDiscussionID("d#1", "c1", kHost, false), "nil"},
      {"dots in an id", U::URLForFollowedDiscussionsWithCourseID("..", kHost, false), "nil"},
      {"untrusted host", U::URLForDiscussionsWithCourseID("c1", "evil.example", false), "nil"},
      {"host with a path", U::URLForDiscussionsWithCourseID("c1", "directory.lumora.test/x", false), "nil"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(text(c.url), c.expected) << c.name;
}

TEST_F(EDDiscussionUtilURLTest, TeacherRewriteTouchesOnlyTheFirstStudentPath) {
  EXPECT_EQ(text(ED::URLByReplacingQXStudentWithQXTeacher(
                NSURL::URLWithString("https://h.lumora.test/QXStudent.svx/a/QXStudent?q=QXStudent"))),
            "https://h.lumora.test/QXTeacher.svx/a/QXStudent?q=QXStudent");
  EXPECT_EQ(text(ED::URLByReplacingQXStudentWithQXTeacher(NSURL::URLWithString("https://h.lumora.test/other"))),
            "https://h.lumora.test/other");
}

TEST_F(EDDiscussionUtilURLTest, CreateBodyAndRoles) {
  EXPECT_EQ(EDDiscussionUtil::discussionCreateJSONBodyWithCourseID("c1", "T", "", ""),
            (QVariantMap{{"courseId", "c1"}, {"title", "T"}}));
  EXPECT_EQ(EDDiscussionUtil::discussionCreateJSONBodyWithCourseID("c1", "T", "B", "p"),
            (QVariantMap{{"courseId", "c1"}, {"title", "T"}, {"body", "B"}, {"postId", "p"}}));
  const std::pair<QVariant, qint32> roles[] = {
      {"STUDENT", 1}, {"APPLICANT", 1},        {"WITHDRAWN", 1},       {"OWNER", 2},     {"owner", 0},
      {"EDITOR", 3},  {"EDITOR_REQUESTED", 3}, {"EDITOR_DECLINED", 3}, {QVariant(2), 0}, {QVariant(), 0}};
  for (const auto &[role, code] : roles)
    EXPECT_EQ(EDDiscussionUtil::userRoleForServerResponseString(role), code) << role.toString().toStdString();
}

TEST_F(EDDiscussionUtilURLTest, NobodySignedInGetsThePlaceholderAvatarAndNoName) {
  ScopedFake<FakeStoreAccounts> accounts;
  LMRQXSession::setSharedInstance(nullptr);
  std::shared_ptr<UIImage> avatar;
  int calls = 0;
  EDDiscussionUtil::currentUserAvatarWithCompletion([&](const std::shared_ptr<UIImage> &image) {
    ++calls;
    avatar = image;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(avatar, UIImage::imageNamed("placeholder_profile_sq"));
  EXPECT_TRUE(EDDiscussionUtil::currentUserDisplayName().isNull());
  EXPECT_FALSE(EDDiscussionUtil::currentUserTeachesCourseWithID("c1"));
  LMRQXSession::setSharedInstance(nullptr);
}

class EDDiscussionUtilUpsertTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    platform::setNetworkStatus(1);
    server = std::make_unique<FixtureServer>();
    server->useForURLLoading();
    server->route(QString::fromLatin1(FixtureHost::kWeb), "GET", "/avatars/a.png",
                  HTTPScriptedResponse::text(200, "PNG-A", "image/png"));
    server->route(QString::fromLatin1(FixtureHost::kWeb), "GET", "/avatars/b.png",
                  HTTPScriptedResponse::text(200, "PNG-B", "image/png"));
    course = insert<EDEnhancedCourse>();
    course->setCourseID("c1");
  }
  void TearDown() override {
    server.reset();
    CourseStoreTest::TearDown();
  }
  size_t avatarFetches() const { return server->requestsTo(QString::fromLatin1(FixtureHost::kWeb)).size(); }
  static QString avatar(const char *name) { return QStringLiteral("https://www.lumora.test/avatars/") + name; }
  std::shared_ptr<EDDiscussion> upsert(QVariantMap json) {
    return EDDiscussionUtil::syncDiscussionResponse(answer<EDDiscussionResponse>(json), context);
  }
  std::shared_ptr<EDDiscussionReply> upsertReply(QVariantMap json, const QString &discussionID = "d1") {
    return EDDiscussionUtil::syncDiscussionReplyResponse(answer<EDReplyResponse>(json), context, discussionID);
  }
  static QVariantMap discussion(QVariantMap extra = {}) {
    QVariantMap json{{"externalId", "d1"},
                     {"courseId", "c1"},
                     {"createDate", kDate},
                     {"title", "T"},
                     {"author", author("p1", "OWNER")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
      json.insert(it.key(), it.value());
    return json;
  }
  std::unique_ptr<FixtureServer> server;
  std::shared_ptr<EDEnhancedCourse> course;
};

TEST_F(EDDiscussionUtilUpsertTest, DiscussionsNeedDateTitleCourseAndPost) {
  EXPECT_EQ(upsert(discussion({{"createDate", "yesterday"}})), nullptr);
  EXPECT_EQ(upsert(discussion({{"title", ""}})), nullptr);
  EXPECT_EQ(upsert(discussion({{"courseId", "other"}})), nullptr);
  EXPECT_EQ(upsert(discussion({{"parentEntity", "POST"}, {"postId", "p1"}})), nullptr);
  EXPECT_TRUE(context->insertedObjects().size() == 1) << "only the course";

  auto post = insert<EDPost>();
  post->setPostID("p1");
  const auto row = upsert(discussion({{"parentEntity", "POST"}, {"postId", "p1"}}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->course(), course);
  EXPECT_EQ(row->post(), post);
  EXPECT_EQ(row->title(), "T");
  ASSERT_TRUE(row->createDate());
  EXPECT_EQ(row->latestItemCreateTime(), row->createDate());
  EXPECT_EQ(row->latestItemCreateTimeString(), kDate);
  EXPECT_EQ(row->weekIdentifier(), "2026010");
  ASSERT_TRUE(row->instructorAuthor());
  EXPECT_EQ(row->instructorAuthor()->discussionFirstName(), "Ada");

  // An answer naming another course keeps the row's links; a redacted one with no title is written.
  auto other = insert<EDEnhancedCourse>();
  other->setCourseID("c2");
  const auto again = upsert(discussion({{"courseId", "c2"}, {"title", ""}, {"isRedacted", true}, {"author", {}}}));
  ASSERT_EQ(again, row);
  EXPECT_EQ(row->course(), course);
  EXPECT_TRUE(row->redacted());
  EXPECT_EQ(row->title(), "");
  EXPECT_TRUE(row->instructorAuthor()) << "a redacted discussion keeps its author";
}

TEST_F(EDDiscussionUtilUpsertTest, AuthorsNamesAndAvatars) {
  ASSERT_TRUE(upsert(discussion({{"author", author("p1", "STUDENT", avatar("a.png"))}})));
  auto student = upsert(discussion())->studentAuthor();
  ASSERT_TRUE(student);
  EXPECT_EQ(student->discussionAvatarImage(), "PNG-A");
  EXPECT_EQ(avatarFetches(), 1u);

  // Same URL with a stored image: no download; an empty first name keeps the stored one.
  upsert(discussion({{"author", author("p1", "STUDENT", avatar("a.png"), "")}}));
  EXPECT_EQ(avatarFetches(), 1u);
  EXPECT_EQ(student->discussionFirstName(), "Ada");
  // A new URL downloads again; an empty one clears the image and keeps the URL.
  upsert(discussion({{"author", author("p1", "STUDENT", avatar("b.png"))}}));
  EXPECT_EQ(student->discussionAvatarImage(), "PNG-B");
  upsert(discussion({{"author", author("p1", "STUDENT", "")}}));
  EXPECT_TRUE(student->discussionAvatarImage().isEmpty());
  EXPECT_EQ(student->discussionAvatarURL(), avatar("b.png"));
  // A failed download leaves no image, so the next upsert tries again.
  upsert(discussion({{"author", author("p1", "STUDENT", avatar("missing.png"))}}));
  EXPECT_TRUE(student->discussionAvatarImage().isEmpty());
  EXPECT_EQ(student->discussionAvatarURL(), avatar("missing.png"));
  const size_t before = avatarFetches();
  upsert(discussion({{"author", author("p1", "STUDENT", avatar("missing.png"))}}));
  EXPECT_EQ(avatarFetches(), before + 1);
}

TEST_F(EDDiscussionUtilUpsertTest, RepliesNeedTheirDiscussionAndLoseAuthorsWhenRedacted) {
  const QVariantMap reply{
      {"externalId", "r1"}, {"createDate", kDate}, {"body", "B"}, {"author", author("p2", "EDITOR")}};
  EXPECT_EQ(upsertReply(reply), nullptr) << "no discussion yet";
  EXPECT_EQ(upsertReply(reply, ""), nullptr);
  ASSERT_TRUE(upsert(discussion()));
  const auto row = upsertReply(reply);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->discussion()->discussionID(), "d1");
  ASSERT_TRUE(row->instructorAuthor());
  QVariantMap redacted = reply;
  redacted.insert("isRedacted", true);
  ASSERT_EQ(upsertReply(redacted), row);
  EXPECT_FALSE(row->instructorAuthor());
  EXPECT_FALSE(row->studentAuthor());
  EXPECT_TRUE(row->redacted());
}

// A list reads the rows it names together: stored rows are found, rows it makes are found again
// later in the list, nothing is made twice, and a cancelled list stops before its next answer.
TEST_F(EDDiscussionUtilUpsertTest, ListsFindStoredRowsAndTheirOwn) {
  ASSERT_TRUE(upsert(discussion({{"author", author("p1", "STUDENT")}})));
  save();
  auto count = [&](const QString &entity) { return ED::fetchRows<NSManagedObject>(context, entity, nullptr).size(); };
  auto d = [](QVariantMap extra) { return answer<EDDiscussionResponse>(discussion(std::move(extra))); };
  EDDiscussionUtil::syncDiscussionResponses(
      {d({{"title", "T2"}, {"author", author("p1", "STUDENT")}}),
       d({{"externalId", "d2"}, {"author", author("p3", "STUDENT")}}),
       d({{"externalId", "d2"}, {"title", "T3"}, {"author", author("p3", "STUDENT")}}),
       d({{"externalId", "d3"}, {"courseId", "none"}}), nullptr},
      context);
  EXPECT_EQ(count(EDDiscussion::entityName), 2u);
  EXPECT_EQ(count(EDStudent::entityName), 2u);
  const auto d1 = ED::fetchRows<EDDiscussion>(context, EDDiscussion::entityName,
                                              NSPredicate::predicateWithFormat(QStringLiteral("discussionID == 'd1'")));
  ASSERT_EQ(d1.size(), 1u);
  EXPECT_EQ(d1.front()->title(), "T2");

  auto r = [](const char *id, const char *personID) {
    return answer<EDReplyResponse>(
        {{"externalId", id}, {"createDate", kDate}, {"body", "B"}, {"author", author(personID, "STUDENT")}});
  };
  EDDiscussionUtil::syncDiscussionReplyResponses({r("r1", "p3"), r("r2", "p4"), r("r1", "p4")}, context, "d2");
  EXPECT_EQ(count(EDDiscussionReply::entityName), 2u);
  EXPECT_EQ(count(EDStudent::entityName), 3u);
  const auto replies = ED::fetchRows<EDDiscussionReply>(context, EDDiscussionReply::entityName, nullptr);
  for (const auto &reply : replies) {
    EXPECT_EQ(reply->discussion()->discussionID(), "d2");
    ASSERT_TRUE(reply->studentAuthor());
    EXPECT_EQ(reply->studentAuthor()->personID(), "p4") << "the last answer for a reply names its author";
  }
  EDDiscussionUtil::syncDiscussionReplyResponses({r("r3", "p3")}, context, "d2", [] { return true; });
  EXPECT_EQ(count(EDDiscussionReply::entityName), 2u);
}
