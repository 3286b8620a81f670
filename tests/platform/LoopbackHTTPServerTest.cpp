#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace lumora::test;

class LoopbackHTTPServerTest : public LumoraTest {
protected:
  QNetworkReply *get(const QString &path) { return nam.get(QNetworkRequest(server.url(path))); }
  bool finish(QNetworkReply *reply) {
    return runUntil([reply] { return reply->isFinished(); }, 0.1, 500);
  }
  LoopbackHTTPServer server;
  QNetworkAccessManager nam;
};

TEST_F(LoopbackHTTPServerTest, ServesScriptsInTurnAndRecordsRequests) {
  server.onSequence("GET", "/feed", {HTTPScriptedResponse::text(200, "one"), HTTPScriptedResponse::text(503, "")});
  for (const auto &[status, body] : std::vector<std::pair<int, QByteArray>>{{200, "one"}, {503, ""}, {503, ""}}) {
    QNetworkReply *reply = get("/feed?x=1");
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    EXPECT_EQ(reply->readAll(), body);
    reply->deleteLater();
  }
  QNetworkReply *missing = get("/nothing");
  ASSERT_TRUE(finish(missing));
  EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
  missing->deleteLater();

  const auto records = server.requests();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].path, QStringLiteral("/feed"));
  EXPECT_EQ(records[0].query, QStringLiteral("x=1"));
  EXPECT_FALSE(records[0].header("host").isEmpty());
}

TEST_F(LoopbackHTTPServerTest, DelaysFollowTheVirtualClock) {
  auto slow = HTTPScriptedResponse::text(200, "late");
  slow.delay = 30;
  server.on("GET", "/slow", slow);
  QNetworkReply *reply = get("/slow");
  // Real time passing does not release it; only virtual time does.
  for (int i = 0; i < 200 && server.requestCount() == 0; ++i)
    waitForOtherThreads();
  ASSERT_EQ(server.requestCount(), 1);
  advance(29);
  EXPECT_FALSE(reply->isFinished());
  ASSERT_TRUE(finish(reply));
  EXPECT_EQ(reply->readAll(), "late");
  reply->deleteLater();
}

TEST_F(LoopbackHTTPServerTest, DroppedAndTruncatedAnswersFail) {
  HTTPScriptedResponse drop;
  drop.dropConnection = true;
  server.on("GET", "/drop", drop);
  auto truncated = HTTPScriptedResponse::text(200, QByteArray(1000, 'x'));
  truncated.truncateBodyAt = 10;
  server.on("GET", "/cut", truncated);
  for (const char *path : {"/drop", "/cut"}) {
    SCOPED_TRACE(path);
    QNetworkReply *reply = get(QString::fromLatin1(path));
    ASSERT_TRUE(finish(reply));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();
  }
}

TEST_F(LoopbackHTTPServerTest, PostBodiesAndHandlers) {
  server.onHandler("POST", "/echo",
                   [](const HTTPRequestRecord &r) { return HTTPScriptedResponse::text(201, r.body + "!"); });
  QNetworkRequest req(server.url("/echo"));
  req.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
  QNetworkReply *reply = nam.post(req, QByteArray("hello"));
  ASSERT_TRUE(finish(reply));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
  EXPECT_EQ(reply->readAll(), "hello!");
  reply->deleteLater();
}
