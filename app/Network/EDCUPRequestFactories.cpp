// The class-level factories of EDCUPRequest: URLs from the store bag's templates or from the
// caller, with method, content type and body.

#include "Network/EDCUPRequest.h"

#include "Categories/NSData+QVDigest.h"
#include "Categories/NSURL+QVAdditions.h"
#include "Foundation/NSJSONSerialization.h"
#include "Library/EDDiscussionUtil.h"
#include "Library/EDUtil.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"
#include "Network/EDURLTemplate.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRQXSession.h"

#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace {

using ED::filledBagTemplate;
using ED::pathIdentifier;
using ED::trustedHostname;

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

bool allNonEmpty(std::initializer_list<QString> values) {
  for (const QString &value : values)
    if (value.isEmpty()) return false;
  return true;
}

// A request with the compact JSON of `body`; nil when there is no URL or the body cannot be written.
EDCUPRequestPtr withJSONBody(EDCUPRequestPtr request, const QString &method, const QVariant &body) {
  if (!request) return nullptr;
  NSErrorPtr error;
  const QByteArray json = NSJSONSerialization::dataWithJSONObject(body, 0, &error);
  if (json.isEmpty()) return nullptr;
  request->setRequestMethod(method);
  request->setRequestContentType(QStringLiteral("application/json"));
  request->setRequestBody(QString::fromUtf8(json));
  return request;
}

QString textOf(const QVariantMap &dictionary, const char *key) {
  const QVariant value = dictionary.value(QLatin1String(key));
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

const QVariantMap kRedactBody{{QStringLiteral("isRedacted"), true}};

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
  return withURLText(filledBagTemplate(QStringLiteral("ostrane-student-course-lockup-template"),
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
  return withMethod(withURLText(filledBagTemplate(QStringLiteral("ostrane-student-course-template"),
                                                  {{QStringLiteral("$HOSTNAME"), trustedHostname(hostname)},
                                                   {QStringLiteral("$STUDENT_ID"), QStringLiteral("sid")},
                                                   {QStringLiteral("$COURSE_ID"), pathIdentifier(courseID)}})),
                    QStringLiteral("DELETE"));
}

EDCUPRequestPtr EDCUPRequest::requestForDiscussionCreateWithDictionary(const QVariantMap &dictionary) {
  const QString courseID = textOf(dictionary, "courseId"), host = textOf(dictionary, "host"),
                title = textOf(dictionary, "title"), postID = textOf(dictionary, "postId");
  if (!allNonEmpty({courseID, host, title})) return nullptr;
  const NSURL url = postID.isEmpty() ? EDDiscussionUtil::URLForDiscussionWithCourseID(courseID, host, false)
                                     : EDDiscussionUtil::URLForDiscussionWithCourseID(courseID, host, postID, false);
  return withJSONBody(
      requestWithURL(url), QStringLiteral("POST"),
      EDDiscussionUtil::discussionCreateJSONBodyWithCourseID(courseID, title, textOf(dictionary, "body"), postID));
}

EDCUPRequestPtr EDCUPRequest::requestForDiscussionsGetWithCourseID(const QString &courseID, const QString &hostname,
                                                                   const QString &postID) {
  if (!allNonEmpty({courseID, hostname})) return nullptr;
  return requestWithURL(postID.isEmpty()
                            ? EDDiscussionUtil::URLForDiscussionsWithCourseID(courseID, hostname, false)
                            : EDDiscussionUtil::URLForDiscussionsWithCourseID(courseID, hostname, postID, false));
}

EDCUPRequestPtr EDCUPRequest::requestForRepliesGetWithCourseID(const QString &courseID, const QString &hostname,
                                                               const QString &discussionID) {
  if (!allNonEmpty({courseID, hostname, discussionID})) return nullptr;
  return requestWithURL(EDDiscussionUtil::URLForRepliesWithCourseID(courseID, hostname, discussionID, false));
}

EDCUPRequestPtr EDCUPRequest::requestForReplyCreateWithDictionary(const QVariantMap &dictionary) {
  const QString courseID = textOf(dictionary, "courseId"), host = textOf(dictionary, "host"),
                discussionID = textOf(dictionary, "discussionId"), body = textOf(dictionary, "body");
  if (!allNonEmpty({courseID, host, discussionID, body})) return nullptr;
  return withJSONBody(requestWithURL(EDDiscussionUtil::URLForRepliesWithCourseID(courseID, host, discussionID, false)),
                      QStringLiteral("POST"), QVariantMap{{QStringLiteral("body"), body}});
}

EDCUPRequestPtr EDCUPRequest::requestForDiscussionStatusWithCourseID(const QString &courseID, const QString &hostname) {
  if (!allNonEmpty({courseID, hostname})) return nullptr;
  return requestWithURL(EDDiscussionUtil::URLForDiscussionStatusWithCourseID(courseID, hostname, false));
}

EDCUPRequestPtr EDCUPRequest::requestForDiscussionStatusUpdateWithCourseID(const QString &courseID,
                                                                           const QString &hostname,
                                                                           const QVariantList &statuses) {
  if (!allNonEmpty({courseID, hostname}) || statuses.isEmpty()) return nullptr;
  return withJSONBody(requestWithURL(EDDiscussionUtil::URLForDiscussionStatusWithCourseID(courseID, hostname, false)),
                      QStringLiteral("PUT"), statuses);
}

EDCUPRequestPtr EDCUPRequest::requestForDiscussionRedactWithCourseID(const QString &courseID, const QString &hostname,
                                                                     const QString &discussionID) {
  if (!allNonEmpty({courseID, hostname, discussionID})) return nullptr;
  return withJSONBody(
      requestWithURL(EDDiscussionUtil::URLForDiscussionUpdateWithDiscussionID(discussionID, courseID, hostname, false)),
      QStringLiteral("PUT"), kRedactBody);
}

EDCUPRequestPtr EDCUPRequest::requestForReplyRedactWithCourseID(const QString &courseID, const QString &hostname,
                                                                const QString &discussionID, const QString &replyID) {
  if (!allNonEmpty({courseID, hostname, discussionID, replyID})) return nullptr;
  return withJSONBody(
      requestWithURL(EDDiscussionUtil::URLForReplyUpdateWithReplyID(replyID, discussionID, courseID, hostname, false)),
      QStringLiteral("PUT"), kRedactBody);
}

EDCUPRequestPtr EDCUPRequest::requestForFollowedDiscussionsWithCourseID(const QString &courseID,
                                                                        const QString &hostname) {
  if (!allNonEmpty({courseID, hostname})) return nullptr;
  return requestWithURL(EDDiscussionUtil::URLForFollowedDiscussionsWithCourseID(courseID, hostname, false));
}

EDCUPRequestPtr EDCUPRequest::requestForFollowedPostsWithCourseID(const QString &courseID, const QString &hostname) {
  if (!allNonEmpty({courseID, hostname})) return nullptr;
  return requestWithURL(EDDiscussionUtil::URLForFollowedPostsWithCourseID(courseID, hostname, false));
}

EDCUPRequestPtr EDCUPRequest::requestForFollowDiscussionWithDiscussionID(const QString &discussionID,
                                                                         const QString &courseID,
                                                                         const QString &hostname) {
  if (!allNonEmpty({discussionID, courseID, hostname})) return nullptr;
  return withMethod(
      requestWithURL(EDDiscussionUtil::URLForFollowDiscussionWithDiscussionID(discussionID, courseID, hostname, false)),
      QStringLiteral("POST"));
}

EDCUPRequestPtr EDCUPRequest::requestForUnfollowDiscussionWithDiscussionID(const QString &discussionID,
                                                                           const QString &courseID,
                                                                           const QString &hostname) {
  if (!allNonEmpty({discussionID, courseID, hostname})) return nullptr;
  return withMethod(requestWithURL(EDDiscussionUtil::URLForUnfollowDiscussionWithDiscussionID(discussionID, courseID,
                                                                                              hostname, false)),
                    QStringLiteral("DELETE"));
}

EDCUPRequestPtr EDCUPRequest::requestForFollowPostWithPostID(const QString &postID, const QString &courseID,
                                                             const QString &hostname) {
  if (!allNonEmpty({postID, courseID, hostname})) return nullptr;
  return withMethod(requestWithURL(EDDiscussionUtil::URLForFollowPostWithPostID(postID, courseID, hostname, false)),
                    QStringLiteral("POST"));
}

EDCUPRequestPtr EDCUPRequest::requestForUnfollowPostWithPostID(const QString &postID, const QString &courseID,
                                                               const QString &hostname) {
  if (!allNonEmpty({postID, courseID, hostname})) return nullptr;
  return withMethod(requestWithURL(EDDiscussionUtil::URLForUnfollowPostWithPostID(postID, courseID, hostname, false)),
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
  auto request = withURLText(filledBagTemplate(QStringLiteral("ostrane-student-report-concern-template"),
                                               {{QStringLiteral("$HOSTNAME"), trustedHostname(host.toString())}}));
  QVariantMap body{{QStringLiteral("courseId"), courseID}, {QStringLiteral("concernTypeId"), typeID}};
  for (const char *optional : {"emailAddress", "concernType", "comments"})
    if (dictionary.contains(QLatin1String(optional)))
      body.insert(QLatin1String(optional), dictionary.value(QLatin1String(optional)));
  return withJSONBody(request, QStringLiteral("POST"), body);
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
