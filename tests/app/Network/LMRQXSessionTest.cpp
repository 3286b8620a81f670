#include "TeacherStateTest.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRStackableJSONCache.h"
#include "Network/LMRTeacherSessionData.h"
#include "Store/KSURLConnectionResponse.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacher.h"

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
  if (!LMRQXSession::isDeveloperBuild()) GTEST_SKIP() << "developer sign-in exists only in developer builds";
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
  int teacherPosts = 0;
  LMRQXSession::registerForTeacherUpdateNotification(this, [&](const NSNotification &) { ++teacherPosts; });
  const auto urls = session->bootstrapUrls();
  ASSERT_TRUE(urls);
  EXPECT_EQ(session->bootstrapUrls(), urls); // made once
  urls->setAuth(std::make_shared<LMRResourceOperation>("POST", "https://teacher.lumora.test/auth"));
  session->setCurrentEnvironment(QStringLiteral("QA"));
  session->setPresentedLoginForTeacher(true);
  LMRDefaultsTeacherStatus::setTeacher(true);
  auto teacher = std::make_shared<LMRTeacher>();
  teacher->setAlerts(QList<LMRAlertPtr>{std::make_shared<LMRAlert>()});
  session->teacherSessionData()->setTeacher(teacher);
  EXPECT_TRUE(session->isLoggedInTeacher());
  EXPECT_EQ(session->teacher(), teacher);
  EXPECT_EQ(session->alertCount(), 1);
  const auto before = session->teacherSessionData();

  LMRQXSession::logout();
  EXPECT_NE(session->teacherSessionData(), before);
  EXPECT_FALSE(session->isLoggedInTeacher());
  EXPECT_TRUE(LMRQXSession::teacherLocationURL().isNull());
  EXPECT_FALSE(session->presentedLoginForTeacher());
  EXPECT_EQ(session->bootstrapUrls()->auth()->url(), QStringLiteral("https://teacher.lumora.test/auth"));
  EXPECT_EQ(LMRQXSession::currentEnvironment(), LMRQXEnvironmentQA);
  EXPECT_TRUE(LMRDefaultsTeacherStatus::isTeacher()); // the stored status is not the session's to clear
  EXPECT_EQ(session->alertCount(), 0);

  // Observers registered before the logout hear the new session data.
  session->teacherSessionData()->setTeacher(teacher);
  processEvents();
  EXPECT_EQ(teacherPosts, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(LMRQXSessionTest, TheServersCourseVersionGoesIntoTheCurrentCourseAndItsCache) {
  auto cache = LMRStackableJSONCache::sharedInstance();
  cache->setNewDiskCacheDirectory(dataDir() + "/courses");
  const auto answer = [](QList<QPair<QByteArray, QByteArray>> fields) {
    return std::make_shared<const KSURLConnectionResponse>(NSURL::URLWithString("https://pod1.lumora.test/courses/c7"),
                                                           200, std::move(fields), QByteArray("{}"));
  };
  // No current course: nothing to keep.
  LMRQXSession::storeLastModifyDateHeader(answer({{"X-Zelvar-Course-Last-Modified", "v9"}}));
  EXPECT_FALSE(cache->fullCourseForExternalId("c7"));

  auto course = std::make_shared<LMRCourse>();
  course->setExternalId("c7");
  course->setVersionValue("v1");
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(course);
  LMRQXSession::storeLastModifyDateHeader(answer({{"Content-Type", "application/json"}}));
  EXPECT_EQ(course->versionValue(), "v1");
  EXPECT_FALSE(cache->fullCourseForExternalId("c7"));

  LMRQXSession::storeLastModifyDateHeader(answer({{"X-Zelvar-Course-Last-Modified", "v9"}})); // any case
  EXPECT_EQ(course->versionValue(), "v9");
  const auto cached = cache->fullCourseForExternalId("c7");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->versionValue(), "v9");
  cache->emptyAllCaches();
}

TEST_F(LMRQXSessionTest, TheListEntryOfAFullCourseAndTheSharedMapper) {
  const auto entry = [](const QString &id, const QString &role) {
    auto course = std::make_shared<LMRLiteCourse>();
    course->setId(id);
    course->setTeacherRole(role);
    return course;
  };
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentLiteCourses(
      {entry("C7", "OWNER"), entry("c7", "EDITOR"), entry("r1", "REQUESTED")});
  const auto full = [](const QString &externalId) {
    auto course = std::make_shared<LMRCourse>();
    course->setExternalId(externalId);
    return course;
  };
  EXPECT_EQ(LMRQXSession::liteCourseFromFullCourse(full("c7"))->teacherRole(), "EDITOR"); // exact id
  EXPECT_FALSE(LMRQXSession::liteCourseFromFullCourse(full("r1")));                       // filtered out
  EXPECT_FALSE(LMRQXSession::liteCourseFromFullCourse(nullptr));

  // The one mapper takes JSON members that have no property.
  const auto mapper = LMRQXSession::sharedInstance()->objectMapper();
  ASSERT_TRUE(mapper);
  EXPECT_EQ(mapper, LMRQXSession::sharedInstance()->objectMapper());
  const auto mapped = mapper->newObjectFromJSONObject<LMRLiteCourse>(QVariantMap{{"id", "c9"}, {"notAField", 1}});
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->id(), "c9");
}
