#pragma once
// The teacher login state machine: reuses the stored session token of the current store account or
// signs in (through the store, or in developer mode with a user name and password), wakes the
// account, fetches the teacher's profile and the server constants, and reduces the outcome to one
// login state. Offers the reactions to a state: the connection-error alert, the sign-up alert and
// the terms screen.

#include "Network/EDTeacherLoginRequest.h"
#include "Network/LMRLoginStatus.h"
#include "Network/LMRWakeResponse.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIViewController.h"

#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

enum LMRLoginState : NSUInteger {
  LMRLoginStateLoggedIn = 0,
  LMRLoginStateCancelled = 1,
  LMRLoginStateAuthenticationFailed = 2,
  LMRLoginStateError = 3,
  LMRLoginStateNeedsColdStart = 4,
  LMRLoginStateNeedsNewTerms = 5,
};

// What the onboarding screens do when the teacher finishes.
enum LMRLoginNextStep : NSUInteger {
  LMRLoginNextStepOpenTeacherWorkspace = 1,
  LMRLoginNextStepCreateCourse = 2,
  LMRLoginNextStepOpenWorkspaceAndAddCourse = 4,
};

// The application's screens the login reactions lead to; the shell registers them. Main thread only.
class LMRLoginServiceScreens {
public:
  virtual ~LMRLoginServiceScreens() = default;
  // The root view controller switches to the teacher workspace, then runs `then`.
  virtual void switchToTeacherViewController(std::function<void()> then) = 0;
  // The teacher workspace's course libraries show the add-course screen.
  virtual void showAddCourse() = 0;
  virtual void switchToStudentLibraryViewController() = 0;
  // The top controller of the study view controller's navigation controller.
  virtual UIViewControllerPtr studyTopViewController() = 0;
  // The study view controller's library view controller.
  virtual UIViewControllerPtr libraryViewController() = 0;
  // The onboarding terms screen and its profile step; they call the completion when done.
  virtual UIViewControllerPtr coldStartTermsViewController(NSUInteger nextStep,
                                                           std::function<void(bool)> completion) = 0;
  virtual UIViewControllerPtr coldStartEditInstructorProfileViewController(NSUInteger nextStep,
                                                                           std::function<void(bool)> completion) = 0;
  virtual UIColorPtr teacherFormBackgroundColor() = 0;
  // Opens the page through the application (outside it).
  virtual void openURL(const NSURL &url) = 0;
};

class LMRLoginService : public std::enable_shared_from_this<LMRLoginService> {
public:
  using StateCompletion = std::function<void(NSUInteger state)>;
  using StatusCompletion = std::function<void(const LMRLoginStatusPtr &status, const NSErrorPtr &error)>;
  using WakeCompletion = std::function<void(const LMRWakeResponsePtr &wake, const NSErrorPtr &error)>;

  static const std::shared_ptr<LMRLoginService> &sharedInstance();

  static void setScreens(std::weak_ptr<LMRLoginServiceScreens> screens);
  // The page "Learn More" opens when the bag has no "lumora-learn-more" (a setting).
  static NSURL learnMoreFallbackURL();
  static void setLearnMoreFallbackURL(const NSURL &url);

  bool isLoggingIn() const { return m_loggingIn.load(); }
  void setLoggingIn(bool loggingIn) { m_loggingIn.store(loggingIn); }
  const EDTeacherLoginRequestPtr &loginRequest() const { return m_loginRequest; }

  // The state of a status by the first rule that holds; 3 without one.
  static NSUInteger loginStateForStatus(const LMRLoginStatusPtr &status);

  void login(StateCompletion completion);
  // The entry point: the completion runs on the main queue, exactly once.
  void loginUsingStoredAuthToken(bool reuse, StateCompletion completion);
  void loginTeacherUsingStoredToken(bool reuse, StatusCompletion completion);
  void finishLoggingInWithAccountID(const QVariant &accountID, StatusCompletion completion);
  void loginWithUsername(const QString &username, const QString &password, StatusCompletion completion);
  void wakeTeacherWithCompletionHandler(WakeCompletion completion);

  void handleLoginState(NSUInteger state, std::function<void(bool)> completion);
  void handleLoginState(NSUInteger state, bool thenCreateCourse, std::function<void(bool)> completion);
  void displayConnectionError();
  void presentModalWithController(const UIViewControllerPtr &controller, const UIViewControllerPtr &presenter);
  void popAgreeToTermsWithNextStep(NSUInteger nextStep, std::function<void(bool)> completion);
  void popColdStartWithNextStep(NSUInteger nextStep, std::function<void(bool)> completion);

private:
  LMRLoginService() = default; // initMe: one instance, through sharedInstance

  std::atomic<bool> m_loggingIn{false};
  EDTeacherLoginRequestPtr m_loginRequest;
};
