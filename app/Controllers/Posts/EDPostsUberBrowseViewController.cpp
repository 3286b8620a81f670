/*
 * Drives a two-section table: fixed browse rows in section 0, and in section 1 the course's root
 * topics after an optional drafts row and an optional row for all topics. A new course, a data
 * source read or a context save leads to reloadData, which rebuilds the topic list and counts that
 * the table callbacks then read. A tap turns a row into a selection key for the delegate;
 * selectWithKey goes from key to row and leaves the delegate untold. The methods that convert
 * between rows and topics must agree on the same order and offsets.
 */
#include "EDPostsUberBrowseViewController.h"

#include "Controllers/Posts/EDCoursePostsViewController.h"
#include "Controllers/Teacher/EDTeacherPost.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Model/EDTopicDataSource.h"
#include "Shell/Tables/EDBrowseTableViewCell.h"

#include "Device/QVDevice.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/UITableView+QVAdditions.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include <algorithm>

namespace {
// The two kinds of row are reused separately because they are laid out differently: a topic cell
// gets its own icon gap, which the browse branch would not reset.
const QString EDPostsUberBrowse_staticCellID = QStringLiteral("PostBrowseStatic");
const QString EDPostsUberBrowse_topicCellID = QStringLiteral("PostBrowseTopic");
constexpr CGFloat EDPostsUberBrowse_headerHeight = 26;
} // namespace

EDPostsUberBrowseViewControllerPtr EDPostsUberBrowseViewController::make(bool teacherMode) {
  return std::make_shared<EDPostsUberBrowseViewController>(teacherMode);
}

EDPostsUberBrowseViewController::EDPostsUberBrowseViewController(bool teacherMode)
    : UITableViewController(UITableViewStylePlain), m_teacherMode(teacherMode) {}

// The observers are registered under this raw pointer, so they must be removed before it dies.
EDPostsUberBrowseViewController::~EDPostsUberBrowseViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDPostsUberBrowseViewController> EDPostsUberBrowseViewController::selfPtr() {
  return std::static_pointer_cast<EDPostsUberBrowseViewController>(shared_from_this());
}

void EDPostsUberBrowseViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  const auto table = tableView();
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table->setAlwaysBounceVertical(true);
  table->setShowsVerticalScrollIndicator(false);
  // The selection stays when the screen comes back, which suits the tablet, where it marks what is
  // shown beside the list; viewWillAppear clears it on the phone only.
  setClearsSelectionOnViewWillAppear(false);
  // The notification center keeps the block. A strong pointer in it would keep this controller
  // alive, and the destructor that removes the observers would never run.
  const std::weak_ptr<EDPostsUberBrowseViewController> weak = selfPtr();
  const auto reload = [weak](const NSNotification &) {
    if (const auto self = weak.lock()) self->reloadBrowse();
  };
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(this, reload, kEDPostDataSourceReadNotification);
  center->addObserver(this, reload, NSManagedObjectContextDidSaveNotification);
}

void EDPostsUberBrowseViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  if (QVDeviceIsPhoneIdiom()) QV::deselectSelectedCell(*tableView(), false);
}

// A save can be announced on the thread of the context that saved, while the table may only be
// touched on the main one. The reload is therefore queued there, and the weak pointer drops it if
// the controller is gone by then. Each notification queues its own reload.
void EDPostsUberBrowseViewController::reloadBrowse() {
  const std::weak_ptr<EDPostsUberBrowseViewController> weak = selfPtr();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto self = weak.lock()) self->reloadData();
  });
}

void EDPostsUberBrowseViewController::setCourse(const EDCourseDataSourcePtr &course) {
  // Compared by pointer: setting the same course again does nothing, and changes inside it arrive
  // through the notifications instead.
  if (course == m_course) return;
  m_course = course;
  reloadData();
}

// MARK: - Rows

bool EDPostsUberBrowseViewController::hasDrafts() const { return m_teacherMode && m_course && m_course->hasDrafts(); }

bool EDPostsUberBrowseViewController::showAllRowInTopicsSection() const { return m_course && m_course->isInSession(); }

NSInteger EDPostsUberBrowseViewController::rowForDrafts() const { return hasDrafts() ? 0 : kNoRow; }

// Drafts take the top row when there are any, so this row is 1 with drafts and 0 without.
NSInteger EDPostsUberBrowseViewController::rowForAllTopics() const {
  if (!showAllRowInTopicsSection()) return kNoRow;
  return hasDrafts() ? 1 : 0;
}

// Rebuilds the topic list and counts first and only then touches the table, so that the callbacks
// it triggers read new data.
void EDPostsUberBrowseViewController::reloadData() {
  std::vector<EDTopicDataSourcePtr> roots;
  if (m_course)
    for (const auto &topic : m_course->topicDataSources())
      if (topic && topic->isRootLevel()) roots.push_back(topic);
  // A stable sort keeps topics of equal rank in the order the course gave them.
  std::stable_sort(roots.begin(), roots.end(), [](const auto &a, const auto &b) { return a->rank() < b->rank(); });
  // A course that lost its topics shows none and counts none.
  m_postCountInAllTopics = 0;
  m_hasUnreadItemInAnyTopic = false;
  m_orderedTopicsList.clear();
  const QString announcements = m_course ? EDPost::announcementTopicIDForCourseID(m_course->courseID()) : QString();
  for (const auto &topic : roots) {
    // Counted before the announcements topic is skipped: its posts belong to the total but it gets
    // no row and no unread mark. With topics of 4 and 3 posts and 2 announcements, the row for all
    // topics shows 9.
    m_postCountInAllTopics += unsigned(topic->numberOfPosts());
    if (topic->topicID() == announcements) continue;
    m_orderedTopicsList.append({topic->hasUnreadItem(), topic->name(), unsigned(topic->numberOfPosts()), topic->topicID()});
    if (topic->hasUnreadItem()) m_hasUnreadItemInAnyTopic = true;
  }
  updateUnreadCounts();
  // Before the view is loaded only the data is prepared; the first selection then waits for a
  // later reload.
  if (!isViewLoaded()) return;
  const auto table = tableView();
  table->reloadData();
  if (!QVDeviceIsPadIdiom()) return;
  if (!m_initialTableViewCellSelected) {
    // Set before the delegate is called, so that a reload started from that call does not select
    // the first row a second time.
    m_initialTableViewCellSelected = true;
    if (table->numberOfRowsInSection(0) > 0) {
      const NSIndexPath first = NSIndexPath::indexPathForRow(0, 0);
      table->selectRowAtIndexPathAnimatedScrollPosition(first, false, UITableViewScrollPositionTop);
      // Selecting a row in code does not send the table's did-select message, so it is called by
      // hand to fill the content side.
      didSelectRowAtIndexPath(table, first);
    }
  } else if (m_teacherMode && m_previouslySelectedIndexPath) {
    // Reloading a table drops its selection, so it is put back here. If discussions were selected
    // and the course no longer allows them, their row is gone: the selection moves to recent
    // posts, and the delegate is told because its content must change too.
    if (selectionKeyWithIndexPath(*m_previouslySelectedIndexPath) == kEDPostsUberSelectionKeyDiscussions &&
        !(m_course && m_course->isAllowingDiscussion())) {
      selectWithKey(kEDPostsUberSelectionKeyRecentPosts);
      if (const auto d = delegate()) d->postsUberBrowseViewControllerDidSelectKey(this, kEDPostsUberSelectionKeyRecentPosts);
    } else {
      table->selectRowAtIndexPathAnimatedScrollPosition(*m_previouslySelectedIndexPath, false,
                                                        UITableViewScrollPositionNone);
    }
  }
}

void EDPostsUberBrowseViewController::updateUnreadCounts() {
  m_postsBadgeCount = m_course ? unsigned(m_course->unreadPostCount()) : 0;
  m_assignmentsBadgeCount = m_course ? unsigned(m_course->uncheckedAssignmentCount()) : 0;
  m_postCountForDrafts = m_course ? unsigned(m_course->unreadDraftsCount()) : 0;
  m_discussionsBadgeCount = unviewedDiscussionItemCount();
}

// An unread discussion counts 1, and its unread replies are added whether or not it is read
// itself: unread with 5 replies of which 2 are read gives 1 + 3 = 4. Without a library database, a
// context or a course the result is 0.
unsigned EDPostsUberBrowseViewController::unviewedDiscussionItemCount() const {
  const auto library = EDCourseLibrary::sharedInstance();
  const auto context = library && library->libraryDb() ? library->libraryMoc() : nullptr;
  if (!context || !m_course) return 0;
  auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("EDDiscussion"));
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == %@"), m_course->courseID()));
  // Plain dictionaries with three attributes are enough for counting, so no discussion objects are
  // asked for.
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(
      QStringList{QStringLiteral("read"), QStringLiteral("totalRepliesCount"), QStringLiteral("readRepliesCount")});
  NSErrorPtr error;
  unsigned count = 0;
  for (const auto &row : context->executeFetchRequestForDictionaries(request, &error)) {
    if (!row.value(QStringLiteral("read")).toBool()) ++count;
    const auto total = row.value(QStringLiteral("totalRepliesCount")).toLongLong();
    const auto read = row.value(QStringLiteral("readRepliesCount")).toLongLong();
    // A read count above the total adds nothing, never a negative number.
    if (total >= read) count += unsigned(total - read);
  }
  return count;
}

QString EDPostsUberBrowseViewController::selectionKeyWithIndexPath(const NSIndexPath &indexPath) const {
  if (indexPath.section() == 0) {
    switch (indexPath.row()) {
    case 0:
      return kEDPostsUberSelectionKeyRecentPosts;
    case 1:
      return kEDPostsUberSelectionKeyAssignments;
    case 2:
      return kEDPostsUberSelectionKeyDiscussions;
    default:
      return QString();
    }
  }
  if (indexPath.section() != 1) return QString();
  if (indexPath.row() == rowForDrafts()) return kEDPostsUberSelectionKeyDrafts;
  if (indexPath.row() == rowForAllTopics()) return kEDPostsUberSelectionKeyAllTopics;
  // Removes the rows above the first topic. With both drafts and the row for all topics, row 3 is
  // topic 1; with neither, it is topic 3. An index outside the list gives a null key.
  const NSInteger index = indexPath.row() - (hasDrafts() ? 1 : 0) - (showAllRowInTopicsSection() ? 1 : 0);
  return index >= 0 && index < m_orderedTopicsList.size() ? m_orderedTopicsList.at(index).topicID : QString();
}

// Moves the selection without telling the delegate; a caller that needs the content to follow must
// send that message itself, as reloadData does. An unknown key clears the stored key but leaves
// the highlighted row and the remembered path as they were.
void EDPostsUberBrowseViewController::selectWithKey(const QString &key) {
  std::optional<NSIndexPath> path;
  if (key == kEDPostsUberSelectionKeyRecentPosts)
    path = NSIndexPath::indexPathForRow(0, 0);
  else if (key == kEDPostsUberSelectionKeyAssignments)
    path = NSIndexPath::indexPathForRow(1, 0);
  else if (key == kEDPostsUberSelectionKeyDiscussions)
    path = NSIndexPath::indexPathForRow(2, 0);
  else if (key == kEDPostsUberSelectionKeyDrafts)
    path = NSIndexPath::indexPathForRow(0, 1);
  else if (key == kEDPostsUberSelectionKeyAllTopics)
    path = NSIndexPath::indexPathForRow(hasDrafts() ? 1 : 0, 1);
  else
    for (qsizetype i = 0; i < m_orderedTopicsList.size(); ++i)
      if (m_orderedTopicsList.at(i).topicID == key) {
        // The inverse of the offset in selectionKeyWithIndexPath: topic 1 under both extra rows is
        // row 3.
        path = NSIndexPath::indexPathForRow(NSInteger(i) + (hasDrafts() ? 1 : 0) + (showAllRowInTopicsSection() ? 1 : 0), 1);
        break;
      }
  if (path) {
    m_previouslySelectedIndexPath = path;
    if (isViewLoaded()) tableView()->selectRowAtIndexPathAnimatedScrollPosition(*path, false, UITableViewScrollPositionNone);
  }
  // Derived from the path again, so the stored key belongs to the row that was chosen.
  m_selectionKey = path ? selectionKeyWithIndexPath(*path) : QString();
}

QString EDPostsUberBrowseViewController::titleTextForBrowseByRow(NSInteger row) const {
  switch (row) {
  case 0:
    return NSLocalizedString(m_course && m_course->isInSession() ? QStringLiteral("Recent Posts")
                                                                 : QStringLiteral("All Posts"));
  case 1:
    return NSLocalizedString(QStringLiteral("Assignments"));
  case 2:
    return NSLocalizedString(QStringLiteral("Discussions"));
  default:
    return QString();
  }
}

QString EDPostsUberBrowseViewController::imageForBrowseByRow(NSInteger row) const {
  switch (row) {
  case 0:
    return QStringLiteral("sidebar_posts");
  case 1:
    return QStringLiteral("sidebar_assignment");
  case 2:
    return QStringLiteral("sidebar_discussions");
  default:
    return QString();
  }
}

// Zero gives a null string, so the label stays empty instead of showing a 0.
QString EDPostsUberBrowseViewController::countText(unsigned count) {
  return count == 0 ? QString() : QVLocalizedStringFromNumber(QVariant::fromValue(count));
}

QString EDPostsUberBrowseViewController::countTextForBrowseByRow(NSInteger row) const {
  switch (row) {
  case 0:
    return countText(m_postsBadgeCount);
  case 1:
    return countText(m_assignmentsBadgeCount);
  case 2:
    return countText(m_discussionsBadgeCount);
  default:
    return QString();
  }
}

// MARK: - Table

NSInteger EDPostsUberBrowseViewController::numberOfSectionsInTableView(const UITableViewPtr &) { return 2; }

NSInteger EDPostsUberBrowseViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  // Discussions are the last browse row, so leaving them out does not shift the fixed numbers of
  // the other two.
  if (section == 0) return m_course && m_course->isAllowingDiscussion() ? 3 : 2;
  return NSInteger(m_orderedTopicsList.size()) + (hasDrafts() ? 1 : 0) + (showAllRowInTopicsSection() ? 1 : 0);
}

std::optional<CGFloat> EDPostsUberBrowseViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return EDPostsUberBrowse_headerHeight;
}

UIViewPtr EDPostsUberBrowseViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  return EDCoursePostsViewController::sectionHeaderViewWithTitle(
      tableView->bounds().size.width,
      NSLocalizedString(section == 0 ? QStringLiteral("Browse") : QStringLiteral("Posts By Topic")));
}

UITableViewCellPtr EDPostsUberBrowseViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &indexPath) {
  const bool browse = indexPath.section() == 0;
  const QString &identifier = browse ? EDPostsUberBrowse_staticCellID : EDPostsUberBrowse_topicCellID;
  // The cast gives null both when no cell is waiting and when one has another type; either way a
  // new cell is made.
  auto cell = std::dynamic_pointer_cast<EDBrowseTableViewCell>(tableView->dequeueReusableCellWithIdentifier(identifier));
  if (!cell) cell = EDTableViewCell::make<EDBrowseTableViewCell>(UITableViewCellStyleDefault, identifier);
  const NSInteger row = indexPath.row();
  if (browse) {
    cell->setCellLeftMargin(20);
    cell->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
    cell->titleLabel()->setText(titleTextForBrowseByRow(row));
    cell->iconImageView()->setImage(UIImage::imageNamed(imageForBrowseByRow(row)));
    cell->iconImageView()->setHidden(false);
    cell->countLabel()->setText(countTextForBrowseByRow(row));
  } else {
    cell->setCellLeftMargin(6);
    cell->setIconTitleGap(6);
    cell->iconImageView()->setImage(UIImage::imageNamed(QStringLiteral("unviewed_full")));
    // Stays false for drafts, so their row never shows the unread dot.
    bool unread = false;
    if (row == rowForDrafts()) {
      cell->titleLabel()->setFont(UIFont::italicSystemFontOfSize(17));
      cell->titleLabel()->setText(NSLocalizedString(QStringLiteral("Drafts")));
      cell->countLabel()->setText(countText(m_postCountForDrafts));
    } else if (row == rowForAllTopics()) {
      cell->titleLabel()->setFont(UIFont::systemFontOfSize(16));
      cell->titleLabel()->setText(NSLocalizedString(QStringLiteral("All")));
      cell->countLabel()->setText(countText(m_postCountInAllTopics));
      unread = m_hasUnreadItemInAnyTopic;
    } else {
      const NSInteger index = row - (hasDrafts() ? 1 : 0) - (showAllRowInTopicsSection() ? 1 : 0);
      // An index outside the list gives a blank row instead of a read past its end.
      const EDTopicBrowseViewData topic = index >= 0 && index < m_orderedTopicsList.size()
                                              ? m_orderedTopicsList.at(index)
                                              : EDTopicBrowseViewData{};
      cell->titleLabel()->setFont(UIFont::systemFontOfSize(16));
      cell->titleLabel()->setText(topic.name);
      cell->countLabel()->setText(countText(topic.numberOfPosts));
      unread = topic.hasUnreadItem;
    }
    // Set on every pass, in both directions, because a reused cell may still show or hide the dot
    // of its former row.
    cell->iconImageView()->setHidden(!unread);
  }
  // Only the last row of the first section loses its separator, since the next section's header
  // follows it. With three browse rows that is row 2; the last topic keeps its line.
  const bool lastRow = row + 1 == numberOfRowsInSection(tableView, indexPath.section());
  cell->setHideCustomSeparator(lastRow && indexPath.section() + 1 < numberOfSectionsInTableView(tableView));
  cell->setAccessoryType(QVDeviceIsPhoneIdiom() ? UITableViewCellAccessoryDisclosureIndicator
                                                : UITableViewCellAccessoryNone);
  return cell;
}

// Also called by reloadData for the first selection. Without a delegate the selection key is left
// as it was, but the path is still remembered.
void EDPostsUberBrowseViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  if (const auto d = delegate()) {
    m_selectionKey = selectionKeyWithIndexPath(indexPath);
    d->postsUberBrowseViewControllerDidSelectKey(this, m_selectionKey);
  }
  // Stored after the delegate's call, so the tapped row is what is remembered even if the delegate
  // changed the selection meanwhile.
  m_previouslySelectedIndexPath = indexPath;
}
