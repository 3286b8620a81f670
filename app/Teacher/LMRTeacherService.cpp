#include "LMRTeacherService.h"

#include "LMRCourseService.h"
#include "LMRTeacher.h"

#include "Foundation/dispatch.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRServerErrorResponse.h"
#include "Network/LMRTeacherSessionData.h"
#include "Network/LMRWakeResponse.h"

namespace {

std::shared_ptr<LMRTeacherSessionData> LMRTeacherService_data() {
  return LMRQXSession::sharedInstance()->teacherSessionData();
}

void LMRTeacherService_refreshList() { LMRCourseService().fetchLiteCoursesWithCompletion(nullptr); }

} // namespace

void LMRTeacherService::createTeacher(const LMRTeacherPtr &teacher, LMRTeacherDAO::TeacherCompletion completion) {
  LMRTeacherDAO::createTeacher(teacher, [completion](const LMRTeacherPtr &created, const NSErrorPtr &error) {
    if (!created) {
      if (completion) completion(nullptr, error);
      return;
    }
    LMRTeacherDAO::wakeTeacherWithCompletionHandler([created, completion](const LMRWakeResponsePtr &wake,
                                                                         const NSErrorPtr &wakeError) {
      LMRTeacherService_data()->setWakeResponse(wake);
      // The current terms are accepted when none are required or the required ones are those agreed
      // (what the wake answers right after a sign-up that agreed to them).
      if (wake && !wake->agreedTermsId().isEmpty() &&
          (wake->requiredTermsId().isEmpty() || wake->requiredTermsId() == wake->agreedTermsId())) {
        LMRTeacherDAO::fetchTeacherWithWakeResponse(wake, [completion](const LMRTeacherPtr &fetched,
                                                                       const NSErrorPtr &fetchError) {
          if (fetched && !fetchError) LMRTeacherService_data()->setTeacher(fetched);
          if (completion) completion(fetched, fetchError);
        });
        return;
      }
      if (completion) completion(created, wakeError);
    });
  });
}

void LMRTeacherService::updateTeacher(const LMRTeacherPtr &teacher, LMRTeacherDAO::TeacherCompletion completion) {
  LMRTeacherDAO::updateTeacher(teacher, [completion](const LMRTeacherPtr &updated, const NSErrorPtr &error) {
    if (updated) LMRTeacherService_data()->setTeacher(updated);
    if (completion) completion(updated, error);
  });
}

void LMRTeacherService::fetchAndSetCurrentTeacherWithHandler(LMRTeacherDAO::TeacherCompletion completion) {
  LMRTeacherDAO::fetchTeacherWithWakeResponse(
      LMRTeacherService_data()->wakeResponse(), [completion](const LMRTeacherPtr &teacher, const NSErrorPtr &error) {
        if (teacher && !error) LMRTeacherService_data()->setTeacher(teacher);
        if (completion) completion(teacher, error);
      });
}

void LMRTeacherService::updateCourseTeacher(const LMRCourseTeacherPtr &teacher, const LMRLiteCoursePtr &course,
                                            LMRTeacherDAO::CourseTeacherCompletion completion) {
  LMRTeacherDAO::updateCourseTeacher(teacher, course, [completion](const LMRCourseTeacherPtr &result,
                                                                   const NSErrorPtr &error) {
    LMRCourseService().refetchCurrentFullCourse([completion, result, error](const LMRCoursePtr &) {
      if (completion) completion(result, error);
    });
  });
}

void LMRTeacherService::acceptCourseCopy(const LMRAlertPtr &alert, bool keepOldTeacher,
                                         LMRTeacherDAO::LiteCourseCompletion completion) {
  LMRTeacherDAO::acceptCourseCopy(alert, keepOldTeacher, [completion](const LMRLiteCoursePtr &course,
                                                                      const NSErrorPtr &error) {
    if (error) {
      if (completion) completion(nullptr, error);
      return;
    }
    LMRTeacherService().fetchAndSetCurrentTeacherWithHandler([completion, course](const LMRTeacherPtr &,
                                                                                 const NSErrorPtr &) {
      LMRCourseService().fetchLiteCoursesWithCompletion(
          [completion, course](const std::optional<QList<LMRLiteCoursePtr>> &) {
            if (completion) completion(course, nullptr);
          });
    });
  });
}

void LMRTeacherService::acceptContributorRequest(const LMRAlertPtr &alert,
                                                 LMRTeacherDAO::CourseTeacherCompletion completion) {
  LMRTeacherDAO::acceptContributorRequest(alert, [alert, completion](const LMRCourseTeacherPtr &teacher,
                                                                     const NSErrorPtr &error) {
    if (!error) {
      LMRTeacherService_data()->removeAlert(alert);
      LMRTeacherService_refreshList();
    }
    if (completion) completion(teacher, error);
  });
}

void LMRTeacherService::alertAction(const LMRAlertPtr &alert, const LMRResourceOperationPtr &operation,
                                    LMRTeacherDAO::JSONCompletion completion) {
  LMRTeacherDAO::doGenericAlertAction(operation ? operation->url() : QString(),
                                      operation ? operation->verb().toUpper() : QString(),
                                      [alert, completion](const QVariant &json, const NSErrorPtr &error) {
                                        if (!error) {
                                          LMRTeacherService_refreshList();
                                          LMRTeacherService_data()->removeAlert(alert);
                                        }
                                        if (completion) completion(json, error);
                                      });
}

void LMRTeacherService::declineAlert(const LMRAlertPtr &alert, LMRTeacherDAO::JSONCompletion completion) {
  const auto operations = alert ? alert->operations() : nullptr;
  LMRResourceOperationPtr operation;
  if (operations)
    operation = alert->alertType() == 4 ? LMRResourceOperationPtr(operations->dismiss())
                                        : LMRResourceOperationPtr(operations->decline());
  alertAction(alert, operation, std::move(completion));
}

void LMRTeacherService::dismissAlert(const LMRAlertPtr &alert, LMRTeacherDAO::JSONCompletion completion) {
  const auto operations = alert ? alert->operations() : nullptr;
  alertAction(alert, operations ? LMRResourceOperationPtr(operations->dismiss()) : nullptr, std::move(completion));
}

void LMRTeacherService::sendCourseCopy(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                       LMRTeacherDAO::ErrorCompletion completion) {
  LMRTeacherDAO::sendCourseCopy(course, teacherEmail, [completion](const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [completion, error] {
      if (completion) completion(error);
    });
  });
}

void LMRTeacherService::sendCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                           TransferCompletion completion) {
  LMRTeacherDAO::sendCourseTransfer(course, teacherEmail, [completion](const NSErrorPtr &error) {
    if (error) {
      if (completion) completion(transferErrorTypeForTransferError(error));
      return;
    }
    LMRCourseService().fetchLiteCoursesWithCompletion([completion](const std::optional<QList<LMRLiteCoursePtr>> &) {
      if (completion) completion(TransferSucceeded);
    });
  });
}

void LMRTeacherService::forceCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                                            TransferCompletion completion) {
  LMRTeacherDAO::forceCourseTransfer(course, teacherEmail, [completion](const NSErrorPtr &error) {
    if (completion) completion(error ? transferErrorTypeForTransferError(error) : NSUInteger(TransferSucceeded));
  });
}

void LMRTeacherService::checkTeacherAffiliation(const LMRLiteCoursePtr &course, const QString &teacherZelvarId,
                                                AffiliationCompletion completion) {
  LMRTeacherDAO::checkTeacherAffiliation(course, teacherZelvarId, [completion](const QVariant &, const NSErrorPtr &error) {
    if (completion) completion(affiliationResultForError(error));
  });
}

void LMRTeacherService::getTerms(LMRTeacherDAO::TextCompletion completion) {
  LMRTeacherDAO::fetchRequiredTerms(std::move(completion));
}

NSUInteger LMRTeacherService::transferErrorTypeForTransferError(const NSErrorPtr &error) {
  if (!error) return TransferSucceeded;
  QString text = error->localizedFailureReason().toLower();
  if (error->domain() == kLMRErrorDomain) {
    const QVariant data = error->userInfo().value(kLMRServerResponseDataKey);
    if (const auto record = LMRServerErrorResponse::firstFromValue(data)) text = record->errorCode();
  }
  text = text.trimmed();
  static const std::pair<const char *, NSUInteger> codes[] = {
      {"not an zelvar id", TransferNotAnAccount},
      {"recipient lacks required affiliation", TransferLacksAffiliation},
      {"course already offered to someone", TransferAlreadyOffered},
      {"recipient has existing contributor request for course. cannot offer transfer course",
       TransferPendingContributorRequest},
      {"recipient in different storefront", TransferDifferentStorefront},
      {"quota exceeded", TransferQuotaExceeded},
      {"COURSE_CANNOT_BE_TRANSFERRED_TO_OWNER", TransferToOwner},
      {"COURSE_CANNOT_CREATE_MULTIPLE_OFFERS", TransferMultipleOffers},
  };
  for (const auto &[words, code] : codes)
    if (text == QLatin1String(words)) return code;
  return text.toLower() == QLatin1String("course tranfer offer exists") ? TransferOfferExists : TransferFailed;
}

NSInteger LMRTeacherService::affiliationResultForError(const NSErrorPtr &error) {
  if (!error) return AffiliationAffiliated;
  const QString reason = error->localizedFailureReason().toLower();
  if (reason == QLatin1String("not an zelvar id")) return AffiliationNotAnAccount;
  if (reason == QLatin1String("recipient lacks required affiliation")) return AffiliationLacking;
  if (reason == QLatin1String("recipient in different storefront")) return AffiliationDifferentStorefront;
  return AffiliationFailed;
}
