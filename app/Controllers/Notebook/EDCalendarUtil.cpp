#include "Controllers/Notebook/EDCalendarUtil.h"

#include "Model/EDEnhancedCourse.h"

bool EDCalendarUtil::calendarFeatureSupportedForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
  return enhanced && enhanced->isInSession() && !enhanced->isCourseTeacher();
}
