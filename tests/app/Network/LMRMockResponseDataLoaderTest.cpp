#include "TeacherServerTest.h"

#include "FixturePaths.h"

#include "../Canned/LMRMockResponseDataLoader.h"
#include "../Canned/LMRSwizzler.h"
#include "../Canned/LMRTestDataProvider.h"
#include "../Canned/NSURLConnectionMock.h"

#include "Foundation/NSJSONSerialization.h"
#include "Network/LMRNetworkHelper.h"
#include "Teacher/LMRCourse.h"

#include <atomic>

using namespace lumora::test;

namespace {

const QString kWake = QStringLiteral("/Servalon/QXTeacher.svx/ra/wake");

NSURLRequest cannedRequest(const QString &verb, const QString &path) {
  NSMutableURLRequest request(
      NSURL::URLWithString(teacherFixtureURL(path.mid(QLatin1String(TeacherFixturePath::kBase).size()))));
  request.setHTTPMethod(verb);
  return request;
}

TEST(LMRMockResponseDataLoaderTest, ReadsTheJSONFilesOutsideUnderscoreFoldersLaterOnesWinning) {
  const QStringList files = LMRMockResponseDataLoader::collectAllJSONTestFiles();
  QStringList names;
  for (const QString &f : files)
    names.append(f.mid(LMRMockResponseDataLoader::rootDirectory().size() + 1));
  EXPECT_EQ(names, (QStringList{"teacher/broken.json", "teacher/no-body.json", "teacher/terms.JSON",
                                "teacher/wake.json", "teacher/wake_v2.json"}));

  const LMRMockResponseDataLoader loader;
  EXPECT_EQ(loader.mockDataDictionary().size(), 3u); // the broken file is skipped
  const LMRMockResponse *get = loader.mockDataForRESTDestination(kWake, "GET");
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->response.toMap().value("accountState"), QVariant("active"));
  EXPECT_EQ(loader.mockDataForRESTDestination(kWake, "POST")->statusCode, 405);
  EXPECT_EQ(loader.mockDataForRESTDestination(kWake, "get"), nullptr); // verbs compare exactly
  EXPECT_EQ(loader.mockDataForRESTDestination(kWake + "/", "GET"), nullptr);
}

TEST(LMRMockResponseDataLoaderTest, AnswersCarryTheBodyStatusAndAPlaceholderSessionCookie) {
  const LMRMockResponseDataLoader loader;
  NSErrorPtr error;
  const auto wake = loader.mockResponseForRequest(cannedRequest("get", kWake), &error);
  ASSERT_TRUE(wake);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(wake->response->statusCode(), 200);
  EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(wake->data).toMap().value("zelvarId").toInt(), 5150);
  // The login reads the cookie from the answer's exact Set-Cookie field.
  EXPECT_EQ(LMRNetworkHelper::extractQXAuthCookieFromHeaders(wake->response->allHeaderFields()), kLMRMockSessionToken);

  const auto text = loader.mockResponseForRequest(cannedRequest("POST", kWake), &error);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->response->statusCode(), 405);
  EXPECT_EQ(text->data, QByteArray("Method not allowed"));

  for (const auto &[verb, path] :
       {std::pair{"DELETE", kWake}, std::pair{"GET", QStringLiteral("/Servalon/QXTeacher.svx/ra/empty")},
        std::pair{"GET", QStringLiteral("/Servalon/QXTeacher.svx/ra/none")}}) {
    SCOPED_TRACE(path.toStdString());
    NSErrorPtr missing;
    EXPECT_FALSE(loader.mockResponseForRequest(cannedRequest(verb, path), &missing));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->domain(), kLMRUnitTestingErrorDomain);
    EXPECT_EQ(missing->code(), 200);
    EXPECT_EQ(missing->localizedDescription(),
              QStringLiteral("Probably missing test data for url:%1 verb:%2\nOr maybe bad formatting").arg(path, verb));
  }
}

TEST(LMRMockResponseDataLoaderTest, SampleDataBecomesModelObjects) {
  const LMRTestDataProvider provider(lumora::test::fixturesDirectory() + QStringLiteral("/canned/_sample"));
  EXPECT_EQ(provider.currentTestingFile(), QStringLiteral("unitTestingData"));
  const auto course = provider.testDataForDataClass<LMRCourse>();
  ASSERT_NE(course, nullptr);
  EXPECT_EQ(course->externalId(), QStringLiteral("c7"));
  EXPECT_EQ(provider.testDataForKey<LMRCourse>("draftCourse")->externalId(), QStringLiteral("c8"));
  EXPECT_EQ(provider.testDataForKey<LMRCourse>("missing"), nullptr);
}

class CannedTransportTest : public TeacherServerTest {
protected:
  void TearDown() override {
    swizzler.deswizzle();
    TeacherServerTest::TearDown();
  }
  LMRSwizzler swizzler;
};

TEST_F(CannedTransportTest, WhileExchangedTeacherRequestsAreAnsweredFromTheFilesAndNeverReachTheNetwork) {
  ASSERT_TRUE(swizzler.swizzleClassMethod("NSURLConnection",
                                          "sendAsynchronousRequest:queue:completionHandler:", "NSURLConnectionMock"));
  LMRSwizzler other;
  EXPECT_FALSE(other.swizzleClassMethod("NSURLConnection", "sendAsynchronousRequest:queue:completionHandler:",
                                        "NSURLConnectionMock")); // one pair at a time
  EXPECT_FALSE(other.swizzleClassMethod("LMRTeacherDAO", "wakeTeacherWithCompletionHandler:", "NSURLConnectionMock"));

  const auto canned = send(LMRRESTRequest::requestForVerb("GET", NSURL::URLWithString(teacherFixtureURL("/wake"))));
  EXPECT_EQ(canned->status(), 200);
  NSErrorPtr error;
  EXPECT_EQ(LMRNetworkHelper::handleResponseData(canned->response->bodyData(), canned->response, &error)
                .toMap()
                .value("accountState"),
            QVariant("active"));
  const auto missing = send(LMRRESTRequest::requestForVerb("GET", NSURL::URLWithString(teacherFixtureURL("/none"))));
  ASSERT_NE(missing->error, nullptr);
  EXPECT_EQ(server->requestCount(), 0);

  swizzler.deswizzle();
  EXPECT_FALSE(LMRSwizzler::isSwizzled());
  const auto real = LMRRESTRequest::requestForVerb("GET", NSURL::URLWithString(teacherFixtureURL("/wake")));
  real->setAutomaticallyReauthenticate(false);
  EXPECT_EQ(send(real)->status(), 403); // the fixture again, without a session
  EXPECT_EQ(server->requestCount(), 1);
}

TEST_F(CannedTransportTest, TheMockSendAnswersOnABackgroundQueue) {
  std::atomic<int> calls = 0;
  std::atomic<bool> onMain = true;
  NSHTTPURLResponsePtr seen;
  NSURLConnectionMock::sendAsynchronousRequest(
      cannedRequest("GET", "/Servalon/QXTeacher.svx/ra/terms"), nullptr,
      [&](const NSURLResponsePtr &response, const QByteArray &data, const NSErrorPtr &error) {
        onMain = NSThread::isMainThread();
        seen = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        EXPECT_EQ(data, QByteArray("Terms v2"));
        EXPECT_EQ(error, nullptr);
        ++calls;
      });
  EXPECT_TRUE(runUntil([&] { return calls > 0; }, 0));
  EXPECT_FALSE(onMain);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->statusCode(), 200);
  EXPECT_EQ(server->requestCount(), 0);
}

} // namespace
