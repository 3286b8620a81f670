#include <atomic>

#include "CloudSyncTestProcessor.h"
#include "KeyValueFixture.h"
#include "StoreFixtureTest.h"

#include "CloudSync/QVCloudSyncController.h"
#include "CloudSync/QVCloudSyncErrorHandler.h"
#include "CloudSync/QVCloudSyncKeyValueStore.h"
#include "CloudSync/QVCloudSyncNode.h"

#include "Foundation/NSDataCompression.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

namespace {

const QString kGet = QStringLiteral("https://kvs.lumora.test/getall");
const QString kSet = QStringLiteral("https://kvs.lumora.test/putall");
constexpr std::uint64_t kStudent = 4242;
constexpr std::uint64_t kSecond = 4343;

class RecordingControllerDelegate : public QVCloudSyncControllerDelegate {
public:
  bool shouldScheduleTransaction(QVCloudSyncController &, const QVCloudSyncTransactionPtr &) override {
    return allowsScheduling;
  }
  bool transactionDidFailWithError(QVCloudSyncController &, const QVCloudSyncErrorPtr &error) override {
    EXPECT_TRUE(NSThread::isMainThread());
    failures.push_back(error);
    return false;
  }
  void transactionDidFinish(QVCloudSyncController &, const QVCloudSyncTransactionPtr &t) override {
    EXPECT_TRUE(NSThread::isMainThread());
    finished.push_back(t);
  }
  bool allowsScheduling = true;
  std::vector<QVCloudSyncErrorPtr> failures;
  std::vector<QVCloudSyncTransactionPtr> finished;
};

} // namespace

class QVCloudSyncControllerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addKeyValueRoutes(*server, kvs);
    controller = QVCloudSyncController::create();
    controller->setDelegate(delegate);
    controller->setDefaultDomain(kKeyValueDomain);
    controller->setDefaultGetURL(NSURL::URLWithString(kGet));
    controller->setDefaultSetURL(NSURL::URLWithString(kSet));
  }
  void TearDown() override {
    ASSERT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
    controller.reset();
    StoreTest::TearDown();
  }

  // Runs until the processor hears of one more end and the controller is idle again (a resolution
  // may retry and end it once more); answers the first end.
  CloudSyncTestProcessor::End run(const std::shared_ptr<CloudSyncTestProcessor> &p, qint32 type,
                                  const QStringList &keys) {
    const size_t before = p->endCount();
    const auto t = type == 1 ? controller->scheduleGetTransactionWithKeys(keys, p)
                             : controller->scheduleSetTransactionWithKeys(keys, p);
    EXPECT_TRUE(runUntil([&] { return p->endCount() > before; }, 0));
    EXPECT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
    waitForOtherThreads();
    const auto ends = p->endsCopy();
    EXPECT_EQ(ends.at(before).transaction.lock(), t);
    return ends.at(before);
  }
  static NSInteger codeOf(const CloudSyncTestProcessor::End &end) { return end.error ? end.error->code() : 0; }
  static double retryOf(const CloudSyncTestProcessor::End &end) {
    return end.error ? end.error->userInfo().value(QVCloudSyncRetrySecondsKey).toDouble() : 0;
  }
  std::vector<KeyValueRequest> kvsRequests(const char *path) const {
    std::vector<KeyValueRequest> out;
    for (const auto &r : kvs->requests())
      if (r.path == QLatin1String(path)) out.push_back(r);
    return out;
  }

  std::shared_ptr<KeyValueFixture> kvs = std::make_shared<KeyValueFixture>();
  std::shared_ptr<RecordingControllerDelegate> delegate = std::make_shared<RecordingControllerDelegate>();
  QVCloudSyncControllerPtr controller;
  std::shared_ptr<CloudSyncTestProcessor> processor = std::make_shared<CloudSyncTestProcessor>(false);
};

TEST_F(QVCloudSyncControllerTest, GetAndSetOverTLS) {
  const QString stored = kvs->putPayload(kStudent, "ED-GN-12152011-1-c1", QVariantMap{{"note", "hi"}});
  kvs->putPayload(kSecond, "ED-GN-12152011-1-c1", "another account's");

  auto end = run(processor, 1, {"ED-GN-12152011-1-c1", "ED-GN-12152011-1-c2"});
  EXPECT_TRUE(end.success);
  auto merges = processor->mergesCopy();
  ASSERT_EQ(merges.size(), 1u); // the key the server lacks is left out
  EXPECT_EQ(merges[0].version, stored);
  EXPECT_FALSE(merges[0].mismatch);
  ASSERT_TRUE(merges[0].data);
  EXPECT_EQ(QVCloudSyncNode("k", "v", *merges[0].data).dictionaryValue(), (QVariantMap{{"note", "hi"}}));
  ASSERT_EQ(delegate->finished.size(), 1u);
  const auto sent = server->requestsTo(FixtureHost::kKeyValue);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].tls);
  EXPECT_EQ(sent[0].header("Content-Type"), "text/xml; charset=UTF-8");
  EXPECT_EQ(kvsRequests("/getall").at(0).keys.at(1).toMap().value("since-version").toString(), "0");

  // Held versions are not answered again.
  run(processor, 1, {"ED-GN-12152011-1-c1"});
  EXPECT_EQ(processor->mergesCopy().size(), 1u);

  // SET of a new key: stored under a new version that the processor keeps.
  QVCloudSyncNode node;
  node.setDictionaryValue({{"viewed", true}});
  processor->data.insert("ED-MAT-12162011-2-m1", node.value());
  end = run(processor, 2, {"ED-MAT-12162011-2-m1"});
  EXPECT_TRUE(end.success);
  const auto entry = kvs->entry(kStudent, kKeyValueDomain, "ED-MAT-12162011-2-m1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(KeyValueFixture::payloadOf(entry->value).toMap(), (QVariantMap{{"viewed", true}}));
  EXPECT_EQ(processor->versions.value("ED-MAT-12162011-2-m1"), entry->version);
  EXPECT_EQ(kvsRequests("/putall").at(0).keys.at(0).toMap().value("since-version").toString(), "1");

  // A SET with nothing to send ends at once, successfully, without a request.
  const int requests = server->requestCount();
  end = run(processor, 2, {"ED-MAT-12162011-2-none"});
  EXPECT_TRUE(end.success);
  EXPECT_EQ(server->requestCount(), requests);
}

TEST_F(QVCloudSyncControllerTest, ConflictsResendTheSetOnly) {
  const QString key = "ED-PST-12162011-1-p1";
  const QString serverVersion = kvs->putPayload(kStudent, key, "theirs");
  processor->changesOnMismatch = true;
  processor->versions.insert(key, "stale");
  processor->data.insert(key, KeyValueFixture::nodeValue("mine", 2, false));
  processor->data.insert("ED-PST-12162011-1-p2", KeyValueFixture::nodeValue("new", 2, false));

  // 1198: the server's value is merged with the mismatch flag, the accepted key stored all the
  // same; the merge reported a change, so the same SET goes again with the server's version.
  const auto end = run(processor, 2, {key, "ED-PST-12162011-1-p2"});
  EXPECT_TRUE(end.success);
  const auto puts = kvsRequests("/putall");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].status, 1198);
  EXPECT_EQ(puts[1].status, 0);
  EXPECT_EQ(puts[1].keys.at(0).toMap().value("since-version").toString(), serverVersion);
  const auto merges = processor->mergesCopy();
  ASSERT_GE(merges.size(), 2u);
  EXPECT_TRUE(std::any_of(merges.begin(), merges.end(), [&](const auto &m) {
    return m.key == key && m.mismatch && m.data && QVCloudSyncNode("k", "v", *m.data).stringValue() == "theirs";
  }));
  EXPECT_EQ(KeyValueFixture::payloadOf(kvs->entry(kStudent, kKeyValueDomain, key)->value).toString(), "mine");
  EXPECT_EQ(delegate->finished.size(), 1u);
  EXPECT_EQ(processor->endCount(), 1u);

  // A 1198 answer to a GET never resends, nor one without values.
  for (const qint32 type : {1, 2}) {
    SCOPED_TRACE(type);
    kvs->clearRequests();
    kvs->answerNext(KeyValueAnswer::withStatus(1198));
    EXPECT_TRUE(run(processor, type, {key}).success);
    EXPECT_EQ(kvs->requests().size(), 1u);
  }
}

// A server that conflicts with every resend: the same SET goes again at once only a few times,
// then the controller backs off as for a generic server error.
TEST_F(QVCloudSyncControllerTest, ConflictsWithEveryResendBackOff) {
  // Holds on to a version the server no longer has, and reports each conflict as a change.
  class StaleProcessor : public CloudSyncTestProcessor {
  public:
    void mergeData(const QVCloudSyncTransactionPtr &, const std::optional<QByteArray> &value, const QString &key,
                   const QString &version, bool mismatch, FinishedBlock finished) override {
      {
        std::lock_guard lock(mutex);
        merges.push_back({key, value, version, mismatch});
      }
      finished(mismatch);
    }
  };
  const QString key = "ED-PST-12162011-1-p1";
  kvs->putPayload(kStudent, key, "theirs");
  auto stale = std::make_shared<StaleProcessor>();
  stale->versions.insert(key, "stale");
  stale->data.insert(key, KeyValueFixture::nodeValue("mine", 2, false));

  const auto end = run(stale, 2, {key});
  EXPECT_FALSE(end.success);
  EXPECT_EQ(codeOf(end), -2002);
  EXPECT_NEAR(retryOf(end), 10, 0.5);
  const auto puts = kvsRequests("/putall");
  ASSERT_EQ(puts.size(), size_t(1 + QVCloudSyncController::kMaxImmediateResends));
  for (const auto &put : puts)
    EXPECT_EQ(put.status, 1198);
  EXPECT_GT(controller->clampsController().backOffUntil(), NSClock::now());
  // Held back until the back-off has passed.
  EXPECT_EQ(codeOf(run(stale, 2, {key})), -2002);
  EXPECT_EQ(kvsRequests("/putall").size(), puts.size());
}

TEST_F(QVCloudSyncControllerTest, StatusAndTransportFaults) {
  struct Case {
    const char *name;
    std::function<void()> arrange;
    NSInteger code;
    double retry;
    NSInteger next; // what a following GET then gets
    bool stored = false; // the server stored the value before its answer was lost
  };
  const Case cases[] = {
      {"1197 with retry seconds", [&] { kvs->answerNext(KeyValueAnswer::withStatus(1197, 30)); }, -2002, 30, -2002},
      {"1197 without retry seconds", [&] { kvs->answerNext(KeyValueAnswer::withStatus(1197)); }, -1, 0, 0},
      {"1197 with zero retry seconds", [&] { kvs->answerNext(KeyValueAnswer::withStatus(1197, 0)); }, -1, 0, 0},
      {"no status", [&] { kvs->answerNext(KeyValueAnswer::withoutStatus()); }, -1, 0, 0},
      {"unknown status", [&] { kvs->answerNext(KeyValueAnswer::withStatus(4711)); }, -1, 0, 0},
      {"1101", [&] { kvs->answerNext(KeyValueAnswer::withStatus(1101)); }, -2005, 0, -2004},
      {"-3", [&] { kvs->answerNext(KeyValueAnswer::withStatus(-3)); }, -2002, 10, -2002},
      {"over the value cap", [&] { kvs->setValueCap(8); }, -2002, 60, -2002},
      {"HTTP 500", [&] { server->setFault(FixtureHost::kKeyValue, "POST", "/putall", FixtureFault::withStatus(500)); },
       -1, 0, 0, true},
      {"garbage", [&] { server->setFault(FixtureHost::kKeyValue, "POST", "/putall", FixtureFault::garbage()); }, -1, 0,
       0, true},
      {"truncated", [&] { server->setFault(FixtureHost::kKeyValue, "POST", "/putall", FixtureFault::truncatedAt(20)); },
       -1, 0, 0, true},
      {"dropped", [&] { server->setFault(FixtureHost::kKeyValue, "POST", "/putall", FixtureFault::drop()); }, -1, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    controller = QVCloudSyncController::create();
    controller->setDefaultDomain(kKeyValueDomain);
    controller->setDefaultGetURL(NSURL::URLWithString(kGet));
    controller->setDefaultSetURL(NSURL::URLWithString(kSet));
    kvs->setValueCap(256 * 1024);
    kvs->setWriteLimit(0, 60);
    server->clearFaults();
    c.arrange();
    auto p = std::make_shared<CloudSyncTestProcessor>(false);
    p->data.insert("k", KeyValueFixture::nodeValue(QStringLiteral("a value of some length"), 2, false));
    auto end = run(p, 2, {"k"});
    EXPECT_FALSE(end.success);
    EXPECT_EQ(codeOf(end), c.code);
    if (c.retry > 0) {
      EXPECT_NEAR(retryOf(end), c.retry, 0.5);
    }
    EXPECT_EQ(bool(kvs->entry(kStudent, kKeyValueDomain, "k")), c.stored);
    kvs->wipe(kStudent);
    // The queue moves on (or stays clamped).
    end = run(p, 1, {"k"});
    EXPECT_EQ(codeOf(end), c.next);
    EXPECT_TRUE(controller->isEnabled());
  }
  // The write limit's back-off is the rest of its window.
  server->clearFaults();
  kvs->setWriteLimit(1, 120);
  controller = QVCloudSyncController::create();
  controller->setDefaultDomain(kKeyValueDomain);
  controller->setDefaultSetURL(NSURL::URLWithString(kSet));
  processor->data.insert("w", "1");
  processor->data.insert("w2", "2");
  EXPECT_TRUE(run(processor, 2, {"w"}).success);
  advance(20);
  const auto limited = run(processor, 2, {"w2"});
  EXPECT_EQ(codeOf(limited), -2002);
  EXPECT_NEAR(retryOf(limited), 100, 1);
  EXPECT_FALSE(kvs->entry(kStudent, kKeyValueDomain, "w2"));
}

TEST_F(QVCloudSyncControllerTest, KillSwitchOf511) {
  struct Case {
    const char *path;
    qint32 type;
  } cases[] = {{"/getall", 1}, {"/putall", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    controller = QVCloudSyncController::create();
    controller->setDefaultDomain(kKeyValueDomain);
    controller->setDefaultGetURL(NSURL::URLWithString(kGet));
    controller->setDefaultSetURL(NSURL::URLWithString(kSet));
    server->setFault(FixtureHost::kKeyValue, "POST", QString::fromLatin1(c.path),
                     FixtureFault::withStatus(511, "<plist><dict/></plist>").once());
    processor->data.insert("k", "v");
    const auto end = run(processor, c.type, {"k"});
    EXPECT_EQ(codeOf(end), -2005);
    EXPECT_FALSE(controller->isEnabled());
    EXPECT_TRUE(controller->clampsController().isNetworkingBlocked());
    EXPECT_EQ(codeOf(run(processor, 1, {"k"})), -2006);
    // Enabling again still meets the year-long block.
    controller->setEnabled(true);
    EXPECT_EQ(codeOf(run(processor, 1, {"k"})), -2004);
    advance(QVCloudSyncClampsController::kNetworkingBlock + 1);
    EXPECT_TRUE(run(processor, 1, {"k"}).success);
  }
}

TEST_F(QVCloudSyncControllerTest, WipeOnTheServer) {
  // The client holds values and versions; the server's account is wiped.
  const QString key = "ED-ASMT-12162011-1-a1";
  processor->data.insert(key, KeyValueFixture::nodeValue(true, 2, false));
  ASSERT_TRUE(run(processor, 2, {key}).success);
  kvs->putPayload(kSecond, key, "kept");
  const QString before = processor->versions.value(key);
  kvs->wipe(kStudent);

  struct Step {
    const char *name;
    qint32 type;
    size_t merges; // merges after the step
    bool stored;   // the server holds the key afterwards
  } steps[] = {
      {"GET answers nothing; nothing local is removed", 1, 1, false},
      {"SET with the old version is stored afresh", 2, 2, true},
      {"GET after it has nothing new", 1, 2, true},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(run(processor, s.type, {key}).success);
    EXPECT_EQ(processor->mergesCopy().size(), s.merges);
    EXPECT_EQ(processor->data.contains(key), true);
    EXPECT_EQ(bool(kvs->entry(kStudent, kKeyValueDomain, key)), s.stored);
  }
  // Under the new epoch: no version from before matches again; the other account kept its value.
  EXPECT_NE(kvs->entry(kStudent, kKeyValueDomain, key)->version.section('-', 0, 0),
            before.section('-', 0, 0));
  EXPECT_EQ(KeyValueFixture::payloadOf(kvs->entry(kSecond, kKeyValueDomain, key)->value).toString(), "kept");
}

TEST_F(QVCloudSyncControllerTest, ValuesThatDoNotRead) {
  kvs->put(kStudent, kKeyValueDomain, "R-06132010-2-raw", "not a DEFLATE stream");
  kvs->putPayload(kStudent, "R-06132010-2-newer", QVariantList{}, 5);
  ASSERT_TRUE(run(processor, 1, {"R-06132010-2-raw", "R-06132010-2-newer"}).success);
  for (const auto &m : processor->mergesCopy()) {
    SCOPED_TRACE(qPrintable(m.key));
    if (m.key.endsWith("raw")) {
      EXPECT_FALSE(m.data); // cannot be inflated: nil data
    } else {
      ASSERT_TRUE(m.data);
      AEAnnotationCloudSyncNode node(m.key, m.version, *m.data);
      EXPECT_FALSE(node.objectValue().isValid());
      EXPECT_TRUE(AEAnnotationCloudSyncNode::globalAnnotationsKeyForAssetID("newer").isNull());
    }
  }
  EXPECT_EQ(processor->mergesCopy().size(), 2u);
}

TEST_F(QVCloudSyncControllerTest, DelayOnTheVirtualClock) {
  server->setFault(FixtureHost::kKeyValue, "POST", "/getall", FixtureFault::delay(30).once());
  controller->scheduleGetTransactionWithKeys({"k"}, processor);
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  EXPECT_EQ(processor->endCount(), 0u);
  EXPECT_FALSE(controller->isIdle());
  advance(30);
  ASSERT_TRUE(runUntil([&] { return processor->endCount() == 1; }, 0));
  EXPECT_TRUE(processor->endsCopy()[0].success);
}

TEST_F(QVCloudSyncControllerTest, SwitchesAndChecks) {
  struct Case {
    const char *name;
    std::function<QVCloudSyncTransactionPtr()> make;
    NSInteger code;
  } cases[] = {
      {"no URL",
       [&] {
         auto t = std::make_shared<QVCloudSyncTransaction>(1, kKeyValueDomain, NSURL(), QStringList{"k"});
         t->setProcessor(processor);
         return t;
       },
       -3001},
      {"no domain",
       [&] {
         auto t = std::make_shared<QVCloudSyncTransaction>(1, QString(), NSURL::URLWithString(kGet), QStringList{"k"});
         t->setProcessor(processor);
         return t;
       },
       -3002},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = processor->endCount();
    controller->scheduleTransaction(c.make());
    ASSERT_TRUE(runUntil([&] { return processor->endCount() > before; }, 0));
    EXPECT_EQ(codeOf(processor->endsCopy().back()), c.code);
  }

  // The delegate refuses: -4002 and no further resolution.
  delegate->allowsScheduling = false;
  EXPECT_EQ(codeOf(run(processor, 1, {"k"})), -4002);
  delegate->allowsScheduling = true;

  // Disabled: refused at once; pending ones are cancelled; enabling again runs what is scheduled.
  controller->setEnabled(false);
  EXPECT_EQ(codeOf(run(processor, 1, {"k"})), -2006);
  server->setFault(FixtureHost::kKeyValue, "POST", "/getall", FixtureFault::delay(10).once());
  controller->setEnabled(true);
  controller->scheduleGetTransactionWithKeys({"k"}, processor);
  controller->scheduleGetTransactionWithKeys({"k", "l"}, processor);
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  const size_t before = processor->endCount();
  controller->setEnabled(false);
  ASSERT_TRUE(runUntil([&] { return processor->endCount() == before + 2; }, 0));
  for (size_t i = before; i < before + 2; ++i)
    EXPECT_EQ(codeOf(processor->endsCopy()[i]), -2006);
  advance(10); // the cancelled request's answer goes nowhere
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 0; }, 0));
  controller->setEnabled(true);
  EXPECT_TRUE(run(processor, 1, {"k"}).success);

  // A new GET URL resets the clamps; the same one does not.
  controller->clampsController().backOffForTimeInterval(100);
  controller->setDefaultGetURL(NSURL::URLWithString(kGet));
  EXPECT_EQ(codeOf(run(processor, 1, {"k"})), -2002);
  controller->setDefaultGetURL(NSURL::URLWithString(kGet + "?v=2"));
  EXPECT_TRUE(run(processor, 1, {"k"}).success);

  // A cancelled transaction hears -4001.
  server->setFault(FixtureHost::kKeyValue, "POST", "/getall", FixtureFault::delay(10).once());
  const auto t = controller->scheduleGetTransactionWithKeys({"k"}, processor);
  ASSERT_TRUE(runUntil([&] { return server->pendingCount() == 1; }, 0));
  const size_t count = processor->endCount();
  controller->cancelScheduledTransaction(t);
  ASSERT_TRUE(runUntil([&] { return processor->endCount() == count + 1; }, 0));
  EXPECT_EQ(codeOf(processor->endsCopy().back()), -4001);
  advance(10);
  waitForOtherThreads();
  EXPECT_EQ(processor->endCount(), count + 1);
}

TEST_F(QVCloudSyncControllerTest, StoreAccountsAndOptIn) {
  auto optIn = std::make_shared<CloudSyncTestProcessor>(true);
  auto defaults = NSUserDefaults::standardUserDefaults();

  // First sync: no accepted account, -1001; the default retry accepts the signed-in account and
  // goes on without a sign-in.
  auto end = run(optIn, 1, {"k"});
  EXPECT_EQ(codeOf(end), -1001);
  ASSERT_TRUE(runUntil([&] { return optIn->endCount() == 2; }, 0));
  EXPECT_TRUE(optIn->endsCopy().back().success);
  EXPECT_EQ(defaults->stringForKey("QVCloudSync.LastDsid"), "4242");
  EXPECT_EQ(defaults->stringForKey("QVCloudSync.LastDsidText"), "student@lumora.test");
  EXPECT_EQ(accounts->promptCount(), 0);

  // Another account signed in: -1003 with both names; retry accepts it and signs in.
  advance(61);
  const auto second = secondStoreFixtureAccount();
  auto account = std::make_shared<KSAccount>(second.dsid, second.name);
  accounts->switchTo(account, second.token);
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, account, second.token);
  kvs->putPayload(kSecond, "k", "second's");
  end = run(optIn, 1, {"k"});
  EXPECT_EQ(codeOf(end), -1003);
  EXPECT_EQ(end.error->userInfo().value(QVCloudSyncPreviousStoreAccountKey).toString(), "student@lumora.test");
  EXPECT_EQ(end.error->userInfo().value(QVCloudSyncCurrentStoreAccountKey).toString(), "student2@lumora.test");
  ASSERT_TRUE(runUntil([&] { return optIn->endCount() == 4; }, 0));
  EXPECT_TRUE(optIn->endsCopy().back().success);
  EXPECT_EQ(accounts->promptCount(), 1);
  EXPECT_EQ(defaults->stringForKey("QVCloudSync.LastDsid"), "4343");
  EXPECT_EQ(optIn->mergesCopy().back().version, kvs->entry(kSecond, kKeyValueDomain, "k")->version);

  // Signed out: -1002 with the accepted name.
  advance(61);
  accounts->switchTo(nullptr);
  accounts->setNextAnswer(KSAuthenticateResponseTypeCancelled);
  end = run(optIn, 1, {"k"});
  EXPECT_EQ(codeOf(end), -1002);
  EXPECT_EQ(end.error->userInfo().value(QVCloudSyncPreviousStoreAccountKey).toString(), "student2@lumora.test");
  // The default retry signs in; the user cancels: -1005 and opt-in syncs pause for a day.
  ASSERT_TRUE(runUntil([&] { return optIn->endCount() == 6; }, 0));
  EXPECT_EQ(codeOf(optIn->endsCopy().back()), -1005);
  ASSERT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
  accounts->switchTo(account, second.token);
  end = run(optIn, 1, {"k"});
  EXPECT_EQ(codeOf(end), -2003);
  EXPECT_NEAR(retryOf(end), 86400, 1);
  // One that needs no opt-in goes on (signing in, as the last request left it).
  advance(2);
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, account, second.token);
  EXPECT_TRUE(run(processor, 1, {"k"}).success);
}

TEST_F(QVCloudSyncControllerTest, ExpiredSessionSignsInAgain) {
  // A stale token answers -4: the same transaction goes again with a sign-in.
  const auto student = defaultStoreFixtureAccount();
  auto account = std::make_shared<KSAccount>(student.dsid, student.name);
  accounts->switchTo(account, "stale-token");
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, account, student.token);
  kvs->putPayload(kStudent, "k", 1);
  EXPECT_TRUE(run(processor, 1, {"k"}).success);
  EXPECT_EQ(accounts->promptCount(), 1);
  const auto gets = kvsRequests("/getall");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].status, -4);
  EXPECT_EQ(gets[1].status, 0);

  // Still refused after signing in: the session-expired error, not another sign-in at once; its
  // default retry meets the one-second gap between sign-ins and ends there.
  kvs->setSessionExpired(kStudent, true);
  const auto end = run(processor, 1, {"k"});
  EXPECT_EQ(codeOf(end), -1004);
  EXPECT_EQ(codeOf(processor->endsCopy().back()), -2003);
  EXPECT_EQ(accounts->promptCount(), 2);
}

namespace {

// Resolves failures through the generic handles, as the application's delegate does.
class HandlingControllerDelegate : public QVCloudSyncControllerDelegate {
public:
  bool transactionDidFailWithError(QVCloudSyncController &controller, const QVCloudSyncErrorPtr &error) override {
    if (!handler->canHandleError(error)) return false;
    handler->handleError(error, controller.shared_from_this(),
                         [this](QVCloudSyncErrorHandle &, bool resolved) { outcomes.push_back(resolved); });
    return true;
  }
  std::shared_ptr<QVCloudSyncErrorHandler> handler = QVCloudSyncErrorHandler::initWithGenericHandles();
  std::vector<bool> outcomes;
};

UIAlertViewPtr QVCloudSyncControllerTest_findAlert(const UIViewPtr &view) {
  if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view); alert && alert->isVisible()) return alert;
  for (const auto &subview : view->subviews())
    if (auto alert = QVCloudSyncControllerTest_findAlert(subview)) return alert;
  return nullptr;
}

} // namespace

TEST_F(QVCloudSyncControllerTest, AccountAlertsResolveThroughTheController) {
  NSLocalizedStringSetMainTableForTesting({{"Bookmark_Sync_Dsid_Mismatch", "Synced as %@; now %@."},
                                           {"Dsid_Bookmark_Sync_Message", "Another account is signed in."},
                                           {"Bookmark_Sync_Button_Sync", "Sync"},
                                           {"Bookmark_Sync_Button_DontSync", "Don't Sync"}});
  auto handling = std::make_shared<HandlingControllerDelegate>();
  controller->setDelegate(handling);
  auto optIn = std::make_shared<CloudSyncTestProcessor>(true);
  auto &auth = controller->authenticationController();
  const auto second = secondStoreFixtureAccount();
  auto shownAlert = [] {
    const auto window = _UIAlertWindow::current();
    return window ? QVCloudSyncControllerTest_findAlert(window) : nullptr;
  };
  auto tap = [&](NSInteger index) {
    const auto alert = shownAlert();
    ASSERT_TRUE(alert);
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(index));
    advance(1);
  };

  struct Case {
    const char *name;
    NSInteger button;
    bool resolved;
    bool synced;
  } cases[] = {{"Sync", 1, true, true}, {"Don't Sync", 0, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    advance(61);
    auth.setAcceptedDSID(QString::number(second.dsid));
    auth.setAcceptedDSIDText(second.name);
    accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, accounts->activeAccount(), "token-4242");
    const size_t before = optIn->endCount();
    controller->scheduleGetTransactionWithKeys({"k"}, optIn);
    ASSERT_TRUE(runUntil([&] { return shownAlert() != nullptr; }, 0));
    const auto alert = shownAlert();
    EXPECT_EQ(alert->message(), "Synced as student2@lumora.test; now student@lumora.test.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Don't Sync");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Sync");
    tap(c.button);
    ASSERT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
    EXPECT_EQ(handling->outcomes.back(), c.resolved);
    const auto ends = optIn->endsCopy();
    EXPECT_EQ(codeOf(ends.at(before)), -1003);
    EXPECT_EQ(ends.size(), before + (c.synced ? 2 : 1));
    EXPECT_EQ(auth.acceptedDSID(), c.synced ? "4242" : "4343");
  }

  // Without both names the mismatch alert says the alternative message.
  const auto handle = QVCloudSyncErrorHandler::storeAccountMismatchHandle();
  handle->handleError(QVCloudSyncError::storeAccountMismatchErrorWithPreviousStoreAccountText(QString(), "b", nullptr),
                      nullptr);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), "Another account is signed in.");
  tap(0);
  EXPECT_FALSE(shownAlert());

  // A block handle runs its block and completes as resolved.
  auto block = std::make_shared<QVBlockCloudSyncErrorHandle>();
  int runs = 0;
  std::optional<bool> resolved;
  block->setErrorResolutionBlock([&] { ++runs; });
  block->setCompletionBlock([&](QVCloudSyncErrorHandle &, bool r) { resolved = r; });
  block->handleError(QVCloudSyncError::unknownErrorWithTransaction(nullptr), controller);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(resolved, true);
  NSLocalizedStringSetMainTableForTesting({});
}

TEST_F(QVCloudSyncControllerTest, KeyValueStoreOfRawData) {
  auto store = std::make_shared<QVCloudSyncKeyValueStore>(controller);
  store->setDomain("com.zelvar.lumora.thumb");
  // Told on the controller's thread: the count is published last, so the test reads the rest after it.
  struct Outcome {
    std::atomic<int> calls = 0;
    bool success = false;
    std::optional<QVCloudSyncKeyValues> values;
  };
  auto outcome = std::make_shared<Outcome>();
  auto record = [outcome](bool success, const std::optional<QVCloudSyncKeyValues> &values) {
    outcome->success = success;
    outcome->values = values;
    ++outcome->calls;
  };
  auto wait = [&](int calls) {
    EXPECT_TRUE(runUntil([&] { return outcome->calls == calls; }, 0));
    EXPECT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
  };
  // The thumbnail domain is an opt-in one: the student is the accepted account.
  controller->authenticationController().resetAcceptedCredentials();

  store->setDataForKey(QByteArray("jpeg bytes"), "QVAV~u1~12.50", record);
  wait(1);
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->values, (QVCloudSyncKeyValues{{"QVAV~u1~12.50", "jpeg bytes"}}));
  const auto stored = kvs->entry(kStudent, "com.zelvar.lumora.thumb", "QVAV~u1~12.50");
  ASSERT_TRUE(stored);
  EXPECT_EQ(NSDataCompression::inflateRaw(stored->value, 1 << 20), QByteArray("jpeg bytes"));

  store->dataForKeys({"QVAV~u1~12.50", "QVAV~none~1.00"}, record);
  wait(2);
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->values, (QVCloudSyncKeyValues{{"QVAV~u1~12.50", "jpeg bytes"}}));
  // A key the server does not answer: YES and no values.
  store->dataForKey("QVAV~none~1.00", record);
  wait(3);
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->values, std::nullopt);

  // Another writer's newer value: the SET goes once more with the server's version.
  const QString theirs = kvs->put(kStudent, "com.zelvar.lumora.thumb", "QVAV~u1~12.50", "x");
  kvs->clearRequests();
  store->setDataForKey(QByteArray("newer"), "QVAV~u1~12.50", record);
  wait(4);
  EXPECT_TRUE(outcome->success);
  ASSERT_EQ(kvs->requests().size(), 2u);
  EXPECT_EQ(kvs->requests()[1].keys.at(0).toMap().value("since-version").toString(), theirs);

  // Without a domain of its own, the controller's.
  auto plain = std::make_shared<QVCloudSyncKeyValueStore>(controller);
  plain->setDataForKey(QByteArray("d"), "k", record);
  wait(5);
  EXPECT_TRUE(kvs->entry(kStudent, kKeyValueDomain, "k"));

  // A clamp with retry seconds is retried after them (and a hundredth), a few times at most.
  kvs->answerNext(KeyValueAnswer::withStatus(1197, 2));
  store->dataForKey("QVAV~u1~12.50", record);
  ASSERT_TRUE(runUntil([&] { return kvs->requests().size() == 4u; }, 0));
  ASSERT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
  advance(2.0);
  waitForOtherThreads();
  EXPECT_EQ(outcome->calls.load(), 5);
  advance(0.05);
  wait(6);
  EXPECT_TRUE(outcome->success);

  KeyValueAnswer always = KeyValueAnswer::withStatus(1197, 1);
  always.times = -1;
  kvs->answerNext(always);
  kvs->clearRequests();
  store->dataForKey("QVAV~u1~12.50", record);
  for (int i = 0; i < 10 && outcome->calls == 6; ++i) {
    ASSERT_TRUE(runUntil([&] { return controller->isIdle(); }, 0));
    advance(1.5);
    waitForOtherThreads();
  }
  wait(7);
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(kvs->requests().size(), size_t(1 + QVCloudSyncKeyValueStore::kMaximumClampRetries));

  // A networking block (no retry seconds) completes NO at once.
  controller->clampsController().setNetworkingBlocked();
  store->dataForKey("QVAV~u1~12.50", record);
  wait(8);
  EXPECT_FALSE(outcome->success);
}
