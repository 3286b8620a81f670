#include "Network/LMRQXSession.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSHTTPCookie.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDSharedService.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRStackableJSONCache.h"
#include "Network/LMRTeacherSessionData.h"
#include "Services/Credentials/CredentialStorage.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSURLConnectionResponse.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacher.h"

namespace {

std::mutex g_cookieDomainMutex;
QString g_cookieDomain = QStringLiteral(".lumora.test");

} // namespace

LMRQXSession::LMRQXSession()
    : m_objectMapper(std::make_shared<LMRObjectMapper>(1, 0)),
      m_teacherSessionData(std::make_shared<LMRTeacherSessionData>()) {}

LMRQXSession::~LMRQXSession() = default;

std::shared_ptr<LMRQXSession> LMRQXSession::sharedInstance() { return EDSharedService<LMRQXSession>::get(); }

void LMRQXSession::setSharedInstance(std::shared_ptr<LMRQXSession> session) {
  EDSharedService<LMRQXSession>::set(std::move(session));
}

void LMRQXSession::logout() {
  const auto session = sharedInstance();
  session->setTeacherSessionData(std::make_shared<LMRTeacherSessionData>());
  session->setPresentedLoginForTeacher(false);
}

void LMRQXSession::registerForTeacherUpdateNotification(const void *observer, NSNotificationCallback action) {
  LMRTeacherSessionData::registerForTeacherUpdateNotification(observer, std::move(action));
}

void LMRQXSession::registerForCourseListUpdateNotification(const void *observer, NSNotificationCallback action) {
  LMRTeacherSessionData::registerForCourseListUpdateNotification(observer, std::move(action));
}

void LMRQXSession::registerForCurrentCourseUpdatedNotification(const void *observer, NSNotificationCallback action) {
  LMRTeacherSessionData::registerForCurrentCourseUpdatedNotification(observer, std::move(action));
}

QVariant LMRQXSession::personId() { return sharedInstance()->teacherSessionData()->personId(); }

std::shared_ptr<LMRCourse> LMRQXSession::currentCourse() {
  return sharedInstance()->teacherSessionData()->currentFullCourse();
}

QString LMRQXSession::teacherLocationURL() { return sharedInstance()->teacherSessionData()->teacherLocationURL(); }

QList<std::shared_ptr<LMRLiteCourse>> LMRQXSession::currentFilteredLiteCourses() {
  return sharedInstance()->teacherSessionData()->currentFilteredLiteCourses();
}

NSInteger LMRQXSession::pod() { return sharedInstance()->teacherSessionData()->pod().toLongLong(); }

QVariantMap LMRQXSession::authHeaders() {
  const auto data = sharedInstance()->teacherSessionData();
  std::vector<NSHTTPCookiePtr> cookies;
  const auto add = [&cookies](const QString &name, const QString &value) {
    if (value.isEmpty()) return;
    if (auto cookie = NSHTTPCookie::cookieWithProperties({{NSHTTPCookieName, name},
                                                          {NSHTTPCookieValue, value},
                                                          {NSHTTPCookiePath, QStringLiteral("/")},
                                                          {NSHTTPCookieDomain, cookieDomain()}}))
      cookies.push_back(cookie);
  };
  const QVariant person = data->personId();
  add(QStringLiteral("X-Dsid"), person.isValid() ? person.toString() : QString());
  add(QStringLiteral("qxauth"), data->qxauth());
  QVariantMap headers;
  for (const auto &[field, value] : NSHTTPCookie::requestHeaderFieldsWithCookies(cookies))
    headers.insert(field, value);
  return headers;
}

void LMRQXSession::storeLastModifyDateHeader(const std::shared_ptr<const KSURLConnectionResponse> &response) {
  if (!response) return;
  const QString version = response->valueForHeaderField(kLMRCourseLastModifiedHeader);
  const auto course = sharedInstance()->teacherSessionData()->currentFullCourse();
  if (version.isNull() || !course) return;
  course->setVersionValue(version);
  LMRStackableJSONCache::sharedInstance()->setFullCourse(course, course->externalId());
}

std::shared_ptr<LMRLiteCourse> LMRQXSession::liteCourseFromFullCourse(const std::shared_ptr<LMRCourse> &course) {
  if (!course) return nullptr;
  for (const auto &entry : currentFilteredLiteCourses())
    if (entry && entry->id() == course->externalId()) return entry;
  return nullptr;
}

NSInteger LMRQXSession::currentEnvironment() {
  const QString name = sharedInstance()->currentEnvironmentName();
  if (name.isNull()) return LMRQXEnvironmentUnknown;
  if (name.isEmpty()) return LMRQXEnvironmentProduction;
  if (name.contains(QLatin1String("QA"))) return LMRQXEnvironmentQA;
  if (name.contains(QLatin1String("DEV"))) return LMRQXEnvironmentDev;
  return LMRQXEnvironmentProduction;
}

namespace {

QString keyForCurrentEnvironment(const QString &key) {
  switch (LMRQXSession::currentEnvironment()) {
  case LMRQXEnvironmentDev: return QStringLiteral("dev_") + key;
  case LMRQXEnvironmentQA: return QStringLiteral("qa_") + key;
  default: return key;
  }
}

} // namespace

QString LMRQXSession::usernameKeyForCurrentEnvironment() {
  return keyForCurrentEnvironment(QStringLiteral("username_preference"));
}

QString LMRQXSession::passwordKeyForCurrentEnvironment() {
  return keyForCurrentEnvironment(QStringLiteral("password_preference"));
}

QString LMRQXSession::storedUsername() {
  const QVariant value = NSUserDefaults::standardUserDefaults()->objectForKey(usernameKeyForCurrentEnvironment());
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString LMRQXSession::storedPassword() {
  if constexpr (!isDeveloperBuild()) return QString();
  const auto store = platform::ServiceRegistry::service<platform::CredentialStorage>();
  const QString service = NSBundle::mainBundle()->bundleIdentifier();
  const QString key = passwordKeyForCurrentEnvironment();
  // A password a developer left in the plain preferences moves into the credential store.
  if (!platform::moveSecretFromUserDefaults(*NSUserDefaults::standardUserDefaults(), key, *store, service, key))
    return QString();
  const auto password = store->secretForItem(service, key);
  return password && !password->isEmpty() ? QString::fromUtf8(*password) : QString();
}

bool LMRQXSession::isUseStoreAuthForTeacher() {
  return NSUserDefaults::standardUserDefaults()->boolForKey(kLMRUseStoreAuthForTeacherKey);
}

QString LMRQXSession::cookieDomain() {
  std::lock_guard hold(g_cookieDomainMutex);
  return g_cookieDomain;
}

void LMRQXSession::setCookieDomain(const QString &domain) {
  std::lock_guard hold(g_cookieDomainMutex);
  g_cookieDomain = domain;
}

bool LMRQXSession::isLoggedInTeacher() const { return teacher() != nullptr; }

std::shared_ptr<LMRTeacher> LMRQXSession::teacher() const { return teacherSessionData()->teacher(); }

NSInteger LMRQXSession::alertCount() const { return teacherSessionData()->alertCount(); }

std::shared_ptr<LMRTeacherSessionData> LMRQXSession::teacherSessionData() const {
  std::lock_guard hold(m_mutex);
  return m_teacherSessionData;
}

void LMRQXSession::setTeacherSessionData(const std::shared_ptr<LMRTeacherSessionData> &data) {
  std::lock_guard hold(m_mutex);
  m_teacherSessionData = data;
}

std::shared_ptr<LMRBootstrapURLs> LMRQXSession::bootstrapUrls() {
  std::lock_guard hold(m_mutex);
  if (!m_bootstrapUrls) m_bootstrapUrls = std::make_shared<LMRBootstrapURLs>();
  return m_bootstrapUrls;
}

void LMRQXSession::setBootstrapUrls(const std::shared_ptr<LMRBootstrapURLs> &urls) {
  std::lock_guard hold(m_mutex);
  m_bootstrapUrls = urls;
}

std::shared_ptr<LMRServerConstants> LMRQXSession::serverConstants() const {
  std::lock_guard hold(m_mutex);
  return m_serverConstants;
}

void LMRQXSession::setServerConstants(const std::shared_ptr<LMRServerConstants> &constants) {
  std::lock_guard hold(m_mutex);
  m_serverConstants = constants;
}

QString LMRQXSession::currentEnvironmentName() const {
  std::lock_guard hold(m_mutex);
  return m_currentEnvironment;
}

void LMRQXSession::setCurrentEnvironment(const QString &name) {
  std::lock_guard hold(m_mutex);
  m_currentEnvironment = name;
}
