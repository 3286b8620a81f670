#pragma once
// The Materials tab of a course's tablet notebook: the material types on the left, the course's
// materials of the chosen type on the right. In editing mode downloaded materials are selected
// and removed from the device; the bar also offers the course settings panel and the course
// search. It routes a tap on a material, and writes its place as a navigation URL.

#include "Controllers/Courses/EDCourseSettingsPopover.h"
#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Notebook/EDNotebookPageViewController.h"

#include <memory>

class EDToggleBarButtonItem;
class EDMaterialsPageViewController;
using EDMaterialsPageViewControllerPtr = std::shared_ptr<EDMaterialsPageViewController>;

class EDMaterialsPageViewController : public EDNotebookPageViewController,
                                      public EDMaterialBrowseViewControllerDelegate,
                                      public EDMaterialsViewControllerDelegate,
                                      public EDMaterialsFoundationController,
                                      public EDTableViewControllerDelegate {
public:
  static constexpr CGFloat kEditSpace = 18;
  static constexpr CGFloat kSettingsSpace = 26;
  static constexpr CGFloat kSearchSpace = 8;

  // initWithCourse:; made through EDNotebookPageViewController::make.
  EDMaterialsPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDMaterialsPageViewController() override;
  void initCommon() override;

  const EDMaterialBrowseViewControllerPtr &materialsBrowser() const { return m_materialsBrowser; }
  const EDMaterialsViewControllerPtr &materialsDetail() const { return m_materialsDetail; }
  // Made on first use, dropped when the page disappears.
  const EDMaterialsSettingsViewPtr &settingsView();
  const UIPopoverControllerPtr &settingsPopoverController();
  // Made on first use.
  const std::shared_ptr<EDToggleBarButtonItem> &selectButtonItem();
  const UIBarButtonItemPtr &removeButtonItem();

  // All materials from the first type row, downloaded-only off; the list opens the named card.
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  void updateCurrentUIContext() override;
  std::vector<UIBarButtonItemPtr> leftItems() override;
  std::vector<UIBarButtonItemPtr> rightItems() override;
  // While editing: Done on the left, the toggle and Remove on the right.
  void updateToolbarAnimated(bool animated) override;
  // A new "Edit" item at every call.
  UIBarButtonItemPtr editButtonItem();

  void setEditingAnimated(bool editing, bool animated) override;
  void updateNavigationEditingItemsWithSelectionCount(NSUInteger count);
  void updateSelectButtonEnabledState();

  void onEditButtonClick(const UIActionTargetPtr &sender);
  void selectButtonTap(const UIActionTargetPtr &sender);
  void removeButtonTap(const UIActionTargetPtr &sender);
  void cancelButtonTap(const UIActionTargetPtr &sender);
  void onSettingsButtonClick(const UIActionTargetPtr &sender);
  void onSearchButtonClick(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The list's reports.
  void materialsViewControllerDidSelectNumItems(EDMaterialsViewController *c, NSUInteger count) override;
  void materialsViewControllerDidSelectCell(EDMaterialsViewController *c, const EDMaterialCellPtr &cell) override;
  void materialsViewControllerDidChangeSubscription(EDMaterialsViewController *c, bool subscribed) override;
  void materialsViewControllerDidFetch(EDMaterialsViewController *c) override;
  void materialBrowseViewControllerDidSelectIndex(EDMaterialBrowseViewController *controller,
                                                  NSUInteger index) override;

  // Opens, shows in the store or downloads what a material row stands for.
  static void openMaterialOfCell(const EDMaterialCellPtr &cell);

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  EDMaterialBrowseViewControllerPtr m_materialsBrowser;
  EDMaterialsViewControllerPtr m_materialsDetail;
  std::unique_ptr<EDCourseSettingsPopover> m_settings;
  std::shared_ptr<EDToggleBarButtonItem> m_selectButtonItem;
  UIBarButtonItemPtr m_removeButtonItem;
};
