#include "Controllers/Notebook/EDCalendarUtil.h"

#include "Foundation/NSLog.h"
#include "Model/EDEnhancedCourse.h"

#include <mutex>

bool EDCalendarUtil::calendarFeatureSupportedForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
  return enhanced && enhanced->isInSession() && !enhanced->isCourseTeacher();
}

bool EDCalendarUtil::isAuthorizedToAccessCalendar() {
  static std::once_flag told;
  std::call_once(told, [] { NSLogString(QStringLiteral("EDCalendarUtil: no device calendar on this build")); });
  return false;
}
