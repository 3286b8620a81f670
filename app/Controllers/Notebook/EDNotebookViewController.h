#pragma once
// A student's course notebook (info, posts, notes and materials tabs). The notebook screens make
// it and register the maker; until then make() logs once and answers nil (no notebook opens).

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDBaseCourse;
class EDUINavigationURL;
class EDNotebookViewController;
using EDNotebookViewControllerPtr = std::shared_ptr<EDNotebookViewController>;

class EDNotebookViewController : public UIViewController {
public:
  // The four notebook classes, by course kind (legacy collection or enhanced course) and idiom.
  enum class Kind { Enhanced, EnhancedPhone, Legacy, LegacyPhone };
  using Maker = std::function<EDNotebookViewControllerPtr(Kind kind, const std::shared_ptr<EDBaseCourse> &course)>;

  // initWithCourse: of the kind's class.
  static EDNotebookViewControllerPtr make(Kind kind, const std::shared_ptr<EDBaseCourse> &course);
  static void setMaker(Maker maker);

  virtual std::shared_ptr<EDBaseCourse> course() const = 0;
  // 0 Info, 1 Posts, 2 Notes, 3 Materials; larger values are ignored.
  virtual void setTabIndex(NSUInteger index) = 0;
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) = 0;
};
