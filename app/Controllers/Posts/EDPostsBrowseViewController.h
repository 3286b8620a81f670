#pragma once
// The root of a course's Posts tab: the sidebar or month calendars, and the content container it
// drives. The posts screens make it and register the maker; until then make() logs once and
// answers nil, and the phone's Posts stack stays empty.

#include "Shell/Controllers/EDViewController.h"

#include "Foundation/NSDate.h"

#include <functional>
#include <memory>
#include <optional>

class EDCoursePostsDetailViewController;
class EDEnhancedCourse;
class EDPostsBrowseViewController;
using EDPostsBrowseViewControllerPtr = std::shared_ptr<EDPostsBrowseViewController>;

class EDCoursePostsBrowseViewControllerDelegate {
public:
  virtual ~EDCoursePostsBrowseViewControllerDelegate() = default;
  virtual void coursePostsBrowseViewControllerDidSelectKey(EDPostsBrowseViewController *controller,
                                                           const QString &key) {
    (void)controller, (void)key;
  }
  // Null when the date filter was cleared.
  virtual void coursePostsBrowseViewControllerDidSelectDate(EDPostsBrowseViewController *controller,
                                                            const std::optional<NSDate> &date) {
    (void)controller, (void)date;
  }
};

class EDPostsBrowseViewController : public EDViewController {
public:
  using Maker = std::function<EDPostsBrowseViewControllerPtr()>;
  // init, in student mode.
  static EDPostsBrowseViewControllerPtr make();
  static void setMaker(Maker maker);

  virtual void setDelegate(const std::weak_ptr<EDCoursePostsBrowseViewControllerDelegate> &delegate) = 0;
  virtual void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) = 0;
  virtual std::shared_ptr<EDCoursePostsDetailViewController> postDetailViewController() = 0;
  virtual void reloadData() = 0;
};
