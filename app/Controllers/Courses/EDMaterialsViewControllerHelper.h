#pragma once
// Drives the Materials stack on the phone: a tapped type row pushes a fresh material list titled
// with the type and its count; pushed screens get the theme's back button and the list an Edit
// button; while editing, the top screen's bar holds Remove, Select All / Select None and Done.
// With a collection's notebook the stack's root is the list itself and every action goes there.

#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Notebook/EDNotebookTabHelper.h"

#include "UIKit/UIBarButtonItem.h"

#include <memory>
#include <vector>

class EDToggleBarButtonItem;

class EDMaterialsViewControllerHelper : public EDNotebookTabHelper, public EDTableViewControllerDelegate {
public:
  static constexpr NSInteger kEditingItemTag = 4321;

  // The editing bars' "Select All" / "Select None" toggle (state 1 reads "Select None").
  static std::shared_ptr<EDToggleBarButtonItem> newSelectButtonItem(const UIActionTargetPtr &target,
                                                                    const QString &action);
  // The toggle is enabled only while the list has rows; without rows it reads "Select All".
  static void updateSelectButtonEnabledState(EDToggleBarButtonItem &toggle, const EDMaterialsViewControllerPtr &list);

  EDMaterialBrowseViewControllerPtr materialBrowseController() const { return m_materialBrowseController.lock(); }
  // The helper becomes the browser's delegate (in place of the browser) and its helper; the
  // browser gets the parent's course.
  void setMaterialBrowseController(const EDMaterialBrowseViewControllerPtr &browser);
  EDMaterialsViewControllerPtr materialsController() const { return m_materialsController.lock(); }
  void setMaterialsController(const EDMaterialsViewControllerPtr &list) { m_materialsController = list; }
  // The list the editing actions go to: the root list, else the browser's.
  EDMaterialsViewControllerPtr targetList() const;

  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;
  void willShowViewController(const UIViewControllerPtr &viewController, bool animated) override;

  void onEditButtonClick(const UIActionTargetPtr &sender);
  void onCancelButtonClick(const UIActionTargetPtr &sender);
  void removeButtonTap(const UIActionTargetPtr &sender);
  void selectButtonTap(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // Made on first use.
  const UIBarButtonItemPtr &removeButtonItem();
  const std::shared_ptr<EDToggleBarButtonItem> &selectButtonItem();
  // Only once the Remove item exists.
  void setRemoveButtonEnabled(bool enabled);
  void initializeRemoveButtonState();
  void updateToolbarItemsEditing();
  void updateToolbarItemsNotEditing();
  void updateSelectButtonEnabledState();

private:
  std::shared_ptr<EDMaterialsViewControllerHelper> self();

  std::weak_ptr<EDMaterialBrowseViewController> m_materialBrowseController;
  std::weak_ptr<EDMaterialsViewController> m_materialsController;
  std::shared_ptr<EDToggleBarButtonItem> m_selectButtonItem;
  UIBarButtonItemPtr m_removeButtonItem;
  std::vector<UIBarButtonItemPtr> m_savedLeftItems, m_savedRightItems;
};
