#pragma once
// The Info tab's list of the course's info pages: the overview, the instructor and outline pages
// made on the device, then the stored pages oldest first, with an "Add New Page..." footer. The
// list remembers the row chosen last and tells its delegate what was picked.

#include "Foundation/NSIndexPath.h"
#include "UIKit/UITableViewController.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LMRPage;

class EDTeacherInfoPageViewControllerDelegate {
public:
  virtual ~EDTeacherInfoPageViewControllerDelegate() = default;
  virtual void didSelectInfoPage(const std::shared_ptr<LMRPage> &page) = 0;
  virtual void didSelectAddNewPage() = 0;
};

class EDTeacherInfoPageViewController : public UITableViewController {
public:
  static inline const QString kCellIdentifier = QStringLiteral("infoPageCell");
  static constexpr CGFloat kFooterHeight = 44;
  static constexpr CGFloat kFooterInset = 15;

  EDTeacherInfoPageViewController();
  ~EDTeacherInfoPageViewController() override;

  std::shared_ptr<EDTeacherInfoPageViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherInfoPageViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const std::vector<std::shared_ptr<LMRPage>> &tableViewDataSource() const { return m_tableViewDataSource; }
  const UIViewPtr &addPageView();
  const std::optional<NSIndexPath> &currentSelection() const { return m_currentSelection; }

  // Rebuilt from the session's current course.
  void reloadInfoPageData();
  // No row remembered: the first page is chosen; else the remembered row is shown selected.
  void updateSelectionState();
  void overviewSelection();
  // Chooses row i as a tap would (past the end: the last row).
  void selectPageAtIndex(NSInteger index);
  // The row of that page's identifier, else a new last row; selected either way.
  void addNewPage(const std::shared_ptr<LMRPage> &page);
  // The page put into the selected row.
  void updatePageDatesourceWithPage(const std::shared_ptr<LMRPage> &page);
  void didTapAddAPage();
  static QString rowTextForPage(const std::shared_ptr<LMRPage> &page);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void willDisplayCellForRowAtIndexPath(const UITableViewPtr &tableView, const UITableViewCellPtr &cell,
                                        const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  void rebuildDataSource();

  std::weak_ptr<EDTeacherInfoPageViewControllerDelegate> m_delegate;
  std::vector<std::shared_ptr<LMRPage>> m_tableViewDataSource;
  UIViewPtr m_addPageView;
  std::optional<NSIndexPath> m_currentSelection;
  // Held around each change of the data source together with its table update.
  std::recursive_mutex m_lock;
};
using EDTeacherInfoPageViewControllerPtr = std::shared_ptr<EDTeacherInfoPageViewController>;
