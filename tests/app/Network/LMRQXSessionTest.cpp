#include "TeacherStateTest.h"

#include "Foundation/NSBundle.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRTeacherSessionData.h"

using namespace lumora::test;

class LMRQXSessionTest : public TeacherStateTest {};

TEST_F(LMRQXSessionTest, TheEnvironmentNamePicksTheDeveloperSignInKeys) {
  struct Case {
    QString name;
    NSInteger code;
    const char *prefix;
  } cases[] = {
      {QString(), LMRQXEnvironmentUnknown, ""},
      {QStringLiteral(""), LMRQXEnvironmentProduction, ""},
      {QStringLiteral("PRODUCTION"), LMRQXEnvironmentProduction, ""},
      {QStringLiteral("QA-STAGING"), LMRQXEnvironmentQA, "qa_"},
      {QStringLiteral("DEVQA"), LMRQXEnvironmentQA, "qa_"}, // QA wins
      {QStringLiteral("DEV2"), LMRQXEnvironmentDev, "dev_"},
      {QStringLiteral("qa"), LMRQXEnvironmentProduction, ""}, // the bootstrap stores the name upper-cased
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.isNull() ? "no name" : c.name.toStdString());
    LMRQXSession::sharedInstance()->setCurrentEnvironment(c.name);
    EXPECT_EQ(LMRQXSession::currentEnvironment(), c.code);
    EXPECT_EQ(LMRQXSession::usernameKeyForCurrentEnvironment(), QLatin1String(c.prefix) + "username_preference");
    EXPECT_EQ(LMRQXSession::passwordKeyForCurrentEnvironment(), QLatin1String(c.prefix) + "password_preference");
  }
}

TEST_F(LMRQXSessionTest, TheDeveloperPasswordLivesOnlyInTheCredentialStore) {
  LMRQXSession::sharedInstance()->setCurrentEnvironment(QStringLiteral("DEV"));
  const auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_TRUE(LMRQXSession::storedUsername().isNull());
  EXPECT_TRUE(LMRQXSession::storedPassword().isNull());
  EXPECT_FALSE(LMRQXSession::isUseStoreAuthForTeacher());

  defaults->setObject(QStringLiteral("dev-teacher"), QStringLiteral("dev_username_preference"));
  defaults->setObject(QStringLiteral("secret"), QStringLiteral("dev_password_preference"));
  defaults->setBool(true, kLMRUseStoreAuthForTeacherKey);
  EXPECT_EQ(LMRQXSession::storedUsername(), QStringLiteral("dev-teacher"));
  EXPECT_TRUE(LMRQXSession::isUseStoreAuthForTeacher());
  static_assert(LMRQXSession::isDeveloperBuild(), "the tests are developer builds");
  // A password left in the plain preferences moves into the credential store on the first read.
  EXPECT_EQ(LMRQXSession::storedPassword(), QStringLiteral("secret"));
  EXPECT_FALSE(defaults->objectForKey(QStringLiteral("dev_password_preference")).isValid());
  EXPECT_EQ(credentials->item(NSBundle::mainBundle()->bundleIdentifier(), QStringLiteral("dev_password_preference")),
            "secret");
  EXPECT_EQ(LMRQXSession::storedPassword(), QStringLiteral("secret"));
  // Each environment has its own.
  LMRQXSession::sharedInstance()->setCurrentEnvironment(QStringLiteral("QA"));
  EXPECT_TRUE(LMRQXSession::storedUsername().isNull());
  EXPECT_TRUE(LMRQXSession::storedPassword().isNull());
}

TEST_F(LMRQXSessionTest, AuthHeadersCarryTheCookiesThatAreSet) {
  struct Case {
    const char *name;
    bool teacherFlag; // the person id comes from the store account while no teacher is loaded
    const char *token;
    const char *cookie; // nullptr: no header at all
  } cases[] = {
      {"neither", false, "", nullptr},
      {"person id only", true, "", "X-Dsid=42"},
      {"token only", false, "tok", "qxauth=tok"},
      {"both, X-Dsid first", true, "tok", "X-Dsid=42; qxauth=tok"},
  };
  accounts->switchTo(account(42));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EDStoreAccountController::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    LMRDefaultsTeacherStatus::setTeacher(c.teacherFlag);
    LMRDefaultsTeacherStatus::setAccountID(QStringLiteral("42"));
    ASSERT_TRUE(LMRDefaultsTeacherStatus::setQxAuthToken(QString::fromLatin1(c.token)));
    const QVariantMap headers = LMRQXSession::authHeaders();
    if (!c.cookie) {
      EXPECT_TRUE(headers.isEmpty());
    } else {
      EXPECT_EQ(headers, (QVariantMap{{"Cookie", QString::fromLatin1(c.cookie)}}));
    }
  }
  // Another account's token is not sent.
  accounts->switchTo(account(7));
  EXPECT_EQ(LMRQXSession::authHeaders(), (QVariantMap{}));
}

TEST_F(LMRQXSessionTest, LogoutSwapsInFreshSessionDataAndKeepsTheRest) {
  const auto session = LMRQXSession::sharedInstance();
  const auto urls = session->bootstrapUrls();
  ASSERT_TRUE(urls);
  EXPECT_EQ(session->bootstrapUrls(), urls); // made once
  urls->setAuth(std::make_shared<LMRResourceOperation>("POST", "https://teacher.lumora.test/auth"));
  session->setCurrentEnvironment(QStringLiteral("QA"));
  session->setPresentedLoginForTeacher(true);
  LMRDefaultsTeacherStatus::setTeacher(true);
  const auto before = session->teacherSessionData();

  LMRQXSession::logout();
  EXPECT_NE(session->teacherSessionData(), before);
  EXPECT_FALSE(session->isLoggedInTeacher());
  EXPECT_TRUE(LMRQXSession::teacherLocationURL().isNull());
  EXPECT_FALSE(session->presentedLoginForTeacher());
  EXPECT_EQ(session->bootstrapUrls()->auth()->url(), QStringLiteral("https://teacher.lumora.test/auth"));
  EXPECT_EQ(LMRQXSession::currentEnvironment(), LMRQXEnvironmentQA);
  EXPECT_TRUE(LMRDefaultsTeacherStatus::isTeacher()); // the stored status is not the session's to clear
}
