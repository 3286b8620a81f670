#include "StoreFixtureTest.h"

#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURLError.h"
#include "Store/KIStoreURLOperation.h"

using namespace lumora::test;

namespace {

class RecordingOperationDelegate final : public KIStoreURLOperationDelegate {
public:
  void didReceiveResponse(const KIStoreURLOperationPtr &, const KSURLConnectionResponsePtr &r) override {
    std::lock_guard lock(mutex);
    status = r->statusCode();
  }
  void finishedWithOutput(const KIStoreURLOperationPtr &, const QVariantMap &o) override {
    std::lock_guard lock(mutex);
    ++outcomes;
    output = o;
  }
  void failedWithError(const KIStoreURLOperationPtr &, const NSErrorPtr &e) override {
    std::lock_guard lock(mutex);
    ++outcomes;
    error = e;
  }
  int count() {
    std::lock_guard lock(mutex);
    return outcomes;
  }
  std::mutex mutex;
  int outcomes = 0;
  qint64 status = 0;
  QVariantMap output;
  NSErrorPtr error;
};

QByteArray plist(const QVariant &value) {
  return NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListXMLFormat_v1_0);
}

} // namespace

class StoreURLOperationTest : public StoreTest {
protected:
  std::shared_ptr<RecordingOperationDelegate> run(const std::shared_ptr<KIStoreURLOperation> &operation) {
    auto delegate = std::make_shared<RecordingOperationDelegate>();
    operation->setDelegate(delegate);
    queue->addOperation(operation);
    EXPECT_TRUE(runUntil([&] { return operation->isFinished(); }, 0));
    waitForOtherThreads();
    EXPECT_EQ(delegate->count(), 1);
    return delegate;
  }
  static std::shared_ptr<KIStoreURLOperation> operation(const char *path, const QByteArray &body = "<plist/>") {
    KSMutableURLRequestProperties p(NSURL::URLWithString(QStringLiteral("https://kvs.lumora.test") + path));
    p.setHTTPMethod(QStringLiteral("POST"));
    p.setHTTPBody(body);
    auto op = std::make_shared<KIStoreURLOperation>();
    op->setRequestProperties(p);
    return op;
  }
  std::shared_ptr<NSOperationQueue> queue = std::make_shared<NSOperationQueue>();
};

TEST_F(StoreURLOperationTest, AnswersBecomeOutputOrErrors) {
  server->route(FixtureHost::kKeyValue, "POST", "/getall",
                HTTPScriptedResponse::text(200, plist(QVariantMap{{"status", 0}}), "text/xml"));
  server->route(FixtureHost::kKeyValue, "POST", "/list",
                HTTPScriptedResponse::text(200, plist(QVariantList{1}), "text/xml"));
  server->route(FixtureHost::kKeyValue, "POST", "/busy", HTTPScriptedResponse::text(511, "busy"));
  struct Case {
    const char *path;
    qint64 status;
    bool output;
  } cases[] = {{"/getall", 200, true}, {"/list", 200, false}, {"/busy", 511, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    auto d = run(operation(c.path));
    EXPECT_EQ(d->status, c.status);
    EXPECT_EQ(!d->error, c.output);
    if (c.output) {
      EXPECT_EQ(d->output.value("status").toInt(), 0);
    }
  }
  // Sent as a store request, the body as XML.
  const auto sent = server->requestsTo(FixtureHost::kKeyValue).at(0);
  EXPECT_EQ(sent.header("Content-Type"), "text/xml; charset=UTF-8");
  EXPECT_EQ(sent.header("X-Store-DSID"), "4242");
}

TEST_F(StoreURLOperationTest, SignInAndCancellation) {
  server->route(FixtureHost::kKeyValue, "POST", "/getall",
                HTTPScriptedResponse::text(200, plist(QVariantMap{}), "text/xml"));
  struct Case {
    const char *name;
    KSAuthenticateResponseType signIn;
    NSInteger error; // 0: output
  } cases[] = {
      {"signed in", KSAuthenticateResponseTypeSignedIn, 0},
      {"cancelled", KSAuthenticateResponseTypeCancelled, KIStoreURLOperationErrorCancelled},
      {"wrong credentials", KSAuthenticateResponseTypeFailed, KIStoreURLOperationErrorAuthenticationFailed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto account = accounts->activeAccount();
    accounts->setNextAnswer(c.signIn, account, "token-4242");
    auto context = std::make_shared<KSMutableAuthenticationContext>(account);
    context->setPromptStyle(1);
    auto op = operation("/getall");
    op->setAuthenticationContext(context);
    op->setNeedsAuthentication(true);
    const int prompts = accounts->promptCount();
    auto d = run(op);
    EXPECT_EQ(accounts->promptCount(), prompts + 1);
    EXPECT_EQ(d->error ? d->error->code() : 0, c.error);
  }

  server->setFault(FixtureHost::kKeyValue, "POST", "/getall", FixtureFault::delay(30));
  auto op = operation("/getall");
  auto delegate = std::make_shared<RecordingOperationDelegate>();
  op->setDelegate(delegate);
  queue->addOperation(op);
  EXPECT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  op->cancel();
  EXPECT_TRUE(runUntil([&] { return op->isFinished(); }, 0));
  advance(60);
  waitForOtherThreads();
  EXPECT_EQ(delegate->count(), 1);
  ASSERT_TRUE(delegate->error);
  EXPECT_EQ(delegate->error->code(), KIStoreURLOperationErrorCancelled);
}
