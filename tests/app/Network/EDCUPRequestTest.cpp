#include "StoreFixtureTest.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/EDCUPRequest.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRQXSession.h"

#include <atomic>

using namespace lumora::test;

namespace {

class RecordingCUPDelegate final : public EDCUPRequestDelegate {
public:
  void didFinishWithData(const EDCUPRequestPtr &, const std::optional<QByteArray> &d, const NSErrorPtr &e) override {
    std::lock_guard lock(mutex);
    ++calls;
    data = d;
    error = e;
  }
  void didReceiveResponse(const KSURLConnectionRequestPtr &, const KSURLConnectionResponsePtr &) override {
    ++responses;
  }
  int count() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::mutex mutex;
  int calls = 0;
  std::atomic<int> responses = 0;
  std::optional<QByteArray> data;
  NSErrorPtr error;
};

} // namespace

class EDCUPRequestTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Signed in, but with a session the student service no longer takes.
    accounts->switchTo(std::make_shared<KSAccount>(4242, "student@lumora.test"), "stale");
    EDCUPRequest::setUnsupportedClientVersionPresenter([this] { ++alerts; });
  }
  void TearDown() override {
    EDCUPRequest::setUnsupportedClientVersionPresenter({});
    StoreTest::TearDown();
  }
  static EDCUPRequestPtr request(const QString &url, const QString &method = QStringLiteral("GET")) {
    auto r = std::make_shared<EDCUPRequest>();
    r->setRequestURL(NSURL::URLWithString(url));
    r->setRequestMethod(method);
    return r;
  }
  std::shared_ptr<RecordingCUPDelegate> send(const EDCUPRequestPtr &r) {
    auto delegate = std::make_shared<RecordingCUPDelegate>();
    r->setDelegate(delegate);
    EXPECT_TRUE(r->send());
    EXPECT_TRUE(runUntil([&] { return delegate->count() > 0; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(delegate->count(), 1);
    return delegate;
  }
  std::atomic<int> alerts = 0;
};

TEST_F(EDCUPRequestTest, NotAuthorizedSignsInOnceWhenAllowed) {
  const auto student = defaultStoreFixtureAccount();
  const auto fresh = std::make_shared<KSAccount>(student.dsid, student.name);
  const QString url = QStringLiteral("https://store.lumora.test/student/courses");
  struct Case {
    const char *name;
    bool processAuth;
    KSAuthenticateResponseType signIn;
    QByteArray tokenAfter;
    NSInteger error; // 0: success
    int prompts;
  } cases[] = {
      {"not allowed to sign in", false, KSAuthenticateResponseTypeSignedIn, student.token, -997, 0},
      {"signed in and sent again", true, KSAuthenticateResponseTypeSignedIn, student.token, 0, 1},
      {"refused again after sign-in", true, KSAuthenticateResponseTypeSignedIn, "still-stale", -997, 1},
      {"sign-in cancelled", true, KSAuthenticateResponseTypeCancelled, {}, -999, 1},
      {"sign-in failed", true, KSAuthenticateResponseTypeFailed, {}, -998, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    accounts->switchTo(fresh, "stale");
    accounts->setNextAnswer(c.signIn, fresh, c.tokenAfter);
    const int promptsBefore = accounts->promptCount();
    auto r = request(url);
    r->setShouldProcessAuthResponse(c.processAuth);
    auto d = send(r);
    EXPECT_EQ(accounts->promptCount() - promptsBefore, c.prompts);
    if (c.error == 0) {
      EXPECT_FALSE(d->error);
      EXPECT_EQ(d->data.value_or(""), R"({"ok":true})");
    } else {
      ASSERT_TRUE(d->error);
      EXPECT_EQ(d->error->domain(), kEDCUPRequestErrorDomain);
      EXPECT_EQ(d->error->code(), c.error);
    }
    // -997 comes with the 202 body.
    if (c.error == -997) {
      EXPECT_EQ(d->data.value_or(""), R"({"type":"NOT_AUTHORIZED"})");
    }
    EXPECT_FALSE(r->shouldProcessAuthResponse());
  }
}

TEST_F(EDCUPRequestTest, AnswersMapToDataOrErrors) {
  server->setFault(FixtureHost::kStore, "GET", "/echo/old-client", FixtureFault::unsupportedClientVersion());
  server->route(FixtureHost::kStore, "GET", "/echo/not-json", HTTPScriptedResponse::text(202, "accepted"));
  server->setFault(FixtureHost::kStore, "GET", "/echo/broken", FixtureFault::withStatus(500, "oops"));
  server->setFault(FixtureHost::kStore, "GET", "/echo/forbidden", FixtureFault::withStatus(403));
  struct Case {
    const char *path;
    bool teacher;
    NSInteger error;
    std::optional<QByteArray> data;
  } cases[] = {
      {"/echo", false, 0, "ok"},
      {"/echo/old-client", false, 0, R"({"type":"UNSUPPORTED_CLIENT_VERSION"})"},
      {"/echo/not-json", false, 0, "accepted"},
      {"/echo/broken", false, -1000, std::nullopt},
      {"/echo/forbidden", false, -1000, std::nullopt},
      {"/echo/forbidden", true, -997, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.teacher ? " teacher" : ""));
    auto r = request(QStringLiteral("https://store.lumora.test") + QString::fromLatin1(c.path));
    r->setTeacherRequest(c.teacher);
    auto d = send(r);
    EXPECT_EQ(d->error ? d->error->code() : 0, c.error);
    EXPECT_EQ(d->data, c.data);
  }
  EXPECT_TRUE(runUntil([&] { return alerts == 1; }, 0));
}

TEST_F(EDCUPRequestTest, NothingIsSentWithoutURLMethodOrNetwork) {
  auto delegate = std::make_shared<RecordingCUPDelegate>();
  auto noURL = std::make_shared<EDCUPRequest>();
  noURL->setRequestMethod("GET");
  auto noMethod = request("https://store.lumora.test/echo", QString());
  for (const auto &r : {noURL, noMethod}) {
    r->setDelegate(delegate);
    EXPECT_FALSE(r->send());
  }
  platform::setNetworkStatus(0);
  auto offline = request("https://store.lumora.test/echo");
  offline->setDelegate(delegate);
  EXPECT_FALSE(offline->send());
  platform::setNetworkStatus(1);
  waitForOtherThreads();
  EXPECT_EQ(delegate->count(), 0);
  EXPECT_EQ(server->requestCount(), 0);
}

// The body goes as UTF-8 with its length; the debugging text shows neither body nor credentials.
TEST_F(EDCUPRequestTest, BodyIsSentAndKeptOutOfTheDescription) {
  auto r = request("https://store.lumora.test/echo", "POST");
  r->setRequestContentType("application/json");
  r->setRequestBody(QStringLiteral(R"({"body":"héllo secret"})"));
  send(r);
  ASSERT_EQ(server->requests().size(), 1u);
  const auto sent = server->requests()[0];
  EXPECT_EQ(sent.body, QStringLiteral(R"({"body":"héllo secret"})").toUtf8());
  EXPECT_EQ(sent.header("Content-Length"), QByteArray::number(sent.body.size()));
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("X-Store-DSID"), "4242");
  const QString text = r->description();
  EXPECT_FALSE(text.contains("secret")) << text.toStdString();
  EXPECT_FALSE(text.contains("stale")) << text.toStdString();
  EXPECT_TRUE(text.contains("requestMethod: POST"));
}

// A factory's request to the directory service, end to end: refused with the stale session, one
// sign-in through the store's own sign-in choice when no account is active, then answered.
TEST_F(EDCUPRequestTest, DirectoryRequestSignsInWithoutAnActiveAccount) {
  NSUserDefaults::resetStandardUserDefaults();
  EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
  accounts->switchTo(nullptr);
  const auto student = defaultStoreFixtureAccount();
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, std::make_shared<KSAccount>(student.dsid, student.name),
                          student.token);
  auto r = EDCUPRequest::requestForStudentCourses();
  ASSERT_TRUE(r);
  r->setShouldProcessAuthResponse(true);
  auto d = send(r);
  EXPECT_FALSE(d->error);
  ASSERT_TRUE(accounts->lastContext());
  EXPECT_FALSE(accounts->lastContext()->account()); // the sign-in context
  const auto sent = server->requestsTo(FixtureHost::kDirectory);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].header("X-Store-DSID").isEmpty());
  EXPECT_EQ(sent[1].header("X-Store-Token"), student.token);
  EDStoreBagController::setSharedInstance(nullptr);
  NSUserDefaults::resetStandardUserDefaults();
}

// The teacher login drops the old session cookie, so the answer sets a fresh one.
TEST_F(EDCUPRequestTest, TeacherLoginSendsNoOldSessionCookie) {
  server->route(FixtureHost::kStore, "GET", "/set",
                HTTPScriptedResponse::text(200, "set")
                    .withHeader("Set-Cookie", "qxauth=old; Path=/; Secure")
                    .withHeader("Set-Cookie", "other=1; Path=/; Secure"));
  send(request("https://store.lumora.test/set"));
  for (bool teacher : {false, true}) {
    SCOPED_TRACE(teacher);
    server->clearRequests();
    auto r = request("https://store.lumora.test/echo");
    r->setTeacherRequest(teacher);
    send(r);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].cookie("qxauth").isEmpty(), teacher);
    EXPECT_EQ(server->requests()[0].cookie("other"), "1");
  }
}

// A refused teacher request that may sign in asks for the password and tells the teacher session;
// one without a sign-in, or a student request, leaves the session's flag alone.
TEST_F(EDCUPRequestTest, ATeacherSignInIsRecordedInTheTeacherSession) {
  server->setFault(FixtureHost::kStore, "GET", "/echo/forbidden", FixtureFault::withStatus(403));
  struct Case {
    const char *name;
    bool teacher, processAuth;
    bool presented;
  } cases[] = {
      {"teacher, sign-in allowed", true, true, true},
      {"teacher, no sign-in", true, false, false},
      {"student", false, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LMRQXSession::setSharedInstance(nullptr);
    accounts->setNextAnswer(KSAuthenticateResponseTypeCancelled);
    auto r = request(QStringLiteral("https://store.lumora.test/echo/forbidden"));
    r->setTeacherRequest(c.teacher);
    r->setShouldProcessAuthResponse(c.processAuth);
    r->setAlwaysPromptForAuthRequest(true);
    send(r);
    EXPECT_EQ(LMRQXSession::sharedInstance()->presentedLoginForTeacher(), c.presented);
  }
  LMRQXSession::setSharedInstance(nullptr);
}
