#pragma once
// The filter list of a materials list: "all", then each material kind the list holds with its
// count, and for an open course with feed subscriptions a feeds row whose info button shows the
// subscriptions in a popover. It reads the owner's materials (the same list object, never a copy)
// and tells its delegate the chosen filter as a selection type ("all", "audio", "video", "book",
// "doc", "software", "image", "link", "RSS").

#include "Controllers/Teacher/Import/EDRSSListViewController.h"
#include "Controllers/Teacher/Materials/EDFilterTableCell.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRRSSFeed.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UITableViewController.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

using LMRMaterialList = QList<LMRMaterialPtr>;
using LMRMaterialListPtr = std::shared_ptr<LMRMaterialList>;

class EDTeacherMaterialsPageDelegate {
public:
  virtual ~EDTeacherMaterialsPageDelegate() = default;
  // Both optional: a delegate that handles the first (answers YES) is not sent the second.
  virtual bool didSelectIndexPathWithSelectionType(const NSIndexPath &indexPath, const QString &selectionType) {
    (void)indexPath, (void)selectionType;
    return false;
  }
  virtual void didSelect(const QString &selectionType) { (void)selectionType; }
};

class EDTeacherMaterialsPageViewController : public UITableViewController,
                                             public EDFilterTableCellDelegate,
                                             public EDRSSListViewControllerDelegate,
                                             public UIPopoverControllerDelegate {
public:
  EDTeacherMaterialsPageViewController() : UITableViewController(UITableViewStylePlain) {}
  ~EDTeacherMaterialsPageViewController() override;

  std::shared_ptr<EDTeacherMaterialsPageDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherMaterialsPageDelegate> &delegate) { m_delegate = delegate; }
  const LMRMaterialListPtr &materialsDataSource() const { return m_materials; }
  void setMaterialsDataSource(const LMRMaterialListPtr &materials) { m_materials = materials; }
  const LMRMaterialListPtr &rssMaterials() const { return m_rssMaterials; }
  void setRssMaterials(const LMRMaterialListPtr &materials) { m_rssMaterials = materials; }
  const QList<LMRRSSFeedPtr> &rssSubscriptions() const { return m_rssSubscriptions; }
  void setRssSubscriptions(const QList<LMRRSSFeedPtr> &feeds) { m_rssSubscriptions = feeds; }
  const std::optional<NSIndexPath> &currentSelection() const { return m_currentSelection; }
  void setCurrentSelection(const std::optional<NSIndexPath> &selection) { m_currentSelection = selection; }
  bool isAddingFromTeacherMaterials() const { return m_isAddingFromTeacherMaterials; }
  void setIsAddingFromTeacherMaterials(bool adding) { m_isAddingFromTeacherMaterials = adding; }
  const QStringList &allMaterialTypes() const { return m_allMaterialTypes; }
  // Made on first use with this content and kept.
  const std::shared_ptr<UIPopoverController> &popoverControllerWithController(const UIViewControllerPtr &content);
  const std::shared_ptr<UIPopoverController> &rssPopoverController() const { return m_rssPopoverController; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

  void reloadFilteredList();
  void loadMaterialTypeList();
  bool isCourseMaterials() const;
  void updateMaterialTypeListForCourseMaterials();
  void updateSelectionState();
  NSUInteger materialCountForType(const QString &type) const;
  // The string the delegate hears for that row.
  QString selectionTypeForIndexPath(const NSIndexPath &indexPath) const;
  void dismissRSSPopover();

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;

  void didTapInfoButtonFromCell(const UIButtonPtr &button, const std::shared_ptr<EDFilterTableCell> &cell) override;
  void didTapAddRSSFeed() override;

  void didUpdateMaterial();
  void reachabilityChanged();

private:
  std::shared_ptr<EDTeacherMaterialsPageViewController> me();
  void tellDelegate(const NSIndexPath &indexPath);
  void stopObserving();

  std::weak_ptr<EDTeacherMaterialsPageDelegate> m_delegate;
  LMRMaterialListPtr m_materials = std::make_shared<LMRMaterialList>();
  LMRMaterialListPtr m_rssMaterials = std::make_shared<LMRMaterialList>();
  QList<LMRRSSFeedPtr> m_rssSubscriptions;
  std::optional<NSIndexPath> m_currentSelection;
  bool m_isAddingFromTeacherMaterials = false;
  QStringList m_allMaterialTypes{QStringLiteral("all")};
  std::shared_ptr<UIPopoverController> m_rssPopoverController;
  NSNotificationObserverToken m_addedObserver, m_reachabilityObserver;
};
