#include "Network/LMRLoginService.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"
#include "Network/EDStoreAccountController.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRGeneralDAO.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRTeacherDAO.h"
#include "Teacher/NSString+LMR.h"
#include "UIKit/UINavigationController.h"

#include <mutex>

namespace {

// One lock for the check and change of isLoggingIn, whatever the instance.
std::mutex &serviceLock() {
  static std::mutex lock;
  return lock;
}

std::mutex settingsLock;
std::weak_ptr<LMRLoginServiceScreens> registeredScreens;
NSURL &fallbackURL() {
  static NSURL url = NSURL::URLWithString(QStringLiteral("https://www.lumora.test/teachers/"));
  return url;
}

const QString kCommunicationError = QStringLiteral("There was an error communicating with Lumora");

std::shared_ptr<LMRLoginServiceScreens> screens() {
  std::lock_guard lock(settingsLock);
  const auto screens = registeredScreens.lock();
  if (!screens) {
    static std::once_flag logged;
    std::call_once(
        logged, [] { NSLog(QStringLiteral("LMRLoginService: no screens registered; the login reactions stop here")); });
  }
  return screens;
}

void onMain(std::function<void()> block) { dispatch_async(dispatch_get_main_queue(), std::move(block)); }

QString localized(const QString &key, const QString &value = {}) {
  return NSLocalizedStringWithDefaultValue(key, {}, *NSBundle::mainBundle(), value, {});
}

bool hasAccountID(const QVariant &accountID) { return !NSNull::isNilOrNull(accountID); }

} // namespace

const std::shared_ptr<LMRLoginService> &LMRLoginService::sharedInstance() {
  static const std::shared_ptr<LMRLoginService> instance(new LMRLoginService);
  return instance;
}

void LMRLoginService::setScreens(std::weak_ptr<LMRLoginServiceScreens> screens) {
  std::lock_guard lock(settingsLock);
  registeredScreens = std::move(screens);
}

NSURL LMRLoginService::learnMoreFallbackURL() {
  std::lock_guard lock(settingsLock);
  return fallbackURL();
}

void LMRLoginService::setLearnMoreFallbackURL(const NSURL &url) {
  std::lock_guard lock(settingsLock);
  fallbackURL() = url;
}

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

void LMRLoginService::loginUsingStoredAuthToken(bool reuse, StateCompletion completion) {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session->teacherSessionData();
  const qint64 personID = data ? data->personId().toLongLong() : 0;
  const qint64 accountID = EDStoreAccountController::sharedInstance()->accountIdentifer().toLongLong();
  const bool useToken = reuse && LMRQXSession::isUseStoreAuthForTeacher() && LMRDefaultsTeacherStatus::isTeacher() &&
                        !LMRTeacherSessionData::qxauth().isEmpty() && personID != 0 && accountID != 0 &&
                        personID == accountID;
  {
    std::lock_guard lock(serviceLock());
    if (isLoggingIn()) {
      onMain([completion] {
        if (completion) completion(LMRLoginStateCancelled);
      });
      return;
    }
    if (useToken)
      session->setPresentedLoginForTeacher(false);
    else
      setLoggingIn(true);
  }
  std::weak_ptr<LMRLoginService> weak = weak_from_this();
  loginTeacherUsingStoredToken(useToken,
                               [weak, useToken, completion](const LMRLoginStatusPtr &status, const NSErrorPtr &) {
                                 const NSUInteger state = loginStateForStatus(status);
                                 std::lock_guard lock(serviceLock());
                                 if (completion) {
                                   onMain([weak, useToken, completion, state] {
                                     completion(state);
                                     if (useToken) return;
                                     if (const auto self = weak.lock()) {
                                       std::lock_guard lock(serviceLock());
                                       self->setLoggingIn(false);
                                     }
                                   });
                                 } else if (!useToken) {
                                   if (const auto self = weak.lock()) self->setLoggingIn(false);
                                 }
                               });
}

void LMRLoginService::loginTeacherUsingStoredToken(bool reuse, StatusCompletion completion) {
  const auto session = LMRQXSession::sharedInstance();
  std::weak_ptr<LMRLoginService> weak = weak_from_this();

  if (!LMRQXSession::isUseStoreAuthForTeacher()) {
    const QString username = LMRQXSession::storedUsername();
    const QString password = LMRQXSession::storedPassword();
    if (LMR::isEmptyString(username) || LMR::isEmptyString(password)) {
      if (completion)
        completion(nullptr,
                   NSError::errorWithDomain(
                       kLMRErrorDomain, -1,
                       {{NSLocalizedDescriptionKey, QStringLiteral("No username and/or password entered")},
                        {NSLocalizedFailureReasonErrorKey,
                         QStringLiteral("You probably aren't using store auth and haven't set the username and "
                                        "password for this environment")}}));
      return;
    }
    loginWithUsername(username, password, std::move(completion));
    return;
  }

  if (reuse) {
    // The stored token did not work: one interactive sign-in instead, unless one is running.
    auto fallBack = [weak, completion](const LMRLoginStatusPtr &status, const NSErrorPtr &error) {
      const auto self = weak.lock();
      if (!error || !self) {
        if (completion) completion(status, error);
        return;
      }
      bool otherLoginRunning = false;
      {
        std::lock_guard lock(serviceLock());
        otherLoginRunning = self->isLoggingIn();
        if (!otherLoginRunning) self->setLoggingIn(true);
      }
      if (otherLoginRunning) {
        auto cancelled = std::make_shared<LMRLoginStatus>();
        cancelled->setLoginCancelled(true);
        if (completion) completion(cancelled, nullptr);
        return;
      }
      self->loginTeacherUsingStoredToken(false,
                                         [weak, completion](const LMRLoginStatusPtr &status, const NSErrorPtr &error) {
                                           if (const auto self = weak.lock()) {
                                             std::lock_guard lock(serviceLock());
                                             self->setLoggingIn(false);
                                           }
                                           if (completion) completion(status, error);
                                         });
    };
    auto finish = [weak, fallBack] {
      const auto self = weak.lock();
      if (!self) return;
      const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
      self->finishLoggingInWithAccountID(data ? data->personId() : QVariant(), fallBack);
    };
    if (session->bootstrapUrls()->isReadyForWake()) {
      finish();
      return;
    }
    LMRGeneralDAO::fetchPropertiesWithCompletionHandler(
        [completion, finish](const std::optional<QVariantMap> &, const NSErrorPtr &error) {
          if (!error)
            finish();
          else if (completion)
            completion(nullptr, error);
        });
    return;
  }

  m_loginRequest = LMRTeacherDAO::loginTeacherRequestWithCompletion(
      [weak, completion](const LMRLoginResponsePtr &response, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (self) self->m_loginRequest = nullptr; // its block has run
        if (error) {
          auto status = std::make_shared<LMRLoginStatus>();
          status->setIsFullyLoggedIn(false);
          if (error->code() == -999)
            status->setLoginCancelled(true);
          else if (error->code() == -998)
            status->setAuthFailed(true);
          else
            status = nullptr;
          if (completion) completion(status, error);
          return;
        }
        if (!self) return;
        self->finishLoggingInWithAccountID(response ? response->personId() : QVariant(),
                                           [completion](const LMRLoginStatusPtr &status, const NSErrorPtr &) {
                                             if (completion) completion(status, nullptr);
                                           });
      });
  m_loginRequest->send();
}

void LMRLoginService::finishLoggingInWithAccountID(const QVariant &accountID, StatusCompletion completion) {
  auto status = std::make_shared<LMRLoginStatus>();
  if (!hasAccountID(accountID)) {
    status->setErrorMessage(QStringLiteral("Please try your log-in again."));
    if (completion) completion(status, nullptr);
    return;
  }
  const QString accountText = LMRNetworkHelper::textFromJSONValue(accountID);
  LMRTeacherDAO::wakeTeacherAndAutomaticallyReauthenticate(
      false, [status, accountText, completion](const LMRWakeResponsePtr &wake, const NSErrorPtr &error) {
        const auto session = LMRQXSession::sharedInstance();
        if (const auto data = session->teacherSessionData()) data->setWakeResponse(wake);
        if (error) {
          status->setErrorMessage(kCommunicationError);
          status->setIsFullyLoggedIn(false);
          if (completion) completion(status, error);
          return;
        }
        if (wake && wake->accountState() == QLatin1String("none")) {
          LMRGeneralDAO::fetchConstantsWithCompletionHandler(
              [status, accountText, completion](const LMRServerConstantsPtr &constants, const NSErrorPtr &error) {
                if (!error) {
                  status->setNeedsColdStart(true);
                  LMRDefaultsTeacherStatus::setTeacher(false);
                  LMRDefaultsTeacherStatus::setAccountID(accountText);
                  LMRQXSession::sharedInstance()->setServerConstants(constants);
                }
                if (completion) completion(status, error);
              });
          return;
        }
        LMRTeacherDAO::fetchTeacherWithWakeResponse(
            wake, [status, wake, accountText, completion](const LMRTeacherPtr &teacher, const NSErrorPtr &error) {
              if (error || !teacher) {
                if (error) {
                  const bool timedOut = error->domain() == NSURLErrorDomain && error->code() == NSURLErrorTimedOut;
                  status->setErrorMessage(timedOut ? kCommunicationError : error->localizedDescription());
                }
                if (completion) completion(status, error);
                return;
              }
              LMRGeneralDAO::fetchConstantsWithCompletionHandler(
                  [status, wake, teacher, accountText, completion](const LMRServerConstantsPtr &constants,
                                                                   const NSErrorPtr &error) {
                    if (error) {
                      if (completion) completion(status, error);
                      return;
                    }
                    const bool isNew = wake->accountState() == QLatin1String("new");
                    if (!isNew) LMRDefaultsTeacherStatus::setTeacher(true);
                    LMRDefaultsTeacherStatus::setAccountID(accountText);
                    const auto session = LMRQXSession::sharedInstance();
                    if (const auto data = session->teacherSessionData()) data->setTeacher(teacher);
                    session->setServerConstants(constants);
                    if (isNew)
                      status->setNeedsColdStart(true);
                    else if (wake->agreedTermsId().isNull())
                      status->setNeedsNewTerms(true);
                    else if (!wake->requiredTermsId().isNull() && wake->requiredTermsId() != wake->agreedTermsId())
                      status->setNeedsNewTerms(true);
                    else
                      status->setIsFullyLoggedIn(true);
                    if (completion) completion(status, nullptr);
                  });
            });
      });
}

void LMRLoginService::loginWithUsername(const QString &username, const QString &password, StatusCompletion completion) {
  auto status = std::make_shared<LMRLoginStatus>();
  status->setCurrentUsername(username);
  status->setCurrentPassword(password);
  const auto body = std::make_shared<LMRLoginRequest>(username, password);
  std::weak_ptr<LMRLoginService> weak = weak_from_this();
  auto loginStep = [weak, status, body, completion] {
    LMRTeacherDAO::loginWithRequest(
        body, [weak, status, completion](const LMRLoginResponsePtr &response, const NSErrorPtr &error) {
          if (error) {
            status->setErrorMessage(error->code() == 403
                                        ? QStringLiteral("Please check your username and password, and try again.")
                                        : QStringLiteral("An unknown error occured, please try again."));
            if (completion) completion(status, error);
            return;
          }
          if (const auto self = weak.lock())
            self->finishLoggingInWithAccountID(response ? response->personId() : QVariant(), completion);
        });
  };
  if (LMRQXSession::sharedInstance()->bootstrapUrls()->isReadyForWake()) {
    loginStep();
    return;
  }
  LMRGeneralDAO::fetchPropertiesWithCompletionHandler(
      [loginStep, completion](const std::optional<QVariantMap> &, const NSErrorPtr &error) {
        if (!error)
          loginStep();
        else if (completion)
          completion(nullptr, error);
      });
}

void LMRLoginService::wakeTeacherWithCompletionHandler(WakeCompletion completion) {
  LMRTeacherDAO::wakeTeacherWithCompletionHandler(
      [completion](const LMRWakeResponsePtr &wake, const NSErrorPtr &error) {
        if (const auto data = LMRQXSession::sharedInstance()->teacherSessionData()) data->setWakeResponse(wake);
        if (completion) completion(wake, error);
      });
}

void LMRLoginService::handleLoginState(NSUInteger state, std::function<void(bool)> completion) {
  handleLoginState(state, false, std::move(completion));
}

void LMRLoginService::handleLoginState(NSUInteger state, bool thenCreateCourse, std::function<void(bool)> completion) {
  std::weak_ptr<LMRLoginService> weak = weak_from_this();
  onMain([weak, state, thenCreateCourse, completion] {
    const auto self = weak.lock();
    if (!self) return;
    auto done = [&completion](bool success) {
      if (completion) completion(success);
    };
    switch (state) {
    case LMRLoginStateLoggedIn:
      if (thenCreateCourse) {
        if (const auto shell = screens()) {
          std::weak_ptr<LMRLoginServiceScreens> weakShell = shell;
          shell->switchToTeacherViewController([weakShell] {
            if (const auto shell = weakShell.lock()) shell->showAddCourse();
          });
        }
      }
      done(true);
      break;
    case LMRLoginStateCancelled:
    case LMRLoginStateAuthenticationFailed: done(false); break;
    case LMRLoginStateError:
      self->displayConnectionError();
      done(false);
      break;
    case LMRLoginStateNeedsColdStart:
      self->popColdStartWithNextStep(
          thenCreateCourse ? LMRLoginNextStepCreateCourse : LMRLoginNextStepOpenTeacherWorkspace, completion);
      break;
    case LMRLoginStateNeedsNewTerms:
      self->popAgreeToTermsWithNextStep(thenCreateCourse ? LMRLoginNextStepOpenWorkspaceAndAddCourse
                                                         : LMRLoginNextStepOpenTeacherWorkspace,
                                        completion);
      break;
    default: break;
    }
  });
}

void LMRLoginService::displayConnectionError() {
  std::make_shared<UIAlertView>(localized(QStringLiteral("Unable to Connect to Lumora")),
                                localized(QStringLiteral("Try again later.")), std::weak_ptr<UIAlertViewDelegate>(),
                                localized(QStringLiteral("OK")))
      ->show();
}

void LMRLoginService::presentModalWithController(const UIViewControllerPtr &controller,
                                                 const UIViewControllerPtr &presenter) {
  if (!controller || !presenter) return;
  auto navigation = std::make_shared<UINavigationController>(controller);
  if (const auto shell = screens()) navigation->view()->setBackgroundColor(shell->teacherFormBackgroundColor());
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  presenter->presentViewControllerAnimatedCompletion(navigation, true);
}

void LMRLoginService::popAgreeToTermsWithNextStep(NSUInteger nextStep, std::function<void(bool)> completion) {
  const auto shell = screens();
  if (!shell) {
    if (completion) completion(false);
    return;
  }
  presentModalWithController(shell->coldStartTermsViewController(nextStep, completion),
                             shell->studyTopViewController());
}

void LMRLoginService::popColdStartWithNextStep(NSUInteger nextStep, std::function<void(bool)> completion) {
  if (const auto shell = screens()) shell->switchToStudentLibraryViewController();
  std::weak_ptr<LMRLoginService> weak = weak_from_this();
  auto handler = [weak, nextStep, completion](NSInteger buttonIndex) {
    const auto self = weak.lock();
    const auto shell = screens();
    if (buttonIndex == 2) {
      NSURL url = EDStoreBagController::sharedInstance()->cachedURLForKey(QStringLiteral("lumora-learn-more"));
      if (url.isNil()) url = learnMoreFallbackURL();
      if (shell) shell->openURL(url);
      if (completion) completion(false);
    } else if (buttonIndex == 1 && self && shell) {
      self->presentModalWithController(shell->coldStartEditInstructorProfileViewController(nextStep, completion),
                                       shell->libraryViewController());
    } else if (completion) {
      completion(false);
    }
  };
  ED::alertViewWithSelectedIndexHandler(
      localized(QStringLiteral("TeacherSignUpTitle"), QStringLiteral("Teach with Lumora")),
      localized(QStringLiteral("TeacherSignUpBody"),
                QStringLiteral("Sign up as a teacher to create courses and share them with your students.")),
      localized(QStringLiteral("Cancel")), handler,
      {localized(QStringLiteral("Sign Up")), localized(QStringLiteral("Learn More"))})
      ->show();
}
