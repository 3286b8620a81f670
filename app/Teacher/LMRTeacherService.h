#pragma once
// Teacher operations for the screens: the teacher's own profile, course-teacher entries, the
// inbox alerts, sending and transferring courses (server refusals reduced to result codes), the
// affiliation check and the terms. No state: make one per call.

#include "LMRTeacherDAO.h"

class LMRTeacherService {
public:
  // Results of a transfer.
  enum TransferResult : NSUInteger {
    TransferNotAnAccount = 0,
    TransferLacksAffiliation = 1,
    TransferDifferentStorefront = 2,
    TransferFailed = 3,
    TransferSucceeded = 4,
    TransferAlreadyOffered = 5,
    TransferPendingContributorRequest = 6,
    TransferQuotaExceeded = 7,
    TransferMultipleOffers = 8,
    TransferOfferExists = 9,
    TransferToOwner = 10,
  };
  // Results of an affiliation check.
  enum AffiliationResult : NSInteger {
    AffiliationNotAnAccount = 0,
    AffiliationLacking = 1,
    AffiliationDifferentStorefront = 2,
    AffiliationFailed = 3,
    AffiliationAffiliated = 4,
  };
  using TransferCompletion = std::function<void(NSUInteger result)>;
  using AffiliationCompletion = std::function<void(NSInteger result)>;

  // After a created profile the account is woken again; a teacher with the terms accepted is
  // fetched and becomes the session's.
  void createTeacher(const LMRTeacherPtr &teacher, LMRTeacherDAO::TeacherCompletion completion);
  void updateTeacher(const LMRTeacherPtr &teacher, LMRTeacherDAO::TeacherCompletion completion);
  void fetchAndSetCurrentTeacherWithHandler(LMRTeacherDAO::TeacherCompletion completion);
  // Re-fetches the open course before completing, whatever the answer.
  void updateCourseTeacher(const LMRCourseTeacherPtr &teacher, const LMRLiteCoursePtr &course,
                           LMRTeacherDAO::CourseTeacherCompletion completion);
  void acceptCourseCopy(const LMRAlertPtr &alert, bool keepOldTeacher, LMRTeacherDAO::LiteCourseCompletion completion);
  void acceptContributorRequest(const LMRAlertPtr &alert, LMRTeacherDAO::CourseTeacherCompletion completion);
  // A declined-transfer notice (type 4) is dismissed instead.
  void declineAlert(const LMRAlertPtr &alert, LMRTeacherDAO::JSONCompletion completion);
  void dismissAlert(const LMRAlertPtr &alert, LMRTeacherDAO::JSONCompletion completion);
  // On the main queue.
  void sendCourseCopy(const LMRLiteCoursePtr &course, const QString &teacherEmail,
                      LMRTeacherDAO::ErrorCompletion completion);
  // A success refreshes the course list first.
  void sendCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail, TransferCompletion completion);
  void forceCourseTransfer(const LMRLiteCoursePtr &course, const QString &teacherEmail, TransferCompletion completion);
  void checkTeacherAffiliation(const LMRLiteCoursePtr &course, const QString &teacherZelvarId,
                               AffiliationCompletion completion);
  void getTerms(LMRTeacherDAO::TextCompletion completion);

  static NSUInteger transferErrorTypeForTransferError(const NSErrorPtr &error);
  static NSInteger affiliationResultForError(const NSErrorPtr &error);

private:
  void alertAction(const LMRAlertPtr &alert, const LMRResourceOperationPtr &operation,
                   LMRTeacherDAO::JSONCompletion completion);
};
