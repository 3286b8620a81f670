#pragma once
// The delete-or-leave popover of a teacher course. Its screen comes with course removal, which
// registers the maker; until then make() logs once and answers nil, and no popover shows.

#include "UIKit/UIViewController.h"

#include <QList>

#include <functional>
#include <memory>

class LMRLiteCourse;

class EDCourseDeleteViewControllerDelegate {
public:
  virtual ~EDCourseDeleteViewControllerDelegate() = default;
  virtual void startedDelete(const QList<std::shared_ptr<LMRLiteCourse>> &courses) = 0;
  virtual void cancelDelete() = 0;
};

class EDCourseDeleteViewController {
public:
  // initWithLiteCourse:, the delegate set.
  using Maker = std::function<UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &course,
                                                  const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate)>;
  static UIViewControllerPtr make(const std::shared_ptr<LMRLiteCourse> &course,
                                  const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate);
  static void setMaker(Maker maker);
};
