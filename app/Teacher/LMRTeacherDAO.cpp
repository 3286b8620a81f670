#include "Teacher/LMRTeacherDAO.h"

#include "Network/LMRGeneralDAO.h"

void LMRTeacherDAO::wakeTeacherAndAutomaticallyReauthenticate(bool, WakeCompletion completion) {
  if (completion) completion(nullptr, NSError::errorWithDomain(kLMRErrorDomain, -1));
}
void LMRTeacherDAO::wakeTeacherWithCompletionHandler(WakeCompletion completion) {
  wakeTeacherAndAutomaticallyReauthenticate(true, std::move(completion));
}
void LMRTeacherDAO::fetchTeacherWithWakeResponse(const LMRWakeResponsePtr &, TeacherCompletion completion) {
  if (completion) completion(nullptr, NSError::errorWithDomain(kLMRErrorDomain, 10));
}
void LMRTeacherDAO::loginWithRequest(const LMRLoginRequestPtr &, LoginCompletion completion) {
  if (completion) completion(nullptr, NSError::errorWithDomain(kLMRErrorDomain, -1));
}
EDTeacherLoginRequestPtr LMRTeacherDAO::loginTeacherRequestWithCompletion(LoginCompletion completion) {
  auto request = std::make_shared<EDTeacherLoginRequest>();
  request->setLoginResponseBlock(std::move(completion));
  return request;
}
