#pragma once
// The roster and enrollment switches of the open course, passed through to the student calls.

#include "LMRStudentDAO.h"

class LMRStudentService {
public:
  void studentsForCourse(const LMRLiteCoursePtr &course, LMRStudentDAO::StudentsCompletion completion);
  void changeStudentsEnrollStatuses(const QList<LMRStudentPtr> &students, const QString &newStatus,
                                    LMRStudentDAO::StudentsCompletion completion);
  void changeStudentEnrollStatus(const LMRStudentPtr &student, const QString &newStatus,
                                 LMRStudentDAO::StudentsCompletion completion);
  void changeStudentStatusesWithChangeRequests(const QList<LMRStudentEnrollmentChangeRequestPtr> &changes,
                                               LMRStudentDAO::StudentsCompletion completion);
  void setAllowNewStudents(bool allow, LMRStudentDAO::BoolCompletion completion);
  // One change per student, in order: its `zelvarId` and the new state.
  static QList<LMRStudentEnrollmentChangeRequestPtr> prepareEnrollStatusChangeWithStudents(
      const QList<LMRStudentPtr> &students, const QString &newStatus);
};
