#pragma once
// The duplicate and accept-a-copy form. It comes with course creation, which registers the makers;
// until then each make logs once and answers nil, and no form opens.

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class LMRAlert;
class LMRLiteCourse;

class EDCourseNameAndTypeChooserViewController {
public:
  // initWithLiteCourse: (duplicate) and initWithAlert: (accept a copy); the form's modal dismiss
  // handler is given.
  using DismissHandler = std::function<void(NSUInteger reason)>;
  using CourseMaker = std::function<UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &, DismissHandler)>;
  using AlertMaker = std::function<UIViewControllerPtr(const std::shared_ptr<LMRAlert> &)>;
  static UIViewControllerPtr makeWithLiteCourse(const std::shared_ptr<LMRLiteCourse> &course, DismissHandler dismissed);
  static UIViewControllerPtr makeWithAlert(const std::shared_ptr<LMRAlert> &alert);
  static void setCourseMaker(CourseMaker maker);
  static void setAlertMaker(AlertMaker maker);
};
