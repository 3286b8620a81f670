#include "StoreFixtureTest.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {

// Keeps the answer of a failing status as a response, so its body can be read.
class ResponsesForFailures final : public KSURLConnectionRequest {
public:
  using KSURLConnectionRequest::KSURLConnectionRequest;
  bool sendsResponseForHTTPFailures() const override { return true; }
};

struct Answer {
  qint64 status = 0;
  QVariantMap body;
};

} // namespace

class StoreCatalogueTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addStoreRoutes(*server, {defaultStoreFixtureAccount()}, catalogue);
  }
  Answer ask(const QString &path, const QByteArray &form = {}) {
    auto p = storeProperties(QStringLiteral("https://store.lumora.test") + path);
    if (!form.isNull()) {
      p.setHTTPMethod(QStringLiteral("POST"));
      p.setHTTPBody(form);
    }
    auto outcome = send(std::make_shared<ResponsesForFailures>(p));
    EXPECT_EQ(outcome->finishes, 1) << (outcome->error ? outcome->error->description().toStdString() : "");
    if (!outcome->response) return {};
    return {outcome->response->statusCode(),
            QJsonDocument::fromJson(outcome->response->bodyData()).toVariant().toMap()};
  }
  void fill() {
    catalogue->addItem({101, "course", "Rivers", "1.0", 2048, true, {}});
    catalogue->addItem({202, "app", "Atlas", "2.1", 4096, false, "2.2"});
    catalogue->setPage("featured", {{"title", "Featured"}, {"items", QVariantList{"101"}}});
  }
  std::shared_ptr<StoreFixtureCatalogue> catalogue = std::make_shared<StoreFixtureCatalogue>();
};

// The empty catalogue answers every endpoint with an empty, well-formed document.
TEST_F(StoreCatalogueTest, TheEmptyCatalogueAnswersEmpty) {
  const Answer lookup = ask("/lookup?id=101");
  EXPECT_EQ(lookup.status, 200);
  EXPECT_EQ(lookup.body, (QVariantMap{{"results", QVariantMap{}}}));
  EXPECT_EQ(ask("/personalize?id=101").body, (QVariantMap{{"items", QVariantMap{}}}));
  EXPECT_EQ(ask("/software-updates").body, (QVariantMap{{"updates", QVariantList{}}}));
  EXPECT_EQ(ask("/buy", "id=101").status, 404);
  EXPECT_EQ(ask("/pages/featured.json").status, 404);
}

TEST_F(StoreCatalogueTest, EndpointsAnswerFromTheCatalogue) {
  fill();
  const Answer lookup = ask("/lookup?id=101,999,202");
  ASSERT_EQ(lookup.status, 200);
  const QVariantMap results = lookup.body.value("results").toMap();
  EXPECT_EQ(results.keys(), (QStringList{"101", "202"})); // the unknown id is left out
  EXPECT_EQ(results.value("101").toMap().value("name"), "Rivers");

  const QVariantMap owned = ask("/personalize?id=101,202").body.value("items").toMap();
  EXPECT_TRUE(owned.value("101").toMap().value("purchased").toBool());
  EXPECT_FALSE(owned.value("202").toMap().value("purchased").toBool());

  const Answer bought = ask("/buy", "id=202");
  ASSERT_EQ(bought.status, 200);
  const QVariantMap download = bought.body.value("download").toMap();
  EXPECT_EQ(download.value("id"), "202");
  EXPECT_EQ(download.value("fileSize").toLongLong(), 4096);
  EXPECT_EQ(download.value("url"), "https://cdn1.lumora-cdn.test/items/202/2.1");

  EXPECT_EQ(ask("/software-updates").body.value("updates").toList(),
            (QVariantList{QVariantMap{{"id", "202"}, {"version", "2.2"}}}));
  const Answer page = ask("/pages/featured.json");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body.value("title"), "Featured");
}

TEST_F(StoreCatalogueTest, BadRequestsAndMissingIdentityAreRefused) {
  fill();
  for (const char *path : {"/lookup?id=abc", "/lookup?id=101,-1", "/personalize?id=1%2F2"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ask(path).status, 400);
  }
  for (const char *path : {"/pages/featured", "/pages/../featured.json", "/pages/a/featured.json"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ask(path).status, 404);
  }
  EXPECT_EQ(ask("/buy", "id=101,202").status, 404);

  accounts->signOut();
  const QVariantMap refused{{"type", "NOT_AUTHORIZED"}};
  for (const char *path : {"/personalize?id=101", "/software-updates"}) {
    SCOPED_TRACE(path);
    const Answer answer = ask(path);
    EXPECT_EQ(answer.status, 202);
    EXPECT_EQ(answer.body, refused);
  }
  EXPECT_EQ(ask("/buy", "id=101").body, refused);
  EXPECT_EQ(ask("/lookup?id=101").status, 200); // the public catalogue needs no identity
}
