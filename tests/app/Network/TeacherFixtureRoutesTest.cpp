#include "TeacherServerTest.h"

#include "Foundation/NSJSONSerialization.h"
#include "Network/LMRNetworkHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace lumora::test;

namespace {

// The teacher web API of the fixture, read straight from the store connection: what the client's
// messages are tested against.
class TeacherFixtureRoutesTest : public TeacherServerTest {
protected:
  KSURLConnectionResponsePtr get(const QString &url, const QByteArray &cookie = {}, const QByteArray &method = "GET",
                                 const QByteArray &body = {}) {
    auto p = storeProperties(url);
    p.setHTTPMethod(QString::fromLatin1(method));
    if (!body.isEmpty()) p.setHTTPBody(body);
    if (!cookie.isEmpty()) p.setValueForHTTPHeaderField(QString::fromLatin1(cookie), QStringLiteral("Cookie"));
    auto request = std::make_shared<FailuresAsResponses>(p);
    const auto delegate = send(request);
    return delegate->response;
  }
  QByteArray sessionCookie(const QByteArray &token) const {
    return "X-Dsid=" + QByteArray::number(qulonglong(teacher.store.dsid)) + "; qxauth=" + token;
  }
  static QVariantMap json(const KSURLConnectionResponsePtr &r) {
    return NSJSONSerialization::JSONObjectWithData(r->bodyData()).toMap();
  }
  struct FailuresAsResponses : KSURLConnectionRequest {
    using KSURLConnectionRequest::KSURLConnectionRequest;
    bool sendsResponseForHTTPFailures() const override { return true; }
  };
};

TEST_F(TeacherFixtureRoutesTest, PropertiesNameTheOperationsAndTheEnvironmentInEitherForm) {
  const QString url = QStringLiteral("https://directory.lumora.test") + QLatin1String(TeacherFixturePath::kProperties);
  const QVariantMap doc = json(get(url));
  const QVariantMap ops = doc.value("QXWeb_operations").toMap();
  for (const char *name : {"wake", "auth", "login", "localizations", "constants"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ops.value(name).toMap().value("url").toString().startsWith(teacherFixtureURL({})));
    EXPECT_FALSE(ops.value(name).toMap().value("verb").toString().isEmpty());
  }
  EXPECT_EQ(doc.value("QXWeb.envName"), QVariant("qa"));

  teachers->setEnvName(TeacherEnvNameForm::Underscored, " staging\n");
  teachers->setPropertiesNameOperations(false);
  const QVariantMap other = json(get(url));
  EXPECT_FALSE(other.contains("QXWeb_operations"));
  EXPECT_FALSE(other.contains("QXWeb.envName"));
  EXPECT_EQ(other.value("QXWeb_envName"), QVariant(" staging\n"));
}

TEST_F(TeacherFixtureRoutesTest, LoginsIssueASessionInEachSetCookieForm) {
  struct Case {
    TeacherSetCookieForm form;
    QByteArray setCookie; // with TOKEN for the token
  } cases[] = {
      {TeacherSetCookieForm::Attributes, "qxauth=TOKEN; Path=/; Secure; HttpOnly"},
      {TeacherSetCookieForm::TokenLast, "qxauth=TOKEN"},
      {TeacherSetCookieForm::TwoFields, "X-Dsid=5150; Path=/; Secure\nqxauth=TOKEN; Path=/; Secure; HttpOnly"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.form));
    teachers->setSetCookieForm(c.form);
    // The store-authenticated login, then the developer one.
    for (const auto &[path, body] :
         {std::pair{"/auth", QByteArray()},
          std::pair{"/login", QByteArray(R"({"enteredUsername":"ada","password":"chalk dust"})")}}) {
      SCOPED_TRACE(path);
      const auto login = get(teacherFixtureURL(path), {}, "POST", body);
      ASSERT_EQ(login->statusCode(), 200);
      const QByteArray token = teachers->lastToken(teacher.store.dsid);
      EXPECT_EQ(login->allHeaderFields().value("Set-Cookie").toByteArray(),
                QByteArray(c.setCookie).replace("TOKEN", token));
      // Whichever form, the login finds the token.
      EXPECT_EQ(LMRNetworkHelper::extractQXAuthCookieFromHeaders(login->allHeaderFields()), QString::fromLatin1(token));
      EXPECT_EQ(json(login).value("personId").toULongLong(), teacher.store.dsid);
      EXPECT_EQ(json(login).value("salutation"), QVariant("Ms"));
      EXPECT_EQ(get(teacherFixtureURL("/wake"), sessionCookie(token))->statusCode(), 200);
    }
  }
  EXPECT_EQ(teachers->loginCount(), 6);
}

TEST_F(TeacherFixtureRoutesTest, WithoutAValidSessionOrIdentityTheAnswerIs403) {
  const QByteArray token = startSession();
  accounts->switchTo(std::make_shared<KSAccount>(teacher.store.dsid, teacher.store.name), "stale");
  struct Case {
    const char *name;
    QString url;
    QByteArray cookie;
    QByteArray method;
    QByteArray body;
  } cases[] = {
      {"auth without the store's identity", teacherFixtureURL("/auth"), {}, "POST", {}},
      {"wrong developer password",
       teacherFixtureURL("/login"),
       {},
       "POST",
       R"({"enteredUsername":"ada","password":"x"})"},
      {"no cookies", teacherFixtureURL("/wake"), {}, "GET", {}},
      {"token of nobody", teacherFixtureURL("/constants"), sessionCookie("qx5150n99"), "GET", {}},
      {"another person's id", teacherFixtureURL("/localizations"), "X-Dsid=4242; qxauth=" + token, "GET", {}},
      {"another teacher's record", teacherPodFixtureURL(1, "/teachers/4242"), sessionCookie(token), "GET", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get(c.url, c.cookie, c.method, c.body)->statusCode(), 403);
  }
  teachers->endSessions(teacher.store.dsid);
  EXPECT_EQ(get(teacherFixtureURL("/wake"), sessionCookie(token))->statusCode(), 403);
}

TEST_F(TeacherFixtureRoutesTest, WakeConstantsTermsAndTheTeacherFollowTheScenario) {
  const QByteArray cookie = sessionCookie(startSession());
  QVariantMap wake = json(get(teacherFixtureURL("/wake"), cookie));
  EXPECT_EQ(wake.value("accountState"), QVariant("active"));
  EXPECT_EQ(wake.value("zelvarId").toULongLong(), teacher.store.dsid);
  EXPECT_EQ(wake.value("agreedTermsId"), wake.value("requiredTermsId"));
  const QVariantMap ops = wake.value("operations").toMap();
  EXPECT_EQ(ops.value("teacher").toMap().value("url"), wake.value("teacherLocation"));
  EXPECT_TRUE(ops.contains("newCourse"));

  teachers->editTeacher(teacher.store.dsid, [](TeacherFixtureAccount &t) {
    t.accountState = "none";
    t.agreedTermsId.clear();
    t.wakeNamesOperations = false;
  });
  wake = json(get(teacherFixtureURL("/wake"), cookie));
  EXPECT_EQ(wake.value("accountState"), QVariant("none"));
  EXPECT_FALSE(wake.contains("agreedTermsId"));
  EXPECT_FALSE(wake.contains("operations"));
  EXPECT_EQ(wake.value("podId").toInt(), 1);

  const QVariantMap constants = json(get(teacherFixtureURL("/constants"), cookie));
  EXPECT_EQ(constants.size(), 9);
  EXPECT_EQ(constants.value("categories").toList().value(0).toMap().value("children").toList().size(), 2);

  const auto terms = get(teacherPodFixtureURL(1, "/terms"), cookie);
  EXPECT_EQ(terms->bodyData(), teachers->requiredTermsText().toUtf8());
  const QVariantMap record = json(get(wake.value("teacherLocation").toString(), cookie));
  EXPECT_EQ(record.value("lastName"), QVariant("Lumen"));
  EXPECT_EQ(record.value("primaryInstitution").toMap().value("isAffiliated"), QVariant(true));
}

TEST_F(TeacherFixtureRoutesTest, AFullCourseIsVersionedAndOnlyItsTeachersToRead) {
  const QByteArray cookie = sessionCookie(startSession());
  teachers->putCourse(teacher.store.dsid, {{"externalId", "c1"}, {"versionValue", "v3"}});
  teachers->putCourse(4242, {{"externalId", "c2"}, {"versionValue", "v1"}});
  const QString c1 = teacherPodFixtureURL(1, "/courses/c1?pt=full");

  EXPECT_EQ(get(c1, cookie)->valueForHeaderField("x-zelvar-course-last-modified"), QStringLiteral("v3"));
  teachers->setCourseVersion("c1", "v4");
  auto p = storeProperties(c1);
  p.setValueForHTTPHeaderField(QString::fromLatin1(cookie), QStringLiteral("Cookie"));
  p.setValueForHTTPHeaderField(QStringLiteral("v4"), QStringLiteral("X-Zelvar-Course-Modified-Since"));
  const auto same = send(std::make_shared<FailuresAsResponses>(p))->response;
  EXPECT_EQ(same->statusCode(), 304);
  EXPECT_TRUE(same->bodyData().isEmpty());

  EXPECT_EQ(get(teacherPodFixtureURL(1, "/courses/c2?pt=full"), cookie)->statusCode(), 403);
  EXPECT_EQ(get(teacherPodFixtureURL(1, "/courses/c9?pt=full"), cookie)->statusCode(), 404);
  EXPECT_EQ(get(teacherPodFixtureURL(1, "/courses/c1"), cookie)->statusCode(), 404);
}

} // namespace

namespace {

class TeacherScenarioTest : public LumoraTest {
protected:
  QString writeScenario(const QByteArray &json) {
    const QString dir = dataDir() + QStringLiteral("/scenario%1").arg(++count);
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/scenario.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    return dir;
  }
  FixtureScenario scenario;
  int count = 0;
};

TEST_F(TeacherScenarioTest, AScenarioNamesItsTeachersOrKeepsTheDefaultOne) {
  QString error;
  ASSERT_TRUE(scenario.loadFromDirectory(
      writeScenario(R"({"teachers":[{"dsid":6001,"storeName":"grace@lumora.test","accountState":"new",
                         "wakeNamesOperations":false,"teacherFields":{"title":"Dean"}},
                        {"dsid":6002,"accountState":"none","requiredTermsId":"","requiredTermsIdSentEmpty":true}]})"),
      &error))
      << error.toStdString();
  const auto grace = scenario.teachers()->teacher(6001);
  ASSERT_TRUE(grace);
  EXPECT_EQ(grace->store.name, QStringLiteral("grace@lumora.test"));
  EXPECT_EQ(grace->store.token, QByteArray("token-6001"));
  EXPECT_EQ(grace->accountState, QStringLiteral("new"));
  EXPECT_FALSE(grace->wakeNamesOperations);
  EXPECT_FALSE(grace->requiredTermsIdSentEmpty);
  const auto blank = scenario.teachers()->teacher(6002);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->requiredTermsId.isEmpty());
  EXPECT_TRUE(blank->requiredTermsIdSentEmpty);
  EXPECT_FALSE(scenario.teachers()->teacher(defaultTeacherFixtureAccount().store.dsid));

  // Saved and loaded again, the teachers come back the same.
  const QByteArray saved = QJsonDocument::fromVariant(scenario.toVariantMap()).toJson();
  ASSERT_TRUE(scenario.loadFromDirectory(writeScenario(saved), &error)) << error.toStdString();
  EXPECT_EQ(scenario.teachers()->toVariantList(),
            QJsonDocument::fromJson(saved).toVariant().toMap().value("teachers").toList());

  struct Case {
    QByteArray json;
    const char *message;
  } wrong[] = {
      {R"({"teachers":[{"storeName":"x"}]})", "without a \"dsid\""},
      {R"({"teachers":[{"dsid":7,"pasword":"x"}]})", "\"pasword\" is not a member of a teacher"},
      {R"({"teachers":[{"dsid":7,"podId":"1"}]})", "\"podId\" is not a number"},
      {R"({"teachers":[{"dsid":7,"requiredTermsIdSentEmpty":1}]})", "\"requiredTermsIdSentEmpty\" is not a boolean"},
      {R"({"teachers":{}})", "\"teachers\" is not an array"},
  };
  for (const auto &c : wrong) {
    SCOPED_TRACE(c.json.toStdString());
    EXPECT_FALSE(scenario.loadFromDirectory(writeScenario(c.json), &error));
    EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    EXPECT_TRUE(scenario.teachers()->teacher(6001)); // unchanged
  }

  ASSERT_TRUE(scenario.loadFromDirectory(writeScenario(R"({"name":"plain"})"), &error));
  EXPECT_TRUE(scenario.teachers()->teacher(defaultTeacherFixtureAccount().store.dsid));
  EXPECT_FALSE(scenario.teachers()->teacher(6001));
}

} // namespace
