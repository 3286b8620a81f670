#pragma once
// A teacher's course workspace, pushed on the root's stack. The teacher screens make it and
// register the maker; until then make() logs once and answers nil (the course does not open).

#include "UIKit/UINavigationController.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDTeacherNotebookViewController;
class EDUINavigationURL;
class LMRCourse;
using EDTeacherNotebookViewControllerPtr = std::shared_ptr<EDTeacherNotebookViewController>;

class EDTeacherNotebookViewControllerDelegate {
public:
  virtual ~EDTeacherNotebookViewControllerDelegate() = default;
  // 0 opened, 1 not opened.
  virtual void teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(
      const EDTeacherNotebookViewControllerPtr &controller, const QString &courseID, int status) = 0;
};

class EDTeacherNotebookViewController : public UIViewController {
public:
  using Maker = std::function<EDTeacherNotebookViewControllerPtr(
      const std::shared_ptr<EDUINavigationURL> &url, const UINavigationControllerPtr &presentingNavigationController,
      const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate, bool animated)>;

  // initWithNavigationURL:presentingNavigationController:delegate:animated:.
  static EDTeacherNotebookViewControllerPtr make(const std::shared_ptr<EDUINavigationURL> &url,
                                                 const UINavigationControllerPtr &presentingNavigationController,
                                                 const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate,
                                                 bool animated);
  static void setMaker(Maker maker);

  virtual std::shared_ptr<LMRCourse> course() const = 0;
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) = 0;
};
