#pragma once
// The single top-level screen, the root of the root controller's stack: the library container in
// a navigation controller of its own, beside the notepad on the tablet. As the stack's delegate it
// picks the cover-zoom and store-zoom transitions; it opens and closes course notebooks (student
// and teacher), shows the notepad's post card and the material card, presents the enrolment
// confirmation and pushes the store.

#include "Controllers/Courses/EDMaterialInfoPopover.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Controllers/Posts/EDPostPopupViewController.h"
#include "Controllers/Posts/EDUserPostsViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIViewController.h"

#include "Runtime/QVFactoryToken.h"
#include "ViewControllers/QVPopupController.h"

#include <functional>
#include <memory>
#include <mutex>

class EDBaseCourse;
class EDCourseLibrariesContainingViewController;
class EDEnrollPreviewData;
class EDLibraryViewController;
class EDMaterial;
class EDNotebookViewController;
class EDNotepadView;
class EDNotepadViewController;
class EDPost;
class EDPostPopupViewController;
class EDStoreController;
class EDStudyViewController;
class EDTeacherCoursesTableViewController;
class EDTeacherNotebookViewController;
class EDUINavigationURL;
class EDUserAssignmentsViewController;
class EDUserPostsViewController;
class LMRLiteCourse;
class NSTimer;
class QVSplitPopViewController;
class UIButton;
class UIImage;
using EDStudyViewControllerPtr = std::shared_ptr<EDStudyViewController>;

class QVSplitPopViewControllerDelegate;

class EDStudyViewController : public UIViewController,
                              public UINavigationControllerDelegate,
                              public UIPopoverControllerDelegate,
                              public QVPopupControllerDelegate,
                              public UIAlertViewDelegate,
                              public EDMaterialInfoViewDelegate,
                              public EDNotebookZoomAnimationControllerDelegate,
                              public EDTeacherNotebookViewControllerDelegate,
                              public EDLibraryViewControllerDelegate,
                              public EDUserListViewControllerDelegate,
                              public EDPostPopupViewControllerDelegate {
public:
  // Fixed values.
  static constexpr CGFloat kNotepadWidth = 320;
  static constexpr CGFloat kPostCardWidth = 644;
  static constexpr CGFloat kPostCardHeight = 480;
  static constexpr double kNotebookZoomDuration = 0.45;
  static constexpr double kNotepadRefreshInterval = 60;
  static constexpr NSInteger kOfflineTeacherAlertTag = 1;

  // initWithNibName:bundle: (plain init): builds the notepad lists, the library container and,
  // on the tablet, the split around them. Only make() has the token, so initCommon always follows.
  using Token = QVFactoryToken<EDStudyViewController>;
  explicit EDStudyViewController(Token token);
  ~EDStudyViewController() override;
  static EDStudyViewControllerPtr make();

  // The library.
  std::shared_ptr<EDCourseLibrariesContainingViewController> librariesContainingViewController() const {
    return m_librariesContainingViewController;
  }
  std::shared_ptr<EDLibraryViewController> libraryViewController() const;
  std::shared_ptr<EDTeacherCoursesTableViewController> teacherCoursesViewController() const;
  const UINavigationControllerPtr &libraryNavigationController() const { return m_libraryNavigationController; }
  void presentLibrary(bool animated);
  void switchToStudentLibraryViewController();
  void switchToTeacherViewController(std::function<void()> completion);
  void configureForCurrentTeacher();
  void reauthTeacherIfNecessary();
  void setNavigationBarBottomBorderHidden(bool hidden);

  // What shows.
  bool showingLibrary();
  bool showingNotebook();
  bool showingStore();
  std::shared_ptr<EDBaseCourse> openedCourse();
  bool isShowingNotepad();
  const std::shared_ptr<EDNotebookViewController> &notebookViewController() const { return m_notebookViewController; }
  const std::shared_ptr<EDTeacherNotebookViewController> &teacherNotebookViewController() const {
    return m_teacherNotebookViewController;
  }

  // Courses. The cell is not used (transitions find the cover themselves).
  void openUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url);
  void openCourse(const std::shared_ptr<EDBaseCourse> &course);
  void openCourseFromCell(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell);
  void openCourseFromCellToPost(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell,
                                const std::shared_ptr<EDPost> &post);
  void openCourseFromCellToPostOpenAsTeacher(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell,
                                             const std::shared_ptr<EDPost> &post, bool openAsTeacher);
  void openTeacherCourseFromOpenInSection(const std::shared_ptr<LMRLiteCourse> &course, NSUInteger section);
  void navigateToTeacherCourseWithNavigateURL(const std::shared_ptr<EDUINavigationURL> &url);
  void closeCourseWithObjectID(const NSManagedObjectIDPtr &courseObjectID);
  // A new notebook of the course's kind and the idiom (owned by the caller); null when no notebook
  // maker is registered.
  std::shared_ptr<EDNotebookViewController>
  newNotebookControllerWithCourse(const std::shared_ptr<EDBaseCourse> &course);
  // EDTeacherNotebookViewControllerDelegate: 0 opened, 1 offline (alert), 2 failed (dropped quietly).
  void teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(
      const std::shared_ptr<EDTeacherNotebookViewController> &controller, const QString &courseID, int status) override;
  // The offline question before a taught course opens: "Open Anyway" opens it as a student.
  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;

  // Enrolment.
  void presentEnrollConfirmWithPreviewData(const std::shared_ptr<EDEnrollPreviewData> &previewData);

  // The store inside the application.
  void presentStoreWithURL(const NSURL &url);
  std::shared_ptr<EDStoreController> storeController();
  static bool allowLandscapeStore();

  // The notepad.
  int notepadContentType() const { return m_notepadContentType; }
  void setNotepadContentType(int type);
  void switchNotepadContentViewControllerWithType(int type);
  // The notepad's lists, made on first use with this screen as their post delegate.
  const std::shared_ptr<EDUserPostsViewController> &userPostsViewController();
  const std::shared_ptr<EDUserAssignmentsViewController> &userAssignmentsViewController();
  // A post tapped in a notepad list.
  void didSelectPostFromRectWithController(const EDPostDataSourcePtr &post, const CGRect &rect,
                                           EDUserListViewController *controller) override;
  void refreshNotepadUnreadCount();
  void refreshNotepadUpdateTime();
  void notepadSegmentChangeAction(const UIViewPtr &sender);
  void notepadCloseAction(const UIViewPtr &sender);
  // EDLibraryViewControllerDelegate.
  void libraryViewControllerNotepadButtonTapped(const std::shared_ptr<EDLibraryViewController> &library) override;
  void onLibraryHasLivePostChange();
  void onLibraryHasUnreadLivePostChange();
  void didSubscribeNewCourse();
  const std::shared_ptr<EDNotepadView> &notepadView() const { return m_notepadView; }
  const std::shared_ptr<EDNotepadViewController> &notepadViewController() const { return m_notepadViewController; }
  const std::shared_ptr<QVSplitPopViewController> &splitPopViewController() const { return m_splitPopViewController; }

  // The post card (tablet): shown over the library for a post, closed by the same post again.
  CGRect indexCardFrame();
  void presentPostCard(const std::shared_ptr<EDPost> &post, const CGRect &fromRect);
  const std::shared_ptr<QVPopupController> &indexCardController() const { return m_indexCardController; }
  void dismissIndexCardPopover();
  // EDPostPopupViewControllerDelegate: the card's course button opens the course at the post.
  void popupViewControllerTappedPost(EDPostPopupViewController *card, const std::shared_ptr<EDPost> &post) override;
  void popupControllerWillDismissPopup(QVPopupController &presenter) override;
  void animatePresent(QVPopupController &presenter, const UIViewPtr &view) override;
  void animateDismiss(QVPopupController &presenter, const UIViewPtr &view) override;

  // The material card (tablet): the cell is a material row, which names the material.
  void presentInfoPopoverFromCellWithButton(const UIViewPtr &cell, const std::shared_ptr<UIButton> &button);
  void dismissInfoPopover();
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) override;
  const EDMaterialInfoViewPtr &infoView() const { return m_infoPopover.infoView(); }
  const UIViewControllerPtr &infoViewController() const { return m_infoPopover.infoViewController(); }
  const UIPopoverControllerPtr &infoPopoverController() const { return m_infoPopover.infoPopoverController(); }
  void materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) override;
  void materialInfoViewMarkAsWatched(EDMaterialInfoView *view) override;
  void materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) override;
  void materialInfoViewDownloadMaterial(EDMaterialInfoView *view) override;
  bool materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) override;
  void didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) override;

  // Transitions (the root's delegate).
  void willShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                      const UIViewControllerPtr &viewController, bool animated) override;
  void didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                     const UIViewControllerPtr &viewController, bool animated) override;
  UIViewControllerAnimatedTransitioningPtr animationControllerForOperationFromViewControllerToViewController(
      const UINavigationControllerPtr &navigationController, UINavigationControllerOperation operation,
      const UIViewControllerPtr &fromViewController, const UIViewControllerPtr &toViewController) override;
  UIViewPtr coverViewForNotebookZoom(const UIViewControllerPtr &from, const UIViewControllerPtr &to) override;
  CGRect sourceBoundingFrameForNotebookZoom(const UIViewControllerPtr &from, const UIViewControllerPtr &to) override;
  void scrollCourseToVisible(const std::shared_ptr<EDBaseCourse> &course);
  CGRect cellFrameForEDBaseCourse(const std::shared_ptr<EDBaseCourse> &course);
  CGRect cellFrameForLMRCourse(const QString &externalID);
  UIViewPtr cellSnapshotViewForEDBaseCourse(const std::shared_ptr<EDBaseCourse> &course);
  UIViewPtr cellSnapshotViewForLMRCourse(const QString &externalID);

  // Layout and rotation.
  void layoutForOrientation(UIInterfaceOrientation orientation);
  void updateNotepadVisibilityForOrientation(UIInterfaceOrientation orientation);
  NSUInteger supportedInterfaceOrientations() const override;
  UIStatusBarAnimation preferredStatusBarUpdateAnimation() const override { return UIStatusBarAnimationFade; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

private:
  // The notepad shows only beside a library with a live post.
  static UIInterfaceOrientation statusBarOrientation();
  static bool libraryHasLivePost();
  // Each missing piece of later work, said once.
  static void logMissing(std::once_flag &flag, const char *what);
  void presentOfflineTeacherAlert(const std::shared_ptr<EDBaseCourse> &course, const std::shared_ptr<EDPost> &post);
  EDStudyViewControllerPtr self();
  void initCommon();
  void fetchCloudValuesForCourse(const QString &courseID);
  void presentPendingEnrollConfirm();
  void watchForDismissalOf(const UIViewControllerPtr &presented);

  std::shared_ptr<QVSplitPopViewControllerDelegate> m_splitDelegate;
  bool m_canDisplayNotepad = false;
  std::shared_ptr<EDBaseCourse> m_offlineCourse;
  std::shared_ptr<EDPost> m_offlinePost;
  std::shared_ptr<EDEnrollPreviewData> m_pendingEnrollPreview;
  std::weak_ptr<UIViewController> m_enrollBlocker;
  std::shared_ptr<NSTimer> m_enrollWatchTimer;

  std::shared_ptr<QVSplitPopViewController> m_splitPopViewController;
  std::shared_ptr<EDNotepadViewController> m_notepadViewController;
  std::shared_ptr<QVPopupController> m_indexCardController;
  CGRect m_indexCardStartingFrame{};
  EDMaterialInfoPopover m_infoPopover;
  UIInterfaceOrientation m_wasOrientation = UIInterfaceOrientationPortrait;
  std::shared_ptr<EDNotepadView> m_notepadView;
  std::shared_ptr<EDCourseLibrariesContainingViewController> m_librariesContainingViewController;
  std::shared_ptr<EDNotebookViewController> m_notebookViewController;
  std::shared_ptr<EDTeacherNotebookViewController> m_teacherNotebookViewController;
  std::shared_ptr<EDStoreController> m_storeController;
  UINavigationControllerPtr m_libraryNavigationController;
  int m_notepadContentType = -1;
  std::shared_ptr<EDUserPostsViewController> m_userPostsViewController;
  std::shared_ptr<EDUserAssignmentsViewController> m_userAssignmentsViewController;
  std::shared_ptr<NSTimer> m_notepadUpdateTimeTimer;
  std::vector<std::shared_ptr<void>> m_observers;
};
