#pragma once
// Due dates in the device calendar.

#include <memory>

class EDBaseCourse;

class EDCalendarUtil {
public:
  EDCalendarUtil() = delete;

  // Only an enhanced course in session that the user does not teach.
  static bool calendarFeatureSupportedForCourse(const std::shared_ptr<EDBaseCourse> &course);
  // Whether the device calendar may be written; this build has no device calendar (said once).
  static bool isAuthorizedToAccessCalendar();
};
