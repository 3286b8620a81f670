#include "LumoraTest.h"

#include "Teacher/LMRCreateRSSFeedMaterialRequest.h"
#include "Teacher/LMRCreateWebLinkMaterialRequest.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRRSSFeed.h"
#include "Teacher/LMRURLPreview.h"

#include "Foundation/NSJSONSerialization.h"

using namespace lumora::test;

class LMRCreateWebLinkMaterialRequestTest : public LumoraTest {
protected:
  LMRURLPreviewPtr preview(const QByteArray &json) const {
    return mapper.newObjectFromJSONObject<LMRURLPreview>(NSJSONSerialization::JSONObjectWithData(json));
  }
  QVariantMap marshalled(const LMRModelObjectPtr &object) const { return mapper.JSONObjectFromObject(object).toMap(); }
  const LMRObjectMapper mapper{1};
};

// What a body is made of, by the preview's origin, status and title.
TEST_F(LMRCreateWebLinkMaterialRequestTest, BodiesFollowThePreviewsOrigin) {
  struct Case {
    const char *name;
    QByteArray preview;
    QVariantMap body;
  } cases[] = {
      {"web with a title",
       R"({"materialOrigin":"web","finalUrl":"https://a.test/p","title":"Page","author":"Ann","imageUrl":"https://a.test/i.png","status":"OK"})",
       {{"materialOrigin", "web"},
        {"contentReference", "https://a.test/p"},
        {"name", "Page"},
        {"title", "Page"},
        {"artistName", "Ann"},
        {"rawThumbnailUrl", "https://a.test/i.png"},
        {"thumbnailUrl", "https://a.test/i.png"}}},
      {"Web, blank title: the final URL names it",
       R"({"materialOrigin":"Web","finalUrl":"https://a.test/p","title":"  \n"})",
       {{"materialOrigin", "Web"},
        {"contentReference", "https://a.test/p"},
        {"name", "https://a.test/p"},
        {"title", "https://a.test/p"}}},
      {"WEB not allowed with a final URL: lower-case origin",
       R"({"materialOrigin":"WEB","finalUrl":"https://a.test/p","title":"T","status":"NOT_ALLOWED"})",
       {{"materialOrigin", "web"}, {"contentReference", "https://a.test/p"}, {"name", "T"}, {"title", "T"}}},
      {"WEB not allowed without a final URL keeps its origin",
       R"({"materialOrigin":"WEB","finalUrl":" ","title":"T","status":"NOT_ALLOWED"})",
       {{"materialOrigin", "WEB"}, {"contentReference", " "}, {"name", "T"}, {"title", "T"}}},
      {"store: only the link and origin",
       R"({"materialOrigin":"store","finalUrl":"https://store.test/i/1","title":"App","author":"Co","status":"OK"})",
       {{"materialOrigin", "store"}, {"storeLink", "https://store.test/i/1"}}},
      {"rss: empty", R"({"materialOrigin":"rss","finalUrl":"https://f.test/rss","title":"Feed"})", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = preview(c.preview);
    ASSERT_TRUE(p);
    EXPECT_EQ(marshalled(std::make_shared<LMRCreateWebLinkMaterialRequest>(*p)), c.body);
  }
}

TEST_F(LMRCreateWebLinkMaterialRequestTest, PreviewKindsAndStoreValidity) {
  struct Case {
    const char *origin;
    const char *mediaType;
    const char *status;
    bool store, rss, valid;
  } cases[] = {
      {"store", "APP", "OK", true, false, true},  {"STORE", "APP", "OK", true, false, true},
      {"store", "APP", "ok", true, false, false}, {"store", "UNKNOWN", "OK", true, false, false},
      {"web", "APP", "OK", false, false, false},  {"Rss", "", "OK", false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " " + c.mediaType + " " + c.status);
    LMRURLPreview p;
    p.setMaterialOrigin(QString::fromLatin1(c.origin));
    p.setMediaType(QString::fromLatin1(c.mediaType));
    p.setStatus(QString::fromLatin1(c.status));
    EXPECT_EQ(p.isStoreType(), c.store);
    EXPECT_EQ(p.isRSSType(), c.rss);
    EXPECT_EQ(p.isValidStoreItem(), c.valid);
  }
}

TEST_F(LMRCreateWebLinkMaterialRequestTest, FeedBodiesAndFeeds) {
  EXPECT_EQ(marshalled(std::make_shared<LMRCreateRSSFeedMaterialRequest>(QStringLiteral("https://f.test/rss"))),
            (QVariantMap{{"feedUrl", "https://f.test/rss"}}));
  const auto feed = mapper.newObjectFromJSONObject<LMRRSSFeed>(NSJSONSerialization::JSONObjectWithData(
      R"({"course":"C1","externalId":"F1","url":"https://f.test/rss","username":"u","password":"p","numberOfSubelements":3,"lastUpdated":"2014-03-02T12:00:00.000 +0000"})"));
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->course(), "C1");
  EXPECT_EQ(feed->password(), "p");
  EXPECT_EQ(feed->numberOfSubelements().toInt(), 3);
  ASSERT_TRUE(feed->lastUpdated());
  EXPECT_EQ(feed->lastUpdated()->timeIntervalSinceReferenceDate(), kVirtualStart);
}
