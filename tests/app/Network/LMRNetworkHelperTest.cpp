#include "Network/LMRNetworkHelper.h"
#include "Foundation/NSURLError.h"
#include "Network/LMRConcurrentModificationError.h"
#include "Network/LMRServerErrorResponse.h"

#include <gtest/gtest.h>

namespace {

KSURLConnectionResponsePtr answer(qint64 status, const QByteArray &body = {},
                                  QList<QPair<QByteArray, QByteArray>> headers = {}) {
  return std::make_shared<KSURLConnectionResponse>(NSURL::URLWithString(QStringLiteral("https://pod1.lumora.test/c/1")),
                                                   status, std::move(headers), body);
}

TEST(LMRNetworkHelperTest, StatusesOutsideTheMappedOnesPassTheirBodyOn) {
  struct Case {
    qint64 status;
    QByteArray body;
    QVariant expected;
  } cases[] = {
      {200, "", QVariant()},
      {200, "true", QVariant(true)},
      {204, "", QVariant()},
      {304, "", QVariant()},
      {400, R"({"why":"bad"})", QVariantMap{{"why", "bad"}}},
      {401, "[1]", QVariantList{1}},
      {501, "7", QVariant(7)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    NSErrorPtr error;
    const QVariant value = LMRNetworkHelper::handleResponseData(c.body, answer(c.status, c.body), &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(value, c.expected);
  }
}

TEST(LMRNetworkHelperTest, MappedStatusesBecomeErrorsWithTheirTexts) {
  struct Case {
    qint64 status;
    QByteArray body;
    QString description;
    QString failureReason; // null: none
  } cases[] = {
      {403, " session over \n", "Please login to continue", "session over"},
      {403, "", "Please login to continue", QString()},
      {403, "out_of_upload_space", "Please login to continue", "out_of_upload_space"},
      {404, "Course not found", "This is not good.", "Course not found"},
      {409, "exists", "Unable to complete the action", "exists"},
      {410, "ignored", "Got a 410, URL:https://pod1.lumora.test/c/1", QString()},
      {412, "{}", "Unable to complete the action, resource not up-to-date", "{}"},
      {500, "", "Server encountered an error", QString()},
      {404, "\xff\xfe", "This is not good.", QString()}, // not UTF-8: no reason
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.body.toStdString());
    NSErrorPtr error;
    EXPECT_FALSE(LMRNetworkHelper::handleResponseData(c.body, answer(c.status, c.body), &error).isValid());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), kLMRErrorDomain);
    EXPECT_EQ(error->code(), c.status);
    EXPECT_EQ(error->localizedDescription(), c.description);
    EXPECT_EQ(error->userInfo().value(NSLocalizedFailureReasonErrorKey).toString(), c.failureReason);
    EXPECT_EQ(error->userInfo().contains(NSLocalizedFailureReasonErrorKey), !c.failureReason.isNull());
  }
}

TEST(LMRNetworkHelperTest, UploadLimitIsItsOwnForbiddenErrorOnlyInExactCase) {
  NSErrorPtr error;
  (void)LMRNetworkHelper::handleResponseData("OUT_OF_UPLOAD_SPACE\n", answer(403, "OUT_OF_UPLOAD_SPACE\n"), &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 403);
  EXPECT_TRUE(error->localizedDescription().startsWith("You have reached the 20 GB upload limit"));
  EXPECT_EQ(error->userInfo().value(kLMRErrorTitleKey).toString(), QStringLiteral("Upload Limit Reached"));
  EXPECT_FALSE(error->userInfo().contains(NSLocalizedFailureReasonErrorKey));
}

TEST(LMRNetworkHelperTest, ServerErrorCarriesItsRecordsWhenTheBodyHoldsThem) {
  const QByteArray one =
      R"({"errorCode":"TCHR_COURSE_QUOTA_EXCEEDED","message":"quota","errorCodes":["A",2],"extra":1})";
  NSErrorPtr error;
  (void)LMRNetworkHelper::handleResponseData(one, answer(500, one), &error);
  ASSERT_NE(error, nullptr);
  const QVariant record = error->userInfo().value(kLMRServerResponseDataKey);
  const auto first = LMRServerErrorResponse::firstFromValue(record);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->errorCode(), QStringLiteral("TCHR_COURSE_QUOTA_EXCEEDED"));
  EXPECT_EQ(first->message(), QStringLiteral("quota"));
  EXPECT_EQ(first->errorCodes(), (QVariantList{"A", 2}));

  const QByteArray two = R"([{"errorCode":"CRS_MARK_FAIL_NO_STORE_ACCT"},{"errorCode":"CRS_MARK_FAIL_TCHR_UNAFFIL"}])";
  const auto list = LMRNetworkHelper::errorResponseFromServerErrorData(two).value<QList<LMRServerErrorResponsePtr>>();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1]->errorCode(), QStringLiteral("CRS_MARK_FAIL_TCHR_UNAFFIL"));

  for (const QByteArray &body : {QByteArray(), QByteArray("<html>"), QByteArray("[1,2]"), QByteArray("\"text\"")}) {
    SCOPED_TRACE(body.toStdString());
    NSErrorPtr e;
    (void)LMRNetworkHelper::handleResponseData(body, answer(500, body), &e);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code(), 500);
    EXPECT_FALSE(e->userInfo().contains(kLMRServerResponseDataKey));
  }
}

TEST(LMRNetworkHelperTest, TransportErrorIsKeptAndUnparsableSuccessReportsTheParser) {
  const auto transport = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut);
  NSErrorPtr error = transport;
  EXPECT_FALSE(LMRNetworkHelper::handleResponseData("{}", answer(404, "{}"), &error).isValid());
  EXPECT_EQ(error, transport);
  EXPECT_TRUE(LMRNetworkHelper::handleStringResponseData("x", answer(200, "x"), &error).isNull());
  EXPECT_EQ(error, transport);

  NSErrorPtr parse;
  EXPECT_FALSE(LMRNetworkHelper::handleResponseData("{nope", answer(200, "{nope"), &parse).isValid());
  ASSERT_NE(parse, nullptr);
  EXPECT_NE(parse->domain(), kLMRErrorDomain);
}

TEST(LMRNetworkHelperTest, StringAnswers) {
  NSErrorPtr error;
  EXPECT_EQ(LMRNetworkHelper::handleStringResponseData("Terms v2", answer(200, "Terms v2"), &error), "Terms v2");
  const QString empty = LMRNetworkHelper::handleStringResponseData({}, answer(200), &error);
  EXPECT_TRUE(empty.isEmpty() && !empty.isNull());
  EXPECT_TRUE(LMRNetworkHelper::handleStringResponseData("\xc3\x28", answer(200, "\xc3\x28"), &error).isNull());
  EXPECT_EQ(error, nullptr);
  EXPECT_TRUE(LMRNetworkHelper::handleStringResponseData("gone", answer(410, "gone"), &error).isNull());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 410);
}

TEST(LMRNetworkHelperTest, SessionTokenComesFromItsOwnFieldOfTheExactSetCookieKey) {
  struct Case {
    QVariantMap headers;
    QString token;
  } cases[] = {
      {{{"Set-Cookie", "qxauth=ab-12; Path=/; Secure; HttpOnly"}}, "ab-12"},
      {{{"Set-Cookie", "X-Dsid=5150; Path=/\nqxauth=qx5150n1; Path=/; HttpOnly"}}, "qx5150n1"},
      {{{"Set-Cookie", "qxauth=qx5150n1"}}, "qx5150n1"},                      // last in its field, no ";"
      {{{"Set-Cookie", "qxauth=qx5150n1\nX-Dsid=5150; Path=/"}}, "qx5150n1"}, // last in the first of two
      {{{"Set-Cookie", "qxauth=a_b; Path=/"}}, QString()},                    // a character the token never has
      {{{"Set-Cookie", "X-qxauth=abc; Path=/"}}, QString()},                  // another cookie's name
      {{{"set-cookie", "qxauth=abc; Path=/"}}, QString()},                    // only the exact key
      {{{"Set-Cookie", "qxauth=; Path=/"}}, QString("")},
      {{}, QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.headers.value("Set-Cookie", c.headers.value("set-cookie")).toString().toStdString());
    const QString token = LMRNetworkHelper::extractQXAuthCookieFromHeaders(c.headers);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(token.isNull(), c.token.isNull());
  }
}

TEST(LMRNetworkHelperTest, ConflictErrorReadsTheChangingTeacherFromAJSONObjectOnly) {
  LMRConcurrentModificationError error(true);
  EXPECT_EQ(error.code(), 1001);
  EXPECT_TRUE(error.isErrorPresentedToUser());
  error.populateFromBodyContent(R"({"versionValue":"v8","teacherId":5151,"firstName":"Grace","lastName":["x"]})");
  EXPECT_EQ(error.lastModified(), QStringLiteral("v8"));
  EXPECT_EQ(error.teacherId(), QStringLiteral("5151"));
  EXPECT_EQ(error.teacherFirstName(), QStringLiteral("Grace"));
  EXPECT_TRUE(error.teacherLastName().isEmpty());

  LMRConcurrentModificationError notJSON(false);
  notJSON.populateFromBodyContent(R"(["versionValue","v8"])");
  notJSON.populateFromBodyContent("<html>");
  EXPECT_TRUE(notJSON.lastModified().isEmpty());
  EXPECT_FALSE(notJSON.isErrorPresentedToUser());
}

} // namespace
