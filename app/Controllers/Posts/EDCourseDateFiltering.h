#pragma once
// What hears a day chosen in a course's calendar: the posts browser, which shows that day.

#include "Foundation/NSDate.h"

#include <optional>

class EDCourseDateFiltering {
public:
  virtual ~EDCourseDateFiltering() = default;
  // Nil shows every day again.
  virtual void filterCourseWithDate(const std::optional<NSDate> &date, bool popNavigationStack) = 0;
};
