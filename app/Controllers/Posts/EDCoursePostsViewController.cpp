#include "EDCoursePostsViewController.h"

#include "Controllers/Posts/EDAssignmentExpansion.h"
#include "Controllers/Posts/EDCoreDataPostsTableDataController.h"
#include "Controllers/Posts/EDCoursePostDrilldownViewController.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDTeacherPostsTableDataController.h"
#include "Controllers/Search/EDSearchSession.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"

#include "Library/EDUtil.h"
#include "Model/EDPost.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/Views/EDLabel.h"

#include "Device/QVDevice.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UITextView.h"

#include <cmath>

namespace {
constexpr CGFloat EDCoursePostsViewController_headerHeight = 26;
constexpr CGFloat EDCoursePostsViewController_outlineWidth = 370;
} // namespace

EDCoursePostsViewControllerPtr EDCoursePostsViewController::make(bool teacherMode) {
  return QVViewController::make<EDCoursePostsViewController>(teacherMode);
}

EDCoursePostsViewController::EDCoursePostsViewController(Token token, bool teacherMode)
    : EDTableViewController(token), m_teacherMode(teacherMode) {
  setCellClass<EDPostCell>();
}

std::shared_ptr<EDCoursePostsViewController> EDCoursePostsViewController::selfPtr() {
  return std::static_pointer_cast<EDCoursePostsViewController>(shared_from_this());
}

void EDCoursePostsViewController::viewDidLoad() {
  EDTableViewController::viewDidLoad();
  setFooterView(nullptr);
  const auto table = tableView();
  table->setBackgroundColor(UIColor::whiteColor());
  table->setSeparatorColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  table->setSeparatorInset(UIEdgeInsetsMake(0, 30, 0, 0));
  table->setSeparatorStyle(UITableViewCellSeparatorStyleSingleLine);
  table->setTableFooterView(std::make_shared<UIView>(CGRectZero));
  setEdgesForExtendedLayout(UIRectEdgeBottom);
  createPostsTableDataController();
}

void EDCoursePostsViewController::createPostsTableDataController() {
  const std::weak_ptr<EDPostsTableDataControllerDelegate> owner = selfPtr();
  if (m_teacherMode)
    m_dataController = std::make_shared<EDTeacherPostsTableDataController>(owner);
  else
    m_dataController = std::make_shared<EDCoreDataPostsTableDataController>(owner);
  m_dataController->setCourseID(m_course ? m_course->courseID() : QString());
  m_dataController->setOrdering(m_sectionHeaderType == 1 ? 0 : 1);
  m_dataController->setFilterTopicID(m_topicID);
  m_dataController->setPublishedState(m_publishedState);
}

// Setters.

void EDCoursePostsViewController::setCourse(const std::shared_ptr<EDCourseDataSource> &course) {
  if (course == m_course) return;
  m_course = course;
  // Without a course the last course's fetch goes, and with it the changes it would report.
  if (m_dataController) course ? m_dataController->setCourseID(course->courseID()) : createPostsTableDataController();
  // A course out of session has no weeks to speak of.
  if (course && !course->isInSession()) {
    m_sectionHeaderType = 1;
    if (m_dataController) m_dataController->setOrdering(0);
  }
  reloadData();
}

void EDCoursePostsViewController::setTopicID(const QString &topicID) {
  if (topicID == m_topicID && topicID.isNull() == m_topicID.isNull()) return;
  m_topicID = topicID;
  if (m_dataController) m_dataController->setFilterTopicID(topicID);
  reloadData();
  if (isViewLoaded() && tableView()->numberOfSections() > 0 && tableView()->numberOfRowsInSection(0) > 0)
    tableView()->scrollRectToVisibleAnimated(CGRectMake(0, 0, 1, 1), false);
}

void EDCoursePostsViewController::setSectionHeaderType(NSInteger type) {
  if (type == m_sectionHeaderType) return;
  m_sectionHeaderType = type;
  if (m_dataController) m_dataController->setOrdering(type == 0 ? 1 : 0);
  reloadData();
}

void EDCoursePostsViewController::setPublishedState(std::int32_t state) {
  if (state == m_publishedState) return;
  m_publishedState = state;
  if (m_dataController) m_dataController->setPublishedState(state);
  reloadData();
}

// Reloading.

bool EDCoursePostsViewController::courseHasOutline() const {
  if (!m_course) return false;
  const auto topics = m_course->topicDataSources().size();
  return m_course->isInSession() ? topics > 1 : topics > 0;
}

void EDCoursePostsViewController::reloadData() {
  if (!isViewLoaded() || !m_dataController) return;
  // Without a course the list is empty: its fetch would read every course's posts.
  if (m_course) m_dataController->reloadData();
  const auto table = tableView();
  // Counted once for the heights and the rows shown next, until anything changes.
  m_rowCounts = m_course ? m_dataController->rowCounts() : nullptr;
  table->reloadData();
  if (m_teacherMode && !courseHasOutline()) {
    table->setEmptyContentView(noTopicsWrapperView());
  } else {
    const CGRect b = table->bounds();
    auto label = std::make_shared<EDLabel>(CGRectMake(10, 0, b.size.width - 20, b.size.height));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    label->setFont(UIFont::boldSystemFontOfSize(14));
    label->setTextColor(UIColor::colorWithWhite(146 / 255.0, 1));
    label->setNumberOfLines(2);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::whiteColor());
    label->setText(NSLocalizedString(m_topicID.isEmpty() ? QStringLiteral("No_Posts_in_Course")
                                                         : QStringLiteral("No_Posts_in_Topic")));
    table->setEmptyContentView(label);
  }
  scrollToLatestUnviewedPost();
  applyPendingNavigation();
}

void EDCoursePostsViewController::applyPendingNavigation() {
  if (!m_pendingURL) return;
  const auto url = std::move(m_pendingURL);
  m_pendingURL.reset();
  completeUINavigation(url);
}

const UIViewPtr &EDCoursePostsViewController::noTopicsWrapperView() {
  if (!m_noTopicsWrapperView) {
    auto container = std::make_shared<UIView>();
    container->setAutoresizesSubviews(false);
    auto text = std::make_shared<UITextView>();
    text->setEditable(false);
    text->setFont(UIFont::systemFontOfSize(17));
    text->setTextColor(EDThemeNotebook::sharedTheme()->postAssignmentTitleColor());
    text->setTextAlignment(NSTextAlignmentCenter);
    text->setText(NSLocalizedString(
        QStringLiteral("You must first create an outline before posting content to your course.")));
    const CGSize textSize = text->sizeThatFits(CGSizeMake(EDCoursePostsViewController_outlineWidth, CGFLOAT_MAX));
    text->setFrame(CGRectMake(0, 0, EDCoursePostsViewController_outlineWidth, std::ceil(textSize.height)));
    container->addSubview(text);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitleForState(NSLocalizedString(QStringLiteral("Create an Outline")), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    button->setTitleColorForState(view()->tintColor(), UIControlStateNormal);
    button->sizeToFit();
    const CGSize size = button->frame().size;
    button->setFrame(CGRectIntegral(CGRectMake(EDCoursePostsViewController_outlineWidth / 2 - size.width / 2,
                                               CGRectGetMaxY(text->UIView::frame()) + 30, size.width, size.height)));
    button->addTargetActionForControlEvents(selfPtr(), QStringLiteral("didTapCreateAnOutlineButton:"),
                                            &EDCoursePostsViewController::didTapCreateAnOutlineButton,
                                            UIControlEventTouchUpInside);
    container->addSubview(button);
    container->setFrame(CGRectMake(0, 0, EDCoursePostsViewController_outlineWidth, CGRectGetMaxY(button->frame())));
    m_noTopicsWrapperView = container;
  }
  return m_noTopicsWrapperView;
}

void EDCoursePostsViewController::didTapCreateAnOutlineButton() {
  if (!m_course) return;
  const auto study = EDRootViewController::sharedInstance()->studyViewController();
  const auto notebook = study ? study->teacherNotebookViewController() : nullptr;
  if (notebook)
    notebook->openWithUINavigationURL(
        EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(m_course->courseID(), QStringLiteral("edit-outline")));
}

void EDCoursePostsViewController::viewWillAppear(bool animated) {
  EDTableViewController::viewWillAppear(animated);
  reloadData();
  applyPendingNavigation();
}

void EDCoursePostsViewController::viewDidAppear(bool animated) {
  EDTableViewController::viewDidAppear(animated);
  applyPendingNavigation();
}

// Navigation.

void EDCoursePostsViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (isVisible())
    completeUINavigation(url);
  else
    m_pendingURL = url;
}

void EDCoursePostsViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  if (url) {
    const QString postID = url->valueForParameter(QStringLiteral("postID"));
    if (!postID.isEmpty())
      navigateToPostWithPostID(postID);
    else
      navigateToTopicWithTopicID(url->valueForParameter(QStringLiteral("topicID")));
  }
  if (const auto search = EDSearchViewController::sharedController())
    if (const auto session = search->recentSearchSession()) session->setSuspendClearingSearchURL(false);
}

CGRect EDCoursePostsViewController::rectInRootView(const NSIndexPath &indexPath) {
  return rowRectInRootView(tableView(), indexPath);
}

CGRect EDCoursePostsViewController::rowRectInRootView(const UITableViewPtr &table, const NSIndexPath &indexPath) {
  const auto cell = table->cellForRowAtIndexPath(indexPath);
  const CGRect frame = cell ? cell->frame() : CGRectZero;
  // The root's view when it is up; never loaded just to convert a rectangle.
  const auto root = EDRootViewController::sharedInstance();
  return table->convertRectToView(frame, root && root->isViewLoaded() ? root->view() : nullptr);
}

void EDCoursePostsViewController::navigateToPostWithPostID(const QString &postID) {
  if (postID.isEmpty() || !isViewLoaded()) return;
  const auto table = tableView();
  for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
      const NSIndexPath path = NSIndexPath::indexPathForRow(r, s);
      const auto post = m_dataController->postForIndexPath(path);
      if (!post || post->postID() != postID) continue;
      setSelectedIndexPath(path);
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
      const auto delegate = postDelegate();
      const auto container = std::dynamic_pointer_cast<EDCoursePostsDetailViewController>(delegate);
      if (table->cellForRowAtIndexPath(path) && container) {
        const auto drilldown = container->postDrilldownViewController();
        const auto shown = drilldown ? drilldown->post() : nullptr;
        if (shown && shown->postID() == postID)
          drilldown->setPost(shown);
        else
          delegate->coursePostsViewControllerDidSelectPost(this, post, rectInRootView(path));
      }
      return;
    }
  }
}

void EDCoursePostsViewController::navigateToTopicWithTopicID(const QString &topicID) {
  if (topicID.isEmpty() || !m_dataController) return;
  for (NSUInteger s = 0; s < m_dataController->numberOfSections(); ++s) {
    const auto first = m_dataController->postForIndexPath(NSIndexPath::indexPathForRow(0, NSInteger(s)));
    if (!first || first->topicID() != topicID) continue;
    if (isViewLoaded() && NSUInteger(tableView()->numberOfSections()) > s)
      tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, NSInteger(s)),
                                                                  UITableViewScrollPositionTop, false);
    return;
  }
}

void EDCoursePostsViewController::scrollToLatestUnviewedPost() {
  if (m_scrolledToUnread || !isViewLoaded()) return;
  const auto table = tableView();
  for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
    for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
      const NSIndexPath path = NSIndexPath::indexPathForRow(r, s);
      const auto post = m_dataController->postForIndexPath(path);
      if (!post || post->isRead()) continue;
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
      m_scrolledToUnread = true;
      return;
    }
  }
}

// Table.

NSInteger EDCoursePostsViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return m_dataController && m_course ? NSInteger(m_dataController->numberOfSections()) : 0;
}

NSInteger EDCoursePostsViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return m_dataController ? NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(section))) : 0;
}

std::optional<CGFloat> EDCoursePostsViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return EDCoursePostsViewController_headerHeight;
}

UIViewPtr EDCoursePostsViewController::sectionHeaderViewWithTitle(CGFloat width, const QString &title) {
  const bool pad = QVDeviceIsPadIdiom();
  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, width, EDCoursePostsViewController_headerHeight));
  header->setXOffset(pad ? 20 : 10);
  header->setRightPadding(pad ? 16 : 10);
  header->label()->setText(title);
  return header;
}

UIViewPtr EDCoursePostsViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  const auto first = m_dataController->postForIndexPath(NSIndexPath::indexPathForRow(0, section));
  QString title;
  if (first) {
    if (m_sectionHeaderType == 1)
      title = EDUtil::localizedRootTopicNameWithPostDataSource(first);
    else if (const auto time = first->publishTime())
      title = ED::publishWeekStringWithDateFormatterStyle(*time, NSDateFormatterLongStyle);
  }
  return sectionHeaderViewWithTitle(tableView->bounds().size.width, title);
}

std::optional<CGFloat> EDCoursePostsViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  const auto post = m_dataController->postForIndexPath(indexPath);
  return heightForPostRow(post, tableView->bounds().size.width, postCellsShouldShowTopic(),
                          m_course ? m_course->courseID() : QString(), currentRowCounts(post));
}

std::optional<EDPostRowCount> EDCoursePostsViewController::currentRowCounts(const EDPostDataSourcePtr &post) {
  if (!m_rowCounts || !post) return std::nullopt;
  if (!m_rowCounts->isCurrent()) {
    // A save or change may have added discussions or assignments: each post counts its own again.
    m_rowCounts.reset();
    return std::nullopt;
  }
  return m_rowCounts->countOf(post);
}

CGFloat EDCoursePostsViewController::heightForPostRow(const EDPostDataSourcePtr &post, CGFloat width, bool showsTopic,
                                                      const QString &courseID,
                                                      const std::optional<EDPostRowCount> &counts) {
  if (!post) return 0;
  CGFloat height = EDPostCell::heightForPost(post, width, true, showsTopic,
                                             counts ? std::optional<NSUInteger>(counts->discussions) : std::nullopt);
  // A post counted without assignments has no widgets: its to-many is not read.
  if (counts && counts->assignments == 0) return height;
  // While none of the course's assignments is expanded every widget has the collapsed height,
  // whatever it shows: the assignments are counted, not read.
  if (const QStringList *expanded = EDAssignmentExpansion::expandedAssignmentsOfCourse(courseID);
      !expanded || expanded->isEmpty()) {
    const NSUInteger assignments = counts ? counts->assignments : post->assignmentsCount();
    return height + CGFloat(assignments) * EDAssignmentWidget::heightWithBoundingWidth(width, nullptr, false, true,
                                                                                       QVDeviceIsPadIdiom(), false);
  }
  for (const auto &assignment : post->assignmentDataSources())
    height += EDAssignmentWidget::heightWithBoundingWidth(
        width, assignment, EDAssignmentExpansion::isExpanded(courseID, assignment), true, QVDeviceIsPadIdiom(), false);
  return height;
}

UITableViewCellPtr EDCoursePostsViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath) {
  const auto cell = dequeueCellForRowAtIndexPath(tableView, indexPath);
  configureCell(cell, indexPath, m_dataController->postForIndexPath(indexPath));
  return cell;
}

void EDCoursePostsViewController::configureCell(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                                const EDPostDataSourcePtr &post) {
  const bool last =
      indexPath.row() + 1 == NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(indexPath.section())));
  configurePostRow(cell, post, postCellsShouldShowTopic(), m_course ? m_course->courseID() : QString(),
                   std::static_pointer_cast<EDAssignmentWidgetDelegate>(selfPtr()), last, currentRowCounts(post));
}

void EDCoursePostsViewController::configurePostRow(const UITableViewCellPtr &cell, const EDPostDataSourcePtr &post,
                                                   bool showsTopic, const QString &courseID,
                                                   const std::shared_ptr<EDAssignmentWidgetDelegate> &widgetDelegate,
                                                   bool lastInSection, const std::optional<EDPostRowCount> &counts) {
  const auto postCell = std::dynamic_pointer_cast<EDPostCell>(cell);
  if (!postCell || !post) return;
  if (lastInSection) postCell->setHideCustomSeparator(true);
  postCell->setIsDetailed(true);
  postCell->setShowsTopic(showsTopic);
  postCell->postView()->setPost(post, counts);
  for (const auto &widget : postCell->postView()->assignmentWidgets()) {
    widget->setDelegate(widgetDelegate);
    widget->setExpanded(EDAssignmentExpansion::isExpanded(courseID, widget->assignment()));
  }
  postCell->setAccessoryView(nullptr);
  postCell->setNeedsLayout();
}

void EDCoursePostsViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  const auto post = m_dataController->postForIndexPath(indexPath);
  if (!post) return;
  if (!post->isRead()) {
    post->setRead(true);
    post->saveChanges();
  }
  if (const auto delegate = postDelegate())
    delegate->coursePostsViewControllerDidSelectPost(this, post, rectInRootView(indexPath));
}

// Assignment widgets.

void EDCoursePostsViewController::widgetWasTapped(EDAssignmentWidget *widget) {
  EDAssignmentExpansion::toggle(widget, m_course ? m_course->courseID() : QString());
  const auto table = tableView();
  EDAssignmentExpansion::animateRowHeights(table, widget, [widget, table] {
    const auto parent = widget->superview();
    return parent ? parent->convertRectToView(widget->frame(), table) : CGRectZero;
  });
}

void EDCoursePostsViewController::widgetCheckboxWasTapped(EDAssignmentWidget *widget) {
  const auto assignment = widget->assignment();
  if (!assignment) return;
  assignment->setCompleted(widget->checkButton()->isSelected());
  // Saved at once: waiting for the next save loses the tick when the application ends abruptly.
  assignment->saveChanges();
}

// Data controller changes.

void EDCoursePostsViewController::postsDataControllerWillChangeData(EDPostsTableDataController *) {
  if (isViewLoaded()) tableView()->beginUpdates();
}

void EDCoursePostsViewController::insertedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &,
                                               const NSIndexPath &indexPath) {
  if (isViewLoaded()) tableView()->insertRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationFade);
}

void EDCoursePostsViewController::deletedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &,
                                              const NSIndexPath &indexPath) {
  if (isViewLoaded()) tableView()->deleteRowsAtIndexPathsWithRowAnimation({indexPath}, UITableViewRowAnimationLeft);
}

void EDCoursePostsViewController::updatedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &post,
                                              const NSIndexPath &indexPath) {
  if (!isViewLoaded() || !post) return;
  if (const auto cell = tableView()->cellForRowAtIndexPath(indexPath)) configureCell(cell, indexPath, post);
}

void EDCoursePostsViewController::movedPost(EDPostsTableDataController *, const EDPostDataSourcePtr &,
                                            const NSIndexPath &from, const NSIndexPath &to) {
  if (!isViewLoaded()) return;
  tableView()->deleteRowsAtIndexPathsWithRowAnimation({from}, UITableViewRowAnimationFade);
  tableView()->insertRowsAtIndexPathsWithRowAnimation({to}, UITableViewRowAnimationFade);
}

void EDCoursePostsViewController::insertedSectionAtIndex(EDPostsTableDataController *, NSUInteger index) {
  if (isViewLoaded()) tableView()->insertSectionsWithRowAnimation({NSInteger(index)}, UITableViewRowAnimationNone);
}

void EDCoursePostsViewController::deletedSectionAtIndex(EDPostsTableDataController *, NSUInteger index) {
  if (isViewLoaded()) tableView()->deleteSectionsWithRowAnimation({NSInteger(index)}, UITableViewRowAnimationNone);
}

void EDCoursePostsViewController::postsDataControllerDidChangeData(EDPostsTableDataController *) {
  if (isViewLoaded()) tableView()->endUpdates();
}
