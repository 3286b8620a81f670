// The study screen's notepad beside the library (live posts, unread count, update time) and the
// popup cards: a post's index card and a material's info popover.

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
#include "Controllers/Posts/EDUserPostsViewController.h"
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

// MARK: - The notepad

void EDStudyViewController::setNotepadContentType(int type) {
  if (type == m_notepadContentType) return;
  m_notepadContentType = type;
  switchNotepadContentViewControllerWithType(type);
}

const std::shared_ptr<EDUserPostsViewController> &EDStudyViewController::userPostsViewController() {
  if (!m_userPostsViewController) {
    m_userPostsViewController = EDUserPostsViewController::make();
    m_userPostsViewController->setPostDelegate(
        std::static_pointer_cast<EDUserListViewControllerDelegate>(
            std::static_pointer_cast<EDStudyViewController>(shared_from_this())));
  }
  return m_userPostsViewController;
}

const std::shared_ptr<EDUserAssignmentsViewController> &EDStudyViewController::userAssignmentsViewController() {
  if (!m_userAssignmentsViewController) {
    m_userAssignmentsViewController = EDUserAssignmentsViewController::make();
    m_userAssignmentsViewController->setPostDelegate(
        std::static_pointer_cast<EDUserListViewControllerDelegate>(
            std::static_pointer_cast<EDStudyViewController>(shared_from_this())));
  }
  return m_userAssignmentsViewController;
}

void EDStudyViewController::switchNotepadContentViewControllerWithType(int type) {
  if (!m_notepadView) return;
  const UIViewPtr content = m_notepadView->contentView();
  if (!content) return;
  const std::shared_ptr<EDUserListViewController> shown =
      type == 1 ? std::static_pointer_cast<EDUserListViewController>(userAssignmentsViewController())
                : std::static_pointer_cast<EDUserListViewController>(userPostsViewController());
  const std::shared_ptr<EDUserListViewController> hidden =
      type == 1 ? std::static_pointer_cast<EDUserListViewController>(m_userPostsViewController)
                : std::static_pointer_cast<EDUserListViewController>(m_userAssignmentsViewController);
  if (hidden && hidden->isViewLoaded()) hidden->view()->removeFromSuperview();
  const UIViewPtr list = shown->view();
  list->setFrame(content->bounds());
  content->addSubview(list);
  shown->viewWillAppear(false);
}

void EDStudyViewController::didSelectPostFromRectWithController(const EDPostDataSourcePtr &source, const CGRect &rect,
                                                                EDUserListViewController *) {
  const auto post = std::dynamic_pointer_cast<EDPost>(source);
  if (!post) return;
  if (!post->isRead()) {
    post->setRead(true);
    post->saveChanges();
  }
  const auto course = post->course();
  if (const auto manager = EDMaterialManager::sharedInstance(); manager && course)
    for (const auto &material : course->materials()) manager->refreshStoreMetadataForMaterial(material->objectID());
  if (QVDeviceIsPadIdiom()) {
    presentPostCard(post, rect);
    return;
  }
  if (m_notepadViewController && m_notepadViewController->presentingViewController())
    m_notepadViewController->dismissViewControllerAnimatedCompletion(true);
  if (course) openCourseFromCellToPost(course, nullptr, post);
}

void EDStudyViewController::refreshNotepadUnreadCount() {
  if (!isViewLoaded() || !m_notepadView) return;
  const auto label = m_notepadView->unreadLabel();
  if (!label) return;
  const auto library = EDCourseLibrary::sharedInstance();
  if (library && library->hasUnreadLivePost()) {
    const quint32 count = library->unreadLivePostCount();
    label->setText(count < 2 ? NSLocalizedString(QStringLiteral("1 Unread"))
                             : NSLocalizedString(QStringLiteral("%@ Unread"))
                                   .replace(QStringLiteral("%@"), QVLocalizedStringFromInteger(NSInteger(count))));
    label->setHidden(false);
  } else {
    label->setHidden(true);
  }
  if (const auto footer = m_notepadView->footerView()) footer->setNeedsLayout();
}

void EDStudyViewController::refreshNotepadUpdateTime() {
  if (isViewLoaded() && m_notepadView) m_notepadView->updateLastRefreshTime();
}

void EDStudyViewController::notepadSegmentChangeAction(const UIViewPtr &sender) {
  dismissIndexCardPopover();
  if (const auto segments = std::dynamic_pointer_cast<UISegmentedControl>(sender))
    setNotepadContentType(int(segments->selectedSegmentIndex()));
}

void EDStudyViewController::notepadCloseAction(const UIViewPtr &) {
  m_notepadViewController->dismissViewControllerAnimatedCompletion(true);
}

void EDStudyViewController::libraryViewControllerNotepadButtonTapped(const std::shared_ptr<EDLibraryViewController> &) {
  if (!QVDeviceIsPadIdiom()) presentViewControllerAnimatedCompletion(m_notepadViewController, true);
}

void EDStudyViewController::onLibraryHasLivePostChange() {
  if (!isViewLoaded()) return;
  const UIInterfaceOrientation orientation = statusBarOrientation();
  const bool could = libraryHasLivePost() && (!QVDeviceIsPadIdiom() || UIInterfaceOrientationIsLandscape(orientation));
  if (could != m_canDisplayNotepad) layoutForOrientation(orientation);
}

void EDStudyViewController::onLibraryHasUnreadLivePostChange() { refreshNotepadUnreadCount(); }

void EDStudyViewController::didSubscribeNewCourse() {
  if (const auto library = libraryViewController()) library->scrollToTop();
  dismissIndexCardPopover();
}

// MARK: - The post card and the material card

void EDStudyViewController::dismissIndexCardPopover() {
  if (m_indexCardController && m_indexCardController->popup())
    m_indexCardController->dismissPopupViewControllerAnimated(true);
}

CGRect EDStudyViewController::indexCardFrame() {
  CGPoint centre = CGPointMake(CGRectGetMidX(view()->bounds()), CGRectGetMidY(view()->bounds()));
  if (m_libraryNavigationController && m_libraryNavigationController->isViewLoaded()) {
    const UIViewPtr &library = m_libraryNavigationController->view();
    if (const auto parent = library->superview()) centre = view()->convertPointFromView(library->center(), parent);
  }
  return CGRectMake(std::round(centre.x - kPostCardWidth / 2), std::round(centre.y - kPostCardHeight / 2),
                    kPostCardWidth, kPostCardHeight);
}

void EDStudyViewController::presentPostCard(const std::shared_ptr<EDPost> &post, const CGRect &fromRect) {
  const auto shown = std::dynamic_pointer_cast<EDPostPopupViewController>(m_indexCardController->popup());
  const bool samePost = shown && shown->post() == post;
  dismissIndexCardPopover();
  if (samePost) return;
  auto card = EDPostPopupViewController::make(false);
  card->setPost(post);
  card->setDelegate(std::static_pointer_cast<EDPostPopupViewControllerDelegate>(self()));
  m_indexCardStartingFrame = CGRectIsEmpty(fromRect) ? indexCardFrame() : fromRect;
  m_indexCardController->presentPopupViewControllerParentDimmedViewAnimated(card, self(), view(), true);
}

void EDStudyViewController::popupViewControllerTappedPost(EDPostPopupViewController *, const std::shared_ptr<EDPost> &post) {
  dismissIndexCardPopover();
  if (const auto course = post ? post->course() : nullptr) openCourseFromCellToPost(course, nullptr, post);
}

// The lists the card came from hear it go, with its post.
void EDStudyViewController::popupControllerWillDismissPopup(QVPopupController &presenter) {
  const auto card = std::dynamic_pointer_cast<EDPostPopupViewController>(presenter.popup());
  if (!card) return;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      QStringLiteral("postPopupDismissed"), NSNotificationObject(),
      {{QStringLiteral("post"), QVariant::fromValue(NSManagedObjectPtr(card->post()))}});
}

void EDStudyViewController::animatePresent(QVPopupController &, const UIViewPtr &view) {
  if (!view) return;
  view->setAlpha(1);
  view->setFrame(indexCardFrame());
  view->layoutIfNeeded();
}

void EDStudyViewController::animateDismiss(QVPopupController &, const UIViewPtr &view) {
  if (!view) return;
  view->setAlpha(0);
  view->setFrame(m_indexCardStartingFrame);
  view->layoutIfNeeded();
}

void EDStudyViewController::presentInfoPopoverFromCellWithButton(const UIViewPtr &cell,
                                                                 const std::shared_ptr<UIButton> &button) {
  const auto row = std::dynamic_pointer_cast<EDMaterialCell>(cell);
  if (!row || !row->material()) return;
  const auto self = std::static_pointer_cast<EDStudyViewController>(shared_from_this());
  m_infoPopover.presentFromCell(row->material(), cell, button,
                                std::static_pointer_cast<EDMaterialInfoViewDelegate>(self),
                                std::static_pointer_cast<UIPopoverControllerDelegate>(self));
}

void EDStudyViewController::dismissInfoPopover() { m_infoPopover.dismiss(true); }

void EDStudyViewController::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &) { m_infoPopover.drop(); }

void EDStudyViewController::materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) {
  m_infoPopover.dismiss(true);
  if (const auto material = view->material()) EDRootViewController::sharedInstance()->presentStoreSheet(material);
}

void EDStudyViewController::materialInfoViewMarkAsWatched(EDMaterialInfoView *view) {
  EDMaterialManager::sharedInstance()->markAsWatched(view->material());
}

void EDStudyViewController::materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) {
  EDMaterialManager::sharedInstance()->markAsUnwatched(view->material());
}

void EDStudyViewController::materialInfoViewDownloadMaterial(EDMaterialInfoView *view) {
  m_infoPopover.dismiss(true);
  if (const auto material = view->material())
    EDMaterialDownloader::sharedInstance()->addDownloadWithMaterial(material, false);
}

bool EDStudyViewController::materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) {
  const auto material = view->material();
  if (!material) return false;
  const auto course = material->course();
  EDMaterialManager::sharedInstance()->deleteMaterialFromDevice(material);
  if (course && course->objectID())
    if (const auto library = EDCourseLibrary::sharedInstance())
      library->autoRemoveEmptyCoursesInSet({course->objectID()});
  return true;
}

void EDStudyViewController::didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) {
  m_infoPopover.dismiss(true);
  if (material) EDRootViewController::sharedInstance()->presentMaterial(material);
}
