#pragma once
// The teacher's post editor: one table with the header row (topic, title, message), a row per
// assignment and the footer row. A new post comes in its own sheet with Cancel, Post and Save
// Draft; an open post is edited in the Posts tab's right pane with the tab's buttons. Saving goes
// through the course service, refetches the course and then reports to the delegate; a failed save
// gives everything entered back. Assignments get one material each (through the add-material
// menu's notifications) and a deep link into a book's chapter or a recording's start and end.

#include "Controllers/Teacher/Info/EDDateTimePickerViewController.h"
#include "Controllers/Teacher/Materials/EDAddMaterialsViewController.h"
#include "Controllers/Teacher/Posts/EDPostEditorAssignmentCell.h"
#include "Controllers/Teacher/Posts/EDPostEditorFooterCell.h"
#include "Controllers/Teacher/Posts/EDPostEditorHeaderCell.h"
#include "Shell/Controllers/EDSelectionViewController.h"
#include "Shell/Views/EDProgressView.h"
#include "Teacher/LMRListActivity.h"
#include "Teacher/LMRPost.h"

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewReorderingDelegate.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EDPostEditorViewController;
using EDPostEditorViewControllerPtr = std::shared_ptr<EDPostEditorViewController>;

// The Posts tab. Every message is optional; the indicator pair is used for an existing post only.
class EDPostEditorViewControllerDelegate {
public:
  virtual ~EDPostEditorViewControllerDelegate() = default;
  virtual void postEditorViewControllerDidAddOrUpdatePost(const LMRPostPtr &post) { (void)post; }
  virtual void postEditorViewControllerDidSave() {}
  virtual void addActivityIndicatorWithTitle(const QString &title) { (void)title; }
  virtual void removeActivityIndicator() {}
};

class EDPostEditorViewController : public UIViewController,
                                   public EDPostEditorHeaderCellDelegate,
                                   public EDPostEditorFooterCellDelegate,
                                   public EDPostEditorAssignmentCellDelegate,
                                   public EDAddMaterialsViewControllerDelegate,
                                   public EDSelectionViewControllerDelegate,
                                   public EDDateTimePickerViewControllerDelegate,
                                   public UIPopoverControllerDelegate,
                                   public UITableViewDelegate,
                                   public UITableViewReorderingDelegate,
                                   public UITableViewDataSource {
public:
  static constexpr CGFloat kHeaderHeight = EDPostEditorHeaderCell::kHeight;
  static constexpr CGFloat kFooterHeight = EDPostEditorFooterCell::kHeight;
  static constexpr CGFloat kSideInset = 32;
  static constexpr CGFloat kPostSaveDraftSpace = 26;
  static constexpr double kScrollDuration = 0.33;
  static constexpr double kRowScrollDelay = 0.1;
  static inline const QString kNewPostID = QStringLiteral("new-1");

  // The add-material menu for an assignment (its popover's content), presented by the editor from
  // the tapped button; the menu reports back through addMaterialsViewControllerDismissPopover-
  // AndDisableView and the material notifications.
  using AddMaterialsMenuMaker = std::function<UIViewControllerPtr(
      const EDPostEditorViewControllerPtr &editor, const CGRect &presentedFromRect, const UIViewPtr &inView)>;
  static void setAddMaterialsMenuMaker(AddMaterialsMenuMaker maker);

  // init: a new post until setPost: hands one in.
  static EDPostEditorViewControllerPtr make();
  EDPostEditorViewController() = default;
  ~EDPostEditorViewController() override;

  std::shared_ptr<EDPostEditorViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostEditorViewControllerDelegate> &delegate) { m_delegate = delegate; }

  // A copy of the post is kept; nil starts a new one.
  const LMRPostPtr &post() const { return m_post; }
  void setPost(const LMRPostPtr &post);
  bool updatedPost() const { return m_updatedPost; }
  const QList<LMRListActivityPtr> &activities() const { return m_activities; }

  const UITableViewPtr &tableView();
  const EDPostEditorHeaderCellPtr &headerCell();
  const EDPostEditorFooterCellPtr &footerCell();
  // Made on first read when none was handed in.
  const UIBarButtonItemPtr &postBarButtonItem();
  const UIBarButtonItemPtr &saveDraftBarButtonItem();
  void setPostBarButtonItem(const UIBarButtonItemPtr &item);
  void setSaveDraftBarButtonItem(const UIBarButtonItemPtr &item);
  const UIBarButtonItemPtr &postAndSaveDraftSpacerBarButtonItem();
  const UIBarButtonItemPtr &cancelBarButtonItem() const { return m_cancelBarButtonItem; }
  bool isViewDisabled() const { return m_isViewDisabled; }
  const UIViewPtr &disabledView() const { return m_disabledView; }
  const EDProgressViewPtr &progressView() const { return m_progressView; }
  CGRect keyboardRect() const { return m_keyboardRect; }
  const LMRListActivityPtr &attachMaterialTarget() const { return m_attachMaterialTarget; }
  const UIPopoverControllerPtr &popover() const { return m_popover; }
  const EDSelectionViewControllerPtr &chapterSelectionViewController() const { return m_chapterSelectionViewController; }
  const EDDateTimePickerViewControllerPtr &videoStartEndPickerViewController() const {
    return m_videoStartEndPickerViewController;
  }
  const std::optional<NSIndexPath> &deepLinkIndexPath() const { return m_deepLinkIndexPath; }

  void cancelTapped(const UIActionTargetPtr &sender);
  void postTapped(const UIActionTargetPtr &sender);
  void saveDraftTapped(const UIActionTargetPtr &sender);
  void createOrUpdatePost();

  // Rows: the header is row 0, assignment i is row i + 1, the footer comes last.
  static NSInteger activitiesOffsetForIndexPath(const NSIndexPath &indexPath) { return indexPath.row() - 1; }
  static NSIndexPath indexPathForActivitiesOffset(NSInteger offset) { return NSIndexPath::indexPathForRow(offset + 1, 0); }
  std::optional<NSIndexPath> indexPathForActivity(const LMRListActivityPtr &activity) const;
  void updateRanks();
  void configureCellWithActivity(const EDPostEditorAssignmentCellPtr &cell, const LMRListActivityPtr &activity);

  // Materials.
  // The add-materials menu's owner: it answers the menu's dismiss call, which carries whether to dim.
  void didTapAddMaterialButton(const UIButtonPtr &) override {}
  bool answersDismissPopoverAndDisableView() const override { return true; }
  void addMaterialsViewControllerDismissPopoverAndDisableView(EDAddMaterialsViewController *menu,
                                                              bool disable) override;
  void didTapAddMaterialButton(const UIViewControllerPtr &menu) { (void)menu; }
  void didAddOrSelectMaterial(const NSNotification &notification);
  void didErrorOnAddingMaterial(const NSNotification &notification);
  void reenableView();
  void showInvalidLinkError();

  // EDPostEditorCommonDelegate.
  void validate() override;
  void resignFirstResponders() override;
  void setScrollEnabled(bool enabled) override;
  void scrollRectToVisibleInViewVerticalPadding(const CGRect &rect, const UIViewPtr &view, CGFloat padding) override;
  void scrollRectToVisibleInViewVerticalPaddingWaitForFirstResponder(const CGRect &rect, const UIViewPtr &view,
                                                                     CGFloat padding, bool wait) override;
  void postEditorFooterCellDidTapAddAssignment(EDPostEditorFooterCell *cell) override;
  void postEditorAssignmentCellDidTapDelete(EDPostEditorAssignmentCell *cell) override;
  void postEditorAssignmentCellDidTapAttachMaterial(EDPostEditorAssignmentCell *cell, const UIButtonPtr &button) override;
  void postEditorAssignmentCellDidTapDeleteMaterial(EDPostEditorAssignmentCell *cell) override;
  void postEditorAssignmentCellDidTapInfoInView(EDPostEditorAssignmentCell *cell, const UIButtonPtr &button,
                                                const UIViewPtr &view) override;
  void postEditorAssignmentCellDidTapDeepLinkInView(EDPostEditorAssignmentCell *cell, const UIButtonPtr &button,
                                                    const UIViewPtr &view) override;
  void postEditorAssignmentCellDidTapDeepLinkDetailsButtonRectInView(EDPostEditorAssignmentCell *cell,
                                                                     const CGRect &rect, const UIViewPtr &view) override;
  void selectionViewControllerDidSelectItemAtIndex(const EDSelectionViewControllerPtr &controller,
                                                   NSInteger index) override;
  void dateTimePickerViewControllerDidSelectStartTimeEndTime(const EDDateTimePickerViewControllerPtr &picker,
                                                             double startTime, double endTime) override;
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) override;

  // The view and the keyboard.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The table.
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool canMoveRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void moveRowAtIndexPathToIndexPath(const UITableViewPtr &tableView, const NSIndexPath &from,
                                     const NSIndexPath &to) override;
  NSIndexPath targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &from,
                                                                          const NSIndexPath &proposed) override;
  // The dragged assignment row is reordering (square corners) from the drag's start to its end.
  void willBeginReorderingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didEndReorderingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) override;
  bool shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  EDPostEditorViewControllerPtr me() { return std::static_pointer_cast<EDPostEditorViewController>(shared_from_this()); }
  void configureBar();
  void disableForSave();
  void restoreAfterSave();
  void saveFinished(const LMRPostPtr &saved, const NSErrorPtr &error);
  // The remembered states taken and both buttons off; the left bar button too.
  void holdButtons();
  void releaseButtons();
  std::optional<NSIndexPath> indexPathForCell(EDPostEditorAssignmentCell *cell) const;
  void scrollRowIntoViewSoon(const LMRListActivityPtr &activity);
  void observeNotifications();
  void stopObservingNotifications();

  std::weak_ptr<EDPostEditorViewControllerDelegate> m_delegate;
  LMRPostPtr m_post;
  bool m_updatedPost = false;
  QList<LMRListActivityPtr> m_activities;
  UITableViewPtr m_tableView;
  EDPostEditorHeaderCellPtr m_headerCell;
  EDPostEditorFooterCellPtr m_footerCell;
  UIBarButtonItemPtr m_postBarButtonItem, m_saveDraftBarButtonItem, m_postAndSaveDraftSpacerBarButtonItem,
      m_cancelBarButtonItem;
  bool m_postPreviouslyEnabled = false, m_saveDraftPreviouslyEnabled = false;
  bool m_isViewDisabled = false;
  UIViewPtr m_disabledView = std::make_shared<UIView>();
  EDProgressViewPtr m_progressView;
  CGRect m_keyboardRect = CGRectZero;
  CGRect m_rectToScrollTo = CGRectZero;
  std::weak_ptr<UIView> m_viewForRectToScrollTo;
  std::weak_ptr<EDPostEditorAssignmentCell> m_reorderingCell;
  CGFloat m_verticalPaddingForRectToScrollTo = 0;
  bool m_observing = false;
  std::vector<NSNotificationObserverToken> m_materialObservers;
  LMRListActivityPtr m_attachMaterialTarget;
  UIPopoverControllerPtr m_popover;
  EDSelectionViewControllerPtr m_chapterSelectionViewController;
  EDDateTimePickerViewControllerPtr m_videoStartEndPickerViewController;
  std::optional<NSIndexPath> m_deepLinkIndexPath;
};
