#include "CloudSyncTestProcessor.h"
#include "LumoraTest.h"

#include "CloudSync/QVCloudSyncClampsController.h"
#include "CloudSync/QVCloudSyncError.h"

using namespace lumora::test;

namespace {

QVCloudSyncTransactionPtr transaction(qint32 type, QStringList keys, QVCloudSyncTransactionProcessingPtr processor) {
  auto t = std::make_shared<QVCloudSyncTransaction>(type, QStringLiteral("com.zelvar.paginet"),
                                                    NSURL::URLWithString(QStringLiteral("https://kvs.lumora.test/getall")),
                                                    std::move(keys));
  t->setProcessor(std::move(processor));
  return t;
}

struct Verdict {
  bool allowed;
  NSInteger code;
  double retry;
};

Verdict check(QVCloudSyncClampsController &clamps, const QVCloudSyncTransactionPtr &t) {
  QVCloudSyncErrorPtr error;
  const bool allowed = clamps.canScheduleTransaction(t, &error);
  return {allowed, error ? error->code() : 0, error ? error->retrySeconds() : 0};
}

} // namespace

class QVCloudSyncClampsControllerTest : public LumoraTest {
protected:
  QVCloudSyncClampsController clamps;
  std::shared_ptr<CloudSyncTestProcessor> optIn = std::make_shared<CloudSyncTestProcessor>(true);
  std::shared_ptr<CloudSyncTestProcessor> noOptIn = std::make_shared<CloudSyncTestProcessor>(false);
};

TEST_F(QVCloudSyncClampsControllerTest, TenOfAKindInThreeSeconds) {
  const auto t = transaction(2, {"a"}, noOptIn);
  EXPECT_EQ(QVCloudSyncClampsController::keyForTransaction(t), "2-CloudSyncTestProcessor-1");
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(check(clamps, t).allowed) << i;
    clamps.setTimestampForTransaction(t);
    advance(0.1);
  }
  // 1 s after the first hit: refused with the rest of the window.
  const Verdict eleventh = check(clamps, t);
  EXPECT_FALSE(eleventh.allowed);
  EXPECT_EQ(eleventh.code, QVCloudSyncErrorServerClamp);
  EXPECT_NEAR(eleventh.retry, 2.0, 1e-6);

  // Same type and processor with two keys, another type, another processor class: counted apart.
  EXPECT_TRUE(check(clamps, transaction(2, {"a", "b"}, noOptIn)).allowed);
  EXPECT_TRUE(check(clamps, transaction(1, {"a"}, noOptIn)).allowed);
  EXPECT_TRUE(check(clamps, transaction(2, {"a"}, std::make_shared<CloudSyncOtherTestProcessor>(false))).allowed);

  // Inside the window still; past it the record goes.
  advance(1.9);
  EXPECT_FALSE(check(clamps, t).allowed);
  advance(0.2);
  EXPECT_TRUE(check(clamps, t).allowed);
  EXPECT_TRUE(clamps.hitRecordForTransaction(t).isEmpty());
  clamps.setTimestampForTransaction(t);
  EXPECT_EQ(clamps.hitRecordForTransaction(t).value(kQVCloudSyncClampsControllerHitDictionaryHitsKey).toInt(), 1);
  clamps.clearTimestampForTransaction(t);
  EXPECT_TRUE(clamps.hitRecordForTransaction(t).isEmpty());
}

TEST_F(QVCloudSyncClampsControllerTest, TimedClampsInOrder) {
  const auto opt = transaction(1, {"k"}, optIn);
  const auto plain = transaction(1, {"k"}, noOptIn);
  // A processor that does not say requires the opt-in.
  EXPECT_TRUE(QVCloudSyncClampsController::requiresUserOptIn(
      transaction(1, {"k"}, std::make_shared<CloudSyncTestProcessor>(std::nullopt))));

  struct Step {
    const char *name;
    std::function<void()> act;
    double after;         // seconds then passed
    Verdict opt, plain;   // what each is told
  };
  const Step steps[] = {
      {"back-off of 30 s", [&] { clamps.backOffForTimeInterval(30); }, 5,
       {false, QVCloudSyncErrorServerClamp, 25}, {false, QVCloudSyncErrorServerClamp, 25}},
      {"a shorter one keeps the end", [&] { clamps.backOffForTimeInterval(10); }, 0,
       {false, QVCloudSyncErrorServerClamp, 25}, {false, QVCloudSyncErrorServerClamp, 25}},
      {"back-off over", [] {}, 25.5, {true, 0, 0}, {true, 0, 0}},
      {"cancelled sign-in", [&] { clamps.setUserCancelledSignIn(); }, 3600,
       {false, QVCloudSyncErrorUserClamp, 82800}, {true, 0, 0}},
      {"24 hours later", [] {}, 82800.5, {true, 0, 0}, {true, 0, 0}},
      {"account check pending", [&] { clamps.setDSIDCheckTimestamp(); }, 1000,
       {false, QVCloudSyncErrorUserClamp, 0}, {true, 0, 0}},
      {"account check resolved", [&] { clamps.clearDSIDCheckTimestamp(); }, 0, {true, 0, 0}, {true, 0, 0}},
      {"networking blocked", [&] { clamps.setNetworkingBlocked(); }, 364 * 86400.0,
       {false, QVCloudSyncErrorNetworkingBlocked, 0}, {false, QVCloudSyncErrorNetworkingBlocked, 0}},
      {"the block wins over a back-off", [&] { clamps.backOffForTimeInterval(5); }, 0,
       {false, QVCloudSyncErrorNetworkingBlocked, 0}, {false, QVCloudSyncErrorNetworkingBlocked, 0}},
      {"365 days later", [] {}, 86400.5, {true, 0, 0}, {true, 0, 0}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    advance(s.after);
    for (const auto &[t, want] : {std::pair{opt, s.opt}, std::pair{plain, s.plain}}) {
      const Verdict v = check(clamps, t);
      EXPECT_EQ(v.allowed, want.allowed);
      EXPECT_EQ(v.code, want.code);
      EXPECT_NEAR(v.retry, want.retry, 1e-3);
    }
  }
  EXPECT_FALSE(clamps.isNetworkingBlocked());
  EXPECT_EQ(clamps.networkingBlockedUntil(), 0);
}

TEST_F(QVCloudSyncClampsControllerTest, ConsentAndSignInTiming) {
  const auto t = transaction(1, {"k"}, optIn);
  EXPECT_FALSE(clamps.hasUserRecentlyAcceptedSync());
  struct Case {
    double age;
    bool recent;
  } cases[] = {{0, true}, {60, true}, {61, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.age);
    clamps.setUserAcceptedSyncTimestamp();
    advance(c.age);
    EXPECT_EQ(clamps.hasUserRecentlyAcceptedSync(), c.recent);
  }
  // The stale acceptance was cleared: it stays not recent.
  EXPECT_FALSE(clamps.hasUserRecentlyAcceptedSync());

  QVCloudSyncErrorPtr error;
  EXPECT_FALSE(clamps.hasAuthenticatedTooRecentlyForTransaction(t, &error));
  clamps.setAuthenticationRequest();
  advance(0.25);
  EXPECT_TRUE(clamps.hasAuthenticatedTooRecentlyForTransaction(t, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), QVCloudSyncErrorUserClamp);
  EXPECT_NEAR(error->retrySeconds(), 0.75, 1e-6);
  advance(0.75);
  EXPECT_FALSE(clamps.hasAuthenticatedTooRecentlyForTransaction(t, nullptr));

  // reset clears every time and record.
  clamps.setTimestampForTransaction(t);
  clamps.backOffForTimeInterval(100);
  clamps.setNetworkingBlocked();
  clamps.setUserCancelledSignIn();
  clamps.setDSIDCheckTimestamp();
  clamps.setUserAcceptedSyncTimestamp();
  clamps.reset();
  EXPECT_TRUE(check(clamps, t).allowed);
  EXPECT_FALSE(clamps.hasUserRecentlyAcceptedSync());
  EXPECT_TRUE(clamps.hitRecordForTransaction(t).isEmpty());
  EXPECT_TRUE(clamps.description().contains("backOffUntil: (unset)"));
}

TEST(QVCloudSyncErrorTest, EveryCodeAndPredicate) {
  using E = QVCloudSyncError;
  const auto t = std::make_shared<QVCloudSyncTransaction>(1, "d", NSURL(), QStringList{"k"});
  struct Case {
    QVCloudSyncErrorPtr error;
    NSInteger code;
    const char *description;
    // authentication, accounts changed, clamp, cancelled, missing information, recoverable
    bool auth, accounts, clamp, cancelled, missing, recoverable;
  } cases[] = {
      {E::unknownErrorWithTransaction(t), -1, "QVCloudSyncErrorUnknown", 0, 0, 0, 0, 0, 1},
      {E::noStoreAccountErrorWithTransaction(t), -1001, "QVCloudSyncErrorNoStoreAccount", 1, 1, 0, 0, 0, 1},
      {E::storeLoggedOutErrorWithPreviousStoreAccountText("a", t), -1002, "QVCloudSyncErrorStoreAccountLoggedOut", 1,
       0, 0, 0, 0, 1},
      {E::storeAccountMismatchErrorWithPreviousStoreAccountText("a", "b", t), -1003,
       "QVCloudSyncErrorStoreAccountMismatch", 1, 1, 0, 0, 0, 1},
      {E::storeAccountSessionExpiredWithTransaction(t), -1004, "QVCloudSyncErrorStoreAccountSessionExpired", 1, 0, 0,
       0, 0, 1},
      {E::userCancelledSignInErrorWithTransaction(t), -1005, "QVCloudSyncErrorStoreAccountUserCancelledSignedIn", 0, 0,
       0, 0, 0, 0},
      {E::userEnteredWrongCredentialsErrorWithTransaction(t), -1006,
       "QVCloudSyncErrorStoreAccountUserEnteredWrongCredentials", 0, 0, 0, 0, 0, 0},
      {E::serverClampErrorWithTransaction(t, 5), -2002, "QVCloudSyncErrorServerClamp", 0, 0, 1, 0, 0, 1},
      {E::userClampErrorWithTransaction(t, 0), -2003, "QVCloudSyncErrorUserClamp", 0, 0, 1, 0, 0, 1},
      {E::networkingBlockedErrorWithTransaction(t), -2004, "QVCloudSyncErrorNetworkingBlocked", 0, 0, 1, 0, 0, 1},
      {E::killSwitchErrorWithTransaction(t), -2005, "QVCloudSyncErrorKillSwitch", 0, 0, 0, 0, 0, 0},
      {E::cloudSyncDisabledErrorWithTransaction(t), -2006, "QVCloudSyncErrorDisabled", 0, 0, 0, 0, 0, 1},
      {E::transactionMissingURLErrorWithTransaction(t), -3001, "QVCloudSyncErrorMissingURL", 0, 0, 0, 0, 1, 1},
      {E::transactionMissingDomainErrorWithTransaction(t), -3002, "QVCloudSyncErrorMissingDomain", 0, 0, 0, 0, 1, 1},
      {E::transactionCancelledErrorWithTransaction(t), -4001, "QVCloudSyncErrorCancelled", 0, 0, 0, 1, 0, 0},
      {E::delegateCancelledErrorWithTransaction(t), -4002, "QVCloudSyncErrorDelegateCancelled", 0, 0, 0, 1, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(c.error->domain(), "QVCloudSyncErrorDomain");
    EXPECT_EQ(c.error->code(), c.code);
    EXPECT_EQ(c.error->localizedDescription(), c.description);
    EXPECT_TRUE(c.error->description().endsWith(QStringLiteral("\"%1\"").arg(c.description)));
    EXPECT_EQ(c.error->transaction(), t);
    EXPECT_EQ(c.error->isAuthenticationError(), c.auth);
    EXPECT_EQ(c.error->isAccountsChangedError(), c.accounts);
    EXPECT_EQ(c.error->isClampError(), c.clamp);
    EXPECT_EQ(c.error->isTransactionCancelledError(), c.cancelled);
    EXPECT_EQ(c.error->isTransactionMissingInformationError(), c.missing);
    EXPECT_EQ(c.error->isRecoverableError(), c.recoverable);
  }
  // Retry seconds only when not 0; account names under their keys; copies keep the code.
  EXPECT_EQ(E::serverClampErrorWithTransaction(t, 5)->retrySeconds(), 5);
  EXPECT_FALSE(E::userClampErrorWithTransaction(t, 0)->userInfo().contains(QVCloudSyncRetrySecondsKey));
  const auto mismatch = E::storeAccountMismatchErrorWithPreviousStoreAccountText("old@x", "new@x", nullptr);
  EXPECT_EQ(mismatch->previousStoreAccountKey(), "old@x");
  EXPECT_EQ(mismatch->currentStoreAccountKey(), "new@x");
  const auto copy = mismatch->copyWithTransaction(t);
  EXPECT_EQ(copy->code(), -1003);
  EXPECT_EQ(copy->transaction(), t);
  EXPECT_EQ(copy->currentStoreAccountKey(), "new@x");
}
