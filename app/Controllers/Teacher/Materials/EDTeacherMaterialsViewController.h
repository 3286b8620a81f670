#pragma once
// The Materials tab of a taught course: the filter list of kinds and feeds on the left, the
// course's materials on the right. Normal mode offers Add and (while online, with materials) Edit;
// edit mode covers the filter list and the other tabs, counts the selection in the centred title,
// offers Select All / Select None and a Trash whose confirmation removes the selection from the
// course, and sends moved ranks on Done. Both panes share one array of the course's materials.

#include "Controllers/Teacher/Admin/EDTeacherViewController.h"
#include "Controllers/Teacher/Materials/EDAddMaterialsViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsPageViewController.h"
#include "Controllers/Teacher/Posts/EDMaterialDeleteConfirmationViewController.h"

#include "UIKit/UILabel.h"

#include <memory>

class EDTeacherMaterialsViewController;
using EDTeacherMaterialsViewControllerPtr = std::shared_ptr<EDTeacherMaterialsViewController>;

class EDTeacherMaterialsViewController : public EDTeacherViewController,
                                         public EDTeacherMaterialsListViewDelegate,
                                         public EDTeacherMaterialsPageDelegate,
                                         public EDMaterialDeleteConfirmationDelegate,
                                         public EDAddMaterialsViewControllerDelegate,
                                         public UIPopoverControllerDelegate {
public:
  explicit EDTeacherMaterialsViewController(Token token);
  ~EDTeacherMaterialsViewController() override;
  void initCommon() override;

  const EDTeacherMaterialsListViewControllerPtr &rightVC() const { return m_rightVC; }
  const std::shared_ptr<EDTeacherMaterialsPageViewController> &leftVC() const { return m_leftVC; }
  const EDMaterialDeleteConfirmationViewControllerPtr &materialDeleteConfirmationViewController() const {
    return m_deleteConfirmation;
  }
  const UIPopoverControllerPtr &deleteConfirmationPopover() const { return m_deleteConfirmationPopover; }
  // The add menu of the last Add tap; a fresh one for every tap.
  const EDAddMaterialsViewControllerPtr &addMaterialViewController() const { return m_addMaterialViewController; }
  // The menu dismisses itself when a row opens its screen.
  void didTapAddMaterialButton(const UIButtonPtr &button) override { (void)button; }
  const EDMaterialList &courseMaterials() const { return m_courseMaterials; }
  const QList<LMRMaterialPtr> &rssMaterials() const { return m_rssMaterials; }
  const QString &selectionType() const { return m_selectionType; }
  int selectedMaterialCount() const { return m_selectedMaterialCount; }
  const UIBarButtonItemPtr &addBarButtonItem() const { return m_addBarButtonItem; }
  const UIBarButtonItemPtr &editBarButtonItem() const { return m_editBarButtonItem; }
  const UIBarButtonItemPtr &trashBarButtonItem() const { return m_trashBarButtonItem; }
  const UIBarButtonItemPtr &selectAllBarButtonItem() const { return m_selectAllBarButtonItem; }
  const UIBarButtonItemPtr &doneBarButtonItem() const { return m_doneBarButtonItem; }
  const UILabelPtr &editNavigationTitle();
  const UIBarButtonItemPtr &editNavigationTitleBarButtonItem();
  bool isEditing() const;

  void loadMaterials();
  void currentCourseDidUpdate() override;
  void updateNavigationbarItems();
  std::vector<UIBarButtonItemPtr> rightItems() override;
  std::vector<UIBarButtonItemPtr> leftItems() override;
  QString courseTitleString() const override;
  void resetEditNavigationTitle();
  void updateEditNavigationBarItems(int count);

  void didTapAdd(const UIActionTargetPtr &sender);
  void didtapEdit(const UIActionTargetPtr &sender);
  void didTapDone(const UIActionTargetPtr &sender);
  void didTapSelectAll(const UIActionTargetPtr &sender);
  void didTapTrash(const UIActionTargetPtr &sender);
  // The confirmation's button.
  void didTapRemoveFromCourse() override;
  // The filter list's choice.
  void didSelect(const QString &type) override;
  // A tap outside the confirmation gives Done and Select All back.
  bool popoverControllerShouldDismissPopover(const UIPopoverControllerPtr &popoverController) override;
  void dismissVisiblePopover();
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) override;

  void didAddMaterials(const EDMaterialList &materials) override;
  void didRemoveMaterials(const QList<LMRMaterialPtr> &materials) override;
  void didSelectMaterials(const QList<LMRMaterialPtr> &materials) override;

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  static bool isLandscape();

private:
  EDTeacherMaterialsViewControllerPtr materialsSelf();
  void buildPanes();
  void reachabilityChanged();
  void setEditAndAddEnabled(bool enabled);
  // The filter list, the add menu and the removal confirmation are reached here.
  std::shared_ptr<EDTeacherMaterialsPageViewController> makeFilterPane();
  void reloadFilterPane();
  void presentAddMenu(const UIActionTargetPtr &sender);
  void presentDeleteConfirmation(const UIActionTargetPtr &sender);

  EDTeacherMaterialsListViewControllerPtr m_rightVC;
  std::shared_ptr<EDTeacherMaterialsPageViewController> m_leftVC;
  EDMaterialDeleteConfirmationViewControllerPtr m_deleteConfirmation;
  UIPopoverControllerPtr m_deleteConfirmationPopover;
  EDAddMaterialsViewControllerPtr m_addMaterialViewController;
  EDMaterialList m_courseMaterials = std::make_shared<QList<LMRMaterialPtr>>();
  QList<LMRMaterialPtr> m_rssMaterials;
  QString m_selectionType;
  int m_selectedMaterialCount = 0;
  UIBarButtonItemPtr m_addBarButtonItem;
  UIBarButtonItemPtr m_editBarButtonItem;
  UIBarButtonItemPtr m_trashBarButtonItem;
  UIBarButtonItemPtr m_selectAllBarButtonItem;
  UIBarButtonItemPtr m_doneBarButtonItem;
  UILabelPtr m_editNavigationTitle;
  UIBarButtonItemPtr m_editNavigationTitleBarButtonItem;
};
