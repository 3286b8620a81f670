#pragma once
// What the store tests share: the fixture server with the store's routes, a fake account signed
// in as the fixture's student, and a delegate that records every outcome of a store request.

#include "FakeStoreAccounts.h"
#include "FixtureServer.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "StoreFixtureRoutes.h"

#include "Store/KSURLConnectionRequest.h"
#include "Store/KSVCookieStorage.h"
#include "SystemConfiguration/SCNetworkReachability.h"

#include <QFile>

#include <algorithm>
#include <mutex>

#include <sys/stat.h>

namespace lumora::test {

// The file's mode bits as the system keeps them.
inline unsigned modeOf(const QString &path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

class RecordingStoreDelegate : public KSURLConnectionRequestDelegate {
public:
  void didReceiveResponse(const KSURLConnectionRequestPtr &, const KSURLConnectionResponsePtr &r) override {
    std::lock_guard lock(mutex);
    ++responses;
    response = r;
  }
  void requestDidFinish(const KSURLConnectionRequestPtr &) override {
    std::lock_guard lock(mutex);
    ++finishes;
  }
  void didFailWithError(const KSURLConnectionRequestPtr &, const NSErrorPtr &e) override {
    std::lock_guard lock(mutex);
    ++failures;
    error = e;
  }
  int outcomes() const {
    std::lock_guard lock(mutex);
    return finishes + failures;
  }

  mutable std::mutex mutex;
  int responses = 0, finishes = 0, failures = 0;
  KSURLConnectionResponsePtr response;
  NSErrorPtr error;
};

// The fixture server with the store's routes, through which every load goes.
class StoreServerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::setNetworkStatus(1);
    server = std::make_unique<FixtureServer>();
    server->useForURLLoading();
    addStoreRoutes(*server);
    KSVCookieStorage::sharedStorage().removeAllCookies();
  }
  void TearDown() override {
    server.reset();
    LumoraTest::TearDown();
  }

  // Starts the request and runs until its first outcome, then a little longer to see any second.
  std::shared_ptr<RecordingStoreDelegate> send(const KSURLConnectionRequestPtr &request) {
    auto delegate = std::make_shared<RecordingStoreDelegate>();
    request->setDelegate(delegate);
    EXPECT_TRUE(request->start());
    EXPECT_TRUE(runUntil([&] { return delegate->outcomes() > 0; }, 0));
    waitForOtherThreads();
    return delegate;
  }
  std::shared_ptr<RecordingStoreDelegate> send(const KSURLRequestProperties &properties) {
    return send(std::make_shared<KSURLConnectionRequest>(properties));
  }
  // Drains every queue until all are empty at once: while one drains, the main queue runs and may
  // queue more work on another that was already empty.
  bool drainQueues(const std::vector<NSOperationQueuePtr> &queues) {
    const auto allEmpty = [&] {
      processEvents();
      return std::all_of(queues.begin(), queues.end(), [](const auto &q) { return q->operationCount() == 0; });
    };
    for (int round = 0; round < 100; ++round) {
      for (const auto &queue : queues)
        if (!drainQueue(*queue)) return false;
      if (allEmpty()) return true;
    }
    ADD_FAILURE() << "the queues never became empty together";
    return false;
  }
  static KSMutableURLRequestProperties storeProperties(const QString &url) {
    KSMutableURLRequestProperties p(NSURL::URLWithString(url));
    p.setCorvaneStoreRequest(true);
    return p;
  }

  std::unique_ptr<FixtureServer> server;
};

// ... with the fixture's student signed in through the fake account store.
class StoreTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    const auto student = defaultStoreFixtureAccount();
    accounts->switchTo(std::make_shared<KSAccount>(student.dsid, student.name), student.token);
  }

  ScopedFake<FakeStoreAccounts> accounts;
};

} // namespace lumora::test
