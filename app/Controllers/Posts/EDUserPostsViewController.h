#pragma once
// The notepad's two lists over every live course (in session, not taught by the user): the
// published posts by week, newest first, and the assignments by due week with their check boxes.
// Both refresh the live courses on a pull, show a refresh started anywhere, and hand a tapped
// row's post to their post delegate.

#include "Controllers/Posts/EDAssignmentCell.h"

#include "Model/EDPostDataSource.h"
#include "Shell/Tables/EDCoreDataTableViewController.h"

#include "UIKit/UIRefreshControl.h"

#include <memory>

class EDUserListViewController;

class EDUserListViewControllerDelegate {
public:
  virtual ~EDUserListViewControllerDelegate() = default;
  // `rect` is the row's frame in the root view controller's view.
  virtual void didSelectPostFromRectWithController(const EDPostDataSourcePtr &post, const CGRect &rect,
                                                   EDUserListViewController *controller) = 0;
};
using EDUserPostsViewControllerDelegate = EDUserListViewControllerDelegate;
using EDUserAssignmentsViewControllerDelegate = EDUserListViewControllerDelegate;

// What the two lists share: the fetch's context, the pull to refresh and its spinner, the section
// headers and the hand-over of a tapped post.
class EDUserListViewController : public EDCoreDataTableViewController, public EDFetchedResultsControllerSetupDelegate {
public:
  explicit EDUserListViewController(Token token);
  ~EDUserListViewController() override;

  std::shared_ptr<EDUserListViewControllerDelegate> postDelegate() const { return m_postDelegate.lock(); }
  void setPostDelegate(const std::weak_ptr<EDUserListViewControllerDelegate> &delegate) { m_postDelegate = delegate; }
  const std::shared_ptr<UIRefreshControl> &refreshControl() const { return m_refreshControl; }

  void pulledToRefresh();
  void onRefreshStart();
  void onRefreshFinish();
  void onPostPopupDismissed();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;

  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *controller) override;
  QString sectionNameKeyPathForController(EDCoreDataTableViewController *controller) override;

protected:
  // The header of a section, from its first object.
  virtual QString sectionTitleForObject(const NSManagedObjectPtr &object) = 0;
  void selectPost(const EDPostDataSourcePtr &post, const NSIndexPath &indexPath);
  NSManagedObjectPtr objectAtIndexPath(const NSIndexPath &indexPath);

private:
  void followLibraryRefresh();

  std::weak_ptr<EDUserListViewControllerDelegate> m_postDelegate;
  std::shared_ptr<UIRefreshControl> m_refreshControl;
};

class EDUserPostsViewController : public EDUserListViewController {
public:
  static std::shared_ptr<EDUserPostsViewController> make();
  explicit EDUserPostsViewController(Token token);

  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                          const NSManagedObjectPtr &object) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  QString entityNameForController(EDCoreDataTableViewController *controller) override;
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *controller) override;
  std::optional<std::vector<NSSortDescriptorPtr>> sortDescriptorsForController(EDCoreDataTableViewController *) override;
  std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *) override { return 10; }

protected:
  QString sectionTitleForObject(const NSManagedObjectPtr &object) override;
};

class EDUserAssignmentsViewController : public EDUserListViewController, public EDAssignmentCellDelegate {
public:
  static std::shared_ptr<EDUserAssignmentsViewController> make();
  explicit EDUserAssignmentsViewController(Token token);

  void viewDidLoad() override;
  void configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                          const NSManagedObjectPtr &object) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void assignmentCellCheckboxWasTapped(EDAssignmentCell *cell, UIButton *button) override;
  // A section that comes or goes rebuilds every header.
  void didChangeSection(NSFetchedResultsController *controller, const NSFetchedResultsSectionInfoPtr &sectionInfo,
                        NSUInteger sectionIndex, NSFetchedResultsChangeType type) override;
  void controllerDidChangeContent(NSFetchedResultsController *controller) override;

  QString entityNameForController(EDCoreDataTableViewController *controller) override;
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *controller) override;
  std::optional<std::vector<NSSortDescriptorPtr>> sortDescriptorsForController(EDCoreDataTableViewController *) override;
  std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *) override { return 20; }

protected:
  QString sectionTitleForObject(const NSManagedObjectPtr &object) override;

private:
  bool m_sectionsChanged = false;
};
