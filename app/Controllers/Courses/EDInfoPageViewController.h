#pragma once
// The Info tab of a course's tablet notebook: the info page list on the left, the selected page
// on the right, the course settings panel and the course search in the bar. It writes its place
// into the current UI context and opens the page a navigation URL names.

#include "Controllers/Courses/EDCourseSettingsPopover.h"
#include "Controllers/Courses/EDInfoBrowseViewController.h"
#include "Controllers/Notebook/EDNotebookPageViewController.h"

#include "UIKit/UIPopoverController.h"

#include <memory>

class EDInfoPageViewController;
using EDInfoPageViewControllerPtr = std::shared_ptr<EDInfoPageViewController>;

class EDInfoPageViewController : public EDNotebookPageViewController,
                                 public EDInfoBrowseViewControllerDelegate,
                                 public EDMaterialsSettingsViewDelegate {
public:
  static constexpr CGFloat kSettingsSpace = 26;
  static constexpr CGFloat kSearchSpace = 8;

  // initWithCourse:; made through EDNotebookPageViewController::make.
  EDInfoPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDInfoPageViewController() override;
  void initCommon() override;

  const EDInfoBrowseViewControllerPtr &infoBrowseViewController() const { return m_infoBrowseViewController; }
  // Made on first use, dropped when the page disappears.
  const EDMaterialsSettingsViewPtr &settingsView();
  const UIPopoverControllerPtr &settingsPopoverController();

  // "infoID" selects and shows that page; the search session clears its URL again either way.
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  void updateCurrentUIContext() override;
  std::vector<UIBarButtonItemPtr> rightItems() override;

  void settingsButtonTap(const UIActionTargetPtr &sender);
  void searchButtonTap(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void infoBrowseViewControllerDidSelectIndex(EDInfoBrowseViewController *controller, NSUInteger index) override;
  void materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *view) override;
  // Every material of the course, listed or not; a failed save is logged.
  void materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *view) override;
  void materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *view) override;

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  void markAll(NSInteger viewed);

  EDInfoBrowseViewControllerPtr m_infoBrowseViewController;
  std::unique_ptr<EDCourseSettingsPopover> m_settings;
};
