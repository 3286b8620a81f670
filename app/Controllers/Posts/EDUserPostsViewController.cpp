#include "EDUserPostsViewController.h"

#include "Controllers/Posts/EDPostCell.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"
#include "Shell/Views/EDLabel.h"

#include "Categories/NSData+QVAdditions.h"
#include "Device/QVDevice.h"

#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

namespace {
// Posted by the post card when it closes.
const QString EDUserList_postPopupDismissed = QStringLiteral("postPopupDismissed");

CGFloat EDUserList_separatorLeft() { return QVDeviceIsPhoneIdiom() ? 41 : 30; }
} // namespace

// MARK: - Shared

EDUserListViewController::EDUserListViewController(Token token) : EDCoreDataTableViewController(token) {
  setHidesLastSeparatorInSection(true);
}

EDUserListViewController::~EDUserListViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void EDUserListViewController::viewDidLoad() {
  EDCoreDataTableViewController::viewDidLoad();
  const auto self = std::static_pointer_cast<EDUserListViewController>(shared_from_this());
  m_refreshControl = std::make_shared<UIRefreshControl>();
  m_refreshControl->addTargetActionForControlEvents(self, QStringLiteral("pulledToRefresh:"),
                                                    &EDUserListViewController::pulledToRefresh,
                                                    UIControlEventValueChanged);
  tableView()->addSubview(m_refreshControl);
  tableView()->setRefreshControl(m_refreshControl);

  const std::weak_ptr<EDUserListViewController> weak = self;
  const auto onMain = [weak](void (EDUserListViewController::*action)()) {
    return [weak, action](const NSNotification &) {
      // Posted from any thread; the spinner moves on the main queue.
      dispatch_async(dispatch_get_main_queue(), [weak, action] {
        if (const auto list = weak.lock()) ((*list).*action)();
      });
    };
  };
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(this, onMain(&EDUserListViewController::onRefreshStart), kEDEnhancedCoursesDidStartRefresh);
  center->addObserver(this, onMain(&EDUserListViewController::onRefreshFinish), kEDEnhancedCoursesDidFinishRefresh);
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto list = weak.lock()) list->onPostPopupDismissed();
      },
      EDUserList_postPopupDismissed);
}

void EDUserListViewController::viewWillAppear(bool animated) {
  EDCoreDataTableViewController::viewWillAppear(animated);
  if (const auto selected = tableView()->indexPathForSelectedRow())
    tableView()->deselectRowAtIndexPathAnimated(*selected, animated);
}

void EDUserListViewController::pulledToRefresh() {
  const auto library = EDCourseLibrary::sharedInstance();
  if (library) library->refreshEnhancedCoursesInDatabase(true);
  // Offline, or nothing to refresh: no pass started.
  if (!library || !library->refreshingEnhancedCourses()) m_refreshControl->endRefreshing();
}

// A pass's state changes before its notice is posted, and the finish of one pass is posted from
// a sync's thread while the next may start on the main thread: the notices can reach the main
// queue in the other order than the changes. Whichever arrives, the spinner follows the
// library's state as it is now; the last change's notice always comes after it.
void EDUserListViewController::onRefreshStart() { followLibraryRefresh(); }

void EDUserListViewController::onRefreshFinish() { followLibraryRefresh(); }

void EDUserListViewController::followLibraryRefresh() {
  if (!m_refreshControl) return;
  const auto library = EDCourseLibrary::sharedInstance();
  if (library && library->refreshingEnhancedCourses()) {
    if (!m_refreshControl->isRefreshing()) m_refreshControl->beginRefreshing();
  } else {
    m_refreshControl->endRefreshing();
  }
}

void EDUserListViewController::onPostPopupDismissed() {
  if (!isViewLoaded()) return;
  if (const auto selected = tableView()->indexPathForSelectedRow())
    tableView()->deselectRowAtIndexPathAnimated(*selected, false);
}

NSManagedObjectContextPtr EDUserListViewController::managedObjectContextForController(EDCoreDataTableViewController *) {
  const auto library = EDCourseLibrary::sharedInstance();
  return library ? library->libraryMoc() : nullptr;
}

QString EDUserListViewController::sectionNameKeyPathForController(EDCoreDataTableViewController *) {
  return QStringLiteral("weekIdentifier");
}

std::optional<CGFloat> EDUserListViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return 26;
}

NSManagedObjectPtr EDUserListViewController::objectAtIndexPath(const NSIndexPath &indexPath) {
  const auto results = fetchedResultsController();
  return results ? results->objectAtIndexPath(indexPath) : nullptr;
}

UIViewPtr EDUserListViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, tableView->bounds().size.width, 26));
  header->setXOffset(14);
  const auto first = objectAtIndexPath(NSIndexPath::indexPathForRow(0, section));
  header->label()->setText(first ? sectionTitleForObject(first) : QString());
  return header;
}

void EDUserListViewController::selectPost(const EDPostDataSourcePtr &post, const NSIndexPath &indexPath) {
  const auto delegate = postDelegate();
  if (!delegate || !post) return;
  const auto table = tableView();
  const auto cell = table->cellForRowAtIndexPath(indexPath);
  const auto root = EDRootViewController::sharedInstance();
  const CGRect rect = table->convertRectToView(cell ? cell->frame() : CGRectZero,
                                              root && root->isViewLoaded() ? root->view() : nullptr);
  delegate->didSelectPostFromRectWithController(post, rect, this);
}

// MARK: - Posts

std::shared_ptr<EDUserPostsViewController> EDUserPostsViewController::make() {
  auto list = QVViewController::make<EDUserPostsViewController>();
  list->setFetchedResultsControllerSetupDelegate(std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(list));
  return list;
}

EDUserPostsViewController::EDUserPostsViewController(Token token) : EDUserListViewController(token) {
  setCellClass<EDPostCell>();
  setEdgesForExtendedLayout(UIRectEdgeBottom);
}

QString EDUserPostsViewController::entityNameForController(EDCoreDataTableViewController *) { return EDPost::entityName; }

NSPredicatePtr EDUserPostsViewController::predicateForController(EDCoreDataTableViewController *) {
  return NSPredicate::predicateWithFormat(
      QStringLiteral("publishTime != NULL AND course.inSession == %@ AND course.enrollState != %@"), true, 2);
}

std::optional<std::vector<NSSortDescriptorPtr>>
EDUserPostsViewController::sortDescriptorsForController(EDCoreDataTableViewController *) {
  return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("publishTime"), false)};
}

QString EDUserPostsViewController::sectionTitleForObject(const NSManagedObjectPtr &object) {
  const auto post = std::dynamic_pointer_cast<EDPost>(object);
  const auto time = post ? post->publishTime() : std::nullopt;
  return time ? ED::publishWeekStringWithDateFormatterStyle(*time, NSDateFormatterMediumStyle) : QString();
}

void EDUserPostsViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell,
                                                                   const NSIndexPath &indexPath,
                                                                   const NSManagedObjectPtr &object) {
  const auto row = std::dynamic_pointer_cast<EDPostCell>(cell);
  const auto post = std::dynamic_pointer_cast<EDPost>(object);
  if (!row || !post) return;
  row->setCustomSeparatorLeftMargin(EDUserList_separatorLeft());
  row->setIsDetailed(false);
  row->postView()->setPost(post);
  const auto results = fetchedResultsController();
  const auto sections = results ? results->sections() : std::vector<NSFetchedResultsSectionInfoPtr>{};
  const bool last = NSUInteger(indexPath.section()) < sections.size() &&
                    NSUInteger(indexPath.row()) + 1 == sections[std::size_t(indexPath.section())]->numberOfObjects();
  row->setHideCustomSeparator(last);
  row->setNeedsLayout();
}

std::optional<CGFloat> EDUserPostsViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &indexPath) {
  const auto post = std::dynamic_pointer_cast<EDPost>(objectAtIndexPath(indexPath));
  if (!post) return 0;
  return EDPostCell::heightForPost(post, tableView->bounds().size.width, false, false);
}

void EDUserPostsViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
  EDUserListViewController::didSelectRowAtIndexPath(tableView, indexPath);
  const auto post = std::dynamic_pointer_cast<EDPost>(objectAtIndexPath(indexPath));
  if (!post) return;
  if (!post->isRead()) {
    post->setRead(true);
    post->saveChanges();
  }
  selectPost(post, indexPath);
}

// MARK: - Assignments

std::shared_ptr<EDUserAssignmentsViewController> EDUserAssignmentsViewController::make() {
  auto list = QVViewController::make<EDUserAssignmentsViewController>();
  list->setFetchedResultsControllerSetupDelegate(std::static_pointer_cast<EDFetchedResultsControllerSetupDelegate>(list));
  return list;
}

EDUserAssignmentsViewController::EDUserAssignmentsViewController(Token token) : EDUserListViewController(token) {
  setCellClass<EDAssignmentCell>();
}

void EDUserAssignmentsViewController::viewDidLoad() {
  EDUserListViewController::viewDidLoad();
  const auto table = tableView();
  table->setRowHeight(EDAssignmentCell::cellHeight());
  auto label = std::make_shared<EDLabel>(table->bounds());
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  label->setEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 10));
  label->setFont(UIFont::boldSystemFontOfSize(14));
  label->setTextColor(UIColor::colorWithWhite(146 / 255.0, 1));
  label->setBackgroundColor(UIColor::whiteColor());
  label->setNumberOfLines(0);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(NSLocalizedString(QStringLiteral("No_Assignments")));
  table->setEmptyContentView(label);
}

QString EDUserAssignmentsViewController::entityNameForController(EDCoreDataTableViewController *) {
  return EDAssignment::entityName;
}

NSPredicatePtr EDUserAssignmentsViewController::predicateForController(EDCoreDataTableViewController *) {
  return NSPredicate::predicateWithFormat(
      QStringLiteral("post.topic != nil AND post.rootTopic != nil AND post.publishTime != NULL AND "
                     "post.course.inSession == %@ AND post.course.enrollState != %@"),
      true, 2);
}

std::optional<std::vector<NSSortDescriptorPtr>>
EDUserAssignmentsViewController::sortDescriptorsForController(EDCoreDataTableViewController *) {
  return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("dueTime"), true),
                                          NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("post.publishTime"), false),
                                          NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("order"), true)};
}

QString EDUserAssignmentsViewController::sectionTitleForObject(const NSManagedObjectPtr &object) {
  const auto assignment = std::dynamic_pointer_cast<EDAssignment>(object);
  return assignment ? assignment->dueWeekStringWithDateFormatterStyle(NSDateFormatterMediumStyle) : QString();
}

void EDUserAssignmentsViewController::configureCellAtIndexPathWithObject(const UITableViewCellPtr &cell,
                                                                         const NSIndexPath &indexPath,
                                                                         const NSManagedObjectPtr &object) {
  const auto row = std::dynamic_pointer_cast<EDAssignmentCell>(cell);
  const auto assignment = std::dynamic_pointer_cast<EDAssignment>(object);
  if (!row || !assignment) return;
  row->setDelegate(std::static_pointer_cast<EDAssignmentCellDelegate>(
      std::static_pointer_cast<EDUserAssignmentsViewController>(shared_from_this())));
  row->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
  row->setLeftMargin(30);
  row->setRightMargin(15);
  row->setCustomSeparatorLeftMargin(EDUserList_separatorLeft());
  const auto results = fetchedResultsController();
  const auto sections = results ? results->sections() : std::vector<NSFetchedResultsSectionInfoPtr>{};
  const bool last = NSUInteger(indexPath.section()) < sections.size() &&
                    NSUInteger(indexPath.row()) + 1 == sections[std::size_t(indexPath.section())]->numberOfObjects();
  row->setHideCustomSeparator(last);
}

void EDUserAssignmentsViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                              const NSIndexPath &indexPath) {
  EDUserListViewController::didSelectRowAtIndexPath(tableView, indexPath);
  const auto assignment = std::dynamic_pointer_cast<EDAssignment>(objectAtIndexPath(indexPath));
  if (assignment) selectPost(assignment->post(), indexPath);
}

void EDUserAssignmentsViewController::assignmentCellCheckboxWasTapped(EDAssignmentCell *cell, UIButton *button) {
  const auto assignment = cell ? cell->assignment() : nullptr;
  if (!assignment || !button) return;
  const bool ticked = button->isSelected();
  const QVariant stored = assignment->valueForKey(QStringLiteral("completed"));
  if (stored.isValid() && !stored.isNull() && stored.toBool() == ticked) return;
  assignment->setCompleted(ticked);
  NSErrorPtr error;
  if (!assignment->managedObjectContext()->save(&error)) {
    // The change stays in the context for the next save.
    NSLog(QStringLiteral("Could not save an assignment's completion"));
    QV::logRecursively(error);
  }
}

void EDUserAssignmentsViewController::didChangeSection(NSFetchedResultsController *controller,
                                                       const NSFetchedResultsSectionInfoPtr &sectionInfo,
                                                       NSUInteger sectionIndex, NSFetchedResultsChangeType type) {
  EDUserListViewController::didChangeSection(controller, sectionInfo, sectionIndex, type);
  m_sectionsChanged = true;
}

void EDUserAssignmentsViewController::controllerDidChangeContent(NSFetchedResultsController *controller) {
  EDUserListViewController::controllerDidChangeContent(controller);
  if (!m_sectionsChanged) return;
  m_sectionsChanged = false;
  // Headers whose first row changed are built again.
  if (isViewLoaded()) tableView()->reloadData();
}
