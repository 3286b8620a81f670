#pragma once
// The teacher-level calls of the teacher web API: waking the account, the developer and the
// store-authenticated login, the teacher's profile, the required terms, a course teacher's record
// and the hand-off between teachers (copies, transfers, contributor requests, alert actions).
// Class-level only, no state. Completions run on the main queue; early failures on the caller's
// thread before any request.

#include "Network/EDTeacherLoginRequest.h"
#include "Network/LMRLoginRequest.h"
#include "Network/LMRLoginResponse.h"
#include "Network/LMRWakeResponse.h"

#include <functional>
#include <memory>

#include "LMRAlert.h"
#include "LMRCourseTeacher.h"
#include "LMRLiteCourse.h"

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

  using TextCompletion = std::function<void(const QString &text, const NSErrorPtr &error)>;
  using ErrorCompletion = std::function<void(const NSErrorPtr &error)>;
  using JSONCompletion = std::function<void(const QVariant &json, const NSErrorPtr &error)>;
  using CourseTeacherCompletion =
      std::function<void(const LMRCourseTeacherPtr &teacher, const NSErrorPtr &error)>;
  using LiteCourseCompletion = std::function<void(const LMRLiteCoursePtr &course, const NSErrorPtr &error)>;

  // The bootstrap "requiredTerms" operation's text; "No terms required." (code 200) at once without it.
  static void fetchRequiredTerms(TextCompletion completion);
  // POST and PUT of the teacher location; a 403 is an error here and starts no login.
  static void createTeacher(const LMRTeacherPtr &teacher, TeacherCompletion completion);
  static void updateTeacher(const LMRTeacherPtr &teacher, TeacherCompletion completion);
  static void updateCourseTeacher(const LMRCourseTeacherPtr &teacher, const LMRLiteCoursePtr &course,
                                  CourseTeacherCompletion completion);
  // Accepts an offered copy: the offering teacher stays on it only when `keepOldTeacher`.
  static void acceptCourseCopy(const LMRAlertPtr &alert, bool keepOldTeacher, LiteCourseCompletion completion);
  static void acceptContributorRequest(const LMRAlertPtr &alert, CourseTeacherCompletion completion);
  // The hand-off posts report only the error.
  static void sendCourseCopy(const LMRLiteCoursePtr &course, const QString &teacherEmail, ErrorCompletion completion);
  static void sendCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                 ErrorCompletion completion);
  static void forceCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                  ErrorCompletion completion);
  static void checkTeacherAffiliation(const LMRLiteCoursePtr &course, const QString &teacherZelvarId,
                                      JSONCompletion completion);
  // A body-less request with the verb upper-cased and no alerts; the parsed answer as it came.
  static void doGenericAlertAction(const QString &url, const QString &verb, JSONCompletion completion);
};
