#pragma once
// A collection's notebook on the phone: a navigation stack of its own, rooted at the collection's
// materials list, with Library, Edit (run by the materials companion), search and now playing in
// the list's bar, a drill-down into the collection's header with its settings, and mark all. The
// now-playing item stays while something plays and leaves the bar once playback stops.

#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"
#include "Controllers/Notebook/EDNotebookViewController.h"

#include "Shell/Tables/EDTableViewController.h"

#include "UIKit/UINavigationController.h"

class EDLegacyNotebookViewController_Phone;
using EDLegacyNotebookViewController_PhonePtr = std::shared_ptr<EDLegacyNotebookViewController_Phone>;

class EDLegacyNotebookViewController_Phone : public EDNotebookViewController,
                                             public EDTableViewControllerDelegate,
                                             public UINavigationControllerDelegate,
                                             public EDMaterialsSettingsViewDelegate {
public:
  static constexpr CGFloat kTabBarAllowance = 49;
  static constexpr CGFloat kItemSpace = 10;

  // initWithCourse:.
  explicit EDLegacyNotebookViewController_Phone(const std::shared_ptr<EDBaseCourse> &course);
  ~EDLegacyNotebookViewController_Phone() override;

  // Each made on first use.
  const EDMaterialsViewControllerPtr &materialsTableViewController();
  const std::shared_ptr<EDMaterialsViewControllerHelper> &materialsViewControllerHelper();
  // The notebook's own stack, rooted at the list (not the stack the notebook sits in).
  const UINavigationControllerPtr &notebookNavigationController();
  // Kept once made, so that the bar can drop it when playback stops.
  const UIBarButtonItemPtr &nowPlayingButton();

  void loadView() override;
  void layoutForOrientation(UIInterfaceOrientation orientation) override;
  void layoutToolbarForOrientation(UIInterfaceOrientation orientation);
  void updateSelectButtonEnabledState();
  // The list's bar again: the now-playing item only while something plays. Not while editing,
  // whose bar the companion holds.
  void updateToolbar() override;
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;

  void onHomeButtonClick(const UIActionTargetPtr &sender);
  void onBackButtonClick(const UIActionTargetPtr &sender);
  void onSearchButtonClick(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                      const UIViewControllerPtr &viewController, bool animated) override;

  void materialsViewControllerDidSelectNumItems(EDMaterialsViewController *c, NSUInteger count) override;
  void materialsViewControllerDidSelectCell(EDMaterialsViewController *c, const EDMaterialCellPtr &cell) override;
  void materialsViewControllerDidSelectHeader(EDMaterialsViewController *c,
                                              const std::shared_ptr<EDBaseCourse> &course) override;
  void materialsViewControllerDidFetch(EDMaterialsViewController *c) override;
  // The phone has no settings popover to resize: its panel lives in the header's drill-down.
  void materialsViewControllerDidChangeSubscription(EDMaterialsViewController *c, bool subscribed) override {
    (void)c, (void)subscribed;
  }

  void materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *view) override;
  void materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *view) override;
  void materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *view) override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  std::shared_ptr<EDLegacyNotebookViewController_Phone> selfPtr();
  // The right items of a controller of the stack, the first one rightmost.
  std::vector<UIBarButtonItemPtr> rightItemsForViewController(const UIViewControllerPtr &viewController);
  CGFloat bottomAllowance() const;
  void markAll(NSInteger viewed);
  void onPlaybackStopped();

  EDMaterialsViewControllerPtr m_materialsTableViewController;
  std::shared_ptr<EDMaterialsViewControllerHelper> m_materialsViewControllerHelper;
  UINavigationControllerPtr m_navigationController;
  UIBarButtonItemPtr m_nowPlayingButton;
};
