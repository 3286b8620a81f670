#include "ScenarioFolder.h"
#include "StoreFixtureTest.h"

#include <QDir>
#include <QFile>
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

// The scenario's "store" member fills the catalogue the store routes answer from by default; a
// wrong one is refused and leaves the catalogue as it was.
TEST_F(StoreCatalogueTest, TheCatalogueLoadsFromTheScenario) {
  addStoreRoutes(*server); // over the scenario's catalogue
  const ScenarioFolder folder(dataDir() + QStringLiteral("/scenario"));
  const QString &dir = folder.path();
  folder.write(R"({"store":{"items":[{"id":101,"kind":"course","name":"Rivers","version":"1.0","fileSize":2048,
                                "purchased":true},
                               {"id":202,"kind":"app","name":"Atlas","version":"2.1","updateVersion":"2.2"}],
                      "pages":{"featured":{"title":"Featured","items":["101"]}}}})");
  QString error;
  ASSERT_TRUE(server->loadScenario(dir, &error)) << error.toStdString();
  EXPECT_EQ(ask("/lookup?id=101").body.value("results").toMap().value("101").toMap().value("fileSize").toLongLong(),
            2048);
  EXPECT_TRUE(ask("/personalize?id=101").body.value("items").toMap().value("101").toMap().value("purchased").toBool());
  EXPECT_EQ(ask("/software-updates").body.value("updates").toList(),
            (QVariantList{QVariantMap{{"id", "202"}, {"version", "2.2"}}}));
  EXPECT_EQ(ask("/pages/featured.json").body.value("title"), "Featured");
  const QVariantMap saved = server->scenario().toVariantMap();
  EXPECT_EQ(saved.value("store").toMap().value("items").toList().size(), 2);

  const char *bad[] = {
      R"({"store":[]})",
      R"({"store":{"shelves":[]}})",
      R"({"store":{"items":[{"name":"no id"}]}})",
      R"({"store":{"items":[{"id":"101"}]}})",
      R"({"store":{"items":[{"id":1.5}]}})",
      R"({"store":{"items":[{"id":101},{"id":101}]}})",
      R"({"store":{"items":[{"id":101,"price":3}]}})",
      R"({"store":{"items":[{"id":101,"purchased":"yes"}]}})",
      R"({"store":{"items":[{"id":101,"fileSize":-1}]}})",
      R"({"store":{"pages":{"a/b":{}}}})",
      R"({"store":{"pages":{"featured":[]}}})",
  };
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    folder.write(text);
    EXPECT_FALSE(server->loadScenario(dir, &error));
    EXPECT_TRUE(error.contains("\"store\"")) << error.toStdString();
    EXPECT_EQ(server->scenario().toVariantMap(), saved);
  }

  // A scenario without a store empties the catalogue, as it replaces the whole scenario.
  folder.write(R"({"name":"bare"})");
  ASSERT_TRUE(server->loadScenario(dir, &error)) << error.toStdString();
  EXPECT_EQ(ask("/lookup?id=101").body, (QVariantMap{{"results", QVariantMap{}}}));
  EXPECT_EQ(ask("/pages/featured.json").status, 404);
}
