#pragma once
// The share text of a course for the share sheet. The sharing screens make it and register the
// maker; until then make() logs once and answers nil, and the notebook pages show no share item.

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDBaseCourse;
class EDCourseShareController;
using EDCourseShareControllerPtr = std::shared_ptr<EDCourseShareController>;

// A source of the share sheet (a course, or the notes of the Notes page).
class EDShareController {
public:
  virtual ~EDShareController() = default;
  // The share sheet of what is shared now.
  virtual UIViewControllerPtr activityViewController() = 0;
};
using EDShareControllerPtr = std::shared_ptr<EDShareController>;

class EDCourseShareController : public EDShareController {
public:
  using Maker = std::function<EDCourseShareControllerPtr()>;
  // init.
  static EDCourseShareControllerPtr make();
  static void setMaker(Maker maker);

  virtual void setCourse(const std::shared_ptr<EDBaseCourse> &course) = 0;
};
