#include "TeacherServerTest.h"

#include "Foundation/NSBundle.h"

#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRLoginService.h"
#include "Network/LMRWakeResponse.h"
#include "Teacher/LMRTeacher.h"

#include <optional>

using namespace lumora::test;

class LMRLoginServiceTest : public TeacherServerTest {
protected:
  void SetUp() override {
    TeacherServerTest::SetUp();
    storeAccount = std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name);
    NSUserDefaults::standardUserDefaults()->setBool(true, kLMRUseStoreAuthForTeacherKey);
  }
  void TearDown() override {
    EXPECT_FALSE(service()->isLoggingIn());
    TeacherServerTest::TearDown();
  }
  void fetchProperties() {
    bool done = false;
    LMRGeneralDAO::fetchPropertiesWithCompletionHandler([&](const std::optional<QVariantMap> &, const NSErrorPtr &e) {
      EXPECT_FALSE(e);
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 0));
  }
  static const std::shared_ptr<LMRLoginService> &service() { return LMRLoginService::sharedInstance(); }

  void editTeacher(const std::function<void(TeacherFixtureAccount &)> &edit) {
    ASSERT_TRUE(teachers->editTeacher(teacher.store.dsid, edit));
  }
  // The state of signing in that way, delivered once on the main queue.
  NSUInteger loginState(bool reuse = true, double step = 0) {
    std::optional<NSUInteger> state;
    int calls = 0;
    service()->loginUsingStoredAuthToken(reuse, [&](NSUInteger s) {
      ++calls;
      state = s;
    });
    EXPECT_TRUE(runUntil([&] { return state.has_value(); }, step));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(calls, 1);
    return state.value_or(99);
  }
  int requestsTo(const QString &host, const QString &pathEnd) const {
    int n = 0;
    for (const auto &r : server->requestsTo(host))
      n += r.path.endsWith(pathEnd) ? 1 : 0;
    return n;
  }

  KSAccountPtr storeAccount;
};

TEST_F(LMRLoginServiceTest, StatesOfAStoreSignInThroughTheFixture) {
  struct Case {
    const char *name;
    std::function<void(TeacherFixtureAccount &)> edit;
    KSAuthenticateResponseType signIn;
    NSUInteger state;
    bool teacherFlag;
  } cases[] = {
      {"active teacher", {}, KSAuthenticateResponseTypeSignedIn, LMRLoginStateLoggedIn, true},
      {"sign-in cancelled", {}, KSAuthenticateResponseTypeCancelled, LMRLoginStateCancelled, false},
      {"sign-in failed", {}, KSAuthenticateResponseTypeFailed, LMRLoginStateAuthenticationFailed, false},
      {"no teacher account", [](auto &t) { t.accountState = QStringLiteral("none"); },
       KSAuthenticateResponseTypeSignedIn, LMRLoginStateNeedsColdStart, false},
      {"new terms in force", [](auto &t) { t.requiredTermsId = QStringLiteral("terms-3"); },
       KSAuthenticateResponseTypeSignedIn, LMRLoginStateNeedsNewTerms, true},
      {"no terms accepted yet", [](auto &t) { t.agreedTermsId.clear(); }, KSAuthenticateResponseTypeSignedIn,
       LMRLoginStateNeedsNewTerms, true},
      {"no terms required", [](auto &t) { t.requiredTermsId.clear(); }, KSAuthenticateResponseTypeSignedIn,
       LMRLoginStateLoggedIn, true},
      {"wake without operations", [](auto &t) { t.wakeNamesOperations = false; }, KSAuthenticateResponseTypeSignedIn,
       LMRLoginStateLoggedIn, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    teachers->reset();
    if (c.edit) editTeacher(c.edit);
    LMRQXSession::setSharedInstance(nullptr);
    LMRDefaultsTeacherStatus::setTeacher(false);
    // The store session has lapsed: the login's sign-in asks for the password.
    accounts->switchTo(storeAccount, "stale");
    accounts->setNextAnswer(c.signIn, storeAccount, teacher.store.token);
    const int prompts = accounts->promptCount();

    EXPECT_EQ(loginState(false), c.state);
    // Every interactive sign-in asks for the password.
    EXPECT_EQ(accounts->promptCount() - prompts, 1);
    EXPECT_EQ(LMRDefaultsTeacherStatus::isTeacher(), c.teacherFlag);
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    const bool signedIn = c.signIn == KSAuthenticateResponseTypeSignedIn;
    EXPECT_EQ(teachers->loginCount(), signedIn ? 1 : 0);
    if (!signedIn) continue;
    EXPECT_EQ(LMRTeacherSessionData::qxauth().toLatin1(), teachers->lastToken(teacher.store.dsid));
    ASSERT_TRUE(data->wakeResponse());
    // The profile is fetched for every account but one without a teacher account.
    EXPECT_EQ(bool(data->teacher()), c.state != LMRLoginStateNeedsColdStart);
    EXPECT_TRUE(LMRQXSession::sharedInstance()->serverConstants());
  }
}

TEST_F(LMRLoginServiceTest, AnAccountNotYetSetUpStillGetsItsProfile) {
  editTeacher([](auto &t) { t.accountState = QStringLiteral("new"); });
  // Once the wake has cleared the teacher flag the session names no person, so the pod's session
  // check would refuse the profile; the profile route answers here without it.
  server->route(
      QString::fromLatin1(FixtureHost::kTeacherPod), "GET",
      QString::fromLatin1(TeacherFixturePath::kBase) + QStringLiteral("/teachers/%1").arg(teacher.store.dsid),
      HTTPScriptedResponse::text(200, R"({"zelvarId":5150,"firstName":"Ada","lastName":"Lumen"})", "application/json"));
  LMRDefaultsTeacherStatus::setTeacher(true);
  accounts->switchTo(storeAccount, "stale");
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, storeAccount, teacher.store.token);

  EXPECT_EQ(loginState(false), LMRLoginStateNeedsColdStart);
  EXPECT_FALSE(LMRDefaultsTeacherStatus::isTeacher());
  const auto stored = LMRQXSession::sharedInstance()->teacherSessionData()->teacher();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->firstName(), "Ada");
}

TEST_F(LMRLoginServiceTest, AWakeWithoutOperationsLeavesThePodDefaults) {
  editTeacher([](auto &t) {
    t.wakeNamesOperations = false;
    t.podId = 1;
  });
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, storeAccount, teacher.store.token);
  ASSERT_EQ(loginState(false), LMRLoginStateLoggedIn);
  const auto urls = LMRQXSession::sharedInstance()->bootstrapUrls();
  ASSERT_TRUE(urls->courses());
  EXPECT_EQ(urls->courses()->url(), teacherPodFixtureURL(1, QStringLiteral("/courses")));
  EXPECT_EQ(urls->teacher()->url(), teacherPodFixtureURL(1, QStringLiteral("/teachers/%1").arg(teacher.store.dsid)));
}

TEST_F(LMRLoginServiceTest, AStoredTokenOfThisAccountIsReusedWithoutAPrompt) {
  const QByteArray token = startSession();
  const int logins = teachers->loginCount();

  EXPECT_EQ(loginState(), LMRLoginStateLoggedIn);
  EXPECT_EQ(accounts->promptCount(), 0);
  EXPECT_EQ(teachers->loginCount(), logins);
  // The bootstrap operations were not known yet: the properties come before the wake.
  const auto requests = server->requests();
  auto at = [&](const char *end) {
    for (std::size_t i = 0; i < requests.size(); ++i)
      if (requests[i].path.endsWith(QLatin1String(end))) return int(i);
    return -1;
  };
  ASSERT_GE(at("/properties/"), 0);
  EXPECT_LT(at("/properties/"), at("/wake"));
  EXPECT_EQ(LMRTeacherSessionData::qxauth().toLatin1(), token);
}

TEST_F(LMRLoginServiceTest, ATokenThatNoLongerWorksFallsBackToOneSignIn) {
  startSession();
  teachers->endSessions(teacher.store.dsid);
  const int logins = teachers->loginCount();
  accounts->switchTo(storeAccount, "stale");
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, storeAccount, teacher.store.token);

  EXPECT_EQ(loginState(), LMRLoginStateLoggedIn);
  EXPECT_EQ(accounts->promptCount(), 1);
  EXPECT_EQ(teachers->loginCount() - logins, 1);
  EXPECT_EQ(requestsTo(QString::fromLatin1(FixtureHost::kTeacher), QStringLiteral("/wake")), 2);
}

TEST_F(LMRLoginServiceTest, ATokenOfAnotherStoreAccountIsNotReused) {
  startSession();
  // Another store account signs in on the device; the teacher's token stays with the teacher.
  auto other = teacher;
  other.store.dsid = 6160;
  other.store.name = QStringLiteral("other@lumora.test");
  other.store.token = "token-6160";
  teachers->addTeacher(other);
  addStoreRoutes(*server, teachers->storeAccounts());
  const auto otherAccount = std::make_shared<KSAccount>(other.store.dsid, other.store.name);
  ASSERT_TRUE(EDStoreAccountController::sharedInstance()->isLoggedIn()); // follows the switch
  accounts->switchTo(otherAccount, other.store.token);
  processEvents();
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, otherAccount, other.store.token);
  const int logins = teachers->loginCount();

  EXPECT_EQ(loginState(), LMRLoginStateLoggedIn);
  EXPECT_EQ(accounts->promptCount(), 0); // the other account's store session is good
  EXPECT_EQ(teachers->loginCount() - logins, 1);
  EXPECT_EQ(LMRTeacherSessionData::qxauth().toLatin1(), teachers->lastToken(other.store.dsid));
}

TEST_F(LMRLoginServiceTest, ASecondLoginWhileOneRunsIsCancelled) {
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, storeAccount, teacher.store.token);
  std::vector<NSUInteger> states;
  service()->loginUsingStoredAuthToken(false, [&](NSUInteger s) { states.push_back(s); });
  EXPECT_TRUE(service()->isLoggingIn());
  service()->login([&](NSUInteger s) { states.push_back(s); });
  EXPECT_TRUE(states.empty()); // delivered on the main queue, never inside the call
  EXPECT_TRUE(runUntil([&] { return states.size() == 2; }, 0));
  EXPECT_EQ(states, (std::vector<NSUInteger>{LMRLoginStateCancelled, LMRLoginStateLoggedIn}));
}

TEST_F(LMRLoginServiceTest, FailuresAfterTheSignInBecomeErrorsWithTheirMessage) {
  const QString communication = QStringLiteral("There was an error communicating with Lumora");
  const QString teacherPath =
      QString::fromLatin1(TeacherFixturePath::kBase) + QStringLiteral("/teachers/%1").arg(teacher.store.dsid);
  struct Case {
    const char *name;
    QString host, method, path;
    FixtureFault fault;
    double step;
    QString message;
  } cases[] = {
      {"wake fails", QString::fromLatin1(FixtureHost::kTeacher), "GET",
       QString::fromLatin1(TeacherFixturePath::kBase) + QStringLiteral("/wake"),
       teacherFault(TeacherErrorScenario::ServerError), 0, communication},
      {"profile times out", QString::fromLatin1(FixtureHost::kTeacherPod), "GET", teacherPath, FixtureFault::delay(120),
       5, communication},
      {"profile not found",
       QString::fromLatin1(FixtureHost::kTeacherPod),
       "GET",
       teacherPath,
       teacherFault(TeacherErrorScenario::NotFound),
       0,
       {}},
  };
  fetchProperties();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    server->setFault(c.host, c.method.toLatin1(), c.path, c.fault);
    startSession();
    std::optional<LMRLoginStatusPtr> status;
    NSErrorPtr error;
    service()->finishLoggingInWithAccountID(qulonglong(teacher.store.dsid),
                                            [&](const LMRLoginStatusPtr &s, const NSErrorPtr &e) {
                                              status = s;
                                              error = e;
                                            });
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }, c.step));
    ASSERT_TRUE(*status);
    ASSERT_TRUE(error);
    EXPECT_EQ(LMRLoginService::loginStateForStatus(*status), LMRLoginStateError);
    if (!c.message.isEmpty()) {
      EXPECT_EQ((*status)->errorMessage(), c.message);
    } else
      EXPECT_EQ((*status)->errorMessage(), error->localizedDescription());
  }
}

TEST_F(LMRLoginServiceTest, WithoutAnAccountIDTheLoginAsksToBeTriedAgain) {
  std::optional<LMRLoginStatusPtr> status;
  service()->finishLoggingInWithAccountID(QVariant(), [&](const LMRLoginStatusPtr &s, const NSErrorPtr &e) {
    status = s;
    EXPECT_FALSE(e);
  });
  ASSERT_TRUE(status && *status); // at once, nothing sent
  EXPECT_EQ((*status)->errorMessage(), "Please try your log-in again.");
  EXPECT_EQ(LMRLoginService::loginStateForStatus(*status), LMRLoginStateError);
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(LMRLoginServiceTest, DeveloperLoginWithTheStoredNameAndPassword) {
  if (!LMRQXSession::isDeveloperBuild()) GTEST_SKIP() << "developer sign-in exists only in developer builds";
  struct Case {
    const char *name;
    QString username, password;
    NSUInteger state;
    int logins;
  } cases[] = {
      {"right password", teacher.username, teacher.password, LMRLoginStateLoggedIn, 1},
      {"wrong password", teacher.username, QStringLiteral("chalk"), LMRLoginStateError, 0},
      {"no password stored", teacher.username, QString(), LMRLoginStateError, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    teachers->reset();
    LMRQXSession::setSharedInstance(nullptr);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(false, kLMRUseStoreAuthForTeacherKey);
    defaults->setObject(c.username, LMRQXSession::usernameKeyForCurrentEnvironment());
    // The developer password lives in the credential store only.
    credentials->setItem(c.password.toUtf8(), NSBundle::mainBundle()->bundleIdentifier(),
                         LMRQXSession::passwordKeyForCurrentEnvironment());

    EXPECT_EQ(loginState(false), c.state);
    EXPECT_EQ(teachers->loginCount(), c.logins);
    EXPECT_EQ(accounts->promptCount(), 0);
  }
}

TEST_F(LMRLoginServiceTest, DeveloperLoginMessages) {
  if (!LMRQXSession::isDeveloperBuild()) GTEST_SKIP() << "developer sign-in exists only in developer builds";
  struct Case {
    const char *password;
    QString message;
  } cases[] = {{"chalk", QStringLiteral("Please check your username and password, and try again.")},
               {"", QStringLiteral("An unknown error occured, please try again.")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.password);
    std::optional<LMRLoginStatusPtr> status;
    NSErrorPtr error;
    service()->loginWithUsername(teacher.username, QString::fromLatin1(c.password),
                                 [&](const LMRLoginStatusPtr &s, const NSErrorPtr &e) {
                                   status = s;
                                   error = e;
                                 });
    ASSERT_TRUE(runUntil([&] { return status.has_value(); }, 0));
    ASSERT_TRUE(*status && error);
    EXPECT_EQ((*status)->errorMessage(), c.message);
    EXPECT_EQ((*status)->currentUsername(), teacher.username);
  }
}

// A store account with no teaching account signs in through "auth" all the same: the wake says
// "none", so the state is the cold start and no profile is fetched; once the onboarding has saved
// its teacher as active with the agreed terms, the next sign-in is a teacher's.
TEST_F(LMRLoginServiceTest, AStoreAccountWithoutATeachingAccountComesToTheColdStart) {
  const StoreFixtureAccount student = defaultStoreFixtureAccount();
  const auto account = std::make_shared<KSAccount>(student.dsid, student.name);
  LMRDefaultsTeacherStatus::setTeacher(false);
  accounts->switchTo(account, "stale");
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, account, student.token);
  EXPECT_EQ(loginState(false), LMRLoginStateNeedsColdStart);
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  ASSERT_TRUE(data->wakeResponse());
  EXPECT_EQ(data->wakeResponse()->accountState(), "none");
  EXPECT_FALSE(data->teacher());
  EXPECT_EQ(LMRTeacherSessionData::qxauth().toLatin1(), teachers->lastToken(student.dsid));

  auto created = std::make_shared<LMRTeacher>();
  created->setFirstName(QStringLiteral("Sam"));
  created->setLastName(QStringLiteral("Student"));
  created->setAccountState(QStringLiteral("active"));
  created->setAgreedTermsVersion(QStringLiteral("terms-2"));
  bool saved = false;
  LMRTeacherDAO::createTeacher(created, [&](const LMRTeacherPtr &t, const NSErrorPtr &e) {
    EXPECT_FALSE(e);
    EXPECT_TRUE(t);
    saved = true;
  });
  ASSERT_TRUE(runUntil([&] { return saved; }, 0));
  EXPECT_EQ(teachers->teacher(student.dsid)->accountState, "active");

  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn, account, student.token);
  EXPECT_EQ(loginState(false), LMRLoginStateLoggedIn);
  ASSERT_TRUE(data->teacher());
  EXPECT_EQ(LMRQXSession::sharedInstance()->teacherSessionData()->teacher()->firstName(), "Sam");
}
