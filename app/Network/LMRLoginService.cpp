#include "Network/LMRLoginService.h"

const std::shared_ptr<LMRLoginService> &LMRLoginService::sharedInstance() {
  static const std::shared_ptr<LMRLoginService> instance(new LMRLoginService);
  return instance;
}

void LMRLoginService::setScreens(std::weak_ptr<LMRLoginServiceScreens>) {}
NSURL LMRLoginService::learnMoreFallbackURL() { return {}; }
void LMRLoginService::setLearnMoreFallbackURL(const NSURL &) {}

NSUInteger LMRLoginService::loginStateForStatus(const LMRLoginStatusPtr &status) {
  if (!status) return LMRLoginStateError;
  if (status->needsColdStart()) return LMRLoginStateNeedsColdStart;
  if (status->needsNewTerms()) return LMRLoginStateNeedsNewTerms;
  if (status->isFullyLoggedIn()) return LMRLoginStateLoggedIn;
  if (status->loginCancelled()) return LMRLoginStateCancelled;
  if (status->authFailed()) return LMRLoginStateAuthenticationFailed;
  return LMRLoginStateError;
}

void LMRLoginService::login(StateCompletion completion) { loginUsingStoredAuthToken(true, std::move(completion)); }
void LMRLoginService::loginUsingStoredAuthToken(bool, StateCompletion completion) {
  if (completion) completion(LMRLoginStateError);
}
void LMRLoginService::loginTeacherUsingStoredToken(bool, StatusCompletion completion) {
  if (completion) completion(nullptr, nullptr);
}
void LMRLoginService::finishLoggingInWithAccountID(const QVariant &, StatusCompletion completion) {
  if (completion) completion(nullptr, nullptr);
}
void LMRLoginService::loginWithUsername(const QString &, const QString &, StatusCompletion completion) {
  if (completion) completion(nullptr, nullptr);
}
void LMRLoginService::wakeTeacherWithCompletionHandler(WakeCompletion completion) {
  if (completion) completion(nullptr, nullptr);
}
void LMRLoginService::handleLoginState(NSUInteger state, std::function<void(bool)> completion) {
  handleLoginState(state, false, std::move(completion));
}
void LMRLoginService::handleLoginState(NSUInteger, bool, std::function<void(bool)> completion) {
  if (completion) completion(false);
}
void LMRLoginService::displayConnectionError() {}
void LMRLoginService::presentModalWithController(const UIViewControllerPtr &, const UIViewControllerPtr &) {}
void LMRLoginService::popAgreeToTermsWithNextStep(NSUInteger, std::function<void(bool)> completion) {
  if (completion) completion(false);
}
void LMRLoginService::popColdStartWithNextStep(NSUInteger, std::function<void(bool)> completion) {
  if (completion) completion(false);
}
