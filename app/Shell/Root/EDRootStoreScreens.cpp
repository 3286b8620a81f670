#include "Shell/Root/EDRootStoreScreens.h"

#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Store/EDStoreAVPlayer.h"
#include "Controllers/Store/EDStoreController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"

// The store's own way out: the sender's flag is not used, the library comes back animated.
void EDRootStoreScreens::showLibrary(bool) {
  if (const auto root = EDRootViewController::sharedInstance())
    if (const auto study = root->studyViewController()) study->storeController()->showLibrary();
}

void EDRootStoreScreens::enrollInACourse() {
  if (const auto root = EDRootViewController::sharedInstance())
    if (const auto study = root->studyViewController())
      if (const auto library = study->libraryViewController()) library->enrollInACourse();
}

void EDRootStoreScreens::presentPreviewPlayer(const NSURL &url) {
  const auto root = EDRootViewController::sharedInstance();
  if (!root) return;
  auto player = std::make_shared<EDStoreAVPlayer>(url);
  player->moviePlayer()->setAllowsRelaycast(true);
  root->presentViewControllerAnimatedCompletion(player, true);
}
