#include "LMRStudentService.h"

void LMRStudentService::studentsForCourse(const LMRLiteCoursePtr &course, LMRStudentDAO::StudentsCompletion completion) {
  LMRStudentDAO::studentsForCourse(course, std::move(completion));
}

void LMRStudentService::changeStudentsEnrollStatuses(const QList<LMRStudentPtr> &students, const QString &newStatus,
                                                     LMRStudentDAO::StudentsCompletion completion) {
  changeStudentStatusesWithChangeRequests(prepareEnrollStatusChangeWithStudents(students, newStatus),
                                          std::move(completion));
}

void LMRStudentService::changeStudentEnrollStatus(const LMRStudentPtr &student, const QString &newStatus,
                                                  LMRStudentDAO::StudentsCompletion completion) {
  changeStudentsEnrollStatuses(student ? QList<LMRStudentPtr>{student} : QList<LMRStudentPtr>(), newStatus,
                               std::move(completion));
}

void LMRStudentService::changeStudentStatusesWithChangeRequests(
    const QList<LMRStudentEnrollmentChangeRequestPtr> &changes, LMRStudentDAO::StudentsCompletion completion) {
  LMRStudentDAO::setStudentEnrollmentStatuses(changes, std::move(completion));
}

void LMRStudentService::setAllowNewStudents(bool allow, LMRStudentDAO::BoolCompletion completion) {
  LMRStudentDAO::setAllowNewStudents(allow, std::move(completion));
}

QList<LMRStudentEnrollmentChangeRequestPtr>
LMRStudentService::prepareEnrollStatusChangeWithStudents(const QList<LMRStudentPtr> &students,
                                                         const QString &newStatus) {
  QList<LMRStudentEnrollmentChangeRequestPtr> changes;
  for (const auto &student : students) {
    auto change = std::make_shared<LMRStudentEnrollmentChangeRequest>();
    change->setValueForKey(QStringLiteral("id"), student->valueForKey(QStringLiteral("zelvarId")));
    change->setState(newStatus);
    changes.append(change);
  }
  return changes;
}
