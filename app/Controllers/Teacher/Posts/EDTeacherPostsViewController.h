#pragma once
// The Posts tab of a taught course: the students' posts browser and content pane in teacher mode,
// fed by the course adapter, plus the teacher's actions: a new post in a sheet, the open post's
// editor in place of the content pane (2 published, 4 draft), and the list's reorder screen there
// (8). While editing, the left side is covered, the container's tab bar is off, and the bar shows
// Cancel with Done, or Post with Save Draft. A saved post is brought into view once the refetched
// course holds it. The editor and the reorder screen are made through makers their screens set.

#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDPostsBrowseRootViewController.h"
#include "Controllers/Teacher/Admin/EDTeacherCourse.h"
#include "Controllers/Teacher/Admin/EDTeacherViewController.h"
#include "Controllers/Teacher/Posts/EDPostEditorViewController.h"

#include "Shell/Controls/EDSimpleSegmentedView.h"
#include "Shell/Views/EDLabel.h"

#include "UIKit/UINavigationController.h"

#include <cstdint>
#include <functional>
#include <memory>

class LMRPost;
class EDTeacherPostsViewController;
using EDTeacherPostsViewControllerPtr = std::shared_ptr<EDTeacherPostsViewController>;

class EDTeacherPostsViewController : public EDTeacherViewController,
                                     public EDCoursePostsBrowseViewControllerDelegate,
                                     public EDCoursePostsDetailViewControllerDelegate,
                                     public EDPostEditorViewControllerDelegate {
public:
  enum EditMode : std::int32_t { Browsing = 1, EditingPublished = 2, EditingDraft = 4, EditingList = 8 };
  static constexpr CGFloat kSwitcherSpace = 18;
  static constexpr CGFloat kPostSaveDraftSpace = 26;
  static constexpr CGFloat kLandscapeCancelSpace = 320;
  static constexpr CGFloat kLandscapeTitleInset = 228;

  // The post editor: a nil post writes a new one. The tab's Post (Done for a published post) and
  // Save Draft items come without target or action: the editor wires them. The editor reports to
  // the tab through its public editor results below.
  using PostEditorMaker = std::function<UIViewControllerPtr(
      const std::shared_ptr<LMRPost> &post, const EDTeacherPostsViewControllerPtr &tab,
      const UIBarButtonItemPtr &postItem, const UIBarButtonItemPtr &saveDraftItem)>;
  // The list's reorder screen (published state 1 posts / 2 drafts); it wires the Done item.
  using PostReorderMaker =
      std::function<UIViewControllerPtr(std::int32_t publishedState, bool allowReorder,
                                        const EDTeacherPostsViewControllerPtr &tab, const UIBarButtonItemPtr &done)>;
  static void setPostEditorMaker(PostEditorMaker maker);
  static void setPostReorderMaker(PostReorderMaker maker);

  explicit EDTeacherPostsViewController(Token token);
  ~EDTeacherPostsViewController() override;
  static EDTeacherPostsViewControllerPtr initForTeacher();
  void initCommon() override;

  std::int32_t editMode() const { return m_editMode; }
  const std::shared_ptr<EDPostsBrowseRootViewController> &postBrowseViewController() const { return m_browse; }
  EDCoursePostsDetailViewControllerPtr postDetailViewController() const { return m_detail.lock(); }
  const UINavigationControllerPtr &postDetailNavigationController() const { return m_detailNavigation; }
  const UIViewControllerPtr &postReorderViewController() const { return m_postReorderViewController; }
  const UIViewControllerPtr &postEditorViewController() const { return m_postEditorViewController; }
  const EDTeacherCoursePtr &teacherCourseObject() const { return m_teacherCourseObject; }
  const QString &newlyAddedOrUpdatedPostId() const { return m_newlyAddedOrUpdatedPostId; }
  const EDLabelPtr &editNavigationTitle() const { return m_editNavigationTitle; }

  // A new course adapter from the session's current full course, on the main queue.
  void currentCourseDidUpdate() override;
  // Hands the course to the panes, sets Add and Edit, shows a saved post it now holds.
  void setTeacherCourseObject(const EDTeacherCoursePtr &course);

  QString courseTitleString() const override;
  std::vector<UIBarButtonItemPtr> leftItems() override;
  std::vector<UIBarButtonItemPtr> rightItems() override;
  const UIBarButtonItemPtr &splitPopBarButton() override;

  // Bar items, each made once.
  const UIBarButtonItemPtr &addBarButtonItem();
  const UIBarButtonItemPtr &editBarButtonItem();
  const UIBarButtonItemPtr &doneBarButtonItem();
  const UIBarButtonItemPtr &postBarButtonItem();
  const UIBarButtonItemPtr &saveDraftBarButtonItem();
  const UIBarButtonItemPtr &postAndSaveDraftSpacerBarButtonItem();
  const UIBarButtonItemPtr &cancelBarButtonItem();
  const UIBarButtonItemPtr &cancelButtonSpacerBarButtonItem();
  const UIBarButtonItemPtr &popBarItem();
  const EDSimpleSegmentedViewPtr &segmentedControl();

  void didTapAdd(const UIActionTargetPtr &sender);
  void didTapEdit(const UIActionTargetPtr &sender);
  void didTapCancel(const UIActionTargetPtr &sender);
  void dismissEditMode();

  void onListViewTapped(const UIActionTargetPtr &sender);
  void onCalendarViewTapped(const UIActionTargetPtr &sender);
  void changeView(const EDSimpleSegmentedViewPtr &switcher);
  // NO for a course out of session whatever the switcher showed last.
  bool calendarViewSelected();

  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) override;
  void updateCurrentUIContext() override;

  // The editor's and the reorder screen's results.
  void postEditorViewControllerDidAddOrUpdatePost(const std::shared_ptr<LMRPost> &post) override;
  void postEditorViewControllerDidSave() override;
  void postReorderViewControllerDidSave();
  // While either saves: Cancel off and the "Saving" title; the edit title back afterwards.
  void addActivityIndicatorWithTitle(const QString &title) override;
  void removeActivityIndicator() override;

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

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  bool canPerformActionWithSender(const QString &action, const std::shared_ptr<void> &sender) const override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  EDTeacherPostsViewControllerPtr me();
  QString selectionKey() const;
  void refreshBars();
  // Edit with a post open: its editor in place of the content pane.
  void editOpenPost(const QString &postID);
  // Edit without one: the reorder screen there.
  void editPostList();
  void enterEditMode(std::int32_t mode, const QString &title, const UIViewControllerPtr &rightPane);
  void placeEditTitle(UIInterfaceOrientation orientation);
  void showPendingPost();

  std::int32_t m_editMode = Browsing;
  std::shared_ptr<EDPostsBrowseRootViewController> m_browse;
  std::weak_ptr<EDCoursePostsDetailViewController> m_detail;
  UINavigationControllerPtr m_detailNavigation;
  EDSimpleSegmentedViewPtr m_segmentedControl;
  EDTeacherCoursePtr m_teacherCourseObject;
  QString m_newlyAddedOrUpdatedPostId;
  UIViewControllerPtr m_postReorderViewController;
  UIViewControllerPtr m_postEditorViewController;
  UIBarButtonItemPtr m_addBarButtonItem, m_editBarButtonItem, m_doneBarButtonItem, m_postBarButtonItem,
      m_saveDraftBarButtonItem, m_postAndSaveDraftSpacerBarButtonItem, m_cancelBarButtonItem,
      m_cancelButtonSpacerBarButtonItem, m_popBarItem;
  EDLabelPtr m_editNavigationTitle;
};
