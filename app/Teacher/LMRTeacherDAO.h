#pragma once
// The teacher-level calls of the teacher web API that the login uses: waking the account, the
// developer and the store-authenticated login, and the teacher's profile. Class-level only, no
// state. Completions run on the main queue; early failures on the caller's thread before any
// request.

#include "Network/EDTeacherLoginRequest.h"
#include "Network/LMRLoginRequest.h"
#include "Network/LMRLoginResponse.h"
#include "Network/LMRWakeResponse.h"

#include <functional>
#include <memory>

class LMRTeacher;
using LMRTeacherPtr = std::shared_ptr<LMRTeacher>;

class LMRTeacherDAO {
public:
  LMRTeacherDAO() = delete;

  using WakeCompletion = std::function<void(const LMRWakeResponsePtr &wake, const NSErrorPtr &error)>;
  using LoginCompletion = std::function<void(const LMRLoginResponsePtr &response, const NSErrorPtr &error)>;
  using TeacherCompletion = std::function<void(const LMRTeacherPtr &teacher, const NSErrorPtr &error)>;

  // The bootstrap "wake" operation; a 403 re-logs in and resends once only when `reauthenticate`.
  // On success persists the account id and (for a text account state) the teacher flag, and adds
  // the wake's operations to the session's bootstrap operations.
  static void wakeTeacherAndAutomaticallyReauthenticate(bool reauthenticate, WakeCompletion completion);
  static void wakeTeacherWithCompletionHandler(WakeCompletion completion);
  // GET of the wake's teacher location; "Teacher hasn't been 'woken'" (code 10) at once without one.
  static void fetchTeacherWithWakeResponse(const LMRWakeResponsePtr &wake, TeacherCompletion completion);
  // The developer login: validates the body, sends it to the bootstrap "login" operation, keeps the
  // session token and persists the teacher flag and the person id as the account id.
  static void loginWithRequest(const LMRLoginRequestPtr &request, LoginCompletion completion);
  // A new store-authenticated login request answering to `completion`; the caller sends it.
  static EDTeacherLoginRequestPtr loginTeacherRequestWithCompletion(LoginCompletion completion);
};
