#include "Controllers/Store/EDStoreController.h"

#include "Controllers/Store/EDScriptInterface.h"
#include "Controllers/Store/EDStoreSearchViewController.h"
#include "Controllers/Store/KUViewController+EDAdditions.h"
#include "Shell/Root/EDRootViewController.h"

#include "Foundation/NSLocalizedString.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UISwipeGestureRecognizer.h"

EDStoreController::EDStoreController() : EDStoreController(QStringLiteral("Lumora")) {}

EDStoreController::EDStoreController(const QString &clientIdentifier) : KUClientApplicationController(clientIdentifier) {
  ED::installStoreViewControllerAdditions();
  setURLBagKeyForIdentifier(QStringLiteral("p2-lumora-searchHints"), KUURLBagKeySearchHints);
  setURLBagKeyForIdentifier(QStringLiteral("p2-lumora-search"), KUURLBagKeySearch);
  setExitStoreButtonTitle(NSLocalizedString(QStringLiteral("Library")));
}

std::shared_ptr<EDStoreController> EDStoreController::sharedController() {
  return std::dynamic_pointer_cast<EDStoreController>(KUClientController::sharedController());
}

void EDStoreController::preFlipToLibraryActions() { cancelAllOperations(); }

void EDStoreController::showLibrary() {
  preFlipToLibraryActions();
  if (const auto root = EDRootViewController::sharedInstance()) root->presentLibrary(true);
}

void EDStoreController::exitStoreWithReason(NSInteger) { showLibrary(); }

std::shared_ptr<KUScriptInterface> EDStoreController::newScriptInterface() {
  return std::make_shared<EDScriptInterface>();
}

bool EDStoreController::presentOverlayBackgroundViewController(
    const std::shared_ptr<KUOverlayBackgroundViewController> &background) {
  const bool result = KUClientApplicationController::presentOverlayBackgroundViewController(background);
  if (m_disableSwipeDismiss && background && background->isViewLoaded()) {
    const auto &view = background->view();
    const auto recognizers = view->gestureRecognizers();
    for (const auto &recognizer : recognizers) {
      const auto swipe = std::dynamic_pointer_cast<UISwipeGestureRecognizer>(recognizer);
      if (swipe && swipe->direction() == UISwipeGestureRecognizerDirectionRight) {
        view->removeGestureRecognizer(swipe);
        break;
      }
    }
  }
  return result;
}

UIViewControllerPtr EDStoreController::rootViewControllerForSection(const KUTabBarControllerPtr &,
                                                                    const KUStoreSectionPtr &section) {
  UIViewControllerPtr controller;
  if (section && section->type() == 1)
    controller = std::make_shared<EDStoreSearchViewController>(section);
  else if (section && section->type() == 2)
    controller = std::make_shared<KUViewController>(section);
  else
    controller = std::make_shared<KUStorePageViewController>(section);
  m_currentStoreController = controller;
  return controller;
}

UIViewControllerPtr EDStoreController::viewControllerForContext(const KUTabBarControllerPtr &,
                                                                const KUArchivableContextPtr &context) {
  if (!context) return nullptr;
  std::shared_ptr<KUViewController> controller =
      context->type() == 1 ? std::make_shared<KUStorePageViewController>() : context->copyViewController();
  if (controller) controller->restoreArchivableContext(context);
  m_currentStoreController = controller;
  return controller;
}
