#pragma once
// The outline info page: the course's topics flattened depth first into one table, each row
// numbered in the course's numbering format and indented by its level. A tap opens the course's
// Posts at the row's top-level topic.

#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"
#include "Controllers/Courses/EDOutlineListItem.h"

#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <set>
#include <vector>

class EDEnhancedCourse;
class EDTopic;

class EDInfoOutlineViewController : public UIViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate,
                                    public EDInfoPageViewControllerProtocol {
public:
  EDInfoOutlineViewController() = default;
  ~EDInfoOutlineViewController() override;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  void setMoc(const NSManagedObjectContextPtr &moc) override { m_moc = moc; }
  QString infoPageID() const override { return m_infoPageID; }
  void setInfoPageID(const QString &pageID) override;
  void reloadInfoPageData() override;

  const QString &courseID() const { return m_courseID; }
  quint16 numberFormat() const { return m_numberFormat; }
  void setNumberFormat(quint16 format) { m_numberFormat = format; }
  const std::vector<EDOutlineListItemPtr> &topicsList() const { return m_topicsList; }
  const UITableViewPtr &outlineTableView() const { return m_outlineTableView; }

  // Depth first, parent before children, siblings by rank; the course's announcements topic is
  // left out. A topic met again on its own path ends the branch there.
  std::vector<EDOutlineListItemPtr> constructTopicsListWithCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  // Format 0: "1.2.3."; 1: "II." / "A." / "3." by depth; 2: ""; any other: null.
  QString prefixStringForOutlinePosition(const std::vector<NSUInteger> &position) const;
  static QString prefixStringForOutlinePosition(const std::vector<NSUInteger> &position, quint16 format);
  // 30, 60, then 90 for every deeper level.
  static CGFloat indentationWidthForLevel(NSUInteger level, quint16 format);

  void loadView() override;
  void viewDidLoad() override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  NSInteger indentationLevelForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  void addTopicSubtreeWithRoot(const std::shared_ptr<EDTopic> &topic, std::vector<NSUInteger> &position,
                               std::set<const EDTopic *> &path, std::vector<EDOutlineListItemPtr> &list);

  NSManagedObjectContextPtr m_moc;
  QString m_infoPageID;
  QString m_courseID;
  quint16 m_numberFormat = 0;
  UITableViewPtr m_outlineTableView;
  std::vector<EDOutlineListItemPtr> m_topicsList;
};
using EDInfoOutlineViewControllerPtr = std::shared_ptr<EDInfoOutlineViewController>;
