#include "LumoraTest.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSObjCRuntime.h"
#include "Network/EDDiscussionResponse.h"
#include "Network/EDDiscussionStatusResponse.h"
#include "Network/EDReplyResponse.h"

using namespace lumora::test;

namespace {

QVariantMap json(const char *text) {
  NSErrorPtr error;
  const QVariant value = NSJSONSerialization::JSONObjectWithData(QByteArray(text), 0, &error);
  EXPECT_EQ(error, nullptr) << text;
  return value.toMap();
}

template <class Record> std::shared_ptr<Record> record(const char *text) {
  auto r = std::make_shared<Record>();
  r->populateWithJSON(json(text));
  return r;
}

const char *kAuthor = R"("author": {"firstName": "Ada", "lastName": "L", "personId": "p1", "role": "OWNER"})";

} // namespace

class EDDiscussionRecordsTest : public LumoraTest {};

TEST_F(EDDiscussionRecordsTest, DiscussionValidityAndFields) {
  struct Case {
    const char *name;
    QString text;
    bool valid;
  };
  const QString base =
      QStringLiteral(R"("externalId": "d1", "courseId": "c1", "createDate": "2026-03-04T05:06:07.000 +0000")");
  const QString author = QString::fromLatin1(kAuthor);
  const Case cases[] = {
      {"complete", "{" + base + R"(, "title": "T", )" + author + "}", true},
      {"no body needed", "{" + base + R"(, "title": "T", "body": null, )" + author + "}", true},
      {"empty title", "{" + base + R"(, "title": "", )" + author + "}", false},
      {"author is text", "{" + base + R"(, "title": "T", "author": "Ada"})", false},
      {"author null", "{" + base + R"(, "title": "T", "author": null})", false},
      {"only last name", "{" + base + R"(, "title": "T", "author": {"lastName": "L", "personId": "p"}})", true},
      {"no person id", "{" + base + R"(, "title": "T", "author": {"firstName": "A"}})", false},
      {"redacted bare", "{" + base + R"(, "isRedacted": true})", true},
      {"redacted without date", R"({"externalId": "d1", "courseId": "c1", "isRedacted": true})", false},
      {"title of another type", "{" + base + R"(, "title": 5, )" + author + "}", false},
      {"no course", R"({"externalId": "d1", "createDate": "x", "title": "T", )" + author + "}", false},
  };
  for (const auto &c : cases) {
    const QByteArray utf8 = c.text.toUtf8();
    EXPECT_EQ(record<EDDiscussionResponse>(utf8.constData())->validate(), c.valid) << c.name;
  }

  const auto d = record<EDDiscussionResponse>(
      R"({"externalId": "d1", "courseId": "c1", "postId": "p9", "parentEntity": "POST", "isVisible": false,
          "isAnonymous": true, "author": {"firstName": "A", "personId": "p", "role": "EDITOR_DECLINED",
          "avatarUrl": "https://img.lumora.test/a.png"}})");
  EXPECT_EQ(d->postID(), "p9");
  EXPECT_TRUE(d->isPostLevelDiscussion());
  EXPECT_TRUE(d->isHidden());
  EXPECT_TRUE(d->isAnonymous());
  EXPECT_FALSE(d->isRedacted());
  EXPECT_EQ(d->authorRole(), 3);
  EXPECT_EQ(d->authorImageURL().absoluteString(), "https://img.lumora.test/a.png");
}

TEST_F(EDDiscussionRecordsTest, PostOnlyForPostParentAndHiddenOnlyWhenNotVisible) {
  struct Case {
    const char *text;
    bool postLevel;
    bool hidden;
  };
  const Case cases[] = {
      {R"({"postId": "p", "parentEntity": "COURSE"})", false, false},
      {R"({"postId": "p"})", false, false},
      {R"({"postId": "p", "parentEntity": "post"})", false, false},
      {R"({"postId": "p", "parentEntity": "POST", "isVisible": true})", true, false},
      {R"({"isVisible": null})", false, false},
      {R"({"isVisible": false})", false, true},
      {R"({"isVisible": "false"})", false, true},
  };
  for (const auto &c : cases) {
    const auto d = record<EDDiscussionResponse>(c.text);
    EXPECT_EQ(d->isPostLevelDiscussion(), c.postLevel) << c.text;
    EXPECT_EQ(d->isHidden(), c.hidden) << c.text;
  }
}

TEST_F(EDDiscussionRecordsTest, ReplyNeedsBodyUnlessRedactedAndEmptyAvatarGivesNoURL) {
  struct Case {
    const char *text;
    bool valid;
  };
  const Case cases[] = {
      {R"({"externalId": "r1", "createDate": "x", "body": "b", "author": {"firstName": "A", "personId": "p"}})", true},
      {R"({"externalId": "r1", "createDate": "x", "author": {"firstName": "A", "personId": "p"}})", false},
      {R"({"externalId": "r1", "createDate": "x", "isRedacted": true})", true},
      {R"({"externalId": "", "createDate": "x", "isRedacted": true})", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(record<EDReplyResponse>(c.text)->validate(), c.valid) << c.text;
  const auto r = record<EDReplyResponse>(R"({"author": {"avatarUrl": "", "role": "STUDENT"}})");
  EXPECT_TRUE(r->authorImageURL().isNil());
  EXPECT_EQ(r->authorRole(), 1);
}

TEST_F(EDDiscussionRecordsTest, StatusItemsNeedNumericCountsAndAnswerNeedsRefreshURL) {
  const auto response =
      record<EDDiscussionStatusResponse>(R"({"courseId": "c1", "refreshUrl": "https://s.lumora.test/r",
      "discussionStatuses": [
        {"discussionId": "a", "numberOfReplies": 0, "numberOfViewedReplies": 0, "isViewed": "true",
         "dateOfLatestActivity": "not a date", "dateOfLatestViewedActivity": "2026-03-04T05:06:07.000 +0000"},
        {"discussionId": "b", "numberOfViewedReplies": 0},
        {"discussionId": "c", "numberOfReplies": null, "numberOfViewedReplies": 0},
        {"discussionId": "d", "numberOfReplies": "3", "numberOfViewedReplies": 0},
        {"discussionId": "", "numberOfReplies": 1, "numberOfViewedReplies": 0},
        {"discussionId": "e", "numberOfReplies": 4, "numberOfViewedReplies": 2, "isViewed": false}]})");
  ASSERT_TRUE(response->validate());
  ASSERT_EQ(response->statuses().size(), 2u);
  const auto &a = response->statuses()[0];
  EXPECT_EQ(a->discussionID(), "a");
  EXPECT_TRUE(a->isDiscussionRead());
  EXPECT_EQ(a->latestItemCreateTimeString(), "not a date");
  EXPECT_FALSE(a->latestItemCreateTime().has_value());
  EXPECT_TRUE(a->latestViewedItemCreateTime().has_value());
  EXPECT_EQ(response->statuses()[1]->discussionID(), "e");
  EXPECT_EQ(response->statuses()[1]->totalRepliesCount(), 4u);
  EXPECT_FALSE(response->statuses()[1]->isDiscussionRead());

  struct Case {
    const char *text;
    bool valid;
    size_t count;
  };
  const Case cases[] = {
      {R"({"courseId": "c1", "refreshUrl": "https://s.lumora.test/r", "discussionStatuses": []})", true, 0},
      {R"({"courseId": "c1", "refreshUrl": "https://s.lumora.test/r"})", true, 0},
      {R"({"courseId": "c1", "refreshUrl": "", "discussionStatuses": []})", false, 0},
      {R"({"courseId": "c1", "discussionStatuses": []})", false, 0},
      {R"({"courseId": "c1", "refreshUrl": "https://s.lumora.test/r", "discussionStatuses": {"a": 1}})", true, 0},
  };
  for (const auto &c : cases) {
    const auto r = record<EDDiscussionStatusResponse>(c.text);
    EXPECT_EQ(r->validate(), c.valid) << c.text;
    EXPECT_EQ(r->statuses().size(), c.count) << c.text;
  }
}
