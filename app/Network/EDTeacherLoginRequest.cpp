#include "Network/EDTeacherLoginRequest.h"

void EDTeacherLoginRequest::send() { callBlockWithGenericError(); }
void EDTeacherLoginRequest::makeRequest() {}
void EDTeacherLoginRequest::callBlockWithGenericError() { callBlockWithError(nullptr); }
void EDTeacherLoginRequest::callBlockWithError(const NSErrorPtr &error) {
  if (m_loginResponseBlock) m_loginResponseBlock(nullptr, error);
}
void EDTeacherLoginRequest::didReceiveResponse(const KSURLConnectionRequestPtr &,
                                               const KSURLConnectionResponsePtr &response) {
  m_response = response;
}
void EDTeacherLoginRequest::didFinishWithData(const EDCUPRequestPtr &, const std::optional<QByteArray> &,
                                              const NSErrorPtr &error) {
  callBlockWithError(error);
}
