#include "KeyValueFixture.h"
#include "LumoraTest.h"

#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURLConnection.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lumora::test;

class KeyValueFixtureTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
    server.useForURLLoading();
    addKeyValueRoutes(server, kvs);
  }
  struct Answer {
    int status = 0;
    QByteArray body;
  };
  Answer send(const char *method, const QString &url, const QByteArray &body = {},
              const QList<QPair<QString, QString>> &headers = {}) {
    NSMutableURLRequest request(NSURL::URLWithString(url));
    request.setHTTPMethod(QString::fromLatin1(method));
    request.setHTTPBody(body);
    for (const auto &[name, value] : headers)
      request.setValueForHTTPHeaderField(value, name);
    auto collector = std::make_shared<platform::URLResponseCollector>();
    bool finished = false;
    collector->done = [&](platform::URLResponseCollector &) { finished = true; };
    platform::URLResponseCollector::start(collector, request);
    EXPECT_TRUE(runUntil([&] { return finished; }, 0));
    Answer a;
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(collector->response)) a.status = int(http->statusCode());
    a.body = collector->data;
    return a;
  }
  Answer control(const char *method, const char *path, const QByteArray &body = {}) {
    return send(method, QStringLiteral("http://control.fixture.test") + QLatin1String(path), body);
  }
  // A request of the service itself, with the student's store identity unless told otherwise.
  QVariantMap service(const char *path, const QVariantMap &body, const QByteArray &token = "token-4242") {
    const Answer a = send("POST", QStringLiteral("https://kvs.lumora.test") + QLatin1String(path),
                          NSPropertyListSerialization::dataWithPropertyList(body, NSPropertyListXMLFormat_v1_0),
                          {{"X-Store-DSID", "4242"}, {"X-Store-Token", QString::fromLatin1(token)}});
    EXPECT_EQ(a.status, 200);
    return NSPropertyListSerialization::propertyListWithData(a.body).toMap();
  }
  static QVariantMap json(const QByteArray &body) { return QJsonDocument::fromJson(body).object().toVariantMap(); }

  FixtureServer server;
  std::shared_ptr<KeyValueFixture> kvs = std::make_shared<KeyValueFixture>();
};

TEST_F(KeyValueFixtureTest, TheScenarioSeedsAndTheControlHostDrives) {
  // The scenario's flat "kv" becomes the student's values in the application's domain.
  EXPECT_EQ(control("PUT", "/scenario", R"({"kv":{"fontSize":3,"theme":"dark"}})").status, 204);
  QVariantMap values = json(control("GET", "/kvs/values?dsid=4242").body);
  ASSERT_EQ(values.size(), 2);
  EXPECT_EQ(KeyValueFixture::payloadOf(
                QByteArray::fromBase64(values.value("fontSize").toMap().value("value").toString().toLatin1())),
            3);

  // Values put through the control host, as node payloads (any revision) or as bytes.
  EXPECT_EQ(control("PUT", "/kvs/values", R"({"dsid":4343,"key":"k","payload":["a"],"dataVersion":5})").status, 200);
  EXPECT_EQ(control("PUT", "/kvs/values", R"({"dsid":4242,"key":"raw","base64":"bm90IGRlZmxhdGU="})").status, 200);
  EXPECT_EQ(kvs->entry(4242, kKeyValueDomain, "raw")->value, "not deflate");
  const QByteArray stored = kvs->entry(4343, kKeyValueDomain, "k")->value;
  EXPECT_EQ(KeyValueFixture::payloadOf(stored), QVariantList{"a"});

  // The service answers what changed since the version given, and is recorded.
  const QString version = values.value("theme").toMap().value("version").toString();
  const QVariantMap got =
      service("/getall", {{"domain", kKeyValueDomain},
                          {"keys", QVariantList{QVariantMap{{"key", "theme"}, {"since-version", version}},
                                                QVariantMap{{"key", "fontSize"}, {"since-version", "0"}},
                                                QVariantMap{{"key", "missing"}, {"since-version", "0"}}}}});
  EXPECT_EQ(got.value("status").toInt(), 0);
  ASSERT_EQ(got.value("values").toList().size(), 1);
  EXPECT_EQ(got.value("values").toList()[0].toMap().value("key").toString(), "fontSize");
  const QVariantList record = QJsonDocument::fromJson(control("GET", "/kvs/requests").body).array().toVariantList();
  ASSERT_EQ(record.size(), 1);
  EXPECT_EQ(record[0].toMap().value("dsid").toULongLong(), 4242u);
  EXPECT_EQ(control("DELETE", "/kvs/requests").status, 204);
  EXPECT_TRUE(kvs->requests().empty());

  // Expired sessions, a wipe, limits and scripted answers.
  struct Step {
    const char *name;
    const char *path;
    const char *body;
    int status; // of the following /putall
    bool retrySeconds;
  } steps[] = {
      {"expired", "/kvs/expire", R"({"dsid":4242})", -4, false},
      {"valid again", "/kvs/expire", R"({"dsid":4242,"expired":false})", 0, false},
      {"value cap", "/kvs/limits", R"({"valueCap":2})", -2, false},
      {"write limit", "/kvs/limits", R"({"valueCap":1000,"writes":1,"windowSeconds":30})", 0, false},
      {"over it", "/kvs/limits", R"({"valueCap":1000})", 1197, true},
      {"scripted 1101", "/kvs/answers", R"({"status":1101})", 1101, false},
      {"scripted without status", "/kvs/answers", R"({"missingStatus":true})", -1000, false},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(control("POST", s.path, s.body).status, 204);
    const QVariantMap answer = service(
        "/putall", {{"domain", kKeyValueDomain},
                    {"keys", QVariantList{QVariantMap{{"key", s.name}, {"since-version", "1"}, {"value", QByteArray("abc")}}}}});
    EXPECT_EQ(answer.contains("status") ? answer.value("status").toInt() : -1000, s.status);
    EXPECT_EQ(answer.contains("retry-seconds"), s.retrySeconds);
  }
  EXPECT_EQ(control("POST", "/kvs/wipe", R"({"dsid":4242})").status, 204);
  EXPECT_TRUE(kvs->values(4242).empty());
  EXPECT_EQ(kvs->values(4343).size(), 1u);

  // Bad control requests say why.
  for (const auto &[method, path, body] : std::initializer_list<std::tuple<const char *, const char *, const char *>>{
           {"PUT", "/kvs/values", R"({"key":"k","payload":1})"},
           {"PUT", "/kvs/values", R"({"dsid":4242,"key":"k"})"},
           {"POST", "/kvs/answers", R"({"times":2})"},
           {"POST", "/kvs/answers", R"({"status":0,"times":0})"}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(control(method, path, body).status, 400);
  }
  EXPECT_EQ(control("GET", "/kvs/nothing").status, 404);
  // A reset of the scenario starts the service over.
  EXPECT_EQ(control("POST", "/reset").status, 204);
  EXPECT_EQ(json(control("GET", "/kvs/values?dsid=4343").body).size(), 0);
}
