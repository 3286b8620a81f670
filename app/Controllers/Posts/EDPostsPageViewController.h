#pragma once
// The Posts tab of a course's tablet notebook: the posts browser on the left, the content
// container at the root of a navigation stack on the right, the course search and (for a course
// in session) the list/calendar switcher in the bar; in portrait the switcher opens the left side
// in a popover under the tapped half. It
// opens the tab at a topic or a post from a navigation URL (kept until the page is shown) and
// writes its place as one after every move.

#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDPostsBrowseRootViewController.h"

#include "Shell/Controls/EDSimpleSegmentedView.h"

#include "UIKit/UINavigationController.h"

#include <memory>

class EDPostsPageViewController : public EDNotebookPageViewController,
                                  public EDCoursePostsDetailViewControllerDelegate,
                                  public EDCoursePostsBrowseViewControllerDelegate {
public:
  static constexpr CGFloat kSearchSpace = 8;
  static constexpr CGFloat kSwitcherSpace = 18;

  // initWithCourse:; made through EDNotebookPageViewController::make.
  EDPostsPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDPostsPageViewController() override;
  void initCommon() override;

  const std::shared_ptr<EDPostsBrowseRootViewController> &browseController() const { return m_browseController; }
  const EDCoursePostsDetailViewControllerPtr &detailController() const { return m_detailController; }
  const UINavigationControllerPtr &detailNavigationController() const { return m_detailNavigation; }

  // Now when the page is shown, else at its next appearance (a newer URL replaces it).
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url);
  void updateCurrentUIContext() override;
  std::vector<UIBarButtonItemPtr> leftItems() override;
  std::vector<UIBarButtonItemPtr> rightItems() override;
  // For a course in session the switcher's item; otherwise the base's list button.
  const UIBarButtonItemPtr &splitPopBarButton() override;
  // The list/calendar switcher, made once; its selection follows the browser's view type.
  const EDSimpleSegmentedViewPtr &switcherControl();
  // An overlay call site: the accessibility overlay labels the switcher's segments.
  EDSimpleSegmentedViewPtr segmentedControl();
  void onListViewTapped(const UIActionTargetPtr &sender);
  void onCalendarViewTapped(const UIActionTargetPtr &sender);
  void changeView(const EDSimpleSegmentedViewPtr &switcher);
  void onSearchButtonClick(const UIActionTargetPtr &sender);
  bool canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void coursePostDetailViewControllerDidShowViewController(EDCoursePostsDetailViewController *controller,
                                                           const UIViewControllerPtr &shown) override;
  void coursePostDetailViewControllerDidSwitchToAssignments(EDCoursePostsDetailViewController *controller,
                                                            bool assignments) override;
  void coursePostDetailViewControllerDidSwitchPosts(EDCoursePostsDetailViewController *controller,
                                                    const std::shared_ptr<EDPost> &post) override;
  void coursePostsBrowseViewControllerDidSelectKey(EDPostsBrowseViewController *controller,
                                                   const QString &key) override;
  void coursePostsBrowseViewControllerDidSelectDate(EDPostsBrowseViewController *controller,
                                                    const std::optional<NSDate> &date) override;

  // Shared with the teacher's Posts tab.
  // The list/calendar switcher with its two actions, selection not yet set.
  static EDSimpleSegmentedViewPtr makeSwitcher(const UIActionTargetPtr &target, const QString &listAction,
                                               const QString &calendarAction);
  // In portrait, the split view's left side in a popover under the switcher's selected half.
  static void presentLeftSideUnderSwitcher(const QVSplitPopViewControllerPtr &split,
                                           const EDSimpleSegmentedViewPtr &switcher);
  // The options of the tab's current navigation URL ("tab=posts&postView=...").
  static QString currentUIContextOptions(EDPostsBrowseRootViewController &browser,
                                         EDCoursePostsDetailViewController &detail);

private:
  std::shared_ptr<EDPostsPageViewController> me();

  std::shared_ptr<EDPostsBrowseRootViewController> m_browseController;
  EDCoursePostsDetailViewControllerPtr m_detailController;
  UINavigationControllerPtr m_detailNavigation;
  std::shared_ptr<EDUINavigationURL> m_uiNavigationURL;
  UIBarButtonItemPtr m_popBarItem;
  EDSimpleSegmentedViewPtr m_segmentedControl;
};
