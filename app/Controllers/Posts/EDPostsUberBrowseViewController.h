#pragma once
// The Posts tab's sidebar: a Browse section (recent posts, assignments, and discussions when the
// course allows them) and a Posts By Topic section (the teacher's drafts, All for a course in
// session, then the root topics in rank order, the announcement topic counted in All but never a
// row of its own), each row with its count and the topics with an unread mark. A chosen row goes
// to the delegate as a selection key; post reads and store saves refresh the counts.

#include "Model/EDCourseDataSource.h"

#include "UIKit/UITableViewController.h"

#include <QList>
#include <QString>

#include <limits>

#include <memory>
#include <optional>

class EDPostsUberBrowseViewController;
using EDPostsUberBrowseViewControllerPtr = std::shared_ptr<EDPostsUberBrowseViewController>;

// The keys of the fixed rows; any other key is a root topic's ID.
inline const QString kEDPostsUberSelectionKeyRecentPosts = QStringLiteral("kEDPostsUberSelectionKeyRecentPosts");
inline const QString kEDPostsUberSelectionKeyAssignments = QStringLiteral("kEDPostsUberSelectionKeyAssignments");
inline const QString kEDPostsUberSelectionKeyDiscussions = QStringLiteral("kEDPostsUberSelectionKeyDiscussions");
inline const QString kEDPostsUberSelectionKeyDrafts = QStringLiteral("kEDPostsUberSelectionKeyDrafts");
inline const QString kEDPostsUberSelectionKeyAllTopics = QStringLiteral("kEDPostsUberSelectionKeyAllTopics");

// One topic row.
struct EDTopicBrowseViewData {
  bool hasUnreadItem = false;
  QString name;
  unsigned numberOfPosts = 0;
  QString topicID;
};

class EDPostsUberBrowseViewControllerDelegate {
public:
  virtual ~EDPostsUberBrowseViewControllerDelegate() = default;
  virtual void postsUberBrowseViewControllerDidSelectKey(EDPostsUberBrowseViewController *controller,
                                                         const QString &key) {
    (void)controller, (void)key;
  }
};

class EDPostsUberBrowseViewController : public UITableViewController {
public:
  static constexpr NSInteger kNoRow = std::numeric_limits<NSInteger>::max();

  static EDPostsUberBrowseViewControllerPtr make(bool teacherMode = false);
  explicit EDPostsUberBrowseViewController(bool teacherMode);
  ~EDPostsUberBrowseViewController() override;

  bool teacherMode() const { return m_teacherMode; }
  const EDCourseDataSourcePtr &course() const { return m_course; }
  // Another course rebuilds.
  void setCourse(const EDCourseDataSourcePtr &course);
  std::shared_ptr<EDPostsUberBrowseViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostsUberBrowseViewControllerDelegate> &delegate) { m_delegate = delegate; }
  // Null until a row is chosen.
  const QString &selectionKey() const { return m_selectionKey; }
  const QList<EDTopicBrowseViewData> &orderedTopicsList() const { return m_orderedTopicsList; }
  bool hasUnreadItemInAnyTopic() const { return m_hasUnreadItemInAnyTopic; }
  unsigned postCountInAllTopics() const { return m_postCountInAllTopics; }
  unsigned postsBadgeCount() const { return m_postsBadgeCount; }
  unsigned assignmentsBadgeCount() const { return m_assignmentsBadgeCount; }
  unsigned discussionsBadgeCount() const { return m_discussionsBadgeCount; }
  unsigned postCountForDrafts() const { return m_postCountForDrafts; }

  // The topic rows and counts again, then the table.
  void reloadData();
  void updateUnreadCounts();
  // Selects the key's row without telling the delegate; an unknown key selects nothing.
  void selectWithKey(const QString &key);
  QString selectionKeyWithIndexPath(const NSIndexPath &indexPath) const;
  bool hasDrafts() const;
  bool showAllRowInTopicsSection() const;
  NSInteger rowForDrafts() const;
  NSInteger rowForAllTopics() const;
  QString titleTextForBrowseByRow(NSInteger row) const;
  QString imageForBrowseByRow(NSInteger row) const;
  QString countTextForBrowseByRow(NSInteger row) const;
  unsigned unviewedDiscussionItemCount() const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  std::shared_ptr<EDPostsUberBrowseViewController> selfPtr();
  // Posted from any thread: the rebuild runs on the main queue.
  void reloadBrowse();
  static QString countText(unsigned count);

  bool m_teacherMode = false;
  EDCourseDataSourcePtr m_course;
  std::weak_ptr<EDPostsUberBrowseViewControllerDelegate> m_delegate;
  QString m_selectionKey;
  bool m_hasUnreadItemInAnyTopic = false;
  unsigned m_postCountInAllTopics = 0;
  unsigned m_postsBadgeCount = 0, m_assignmentsBadgeCount = 0, m_discussionsBadgeCount = 0, m_postCountForDrafts = 0;
  bool m_initialTableViewCellSelected = false;
  QList<EDTopicBrowseViewData> m_orderedTopicsList;
  std::optional<NSIndexPath> m_previouslySelectedIndexPath;
};
