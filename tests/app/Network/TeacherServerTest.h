#pragma once
// What the teacher web API tests share: the fixture server with the store's and the teacher's
// routes, the store signed in as the fixture's teacher, a fresh teacher session, and a recorder of
// the outcomes of a teacher request.

#include "FakeCredentialStorage.h"
#include "StoreFixtureTest.h"
#include "TeacherFixtureRoutes.h"

#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDSharedService.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRTeacherDAO.h"

#include <functional>
#include <mutex>

namespace lumora::test {

// Every outcome of a teacher request, with the thread it came on.
struct RESTOutcome {
  void record(const KSURLConnectionResponsePtr &r, const NSErrorPtr &e) {
    std::lock_guard lock(mutex);
    ++calls;
    onMainThread = NSThread::isMainThread();
    response = r;
    error = e;
  }
  int count() const {
    std::lock_guard lock(mutex);
    return calls;
  }
  qint64 status() const { return response ? response->statusCode() : 0; }

  mutable std::mutex mutex;
  int calls = 0;
  bool onMainThread = false;
  KSURLConnectionResponsePtr response;
  NSErrorPtr error;
};

// The bootstrap properties, then the signed-in teacher woken, as a login leaves the session;
// `runUntil` is the test's own (no clock step). Null when the wake gave nothing.
inline LMRWakeResponsePtr wakeTheSignedInTeacher(const std::function<bool(const std::function<bool()> &)> &runUntil) {
  bool fetched = false;
  LMRGeneralDAO::fetchPropertiesWithCompletionHandler(
      [&](const std::optional<QVariantMap> &, const NSErrorPtr &) { fetched = true; });
  if (!runUntil([&] { return fetched; })) return nullptr;
  LMRWakeResponsePtr wake;
  bool woke = false;
  LMRTeacherDAO::wakeTeacherWithCompletionHandler([&](const LMRWakeResponsePtr &w, const NSErrorPtr &) {
    wake = w;
    woke = true;
  });
  if (!runUntil([&] { return woke; })) return nullptr;
  return wake;
}

class TeacherServerTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    teachers = server->scenario().teachers();
    auto storeAccounts = teachers->storeAccounts();
    storeAccounts.push_back(defaultStoreFixtureAccount());
    addStoreRoutes(*server, storeAccounts);
    addTeacherRoutes(*server, teachers);
    teacher = defaultTeacherFixtureAccount();
    accounts->switchTo(std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), teacher.store.token);
    EDSharedService<EDStoreAccountController>::set(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
  }
  void TearDown() override {
    LMRQXSession::setSharedInstance(nullptr);
    EDSharedService<EDStoreAccountController>::set(nullptr);
    StoreServerTest::TearDown();
  }

  // The teacher signed in before: the token of a login the fixture knows is kept, as a login keeps it.
  QByteArray startSession() {
    const QByteArray token = teachers->issueToken(teacher.store.dsid);
    LMRDefaultsTeacherStatus::setTeacher(true);
    LMRDefaultsTeacherStatus::setAccountID(QString::number(teacher.store.dsid));
    EXPECT_TRUE(LMRTeacherSessionData::setQxauth(QString::fromLatin1(token)));
    return token;
  }

  using StoreServerTest::send;
  // Starts the request and runs until its outcome, then a little longer to see any second one.
  std::shared_ptr<RESTOutcome> send(const LMRRESTRequestPtr &request) {
    auto outcome = std::make_shared<RESTOutcome>();
    request->startWithConnectionResponseBlock(
        [outcome](const KSURLConnectionResponsePtr &r, const NSErrorPtr &e) { outcome->record(r, e); });
    EXPECT_TRUE(runUntil([&] { return outcome->count() > 0; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(outcome->count(), 1);
    return outcome;
  }

  std::shared_ptr<TeacherFixture> teachers;
  TeacherFixtureAccount teacher;
  ScopedFake<FakeStoreAccounts> accounts;
  ScopedFake<FakeCredentialStorage> credentials;
};

} // namespace lumora::test
