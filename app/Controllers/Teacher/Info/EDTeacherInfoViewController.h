#pragma once
// The Info tab of a taught course: the list of its info pages on the left, the chosen page on the
// right, in view mode as the students see it or in its editor. The tab hosts every page editor,
// adds and deletes custom pages, and leaves edit mode when an editor reports how its save ended.

#include "Controllers/Teacher/Admin/EDTeacherViewController.h"
#include "Controllers/Teacher/Info/EDPageEditDelegate.h"
#include "Controllers/Teacher/Info/EDTeacherInfoDetailViewController.h"
#include "Controllers/Teacher/Info/EDTeacherInfoPageViewController.h"
#include "Shell/Views/EDLabel.h"

#include "UIKit/UIPopoverController.h"

#include <memory>
#include <optional>
#include <vector>

class EDDeletePopoverController;
class EDInfoCustomEditViewController;
class EDInfoCustomViewController;
class EDInfoInstructorEditViewController;
class EDInfoInstructorViewController;
class EDInfoOutlineEditorViewController;
class EDInfoOverviewEditViewController;
class EDInfoOverviewViewController;
class EDNetworkBarButtonItem;
class LMRPage;

class EDTeacherInfoViewController : public EDTeacherViewController,
                                    public EDTeacherInfoPageViewControllerDelegate,
                                    public EDPageEditDelegate,
                                    public UIPopoverControllerDelegate {
public:
  static constexpr CGFloat kCancelSpaceLandscape = 315;
  static constexpr CGFloat kEditTitleInsetLandscape = 228;
  static constexpr double kReselectAfterDelete = 0.3;

  explicit EDTeacherInfoViewController(Token token);
  ~EDTeacherInfoViewController() override;
  // initForTeacher: the tab titled "Info" with its tab images and its two panes.
  static std::shared_ptr<EDTeacherInfoViewController> initForTeacher();
  void initCommon() override;

  bool isEditingPage() const { return m_isEditingPage; }
  bool isAddingNewPage() const { return m_isAddingNewPage; }
  const std::shared_ptr<LMRPage> &currentPageViewed() const { return m_currentPageViewed; }
  const EDTeacherInfoPageViewControllerPtr &leftVC();
  const EDTeacherInfoDetailViewControllerPtr &rightVC();
  const std::shared_ptr<EDInfoOverviewViewController> &infoOverviewViewController();
  const std::shared_ptr<EDInfoInstructorViewController> &infoInstructorViewController();
  const std::shared_ptr<EDInfoCustomViewController> &infoCustomViewController();
  const std::shared_ptr<EDInfoOverviewEditViewController> &teacherInfoOverviewEditViewController();
  const std::shared_ptr<EDInfoOutlineEditorViewController> &outlineInfoEditorViewController();
  const std::shared_ptr<EDInfoCustomEditViewController> &infoCustomEditViewController();
  const std::shared_ptr<EDInfoInstructorEditViewController> &instructorInfoEditViewController();
  const std::shared_ptr<EDDeletePopoverController> &deletePopover();
  const UIBarButtonItemPtr &editBarButtonItem();
  const std::shared_ptr<EDNetworkBarButtonItem> &doneBarButtonItem();
  const UIBarButtonItemPtr &cancelBarButtonItem();
  const std::shared_ptr<EDNetworkBarButtonItem> &deleteBarButtonItem();
  const UIBarButtonItemPtr &cancelButtonFixedBarButtonItem();
  const EDLabelPtr &editNavigationTitle();
  bool hasEditNavigationTitle() const { return m_editNavigationTitle != nullptr; }

  QString courseTitleString() const override;
  std::vector<UIBarButtonItemPtr> leftItems() override;
  std::vector<UIBarButtonItemPtr> rightItems() override;
  void currentCourseDidUpdate() override;
  void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) override;

  // Whether this page kind has its editor here (the instructor page's waits for its form).
  static bool canEditPage(const std::shared_ptr<LMRPage> &page);

  void didTapEdit(const UIActionTargetPtr &sender);
  void didTapDone(const UIActionTargetPtr &sender);
  void didTapCancel(const UIActionTargetPtr &sender);
  void didTapDelete(const UIActionTargetPtr &sender);
  void didConfirmDelete(const UIActionTargetPtr &sender);
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) override;

  void updatePageAndHideOverlay();
  void updateInfoPageSelection();
  void reloadDetailViewData();
  void dismissPopover();
  bool isPortrait() const;
  bool isLandscape() const;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // EDTeacherInfoPageViewControllerDelegate
  void didSelectInfoPage(const std::shared_ptr<LMRPage> &page) override;
  void didSelectAddNewPage() override;

  // EDPageEditDelegate
  void didUpdatePage(const std::shared_ptr<LMRPage> &page) override;
  void didAddNewPage(const std::shared_ptr<LMRPage> &page) override;
  void didErrorOnUpdate(const NSErrorPtr &error) override;
  void addActivityIndicatorWithTitle(const QString &title) override;
  void removeActivityIndicator() override;
  void didNotNeedToSavePage() override;
  void didUpdateCourseTeacher(const std::shared_ptr<LMRCourseTeacher> &teacher) override;
  void setRightBarButtonItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated) override;
  void canSavePage(bool canSave) override;
  std::vector<UIBarButtonItemPtr> defaultRightBarButtonItems() override;

private:
  std::shared_ptr<EDTeacherInfoViewController> infoSelf() {
    return std::static_pointer_cast<EDTeacherInfoViewController>(shared_from_this());
  }
  void placeEditNavigationTitle(UIInterfaceOrientation orientation);

  bool m_isEditingPage = false;
  bool m_isAddingNewPage = false;
  std::shared_ptr<LMRPage> m_currentPageViewed;
  EDTeacherInfoPageViewControllerPtr m_leftVC;
  EDTeacherInfoDetailViewControllerPtr m_rightVC;
  std::shared_ptr<EDInfoOverviewViewController> m_infoOverviewViewController;
  std::shared_ptr<EDInfoInstructorViewController> m_infoInstructorViewController;
  std::shared_ptr<EDInfoCustomViewController> m_infoCustomViewController;
  std::shared_ptr<EDInfoOverviewEditViewController> m_teacherInfoOverviewEditViewController;
  std::shared_ptr<EDInfoOutlineEditorViewController> m_outlineInfoEditorViewController;
  std::shared_ptr<EDInfoCustomEditViewController> m_infoCustomEditViewController;
  std::shared_ptr<EDInfoInstructorEditViewController> m_instructorInfoEditViewController;
  std::shared_ptr<EDDeletePopoverController> m_deletePopover;
  UIBarButtonItemPtr m_editBarButtonItem;
  std::shared_ptr<EDNetworkBarButtonItem> m_doneBarButtonItem;
  UIBarButtonItemPtr m_cancelBarButtonItem;
  std::shared_ptr<EDNetworkBarButtonItem> m_deleteBarButtonItem;
  UIBarButtonItemPtr m_cancelButtonFixedBarButtonItem;
  EDLabelPtr m_editNavigationTitle;
  // An editor's own right items while it edits (the outline's), kept over bar refreshes.
  std::optional<std::vector<UIBarButtonItemPtr>> m_editorRightItems;
};
using EDTeacherInfoViewControllerPtr = std::shared_ptr<EDTeacherInfoViewController>;
