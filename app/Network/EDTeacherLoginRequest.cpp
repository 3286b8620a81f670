#include "Network/EDTeacherLoginRequest.h"

#include "Foundation/dispatch.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRObjectMapper.h"

void EDTeacherLoginRequest::send() {
  if (LMRQXSession::sharedInstance()->bootstrapUrls()->isReadyForWake()) {
    makeRequest();
    return;
  }
  std::weak_ptr<EDTeacherLoginRequest> weak = weak_from_this();
  LMRGeneralDAO::fetchPropertiesWithCompletionHandler(
      [weak](const std::optional<QVariantMap> &, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error)
          self->callBlockWithGenericError();
        else
          self->makeRequest();
      });
}

void EDTeacherLoginRequest::makeRequest() {
  m_loginRequest = EDCUPRequest::requestForTeacherLogin();
  if (!m_loginRequest) {
    callBlockWithGenericError();
    return;
  }
  m_loginRequest->setDelegate(weak_from_this());
  if (!m_loginRequest->send()) callBlockWithGenericError();
}

void EDTeacherLoginRequest::callBlockWithGenericError() {
  callBlockWithError(
      NSError::errorWithDomain(QStringLiteral("EDTeacherLoginRequest"), -1,
                               {{NSLocalizedDescriptionKey, QStringLiteral("I don't know what happened")}}));
}

void EDTeacherLoginRequest::callBlockWithError(const NSErrorPtr &error) {
  if (!m_loginResponseBlock) return;
  dispatch_async(dispatch_get_main_queue(), [block = m_loginResponseBlock, error] { block(nullptr, error); });
}

void EDTeacherLoginRequest::didReceiveResponse(const KSURLConnectionRequestPtr &,
                                               const KSURLConnectionResponsePtr &response) {
  m_response = response;
}

void EDTeacherLoginRequest::didFinishWithData(const EDCUPRequestPtr &, const std::optional<QByteArray> &data,
                                              const NSErrorPtr &error) {
  if (error || !data) {
    callBlockWithError(error);
    return;
  }
  const LMRLoginResponsePtr response =
      LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONString<LMRLoginResponse>(
          QString::fromUtf8(*data));
  const QString token =
      LMRNetworkHelper::extractQXAuthCookieFromHeaders(m_response ? m_response->allHeaderFields() : QVariantMap());
  // A token that could not be kept is logged there; the next teacher request then signs in again.
  [[maybe_unused]] const bool stored = LMRTeacherSessionData::setQxauth(token);
  LMRQXSession::sharedInstance()->setPresentedLoginForTeacher(false);
  if (!m_loginResponseBlock) return;
  dispatch_async(dispatch_get_main_queue(), [block = m_loginResponseBlock, response] { block(response, nullptr); });
}
