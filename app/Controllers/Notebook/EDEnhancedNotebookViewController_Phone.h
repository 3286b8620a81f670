#pragma once
// An enhanced course's notebook on the phone: a tab container of four navigation stacks (Info,
// Posts, Notes, Materials), each rooted at the tab's list and driven by that tab's companion. The
// notebook puts the same bar items on every stack's root (Library, settings, share, search, now
// playing), keeps the now-playing item current, fits the Materials title to the bar, routes
// navigation URLs into the stacks, writes the phone's UI position, shows the course settings as a
// modal screen and remembers the tab the student picks.

#include "Controllers/Courses/EDInfoBrowseViewController.h"
#include "Controllers/Courses/EDMaterialBrowseViewController.h"
#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDPostsBrowseViewController.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"

#include <array>
#include <atomic>
#include <memory>

class EDCourseShareController;
class EDEnhancedCourse;
class EDInfoViewControllerHelper;
class EDMaterialsViewControllerHelper;
class EDNotebookTabHelper;
class EDNotesBrowseViewController;
class EDNotesViewControllerHelper;
class EDPostsViewControllerHelper;
class EDEnhancedNotebookViewController_Phone;
using EDEnhancedNotebookViewController_PhonePtr = std::shared_ptr<EDEnhancedNotebookViewController_Phone>;

class EDEnhancedNotebookViewController_Phone : public EDNotebookViewController,
                                               public EDCoursePostsBrowseViewControllerDelegate,
                                               public EDCoursePostsDetailViewControllerDelegate,
                                               public EDMaterialsSettingsViewDelegate,
                                               public EDMaterialsFoundationController,
                                               public UITabBarControllerDelegate,
                                               public UINavigationControllerDelegate {
public:
  enum Tab { InfoTab = 0, PostsTab = 1, NotesTab = 2, MaterialsTab = 3 };
  static constexpr NSUInteger kTabCount = 4;
  static constexpr CGFloat kItemSpace = 15;
  static constexpr CGFloat kEdgeSpace = -6;

  explicit EDEnhancedNotebookViewController_Phone(const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDEnhancedNotebookViewController_Phone() override;

  std::shared_ptr<EDEnhancedCourse> enhancedCourse() const;
  // Made in viewDidLoad.
  const UITabBarControllerPtr &tabBarController() const { return m_tabBarController; }
  const UIBarButtonItemPtr &nowPlayingButton() const { return m_nowPlayingButton; }
  bool presentingSettings() const { return m_presentingSettings; }

  // The tabs' stacks, roots and companions, each made on first use. The Posts and Notes roots and
  // companions are null while their screens are not registered; their stacks are then empty.
  const UINavigationControllerPtr &infoNavigationController();
  const UINavigationControllerPtr &postsNavigationController();
  const UINavigationControllerPtr &notesNavigationController();
  const UINavigationControllerPtr &materialsNavigationController();
  const EDInfoBrowseViewControllerPtr &infoViewController();
  const EDPostsBrowseViewControllerPtr &postsBrowseViewController();
  const std::shared_ptr<EDNotesBrowseViewController> &notesViewController();
  const EDMaterialBrowseViewControllerPtr &materialsViewController();
  const std::shared_ptr<EDInfoViewControllerHelper> &infoViewControllerHelper();
  const std::shared_ptr<EDPostsViewControllerHelper> &postsViewControllerHelper();
  const std::shared_ptr<EDNotesViewControllerHelper> &notesViewControllerHelper();
  const std::shared_ptr<EDMaterialsViewControllerHelper> &materialsViewControllerHelper();
  // Made on first use; the settings panel's delegate is the notebook.
  const std::shared_ptr<EDMaterialsSettingsView> &settingsView() override;
  const UIViewControllerPtr &settingsViewController();
  // Null while no share controller can be made.
  std::shared_ptr<EDCourseShareController> courseShareController();

  void setTabIndex(NSUInteger index) override;
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  void updateCurrentUIContext() override;
  void updateToolbar() override;
  void layoutToolbarForOrientation(UIInterfaceOrientation orientation);
  void updateMaterialNavigationTitleVisibilityForOrientation(UIInterfaceOrientation orientation);
  void presentInfoForMaterial(const std::shared_ptr<EDMaterial> &material) override;
  NSUInteger supportedInterfaceOrientations() const override;

  // Bar actions.
  void onSettingsButtonClick(const UIActionTargetPtr &sender) override;
  void dismissSettings();
  void dismissPopover();
  void shareButtonTap(const UIActionTargetPtr &sender);
  void onSearchButtonClick(const UIActionTargetPtr &sender);
  void onHomeButtonClick(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The tab container and the stacks.
  void didSelectViewController(const UITabBarControllerPtr &tabBarController,
                               const UIViewControllerPtr &viewController) override;
  void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                      const UIViewControllerPtr &viewController, bool animated) override;
  void didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                     const UIViewControllerPtr &viewController, bool animated) override;

  // The Posts tab's reports and the materials list's info taps only refresh the UI position.
  void coursePostsBrowseViewControllerDidSelectDate(EDPostsBrowseViewController *controller,
                                                    const std::optional<NSDate> &date) override;
  void coursePostDetailViewControllerDidShowViewController(EDCoursePostsDetailViewController *controller,
                                                           const UIViewControllerPtr &shown) override;
  void coursePostDetailViewControllerDidSwitchToAssignments(EDCoursePostsDetailViewController *controller,
                                                            bool assignments) override;
  void coursePostDetailViewControllerDidSwitchPosts(EDCoursePostsDetailViewController *controller,
                                                    const std::shared_ptr<EDPost> &post) override;
  void materialsViewControllerDidTapInfo(EDMaterialsViewController *c) override;

  // The settings panel.
  void materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *view) override;
  void materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *view) override;
  void materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *view) override;
  void materialSettingsViewDismiss(EDMaterialsSettingsView *view) override;

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  EDEnhancedNotebookViewController_PhonePtr selfPtr();
  NSUInteger selectedTabIndex() const;
  // The container's own selection: no delegate call, nothing remembered.
  void selectTab(NSUInteger index);
  UIViewControllerPtr selectedTopViewController() const;
  // In tab order; those not made are null.
  std::array<std::shared_ptr<EDNotebookTabHelper>, kTabCount> companions() const;
  // Stack set-up shared by the tabs: the notebook as delegate, the view clipped, and for the
  // tabs whose root shows no title an empty title view.
  UINavigationControllerPtr newStack(const UIViewControllerPtr &root, bool hideRootTitle);
  static void setTabLook(const UIViewControllerPtr &controller, const QString &titleKey, const QString &image,
                         const QString &selectedImage);
  void resumeSearchURLClearing();

  UITabBarControllerPtr m_tabBarController;
  UIBarButtonItemPtr m_nowPlayingButton;
  UINavigationControllerPtr m_infoNavigationController, m_postsNavigationController, m_notesNavigationController,
      m_materialsNavigationController;
  EDInfoBrowseViewControllerPtr m_infoViewController;
  EDPostsBrowseViewControllerPtr m_postsBrowseViewController;
  std::shared_ptr<EDNotesBrowseViewController> m_notesViewController;
  EDMaterialBrowseViewControllerPtr m_materialsViewController;
  std::shared_ptr<EDInfoViewControllerHelper> m_infoViewControllerHelper;
  std::shared_ptr<EDPostsViewControllerHelper> m_postsViewControllerHelper;
  std::shared_ptr<EDNotesViewControllerHelper> m_notesViewControllerHelper;
  std::shared_ptr<EDMaterialsViewControllerHelper> m_materialsViewControllerHelper;
  bool m_postsMade = false, m_notesMade = false, m_postsHelperMade = false, m_notesHelperMade = false;
  std::shared_ptr<EDCourseShareController> m_courseShareController;
  std::shared_ptr<EDMaterialsSettingsView> m_phoneSettingsView;
  UIViewControllerPtr m_settingsViewController;
  std::atomic<bool> m_presentingSettings{false};
};
