// The class-level factories of EDCUPRequest: URLs from the store bag's templates or from the
// caller, with method, content type and body.

#include "Network/EDCUPRequest.h"

#include "Categories/NSData+QVDigest.h"
#include "Categories/NSURL+QVAdditions.h"
#include "Foundation/NSJSONSerialization.h"
#include "Library/EDUtil.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRQXSession.h"
#include "Store/KSCredentialScope.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace {

// An identifier from the server, ready for a URL path: nullopt when it could leave its segment.
std::optional<QString> pathIdentifier(const QString &id) {
  if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('?')) || id.contains(QLatin1Char('#')) ||
      id.contains(QLatin1String("..")))
    return std::nullopt;
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// A course host from the server: only a plain name among the trusted store hosts.
std::optional<QString> trustedHostname(const QString &host) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+$"));
  if (!plain.match(host).hasMatch() || !KSCredentialScope().isTrustedHost(host)) return std::nullopt;
  return host.toLower();
}

// The bag template with every occurrence of each placeholder replaced; nullopt when the template
// is missing or a value was refused.
std::optional<QString> filledTemplate(const QString &key,
                                      const std::vector<std::pair<QString, std::optional<QString>>> &values) {
  const QVariant bagValue = EDStoreBagController::sharedInstance()->cachedValueForKey(key);
  if (bagValue.typeId() != QMetaType::QString) return std::nullopt;
  QString text = bagValue.toString();
  for (const auto &[placeholder, value] : values) {
    if (!value) return std::nullopt;
    text.replace(placeholder, *value);
  }
  return text;
}

EDCUPRequestPtr withURLText(const std::optional<QString> &text) {
  if (!text) return nullptr;
  return EDCUPRequest::requestWithURL(NSURL::URLWithString(*text));
}

EDCUPRequestPtr bagRequest(const QString &key) {
  return EDCUPRequest::requestWithURL(EDStoreBagController::sharedInstance()->cachedURLForKey(key));
}

EDCUPRequestPtr withMethod(EDCUPRequestPtr request, const QString &method) {
  if (request) request->setRequestMethod(method);
  return request;
}

QString pushBody(const QByteArray &token, const QString &courseID) {
  // Form pairs, each value escaped.
  return QStringLiteral("token=") + QV::hexString(token) + QStringLiteral("&cid=") +
         QString::fromLatin1(QUrl::toPercentEncoding(courseID));
}

} // namespace

EDCUPRequestPtr EDCUPRequest::requestWithURL(const NSURL &url) {
  if (url.isNil() || url.host().isEmpty() || url.scheme().isEmpty()) return nullptr;
  auto request = std::make_shared<EDCUPRequest>();
  request->setRequestURL(url);
  request->setRequestMethod(QStringLiteral("GET"));
  return request;
}

EDCUPRequestPtr EDCUPRequest::requestForCourseWithURL(const NSURL &url, const QString &version,
                                                      const QVariantMap &options) {
  if (url.isNil()) return nullptr;
  QVariantMap query;
  const QVariant payloadType = options.value(QStringLiteral("payloadType"));
  if (payloadType.isValid()) query.insert(QStringLiteral("pt"), payloadType.toString());
  if (options.value(QStringLiteral("pushTriggered")).toBool())
    query.insert(QStringLiteral("push"), QStringLiteral("true"));
  if (!version.isNull()) query.insert(QStringLiteral("v"), version);
  const QVariantList forceReload = options.value(QStringLiteral("forceReload")).toList();
  if (!forceReload.isEmpty()) query.insert(QStringLiteral("r"), forceReload.first().toString());
  return requestWithURL(query.isEmpty() ? url : QV::URLByAppendingQueryString(url, query));
}

EDCUPRequestPtr EDCUPRequest::requestForEnrollmentPreviewWithCode(const QString &code) {
  if (code.isEmpty()) return nullptr;
  return withURLText(filledTemplate(QStringLiteral("ostrane-student-course-lockup-template"),
                                    {{QStringLiteral("$COURSE_ID"), pathIdentifier(code)}}));
}

EDCUPRequestPtr EDCUPRequest::requestForEnrollmentURLWithCode(const QString &code) {
  const NSURL url = EDStoreBagController::sharedInstance()->cachedURLForKey(QStringLiteral("ostrane-ecode-lookup"));
  if (code.isEmpty() || url.isNil()) return nullptr;
  return requestWithURL(QV::URLByAppendingQueryString(url, {{QStringLiteral("ecode"), code}}));
}

EDCUPRequestPtr EDCUPRequest::requestForEnrollmentWithJoinURL(const NSURL &url) {
  return withMethod(requestWithURL(url), QStringLiteral("POST"));
}

EDCUPRequestPtr EDCUPRequest::requestForEnrollmentWithURL(const NSURL &url) {
  return withMethod(requestWithURL(url), QStringLiteral("PUT"));
}

EDCUPRequestPtr EDCUPRequest::requestForUnenrollWithCourseID(const QString &courseID, const QString &hostname) {
  if (courseID.isNull() || hostname.isNull()) return nullptr;
  return withMethod(withURLText(filledTemplate(QStringLiteral("ostrane-student-course-template"),
                                               {{QStringLiteral("$HOSTNAME"), trustedHostname(hostname)},
                                                {QStringLiteral("$STUDENT_ID"), QStringLiteral("sid")},
                                                {QStringLiteral("$COURSE_ID"), pathIdentifier(courseID)}})),
                    QStringLiteral("DELETE"));
}

EDCUPRequestPtr EDCUPRequest::requestForStudentProfile() {
  return bagRequest(QStringLiteral("ostrane-student-avatar"));
}

EDCUPRequestPtr EDCUPRequest::requestForCourseNameWithAuditURL(const NSURL &auditURL) {
  // The audit URL keeps its scheme: an https link is never sent over http.
  if (auditURL.isNil()) return nullptr;
  return requestWithURL(
      QV::URLByAppendingQueryString(auditURL, {{QStringLiteral("nameFetch"), QStringLiteral("true")}}));
}

EDCUPRequestPtr EDCUPRequest::requestForEnrollmentWithAuditURL(const NSURL &auditURL) {
  return requestWithURL(auditURL);
}

EDCUPRequestPtr EDCUPRequest::requestForStudentCourses() {
  return bagRequest(QStringLiteral("ostrane-student-course-list"));
}

EDCUPRequestPtr EDCUPRequest::requestForStudentEnrollStates() {
  return bagRequest(QStringLiteral("ostrane-student-enrollment-states-url"));
}

EDCUPRequestPtr EDCUPRequest::requestForReportConcernWithDictionary(const QVariantMap &dictionary) {
  const QVariant courseID = dictionary.value(QStringLiteral("courseId"));
  const QVariant host = dictionary.value(QStringLiteral("host"));
  const QVariant typeID = dictionary.value(QStringLiteral("concernTypeId"));
  if (!courseID.isValid() || !host.isValid() || !typeID.isValid()) return nullptr;
  auto request =
      withMethod(withURLText(filledTemplate(QStringLiteral("ostrane-student-report-concern-template"),
                                            {{QStringLiteral("$HOSTNAME"), trustedHostname(host.toString())}})),
                 QStringLiteral("POST"));
  if (!request) return nullptr;
  QVariantMap body{{QStringLiteral("courseId"), courseID}, {QStringLiteral("concernTypeId"), typeID}};
  for (const char *optional : {"emailAddress", "concernType", "comments"})
    if (dictionary.contains(QLatin1String(optional)))
      body.insert(QLatin1String(optional), dictionary.value(QLatin1String(optional)));
  NSErrorPtr error;
  const QByteArray json = NSJSONSerialization::dataWithJSONObject(body, 0, &error);
  if (json.isEmpty()) return nullptr;
  request->setRequestContentType(QStringLiteral("application/json"));
  request->setRequestBody(QString::fromUtf8(json));
  return request;
}

EDCUPRequestPtr EDCUPRequest::requestForStudentCoursesWithDeviceToken(const QByteArray &token) {
  const NSURL url =
      EDStoreBagController::sharedInstance()->cachedURLForKey(QStringLiteral("ostrane-token-courses-lookup"));
  if (token.isEmpty() || url.isNil()) return nullptr;
  return requestWithURL(QV::URLByAppendingQueryString(url, {{QStringLiteral("token"), QV::hexString(token)}}));
}

NSURL EDCUPRequest::pushRequestURL() {
  return EDStoreBagController::sharedInstance()->cachedURLForKey(QStringLiteral("ostrane-push-token"));
}

EDCUPRequestPtr EDCUPRequest::requestForPushRegisterWithDeviceToken(const QByteArray &token, const QString &courseID) {
  if (token.isEmpty() || courseID.isNull()) return nullptr;
  auto request = withMethod(requestWithURL(pushRequestURL()), QStringLiteral("POST"));
  if (!request) return nullptr;
  request->setRequestContentType(QStringLiteral("application/x-www-form-urlencoded"));
  request->setRequestBody(pushBody(token, courseID));
  return request;
}

EDCUPRequestPtr EDCUPRequest::requestForPushUnregisterWithDeviceToken(const QByteArray &token,
                                                                      const QString &courseID) {
  auto request = requestForPushRegisterWithDeviceToken(token, courseID);
  return withMethod(request, QStringLiteral("DELETE"));
}

EDCUPRequestPtr EDCUPRequest::requestForStudentPushTokens() { return requestWithURL(pushRequestURL()); }

EDCUPRequestPtr EDCUPRequest::requestForLastAccessedPingWithCourseID(const QString &courseID, const QString &hostname,
                                                                     const NSDate &timestamp) {
  if (courseID.isEmpty() || hostname.isEmpty()) return nullptr;
  const QVariant bagValue =
      EDStoreBagController::sharedInstance()->cachedValueForKey(QStringLiteral("ostrane-student-course-ping-template"));
  const QString studentID = EDStoreAccountController::sharedInstance()->studentID();
  if (bagValue.typeId() != QMetaType::QString || studentID.isEmpty()) return nullptr;
  QString text = bagValue.toString();
  // Each placeholder stands for one path segment: a template holding one twice (or not at all) is refused.
  for (const auto &[placeholder, value] : std::vector<std::pair<QString, std::optional<QString>>>{
           {QStringLiteral("$HOSTNAME"), trustedHostname(hostname)},
           {QStringLiteral("$COURSE_ID"), pathIdentifier(courseID)},
           {QStringLiteral("$STUDENT_ID"), pathIdentifier(studentID)}}) {
    if (!value || text.count(placeholder) != 1) return nullptr;
    text.replace(placeholder, *value);
  }
  const QString date = EDUtil::QXServerDateFormatter()->stringFromDate(timestamp);
  const NSURL url = NSURL::URLWithString(text);
  if (date.isEmpty() || url.isNil()) return nullptr;
  return withMethod(requestWithURL(QV::URLByAppendingQueryString(url, {{QStringLiteral("date"), date}})),
                    QStringLiteral("PUT"));
}

EDCUPRequestPtr EDCUPRequest::requestForTeacherLogin() {
  const auto auth = LMRQXSession::sharedInstance()->bootstrapUrls()->auth();
  if (!auth) return nullptr;
  auto request = withMethod(requestWithURL(auth->URL()), auth->verb());
  if (!request) return nullptr;
  request->setAlwaysPromptForAuthRequest(true);
  request->setShouldProcessAuthResponse(true);
  request->setTeacherRequest(true);
  return request;
}
