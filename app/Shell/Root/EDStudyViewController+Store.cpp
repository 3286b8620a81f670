// The study screen's store (pushed over the library with its zoom, or presented) and the zoom's
// cover: where a course's cell is and how it looks, for the notebook's zoom in and out.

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

namespace {

constexpr double kEDStudyStoreURLDelay = 3.0;
constexpr double kEDStudyStoreZoomDuration = double(0.33f);

} // namespace

// MARK: - The store

bool EDStudyViewController::allowLandscapeStore() { return QVDeviceIsPadIdiom() || QVDeviceModelIsPhone7_1(); }

std::shared_ptr<EDStoreController> EDStudyViewController::storeController() {
  if (!m_storeController) {
    m_storeController = std::make_shared<EDStoreController>();
    KUClientController::setSharedController(m_storeController);
    m_storeController->setViewControllerFactory(std::make_shared<EDViewControllerFactory>());
  }
  return m_storeController;
}

void EDStudyViewController::presentStoreWithURL(const NSURL &url) {
  const auto store = storeController();
  const auto root = EDRootViewController::sharedInstance();
  if (!root) return;
  const bool wasShowing = showingStore();
  if (!wasShowing) {
    if (const auto library = libraryViewController())
      if (const auto cache = library->imageCache()) cache->flushMemoryCache();
    if (const auto manager = EDMaterialManager::sharedInstance())
      if (const auto cache = manager->imageCache()) cache->flushMemoryCache();
    EDRootViewController::pausePlayer();
    if (!allowLandscapeStore()) ED::spi_setOrientation(UIInterfaceOrientationPortrait);
    root->pushViewControllerAnimated(store->tabBarController(), true);
  }
  if (url.isNil()) return;
  if (wasShowing) {
    store->openClientURL(url);
    return;
  }
  // The freshly pushed store sets itself up first; the link opens only while the store shows.
  const std::weak_ptr<EDStudyViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, qint64(kEDStudyStoreURLDelay * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak, url] {
                   const auto study = weak.lock();
                   if (study && study->showingStore()) study->m_storeController->openClientURL(url);
                 });
}

void EDStudyViewController::willShowViewControllerAnimated(const UINavigationControllerPtr &,
                                                           const UIViewControllerPtr &viewController, bool) {
  if (m_storeController && viewController && viewController == m_storeController->tabBarController() &&
      !m_storeController->isActive())
    m_storeController->becomeActive();
}

void EDStudyViewController::didShowViewControllerAnimated(const UINavigationControllerPtr &navigationController,
                                                          const UIViewControllerPtr &viewController, bool) {
  if (viewController == std::static_pointer_cast<UIViewController>(self())) m_teacherNotebookViewController.reset();
  if (!m_storeController || !navigationController || !m_storeController->isActive()) return;
  const auto stack = navigationController->viewControllers();
  const auto tabs = m_storeController->tabBarController();
  if (std::find(stack.begin(), stack.end(), tabs) == stack.end()) {
    m_storeController->resignActive();
    m_storeController->tearDownUI();
  }
}

UIViewControllerAnimatedTransitioningPtr
EDStudyViewController::animationControllerForOperationFromViewControllerToViewController(
    const UINavigationControllerPtr &, UINavigationControllerOperation operation, const UIViewControllerPtr &from,
    const UIViewControllerPtr &to) {
  const UIViewControllerPtr me = self();
  const bool push = operation == UINavigationControllerOperationPush;
  const UIViewControllerPtr other = from == me ? to : (to == me ? from : nullptr);
  if (!other) return nullptr;
  if (const auto notebook = std::dynamic_pointer_cast<EDNotebookViewController>(other)) {
    scrollCourseToVisible(notebook->course());
    return EDNotebookZoomAnimationController::make(
        {kNotebookZoomDuration, push, std::static_pointer_cast<EDNotebookZoomAnimationControllerDelegate>(self())});
  }
  if (std::dynamic_pointer_cast<KUTabBarController>(other)) {
    auto zoom = std::make_shared<EDStoreZoomAnimationController>();
    zoom->setDuration(kEDStudyStoreZoomDuration);
    zoom->setPresenting(push);
    return zoom;
  }
  if (std::dynamic_pointer_cast<EDTeacherNotebookViewController>(other))
    return EDNotebookZoomAnimationController::make(
        {kNotebookZoomDuration, push, std::static_pointer_cast<EDNotebookZoomAnimationControllerDelegate>(self())});
  return nullptr;
}

// MARK: - The zoom's cover

UIViewPtr EDStudyViewController::coverViewForNotebookZoom(const UIViewControllerPtr &from,
                                                          const UIViewControllerPtr &to) {
  const UIViewControllerPtr me = self();
  if (from != me && to != me) return nullptr;
  const auto notebook = std::dynamic_pointer_cast<EDNotebookViewController>(from == me ? to : from);
  const auto course = notebook ? notebook->course() : nullptr;
  const UIViewPtr cover = cellSnapshotViewForEDBaseCourse(course);
  if (cover) cover->setFrame(cellFrameForEDBaseCourse(course));
  return cover;
}

CGRect EDStudyViewController::sourceBoundingFrameForNotebookZoom(const UIViewControllerPtr &from,
                                                                 const UIViewControllerPtr &to) {
  const UIViewControllerPtr me = self();
  if (from != me && to != me) return CGRectMake(300, 300, 50, 50);
  const auto notebook = std::dynamic_pointer_cast<EDNotebookViewController>(from == me ? to : from);
  const auto course = notebook ? notebook->course() : nullptr;
  CGRect frame = cellFrameForEDBaseCourse(course);
  if (course && course->isCollection()) frame.size.width *= 0.88;
  return frame;
}

void EDStudyViewController::scrollCourseToVisible(const std::shared_ptr<EDBaseCourse> &course) {
  const auto library = course ? libraryViewController() : nullptr;
  const auto top = library ? library->topViewController() : nullptr;
  if (top && !top->isBookFullyVisible(course)) top->scrollToMakeObjectVisible(course);
}

CGRect EDStudyViewController::cellFrameForEDBaseCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto library = course ? libraryViewController() : nullptr;
  const auto top = library ? library->topViewController() : nullptr;
  if (!top) return CGRectZero;
  return top->view()->convertRectToView(top->coverRectForObject(course), view());
}

CGRect EDStudyViewController::cellFrameForLMRCourse(const QString &externalID) {
  if (externalID.isNull()) return CGRectZero;
  const CGRect frame = view()->frame();
  return CGRectMake(CGRectGetMidX(frame), CGRectGetMidY(frame), 17, 14);
}

UIViewPtr EDStudyViewController::cellSnapshotViewForEDBaseCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto library = course ? libraryViewController() : nullptr;
  if (!library) return nullptr;
  const CGRect rect = cellFrameForEDBaseCourse(course);
  if (library->topViewController() && library->topViewController() == library->shelf()) {
    // A fresh cell, so the picture has the cover as the shelf draws it without the cell's state.
    const auto cell = EDCourseShelfCell::make(rect);
    const auto data = EDCourseCellData::cellDataWithCourse(course);
    data->setUnviewedPostsCount(0);
    cell->setData(data);
    UIImagePtr cover =
        library->coverCache() ? library->coverCache()->shelfCoverForCourseID(course->courseID()) : nullptr;
    if (!cover) {
      std::uint32_t binder = 0;
      cover = EDCourseCoverGenerator::createCoverWithImage(
          UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf")), 0, course->isCollection(), &binder);
      course->setBinderColorHex(binder);
    }
    cell->imageView()->setImage(cover);
    cell->setOpaque(false);
    cell->layoutIfNeeded();
    return std::make_shared<UIImageView>(QV::imageSnapshot(cell));
  }
  UIImagePtr cover = library->list() ? library->list()->coverImageForObject(course) : nullptr;
  if (!cover) cover = UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf"));
  return std::make_shared<UIImageView>(cover);
}

UIViewPtr EDStudyViewController::cellSnapshotViewForLMRCourse(const QString &) { return nullptr; }
