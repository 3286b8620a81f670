#include "Teacher/LMRTeacherDAO.h"

#include "Teacher/LMRDAOCompletion.h"

#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Network/LMRTeacherMapping.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRTeacher.h"

#include "Foundation/NSNull.h"

namespace {

NSErrorPtr lumoraError(NSInteger code, const QString &description) {
  return NSError::errorWithDomain(kLMRErrorDomain, code, {{NSLocalizedDescriptionKey, description}});
}

LMRRESTRequestPtr requestForOperation(const LMRResourceOperationPtr &operation, const QByteArray &body = QByteArray()) {
  return LMRRESTRequest::requestForVerb(operation ? operation->verb() : QString(), body,
                                        operation ? operation->URL() : NSURL(), LMRRESTDialogSuppressAll);
}

} // namespace

void LMRTeacherDAO::wakeTeacherAndAutomaticallyReauthenticate(bool reauthenticate, WakeCompletion completion) {
  const auto request = requestForOperation(LMRQXSession::sharedInstance()->bootstrapUrls()->wake());
  request->setAutomaticallyReauthenticate(reauthenticate);
  request->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
    const QVariant parsed = LMRTeacherMapping::parse(response, &error);
    if (error) {
      if (completion) completion(nullptr, error);
      return;
    }
    const auto wake = LMRTeacherMapping::object<LMRWakeResponse>(parsed);
    // An answer that is no wake leaves the stored account alone.
    if (wake) {
      LMRDefaultsTeacherStatus::setAccountID(LMRNetworkHelper::textFromJSONValue(wake->zelvarId()));
      if (!wake->accountState().isNull())
        LMRDefaultsTeacherStatus::setTeacher(wake->accountState().toLower() == QLatin1String("active"));
      LMRQXSession::sharedInstance()->bootstrapUrls()->addWakeResponse(wake);
    }
    if (completion) completion(wake, nullptr);
  });
}

void LMRTeacherDAO::wakeTeacherWithCompletionHandler(WakeCompletion completion) {
  wakeTeacherAndAutomaticallyReauthenticate(true, std::move(completion));
}

void LMRTeacherDAO::fetchTeacherWithWakeResponse(const LMRWakeResponsePtr &wake, TeacherCompletion completion) {
  if (!wake) {
    if (completion) completion(nullptr, lumoraError(10, QStringLiteral("Teacher hasn't been 'woken'")));
    return;
  }
  LMRRESTRequest::requestForVerb(QStringLiteral("GET"), NSURL::URLWithString(wake->teacherLocation()),
                                 LMRRESTDialogSuppressAll)
      ->startWithConnectionResponseBlock(LMRDAOCompletion::objectBlock<LMRTeacher>(std::move(completion), false));
}

void LMRTeacherDAO::loginWithRequest(const LMRLoginRequestPtr &request, LoginCompletion completion) {
  if (const NSErrorPtr invalid =
          request ? request->validate() : lumoraError(0, QStringLiteral("Please login to continue"))) {
    if (completion) completion(nullptr, invalid);
    return;
  }
  const QByteArray body = LMRQXSession::sharedInstance()->objectMapper()->JSONEscapedStringFromObject(request).toUtf8();
  const auto login = requestForOperation(LMRQXSession::sharedInstance()->bootstrapUrls()->login(), body);
  // Wrong credentials come back as the 403 itself: a login does not log in again.
  login->setAutomaticallyReauthenticate(false);
  login->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
    const QVariant parsed = LMRTeacherMapping::parse(response, &error);
    if (error) {
      if (completion) completion(nullptr, error);
      return;
    }
    const auto login = LMRTeacherMapping::object<LMRLoginResponse>(parsed);
    // A token that could not be kept is logged there; the next teacher request signs in again.
    [[maybe_unused]] const bool stored = LMRTeacherSessionData::setQxauth(
        LMRNetworkHelper::extractQXAuthCookieFromHeaders(response ? response->allHeaderFields() : QVariantMap()));
    LMRDefaultsTeacherStatus::setTeacher(true);
    LMRDefaultsTeacherStatus::setAccountID(LMRNetworkHelper::textFromJSONValue(login ? login->personId() : QVariant()));
    if (completion) completion(login, nullptr);
  });
}

EDTeacherLoginRequestPtr LMRTeacherDAO::loginTeacherRequestWithCompletion(LoginCompletion completion) {
  auto request = std::make_shared<EDTeacherLoginRequest>();
  request->setLoginResponseBlock(std::move(completion));
  return request;
}

namespace {

void LMRTeacherDAO_version(const KSURLConnectionResponsePtr &response) {
  if (response) LMRQXSession::storeLastModifyDateHeader(response);
}

QByteArray LMRTeacherDAO_json(const QVariant &object) {
  return LMRQXSession::sharedInstance()->objectMapper()->JSONEscapedStringFromObject(object).toUtf8();
}

// A course's base, null without one (nothing is sent then).
QString LMRTeacherDAO_courseBase(const LMRLiteCoursePtr &course) {
  return LMRDAOCompletion::base(course ? course->serviceUrl() : QString());
}

// A hand-off answers nothing the caller reads: only its error goes on.
LMRTeacherDAO::JSONCompletion LMRTeacherDAO_errorOnly(LMRTeacherDAO::ErrorCompletion completion) {
  return [completion = std::move(completion)](const QVariant &, const NSErrorPtr &error) {
    if (completion) completion(error);
  };
}

void LMRTeacherDAO_sendTeacher(const QString &verb, const LMRTeacherPtr &teacher,
                               LMRTeacherDAO::TeacherCompletion completion) {
  const QString base = LMRDAOCompletion::base(LMRQXSession::teacherLocationURL());
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const auto request = LMRRESTRequest::requestForVerbBodyObject(verb, teacher, NSURL::URLWithString(base), 0);
  request->setAutomaticallyReauthenticate(false);
  request->startWithConnectionResponseBlock(LMRDAOCompletion::objectBlock<LMRTeacher>(std::move(completion), true));
}

void LMRTeacherDAO_handOff(const LMRLiteCoursePtr &course, const QString &path, const QString &zelvarId,
                           bool versioned, LMRTeacherDAO::JSONCompletion completion) {
  const QString base = LMRTeacherDAO_courseBase(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QByteArray body = LMRTeacherDAO_json(QVariantMap{{QStringLiteral("zelvarId"), zelvarId}});
  LMRRESTRequest::requestForVerb(QStringLiteral("POST"), body, NSURL::URLWithString(base + path), 0)
      ->startWithConnectionResponseBlock(
          [versioned, completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
            if (versioned) LMRTeacherDAO_version(response);
            const QVariant parsed = LMRTeacherMapping::parse(response, &error);
            if (completion) completion(error ? QVariant() : parsed, error);
          });
}

} // namespace

void LMRTeacherDAO::fetchRequiredTerms(TextCompletion completion) {
  const auto terms = LMRQXSession::sharedInstance()->bootstrapUrls()->requiredTerms();
  if (!terms || terms->url().trimmed().isEmpty()) {
    if (completion) completion(QString(), lumoraError(200, QStringLiteral("No terms required.")));
    return;
  }
  requestForOperation(terms)->startWithConnectionResponseBlock(
      [completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        const QString text = LMRTeacherMapping::parseText(response, &error);
        if (completion) completion(error ? QString() : text, error);
      });
}

void LMRTeacherDAO::createTeacher(const LMRTeacherPtr &teacher, TeacherCompletion completion) {
  LMRTeacherDAO_sendTeacher(QStringLiteral("POST"), teacher, std::move(completion));
}

void LMRTeacherDAO::updateTeacher(const LMRTeacherPtr &teacher, TeacherCompletion completion) {
  LMRTeacherDAO_sendTeacher(QStringLiteral("PUT"), teacher, std::move(completion));
}

void LMRTeacherDAO::updateCourseTeacher(const LMRCourseTeacherPtr &teacher, const LMRLiteCoursePtr &course,
                                        CourseTeacherCompletion completion) {
  const QString base = LMRTeacherDAO_courseBase(course);
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QString id = teacher ? teacher->externalId() : QString();
  LMRRESTRequest::requestForVerbBodyObject(QStringLiteral("PUT"), teacher,
                                           NSURL::URLWithString(base + "/courseTeacher/" + id), 0)
      ->startWithConnectionResponseBlock(
          LMRDAOCompletion::objectBlock<LMRCourseTeacher>(std::move(completion), true));
}

void LMRTeacherDAO::acceptCourseCopy(const LMRAlertPtr &alert, bool keepOldTeacher, LiteCourseCompletion completion) {
  const auto operations = alert ? alert->operations() : nullptr;
  const auto accept = operations ? operations->accept() : nullptr;
  const auto data = alert ? alert->data() : nullptr;
  const auto mapper = LMRQXSession::sharedInstance()->objectMapper();
  // Without the offering teacher (kept) or the course, the member goes as null.
  const auto offeredBy = data ? data->offeredBy() : nullptr;
  const auto course = data ? data->course() : nullptr;
  const QVariantMap body{
      {QStringLiteral("teacher"),
       keepOldTeacher && offeredBy ? mapper->JSONObjectFromObject(offeredBy) : NSNull::null()},
      {QStringLiteral("course"), course ? mapper->JSONObjectFromObject(course) : NSNull::null()}};
  LMRRESTRequest::requestForVerb(accept ? accept->verb().toUpper() : QString(), LMRTeacherDAO_json(body),
                                 accept ? accept->URL() : NSURL(), 0)
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        LMRTeacherDAO_version(response);
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!completion) return;
        if (error)
          completion(nullptr, error);
        else
          completion(LMRTeacherMapping::object<LMRLiteCourse>(parsed.toMap().value(QStringLiteral("minimalCourse"))),
                     nullptr);
      });
}

void LMRTeacherDAO::acceptContributorRequest(const LMRAlertPtr &alert, CourseTeacherCompletion completion) {
  const auto operations = alert ? alert->operations() : nullptr;
  const auto accept = operations ? operations->accept() : nullptr;
  doGenericAlertAction(accept ? accept->url() : QString(), accept ? accept->verb() : QString(),
                       [completion](const QVariant &json, const NSErrorPtr &error) {
                         if (!completion) return;
                         if (error)
                           completion(nullptr, error);
                         else
                           completion(LMRTeacherMapping::object<LMRCourseTeacher>(json), nullptr);
                       });
}

void LMRTeacherDAO::sendCourseCopy(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                   ErrorCompletion completion) {
  LMRTeacherDAO_handOff(course, QStringLiteral("/copy"), teacherEmail, true,
                        LMRTeacherDAO_errorOnly(std::move(completion)));
}

void LMRTeacherDAO::sendCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                       ErrorCompletion completion) {
  LMRTeacherDAO_handOff(course, QStringLiteral("/transfer"), teacherEmail, true,
                        LMRTeacherDAO_errorOnly(std::move(completion)));
}

void LMRTeacherDAO::forceCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                        ErrorCompletion completion) {
  LMRTeacherDAO_handOff(course, QStringLiteral("/transfer/force"), teacherEmail, true,
                        LMRTeacherDAO_errorOnly(std::move(completion)));
}

void LMRTeacherDAO::checkTeacherAffiliation(const LMRLiteCoursePtr &course, const QString &teacherZelvarId,
                                            JSONCompletion completion) {
  LMRTeacherDAO_handOff(course, QStringLiteral("/checkAffiliation"), teacherZelvarId, false, std::move(completion));
}

void LMRTeacherDAO::doGenericAlertAction(const QString &url, const QString &verb, JSONCompletion completion) {
  LMRRESTRequest::requestForVerb(verb.toUpper(), QByteArray(), NSURL::URLWithString(url), LMRRESTDialogSuppressAll)
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (completion) completion(error ? QVariant() : parsed, error);
      });
}
