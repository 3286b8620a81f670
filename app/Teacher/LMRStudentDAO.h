#pragma once
// The roster of the open course and its enrollment switches. Class-level only, no state;
// completions on the main queue. Without an open course a call completes at once with nothing.

#include "LMRLiteCourse.h"
#include "LMRStudent.h"
#include "LMRStudentEnrollmentChangeRequest.h"

#include "Foundation/NSError.h"

#include <functional>

class LMRStudentDAO {
public:
  LMRStudentDAO() = delete;

  using StudentsCompletion = std::function<void(const QList<LMRStudentPtr> &students, const NSErrorPtr &error)>;
  using StudentCompletion = std::function<void(const LMRStudentPtr &student, const NSErrorPtr &error)>;
  using BoolCompletion = std::function<void(bool value, const NSErrorPtr &error)>;

  // The course argument is not used: the open course's roster.
  static void studentsForCourse(const LMRLiteCoursePtr &course, StudentsCompletion completion);
  // The answer is read as JSON without status mapping (one student or a list).
  static void setStudentEnrollmentStatuses(const QList<LMRStudentEnrollmentChangeRequestPtr> &changes,
                                           StudentsCompletion completion);
  // The state goes upper-cased; the first student of the answer (the one of an object answer).
  static void setStudentEnrollmentStatus(qint64 studentId, const QString &enrollState, StudentCompletion completion);
  // The answer text's boolean; on failure the opposite of `allow`, with the error.
  static void setAllowNewStudents(bool allow, BoolCompletion completion);
};
