#include "Teacher/LMRTeacherDAO.h"

#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Network/LMRTeacherMapping.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRTeacher.h"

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
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!completion) return;
        if (error)
          completion(nullptr, error);
        else
          completion(LMRTeacherMapping::object<LMRTeacher>(parsed), nullptr);
      });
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
