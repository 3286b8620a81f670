#pragma once
// Where a handed-over document goes: "My Materials" or one of the teacher's courses (owner or
// editor), newest first, the chosen row checked. Built once; a tap tells the delegate and leaves
// the popover open.

#include "Teacher/LMRLiteCourse.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"

#include <QList>

#include <memory>

class EDOpenInLiteCoursesViewControllerDelegate {
public:
  virtual ~EDOpenInLiteCoursesViewControllerDelegate() = default;
  virtual void didSelectLiteCourse(const LMRLiteCoursePtr &course) = 0;
  virtual void didSelectMyMaterials() = 0;
};

class EDOpenInLiteCourseCell : public UITableViewCell {
public:
  using UITableViewCell::UITableViewCell;

  bool isSelectedCell() const { return m_isSelectedCell; }
  void setIsSelectedCell(bool selected) {
    m_isSelectedCell = selected;
    setNeedsLayout();
  }
  const UIImageViewPtr &checkmarkView();

  void layoutSubviews() override;

private:
  bool m_isSelectedCell = false;
  UIImageViewPtr m_checkmarkView;
};

class EDOpenInLiteCoursesViewController : public UITableViewController {
public:
  static inline const QString kCellIdentifier = QStringLiteral("OpenInLiteCourseCell.h");

  EDOpenInLiteCoursesViewController() : UITableViewController(UITableViewStylePlain) {}

  std::shared_ptr<EDOpenInLiteCoursesViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDOpenInLiteCoursesViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const NSIndexPath &selectedIndexPath() const { return m_selectedIndexPath; }
  // The courses of rows 1 on; row 0 is "My Materials".
  const QList<LMRLiteCoursePtr> &courses() const { return m_courses; }

  void viewDidLoad() override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  void loadLitesCourses();
  void handleSelectionForDelegates(NSInteger row);

  std::weak_ptr<EDOpenInLiteCoursesViewControllerDelegate> m_delegate;
  NSIndexPath m_selectedIndexPath = NSIndexPath::indexPathForRow(0, 0);
  QList<LMRLiteCoursePtr> m_courses;
};
