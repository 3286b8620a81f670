// The calls the teacher login makes: the properties and constants, the wake, the teacher's
// profile, the developer login and the store-authenticated login request.

#include "TeacherServerTest.h"

#include "Foundation/NSThread.h"
#include "Network/EDTeacherLoginRequest.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRLoginService.h"
#include "Network/LMRQxAuthTokenStorage.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherDAO.h"

#include <optional>

using namespace lumora::test;

namespace {

// The answer a completion got, and whether it came on the main thread.
template <class T> struct Answer {
  void set(const T &v, const NSErrorPtr &e) {
    ++calls;
    value = v;
    error = e;
    onMainThread = NSThread::isMainThread();
  }
  int calls = 0;
  T value{};
  NSErrorPtr error;
  bool onMainThread = false;
};

const QString kBase = QString::fromLatin1(TeacherFixturePath::kBase);

} // namespace

class LMRTeacherLoginCallsTest : public TeacherServerTest {
protected:
  template <class T> void waitFor(const Answer<T> &answer) {
    EXPECT_TRUE(runUntil([&] { return answer.calls > 0; }, 0));
    waitForOtherThreads();
    processEvents();
    EXPECT_EQ(answer.calls, 1);
  }
  static std::shared_ptr<LMRBootstrapURLs> bootstrap() { return LMRQXSession::sharedInstance()->bootstrapUrls(); }
  void fetchProperties() {
    Answer<std::optional<QVariantMap>> answer;
    LMRGeneralDAO::fetchPropertiesWithCompletionHandler(
        [&](const std::optional<QVariantMap> &p, const NSErrorPtr &e) { answer.set(p, e); });
    waitFor(answer);
    ASSERT_FALSE(answer.error);
  }
  int requestsTo(const QString &path) const {
    int n = 0;
    for (const auto &r : server->requests())
      n += r.path == path ? 1 : 0;
    return n;
  }
  // Answers the wake route with that document from now on.
  void answerWakeWith(const QByteArray &json) {
    server->route(QString::fromLatin1(FixtureHost::kTeacher), "GET", kBase + QStringLiteral("/wake"),
                  HTTPScriptedResponse::text(200, json, "application/json"));
  }
};

TEST_F(LMRTeacherLoginCallsTest, PropertiesNameTheOperationsAndTheEnvironment) {
  struct Case {
    TeacherEnvNameForm form;
    QString name;
    QString environment;
  } cases[] = {
      {TeacherEnvNameForm::Dotted, QStringLiteral("qa"), QStringLiteral("QA")},
      {TeacherEnvNameForm::Underscored, QStringLiteral(" dev\n"), QStringLiteral("DEV")},
      {TeacherEnvNameForm::None, {}, QStringLiteral("PRODUCTION")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.environment.toStdString());
    LMRQXSession::setSharedInstance(nullptr);
    teachers->setEnvName(c.form, c.name);
    fetchProperties();
    EXPECT_TRUE(bootstrap()->isReadyForWake());
    EXPECT_EQ(LMRQXSession::sharedInstance()->currentEnvironmentName(), c.environment);
    ASSERT_TRUE(bootstrap()->wake());
    EXPECT_EQ(bootstrap()->wake()->url(), teacherFixtureURL(QStringLiteral("/wake")));
    EXPECT_EQ(bootstrap()->auth()->verb(), "POST");
  }
}

TEST_F(LMRTeacherLoginCallsTest, WithoutOperationsTheConstantsFailAtOnce) {
  teachers->setPropertiesNameOperations(false);
  fetchProperties();
  EXPECT_TRUE(bootstrap()->isReadyForWake());
  EXPECT_FALSE(bootstrap()->constants());

  Answer<LMRServerConstantsPtr> constants;
  LMRGeneralDAO::fetchConstantsWithCompletionHandler(
      [&](const LMRServerConstantsPtr &c, const NSErrorPtr &e) { constants.set(c, e); });
  ASSERT_EQ(constants.calls, 1); // on the caller's thread, before any request
  ASSERT_TRUE(constants.error);
  EXPECT_EQ(constants.error->domain(), "com.zelvar.lumora");
  EXPECT_EQ(constants.error->code(), 10);
  EXPECT_EQ(constants.error->localizedDescription(), "Constants operation is missing from bootstrap URLs");
  EXPECT_EQ(requestsTo(kBase + QStringLiteral("/constants")), 0);
}

TEST_F(LMRTeacherLoginCallsTest, PropertiesThatFailLeaveTheOperationsUnknown) {
  server->setFault(QString::fromLatin1(FixtureHost::kDirectory), "GET",
                   QString::fromLatin1(TeacherFixturePath::kProperties), FixtureFault::garbage());
  Answer<std::optional<QVariantMap>> answer;
  LMRGeneralDAO::fetchPropertiesWithCompletionHandler(
      [&](const std::optional<QVariantMap> &p, const NSErrorPtr &e) { answer.set(p, e); });
  waitFor(answer);
  EXPECT_TRUE(answer.error);
  EXPECT_FALSE(answer.value);
  EXPECT_FALSE(bootstrap()->isReadyForWake());
}

TEST_F(LMRTeacherLoginCallsTest, ConstantsOfASession) {
  startSession();
  fetchProperties();
  Answer<LMRServerConstantsPtr> constants;
  LMRGeneralDAO::fetchConstantsWithCompletionHandler(
      [&](const LMRServerConstantsPtr &c, const NSErrorPtr &e) { constants.set(c, e); });
  waitFor(constants);
  EXPECT_FALSE(constants.error);
  EXPECT_TRUE(constants.value);
  EXPECT_TRUE(constants.onMainThread);
}

TEST_F(LMRTeacherLoginCallsTest, LocalizedStringsBecomeTheSessions) {
  startSession();
  fetchProperties();
  Answer<bool> answer;
  LMRGeneralDAO::fetchLocalizationStringsWithCompletionHandler([&](const NSErrorPtr &e) { answer.set(true, e); });
  waitFor(answer);
  EXPECT_FALSE(answer.error);
  EXPECT_FALSE(teachers->localizations().isEmpty());
  EXPECT_EQ(LMRQXSession::sharedInstance()->localizationStrings(), teachers->localizations());
}

TEST_F(LMRTeacherLoginCallsTest, TheServiceKeepsEveryWakeAnswerEvenNone) {
  startSession();
  fetchProperties();
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    if (fails)
      server->setFault(QString::fromLatin1(FixtureHost::kTeacher), "GET", kBase + QStringLiteral("/wake"),
                       teacherFault(TeacherErrorScenario::NotFound));
    Answer<LMRWakeResponsePtr> wake;
    LMRLoginService::sharedInstance()->wakeTeacherWithCompletionHandler(
        [&](const LMRWakeResponsePtr &w, const NSErrorPtr &e) { wake.set(w, e); });
    waitFor(wake);
    EXPECT_EQ(bool(wake.error), fails);
    EXPECT_EQ(bool(data->wakeResponse()), !fails);
    EXPECT_EQ(data->wakeResponse(), wake.value);
  }
}

TEST_F(LMRTeacherLoginCallsTest, TheWakeKeepsTheAccountAndTheTeacherFlag) {
  startSession();
  fetchProperties();
  struct Case {
    const char *name;
    QByteArray stateMember; // empty: none
    bool flagBefore, flagAfter;
  } cases[] = {
      {"active in capitals", R"("accountState":"ACTIVE",)", false, true},
      {"new", R"("accountState":"new",)", true, false},
      {"no account state", "", true, true},
      {"no account state, not a teacher", "", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    answerWakeWith("{" + c.stateMember +
                   R"("zelvarId":5150,"podId":1,"teacherLocation":"https://pod1.lumora.test/t"})");
    LMRDefaultsTeacherStatus::setTeacher(c.flagBefore);
    LMRDefaultsTeacherStatus::setAccountID(QString());
    Answer<LMRWakeResponsePtr> wake;
    LMRTeacherDAO::wakeTeacherWithCompletionHandler(
        [&](const LMRWakeResponsePtr &w, const NSErrorPtr &e) { wake.set(w, e); });
    waitFor(wake);
    ASSERT_FALSE(wake.error);
    ASSERT_TRUE(wake.value);
    EXPECT_TRUE(wake.onMainThread);
    EXPECT_EQ(LMRDefaultsTeacherStatus::isTeacher(), c.flagAfter);
    EXPECT_EQ(LMRDefaultsTeacherStatus::accountID(), LMRDefaultsTeacherStatus::hashedString(QStringLiteral("5150")));
    // The wake's operations are the teacher's from now on (here the pod's defaults).
    ASSERT_TRUE(bootstrap()->teacher());
    EXPECT_EQ(bootstrap()->teacher()->url(), "https://pod1.lumora.test/t");
  }
}

TEST_F(LMRTeacherLoginCallsTest, AWakeRefusedReLogsInOnlyWhenAsked) {
  accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn,
                          std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), teacher.store.token);
  NSUserDefaults::standardUserDefaults()->setBool(true, kLMRUseStoreAuthForTeacherKey);
  teachers->setSetCookieForm(TeacherSetCookieForm::TwoFields);
  startSession();
  fetchProperties();
  for (const bool reauthenticate : {false, true}) {
    SCOPED_TRACE(reauthenticate);
    teachers->endAllSessions();
    const int logins = teachers->loginCount();
    Answer<LMRWakeResponsePtr> wake;
    LMRTeacherDAO::wakeTeacherAndAutomaticallyReauthenticate(
        reauthenticate, [&](const LMRWakeResponsePtr &w, const NSErrorPtr &e) { wake.set(w, e); });
    waitFor(wake);
    EXPECT_EQ(teachers->loginCount() - logins, reauthenticate ? 1 : 0);
    if (reauthenticate) {
      EXPECT_FALSE(wake.error);
      EXPECT_TRUE(wake.value);
    } else {
      ASSERT_TRUE(wake.error);
      EXPECT_EQ(wake.error->code(), 403);
    }
  }
}

TEST_F(LMRTeacherLoginCallsTest, AProfileElsewhereGetsNoSessionCookies) {
  startSession();
  fetchProperties();
  server->route(QString::fromLatin1(FixtureHost::kFiles), "GET", QStringLiteral("/teachers/5150"),
                HTTPScriptedResponse::text(200, R"({"zelvarId":5150})", "application/json"));
  for (const char *location :
       {"https://files.other.test/teachers/5150", "https://pod1.lumora.test/Servalon/QXTeacher.svx/ra/teachers/5150"}) {
    SCOPED_TRACE(location);
    server->clearRequests();
    auto wake = std::make_shared<LMRWakeResponse>();
    wake->setTeacherLocation(QString::fromLatin1(location));
    Answer<LMRTeacherPtr> profile;
    LMRTeacherDAO::fetchTeacherWithWakeResponse(
        wake, [&](const LMRTeacherPtr &t, const NSErrorPtr &e) { profile.set(t, e); });
    waitFor(profile);
    EXPECT_FALSE(profile.error);
    EXPECT_TRUE(profile.value);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const bool own = requests[0].host.endsWith(QLatin1String(".lumora.test"));
    EXPECT_EQ(requests[0].cookie("qxauth").isEmpty(), !own);
    EXPECT_EQ(requests[0].header("X-Store-Token").isEmpty(), !own);
  }
}

TEST_F(LMRTeacherLoginCallsTest, EarlyFailuresComeAtOnceAndSendNothing) {
  Answer<LMRTeacherPtr> profile;
  LMRTeacherDAO::fetchTeacherWithWakeResponse(nullptr,
                                              [&](const LMRTeacherPtr &t, const NSErrorPtr &e) { profile.set(t, e); });
  ASSERT_EQ(profile.calls, 1);
  EXPECT_EQ(profile.error->code(), 10);
  EXPECT_EQ(profile.error->localizedDescription(), "Teacher hasn't been 'woken'");

  Answer<LMRLoginResponsePtr> login;
  LMRTeacherDAO::loginWithRequest(std::make_shared<LMRLoginRequest>(QStringLiteral("   "), teacher.password),
                                  [&](const LMRLoginResponsePtr &r, const NSErrorPtr &e) { login.set(r, e); });
  ASSERT_EQ(login.calls, 1);
  EXPECT_EQ(login.error->code(), 0);
  EXPECT_EQ(login.error->localizedDescription(), "Please login to continue");
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(LMRTeacherLoginCallsTest, DeveloperLoginKeepsTheSessionAndTheAccount) {
  fetchProperties();
  struct Case {
    QString password;
    NSInteger error;
  } cases[] = {{QStringLiteral("chalk"), 403}, {teacher.password, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    Answer<LMRLoginResponsePtr> login;
    LMRTeacherDAO::loginWithRequest(std::make_shared<LMRLoginRequest>(teacher.username, c.password),
                                    [&](const LMRLoginResponsePtr &r, const NSErrorPtr &e) { login.set(r, e); });
    waitFor(login);
    if (c.error) {
      ASSERT_TRUE(login.error);
      EXPECT_EQ(login.error->code(), c.error);
      EXPECT_FALSE(LMRDefaultsTeacherStatus::isTeacher());
      continue;
    }
    ASSERT_FALSE(login.error);
    ASSERT_TRUE(login.value);
    EXPECT_EQ(login.value->personId().toULongLong(), teacher.store.dsid);
    EXPECT_EQ(LMRTeacherSessionData::qxauth().toLatin1(), teachers->lastToken(teacher.store.dsid));
    EXPECT_TRUE(LMRDefaultsTeacherStatus::isTeacher());
    EXPECT_EQ(LMRDefaultsTeacherStatus::accountID(),
              LMRDefaultsTeacherStatus::hashedString(QString::number(teacher.store.dsid)));
  }
  // The body went as JSON with the entered name.
  for (const auto &r : server->requests())
    if (r.path.endsWith(QLatin1String("/login"))) {
      EXPECT_TRUE(r.body.contains(R"("enteredUsername":"ada")"));
    }
}

class EDTeacherLoginRequestTest : public LMRTeacherLoginCallsTest {
protected:
  Answer<LMRLoginResponsePtr> sendLogin() {
    Answer<LMRLoginResponsePtr> answer;
    auto request = LMRTeacherDAO::loginTeacherRequestWithCompletion(
        [&](const LMRLoginResponsePtr &r, const NSErrorPtr &e) { answer.set(r, e); });
    request->send();
    waitFor(answer);
    EXPECT_TRUE(answer.onMainThread);
    return answer;
  }
  void signInNext() {
    accounts->setNextAnswer(KSAuthenticateResponseTypeSignedIn,
                            std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), teacher.store.token);
  }
};

TEST_F(EDTeacherLoginRequestTest, TheSessionCookieInEachFormIsKept) {
  for (const auto form : {TeacherSetCookieForm::Attributes, TeacherSetCookieForm::TwoFields}) {
    SCOPED_TRACE(int(form));
    teachers->setSetCookieForm(form);
    LMRQXSession::sharedInstance()->setPresentedLoginForTeacher(true);
    signInNext();
    const auto answer = sendLogin();
    ASSERT_FALSE(answer.error);
    ASSERT_TRUE(answer.value);
    EXPECT_EQ(answer.value->personId().toULongLong(), teacher.store.dsid);
    EXPECT_EQ(answer.value->firstName(), teacher.firstName);
    EXPECT_EQ(LMRQxAuthTokenStorage::storedToken().toLatin1(), teachers->lastToken(teacher.store.dsid));
    EXPECT_FALSE(LMRQXSession::sharedInstance()->presentedLoginForTeacher());
  }
  // The properties were fetched once, before the first login.
  EXPECT_EQ(requestsTo(QString::fromLatin1(TeacherFixturePath::kProperties)), 1);
}

TEST_F(EDTeacherLoginRequestTest, AnAnswerWithoutCookieOrJSONClearsTheToken) {
  startSession();
  fetchProperties();
  server->route(QString::fromLatin1(FixtureHost::kTeacher), "POST", kBase + QStringLiteral("/auth"),
                HTTPScriptedResponse::text(200, "<html>maintenance</html>", "text/html"));
  signInNext();
  const auto answer = sendLogin();
  EXPECT_FALSE(answer.error);
  EXPECT_FALSE(answer.value);
  EXPECT_TRUE(LMRTeacherSessionData::qxauth().isEmpty());
}

TEST_F(EDTeacherLoginRequestTest, WithoutPropertiesOrAnAuthOperationTheBlockGetsTheGenericError) {
  for (const bool reachable : {false, true}) {
    SCOPED_TRACE(reachable ? "no auth operation" : "properties unreachable");
    LMRQXSession::setSharedInstance(nullptr);
    server->clearFaults();
    if (reachable)
      teachers->setPropertiesNameOperations(false);
    else
      server->setFault(QString::fromLatin1(FixtureHost::kDirectory), "GET",
                       QString::fromLatin1(TeacherFixturePath::kProperties), FixtureFault::withStatus(500));
    const auto answer = sendLogin();
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->domain(), "EDTeacherLoginRequest");
    EXPECT_EQ(answer.error->code(), -1);
    EXPECT_EQ(answer.error->localizedDescription(), "I don't know what happened");
  }
  EXPECT_EQ(accounts->promptCount(), 0);
  EXPECT_EQ(requestsTo(kBase + QStringLiteral("/auth")), 0);
}

TEST_F(EDTeacherLoginRequestTest, SignInOutcomesReachTheBlock) {
  fetchProperties();
  accounts->switchTo(std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), "stale");
  for (const auto &[type, code] :
       {std::pair{KSAuthenticateResponseTypeCancelled, -999}, std::pair{KSAuthenticateResponseTypeFailed, -998}}) {
    SCOPED_TRACE(code);
    accounts->setNextAnswer(type);
    const auto answer = sendLogin();
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code(), code);
    EXPECT_FALSE(answer.value);
  }
}
