#pragma once
// The list of a course's info pages in their stored order, handing the chosen one to the page
// area it owns. On the tablet it is the Info page's left pane and always keeps a page selected;
// on the phone it is the root of the Info stack, under a course header, each row with a chevron.

#include "Controllers/Courses/EDInfoDetailViewController.h"

#include "Shell/Tables/EDTableViewController.h"

#include <memory>
#include <vector>

class EDEnhancedCourse;
class EDWebPage;
class EDInfoBrowseViewController;
using EDInfoBrowseViewControllerPtr = std::shared_ptr<EDInfoBrowseViewController>;

class EDInfoBrowseViewControllerDelegate {
public:
  virtual ~EDInfoBrowseViewControllerDelegate() = default;
  virtual void infoBrowseViewControllerDidSelectIndex(EDInfoBrowseViewController *controller, NSUInteger index) = 0;
};

class EDInfoBrowseViewController : public EDTableViewController, public EDTableViewControllerDelegate {
public:
  // initWithNibName:bundle:; made through the factory so that the list is its own delegate.
  static EDInfoBrowseViewControllerPtr make();
  explicit EDInfoBrowseViewController(Token token);
  void initCommon() override;

  std::shared_ptr<EDInfoBrowseViewControllerDelegate> infoBrowseDelegate() const { return m_infoBrowseDelegate.lock(); }
  void setInfoBrowseDelegate(const std::weak_ptr<EDInfoBrowseViewControllerDelegate> &delegate) {
    m_infoBrowseDelegate = delegate;
  }
  const std::vector<std::shared_ptr<EDWebPage>> &browseTableOrderedInfoPages() const { return m_pages; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  // Tells the page area whether to build native pages, then rebuilds.
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  // Made on first use.
  const EDInfoDetailViewControllerPtr &infoDetailViewController();

  // Pages by "order", then oldest first; rows; the page area's list; on the tablet a selection.
  void updateInfoPage();
  // A row beyond the pages changes nothing.
  void setupInfoPageByIndex(NSUInteger index);

  // The drill-in chevron the phone's browse rows carry.
  static void addPhoneChevronToCell(const UITableViewCellPtr &cell);

  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  // The phone's header: cover, title, short name and institution, built anew at each appearance.
  void updateCourseHeader();

  std::weak_ptr<EDInfoBrowseViewControllerDelegate> m_infoBrowseDelegate;
  std::vector<std::shared_ptr<EDWebPage>> m_pages;
  std::shared_ptr<EDEnhancedCourse> m_course;
  EDInfoDetailViewControllerPtr m_infoDetailViewController;
};
