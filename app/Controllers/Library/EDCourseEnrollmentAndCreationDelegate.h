#pragma once
// Course creation and enrolment, asked for by the library and the teacher's course list and done
// by the library container. The completion runs once the attempt has ended.

#include <functional>

class EDCourseEnrollmentAndCreationDelegate {
public:
  using Completion = std::function<void()>;
  virtual ~EDCourseEnrollmentAndCreationDelegate() = default;
  virtual void createCourseWithCompletionHandler(Completion completion) = 0;
  virtual void enrollCourseWithCompletionHandler(Completion completion) = 0;
};
