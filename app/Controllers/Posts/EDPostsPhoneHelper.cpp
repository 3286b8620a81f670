/*
 * Pushes a material's detail onto the phone's navigation stack with this object as its delegate,
 * then turns the actions taken there into calls on the root screen, the downloader, the material
 * manager and the course library. The content container is held weakly and locked on each use, so
 * a screen change that arrives after it is gone does nothing. The view's messages read its
 * material at the moment of the call, and nothing is remembered between them.
 */
#include "EDPostsPhoneHelper.h"

#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

void EDPostsPhoneHelper::presentInfoForMaterial(const std::shared_ptr<EDMaterial> &material) {
  const auto navigation = navController();
  if (!material || !navigation) return;
  auto detail = std::make_shared<EDMaterialDetailViewController>();
  detail->setMaterial(material);
  // Two casts are needed: shared_from_this gives a pointer to a base class, and the delegate
  // interface can only be reached from the concrete class that inherits both.
  detail->setDetailDelegate(
      std::static_pointer_cast<EDMaterialInfoViewDelegate>(std::static_pointer_cast<EDPostsPhoneHelper>(shared_from_this())));
  navigation->pushViewControllerAnimated(detail, true);
}

void EDPostsPhoneHelper::willShowViewController(const UIViewControllerPtr &viewController, bool animated) {
  const auto container = postsController();
  const auto navigation = navController();
  if (container && navigation) container->willShowViewControllerAnimated(navigation, viewController, animated);
}

// A material that is neither viewable nor able to start a download now is left alone, with no
// message to the user.
void EDPostsPhoneHelper::didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return;
  const auto root = EDRootViewController::sharedInstance();
  if (material->isViewable()) {
    if (root) root->presentMaterial(material);
  } else if (material->isDownloadable() && material->canInitiateDownload()) {
    // Not an automatic download: the user asked for it, and it opens at once.
    EDMaterialDownloader::sharedInstance()->addDownloadWithMaterial(material, false);
    if (root) root->presentMaterial(material);
  }
}

bool EDPostsPhoneHelper::materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) {
  const auto material = view ? view->material() : nullptr;
  if (!material) return false;
  // Read before the deletion, so that finding the course does not depend on what the material
  // still holds afterwards.
  const auto course = material->course();
  EDMaterialManager::sharedInstance()->deleteMaterialFromDevice(material);
  if (course && course->objectID())
    if (const auto library = EDCourseLibrary::sharedInstance()) library->autoRemoveEmptyCoursesInSet({course->objectID()});
  return true;
}

void EDPostsPhoneHelper::materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) {
  const auto material = view ? view->material() : nullptr;
  if (const auto root = EDRootViewController::sharedInstance(); material && root) root->presentStoreSheet(material);
}

void EDPostsPhoneHelper::materialInfoViewMarkAsWatched(EDMaterialInfoView *view) {
  if (view) EDMaterialManager::sharedInstance()->markAsWatched(view->material());
}

void EDPostsPhoneHelper::materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) {
  if (view) EDMaterialManager::sharedInstance()->markAsUnwatched(view->material());
}
