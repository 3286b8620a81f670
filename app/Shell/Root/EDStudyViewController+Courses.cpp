// The study screen's courses: opening one (as a student, or as its teacher when online), the
// offline teacher's choice, navigation URLs, the teacher's notebook, and enrolment confirmations.

#include "Shell/Root/EDStudyViewController.h"

#include "Cache/QVImageCache.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Library/EDCourseCellData.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDCourseShelfCell.h"
#include "Controllers/Library/EDLibraryListViewController.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Controllers/Posts/EDNotepadView.h"
#include "Controllers/Posts/EDNotepadViewController.h"
#include "Controllers/Search/EDEnrollViewController.h"
#include "Controllers/Store/EDStoreController.h"
#include "Controllers/Store/EDStoreZoomAnimationController.h"
#include "Controllers/Store/EDViewControllerFactory.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimer.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Categories/UIDevice+SPI_UIDevice.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDWelcomeViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"
#include "Text/QVLocalizedNumber.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIToolbar.h"
#include "ViewControllers/QVSplitPopViewController.h"
#include "Views/QVNavigationBar.h"
#include "Views/UIView+QVAdditions.h"

#include <mutex>

namespace {

constexpr double kEDStudyStatusBarLockDelay = 0.2;
constexpr double kEDStudyStatusBarLockDuration = double(0.33f);

} // namespace

// MARK: - Courses

void EDStudyViewController::openCourse(const std::shared_ptr<EDBaseCourse> &course) {
  openCourseFromCell(course, nullptr);
}

void EDStudyViewController::openCourseFromCell(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell) {
  openCourseFromCellToPost(course, cell, nullptr);
}

void EDStudyViewController::openCourseFromCellToPost(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell,
                                                     const std::shared_ptr<EDPost> &post) {
  if (!course) return;
  if (EDUtil::teacherFeaturesSupported() && !course->isCollection() && course->isCourseTeacher()) {
    const auto reachability = ED::sharedReachability();
    if (reachability && reachability->currentReachabilityStatus() == 0) {
      presentOfflineTeacherAlert(course, post);
      return;
    }
    openCourseFromCellToPostOpenAsTeacher(course, cell, post, true);
    return;
  }
  openCourseFromCellToPostOpenAsTeacher(course, cell, post, false);
}

void EDStudyViewController::clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  if (!alertView || alertView->tag() != kOfflineTeacherAlertTag) return;
  const auto course = std::exchange(m_offlineCourse, nullptr);
  const auto post = std::exchange(m_offlinePost, nullptr);
  if (buttonIndex == 1 && course) {
    switchToStudentLibraryViewController();
    openCourseFromCellToPostOpenAsTeacher(course, nullptr, post, false);
  }
}

void EDStudyViewController::openCourseFromCellToPostOpenAsTeacher(const std::shared_ptr<EDBaseCourse> &course,
                                                                  const UIViewPtr &,
                                                                  const std::shared_ptr<EDPost> &post,
                                                                  bool openAsTeacher) {
  if (!course) return;
  const auto library = EDCourseLibrary::sharedInstance();
  if (!openAsTeacher) switchToStudentLibraryViewController();
  if (!course->isCollection()) {
    if (const auto manager = EDMaterialManager::sharedInstance())
      manager->refreshStoreMetadataForMaterialsOfCourseObjectID(course->objectID());
    if (library) {
      library->suspendPendingCourseSyncExceptCourseID(course->courseID());
      if (const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course); enhanced && course->isPrivate()) {
        library->sendLastAccessedPingForCourseID(course->courseID(), enhanced->hostname());
        library->syncDiscussionsWithCourseID(course->courseID(), true, false);
      }
    }
  }
  fetchCloudValuesForCourse(course->courseID());

  if (openAsTeacher) {
    auto url = EDUINavigationURL::uiNavigationURLWithCourseID(course->courseID(), true);
    if (url && post) url->addValueParameter(post->postID(), QStringLiteral("postID"));
    navigateToTeacherCourseWithNavigateURL(url);
    return;
  }

  if (showingNotebook() && m_notebookViewController->course() &&
      m_notebookViewController->course()->courseID() == course->courseID()) {
    const QVariant tab = course->valueForKey(QStringLiteral("lastOpenedTab"));
    if (tab.isValid() && tab.toLongLong() >= 0 && tab.toLongLong() <= 3)
      m_notebookViewController->setTabIndex(NSUInteger(tab.toLongLong()));
    return;
  }

  if (post && !course->isCollection() && library) library->setNavigationStateToCourseWithID(course->courseID(), 1);
  const auto notebook = newNotebookControllerWithCourse(course);
  if (!notebook) return;
  m_notebookViewController = notebook;
  const auto root = EDRootViewController::sharedInstance();
  if (!root) return;
  if (showingLibrary()) {
    const auto application = UIApplication::sharedApplication();
    if (application && application->isStatusBarHidden()) {
      root->setLockedStatusBarViewController(root->topViewController());
      root->pushViewControllerAnimated(notebook, true);
      const std::weak_ptr<EDRootViewController> weakRoot = root;
      const std::weak_ptr<EDNotebookViewController> weakNotebook = notebook;
      UIView::animateWithDurationDelayOptionsAnimationsCompletion(
          kEDStudyStatusBarLockDuration, kEDStudyStatusBarLockDelay, 0,
          [weakRoot, weakNotebook] {
            if (const auto r = weakRoot.lock()) r->setLockedStatusBarViewController(weakNotebook.lock());
          },
          [weakRoot](bool) {
            if (const auto r = weakRoot.lock()) r->setLockedStatusBarViewController(nullptr);
          });
    } else {
      root->pushViewControllerAnimated(notebook, true);
    }
  } else {
    root->setViewControllersAnimated({self(), notebook}, false);
  }

  if (library && library->needUpdateForNextCourseOpen() && !course->isCollection() && course->subscribed()) {
    library->setNeedUpdateForNextCourseOpen(false);
    library->refreshEnhancedCourseWithID(course->courseID());
  }
}

std::shared_ptr<EDNotebookViewController>
EDStudyViewController::newNotebookControllerWithCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (!course) return nullptr;
  const bool phone = !QVDeviceIsPadIdiom();
  using Kind = EDNotebookViewController::Kind;
  if (course->isCollection()) return EDNotebookViewController::make(phone ? Kind::LegacyPhone : Kind::Legacy, course);
  auto notebook = EDNotebookViewController::make(phone ? Kind::EnhancedPhone : Kind::Enhanced, course);
  const QVariant tab = course->valueForKey(QStringLiteral("lastOpenedTab"));
  if (notebook && tab.isValid() && tab.toLongLong() >= 0 && tab.toLongLong() < 4)
    notebook->setTabIndex(NSUInteger(tab.toLongLong()));
  return notebook;
}

void EDStudyViewController::openUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (!url) return;
  const auto library = EDCourseLibrary::sharedInstance();
  if (!library) return;
  const auto course = library->fetchCourseForID(url->valueForParameter(QStringLiteral("courseID")));
  if (!course) return;
  if (EDUtil::teacherFeaturesSupported() &&
      url->valueForParameter(QStringLiteral("isTeacher")).toUpper() == QLatin1String("YES")) {
    navigateToTeacherCourseWithNavigateURL(url);
    return;
  }
  if (!course->isCollection()) course->setValue(QVariant(), QStringLiteral("lastOpenedTab"));
  openCourseFromCell(course, nullptr);
  if (m_notebookViewController && m_notebookViewController->course() == course)
    m_notebookViewController->openWithUINavigationURL(url);
}

void EDStudyViewController::navigateToTeacherCourseWithNavigateURL(const std::shared_ptr<EDUINavigationURL> &url) {
  if (m_teacherNotebookViewController) {
    m_teacherNotebookViewController->openWithUINavigationURL(url);
    return;
  }
  const std::weak_ptr<EDStudyViewController> weak = self();
  switchToTeacherViewController([weak, url] {
    const auto study = weak.lock();
    if (!study) return;
    const auto root = EDRootViewController::sharedInstance();
    study->m_teacherNotebookViewController = EDTeacherNotebookViewController::make(
        url, root, std::static_pointer_cast<EDTeacherNotebookViewControllerDelegate>(study), true);
  });
}

void EDStudyViewController::openTeacherCourseFromOpenInSection(const std::shared_ptr<LMRLiteCourse> &course,
                                                               NSUInteger section) {
  (void)course, (void)section;
  static std::once_flag logged;
  logMissing(logged, "no teacher course list; the uploaded material's course is not opened");
}

void EDStudyViewController::teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(
    const EDTeacherNotebookViewControllerPtr &, const QString &courseID, int status) {
  if (status == 0) return;
  m_teacherNotebookViewController.reset();
  // Only a missing connection is worth an alert; any other failure just leaves the dashboard.
  if (status != 1) return;
  const auto library = EDCourseLibrary::sharedInstance();
  const auto course = library ? library->fetchCourseForID(courseID) : nullptr;
  if (!course) {
    auto alert =
        std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("No Internet Connection")),
                                      NSLocalizedString(QStringLiteral("REACHABILITY_ERROR_BODY")),
                                      std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(QStringLiteral("OK")));
    alert->show();
    return;
  }
  presentOfflineTeacherAlert(course, nullptr);
}

// "Open Anyway" opens the course as a student; the course and post wait for the answer.
void EDStudyViewController::presentOfflineTeacherAlert(const std::shared_ptr<EDBaseCourse> &course,
                                                       const std::shared_ptr<EDPost> &post) {
  m_offlineCourse = course;
  m_offlinePost = post;
  auto alert = std::make_shared<UIAlertView>(
      NSLocalizedString(QStringLiteral("You cannot edit courses without an Internet connection")),
      NSLocalizedString(
          QStringLiteral("You can open courses but you will not be able to edit until your connection is restored.")),
      std::static_pointer_cast<UIAlertViewDelegate>(self()), NSLocalizedString(QStringLiteral("Cancel")),
      QStringList{NSLocalizedString(QStringLiteral("Open Anyway"))});
  alert->setTag(kOfflineTeacherAlertTag);
  alert->show();
}

void EDStudyViewController::fetchCloudValuesForCourse(const QString &courseID) {
  EDCloudSyncManager::sharedInstance()->getForCourseID(courseID);
}

// MARK: - Enrolment

void EDStudyViewController::presentEnrollConfirmWithPreviewData(
    const std::shared_ptr<EDEnrollPreviewData> &previewData) {
  // Only an earlier confirmation or the welcome page make way; over any other screen the newest
  // preview waits for it to go.
  m_pendingEnrollPreview = previewData;
  presentPendingEnrollConfirm();
}

void EDStudyViewController::presentPendingEnrollConfirm() {
  if (!m_pendingEnrollPreview) return;
  const auto root = EDRootViewController::sharedInstance();
  if (!root) return;
  const auto presented = root->presentedViewController();
  const bool makesWay = !presented || std::dynamic_pointer_cast<EDEnrollViewController>(presented) ||
                        std::dynamic_pointer_cast<EDWelcomeViewController>(presented);
  if (!makesWay) {
    watchForDismissalOf(presented);
    return;
  }
  const auto previewData = std::exchange(m_pendingEnrollPreview, nullptr);
  const auto confirm = EDEnrollViewController::make(previewData);
  if (!confirm) return;
  if (QVDeviceIsPadIdiom()) confirm->setModalPresentationStyle(UIModalPresentationFormSheet);
  if (presented) root->dismissViewControllerAnimatedCompletion(false);
  root->presentViewControllerAnimatedCompletion(confirm, true);
}

void EDStudyViewController::watchForDismissalOf(const UIViewControllerPtr &presented) {
  m_enrollBlocker = presented;
  if (m_enrollWatchTimer) return;
  const std::weak_ptr<EDStudyViewController> weak = self();
  m_enrollWatchTimer =
      NSTimer::scheduledTimerWithTimeInterval(0.25, true, [weak](const std::shared_ptr<NSTimer> &timer) {
        const auto study = weak.lock();
        if (!study) {
          timer->invalidate();
          return;
        }
        const auto root = EDRootViewController::sharedInstance();
        if (root && root->presentedViewController() && root->presentedViewController() == study->m_enrollBlocker.lock())
          return;
        timer->invalidate();
        study->m_enrollWatchTimer.reset();
        study->presentPendingEnrollConfirm();
      });
}
