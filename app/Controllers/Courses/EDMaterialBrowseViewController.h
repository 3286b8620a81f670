#pragma once
// The material types of a course, each row with its icon, plural name and count, in a fixed
// order; a type without materials gets no row. A chosen row sets the type the material list
// shows, and the browser describes that list's fetch. On the tablet it is the Materials page's
// left pane, given its list by the page; on the phone it is the root of the Materials stack,
// makes a fresh list for each drill-in and hands the list's reports to the phone helper.

#include "Controllers/Courses/EDMaterialsViewController.h"

#include "Shell/Tables/EDCoreDataTableViewController.h"
#include "Shell/Tables/EDTableViewController.h"

#include <QStringList>

#include <memory>
#include <vector>

class EDEnhancedCourse;
class EDMaterialsViewControllerHelper;
class EDMaterialBrowseViewController;
using EDMaterialBrowseViewControllerPtr = std::shared_ptr<EDMaterialBrowseViewController>;

class EDMaterialBrowseViewControllerDelegate {
public:
  virtual ~EDMaterialBrowseViewControllerDelegate() = default;
  virtual void materialBrowseViewControllerDidSelectIndex(EDMaterialBrowseViewController *controller,
                                                          NSUInteger index) = 0;
};

class EDMaterialBrowseViewController : public EDTableViewController,
                                       public EDTableViewControllerDelegate,
                                       public EDMaterialsViewControllerDelegate,
                                       public EDFetchedResultsControllerSetupDelegate {
public:
  // The types in row order.
  static const QStringList &materialTypes();

  // initWithNibName:bundle:; made through the factory so that the browser is its own delegate.
  static EDMaterialBrowseViewControllerPtr make();
  explicit EDMaterialBrowseViewController(Token token);
  void initCommon() override;
  ~EDMaterialBrowseViewController() override;

  std::shared_ptr<EDMaterialBrowseViewControllerDelegate> materialBrowseDelegate() const {
    return m_materialBrowseDelegate.lock();
  }
  void setMaterialBrowseDelegate(const std::weak_ptr<EDMaterialBrowseViewControllerDelegate> &delegate) {
    m_materialBrowseDelegate = delegate;
  }
  std::shared_ptr<EDMaterialsViewControllerHelper> materialHelper() const { return m_materialHelper.lock(); }
  void setMaterialHelper(const std::weak_ptr<EDMaterialsViewControllerHelper> &helper) { m_materialHelper = helper; }
  const QStringList &browseTableOrderedMaterialTypes() const { return m_types; }
  // The count each row shows, in row order.
  const std::vector<NSUInteger> &browseTableOrderedMaterialCounts() const { return m_counts; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  // Watches the course's materials (the old course is let go) and hands the course to the list.
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  // On the phone made on first use; on the tablet what the page stored.
  EDMaterialsViewControllerPtr materialDetailViewController();
  // The browser becomes the list's fetch set-up delegate.
  void setMaterialDetailViewController(const EDMaterialsViewControllerPtr &list);

  // Rows with counts (removable ones, without applications, while editing); the selection stays
  // on its type, else on "all".
  void updateMaterialsPage();
  // The row's type for the list; a row beyond the types is ignored.
  void setupMaterialsPageByIndex(NSUInteger index);
  // The type of the selected row, "all" when none is or the row is past the types.
  QString selectedMaterialType() const;

  void setEditingAnimated(bool editing, bool animated) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;

  // The list's fetch, answered only to a materials list.
  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *controller) override;
  QString entityNameForController(EDCoreDataTableViewController *controller) override;
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *controller) override;
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *controller) override;
  std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *controller) override;

  // The phone's handling of the list's reports.
  void materialsViewControllerDidSelectNumItems(EDMaterialsViewController *c, NSUInteger count) override;
  void materialsViewControllerDidFetch(EDMaterialsViewController *c) override;
  void materialsViewControllerDidSelectCell(EDMaterialsViewController *c, const EDMaterialCellPtr &cell) override;

  NSUInteger supportedInterfaceOrientations() const override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  EDMaterialBrowseViewControllerPtr selfPtr();
  void observeCourse();

  std::weak_ptr<EDMaterialBrowseViewControllerDelegate> m_materialBrowseDelegate;
  std::weak_ptr<EDMaterialsViewControllerHelper> m_materialHelper;
  QStringList m_types;
  std::vector<NSUInteger> m_counts;
  EDMaterialsViewControllerPtr m_materialDetailViewController;
  std::shared_ptr<EDEnhancedCourse> m_course;
};
