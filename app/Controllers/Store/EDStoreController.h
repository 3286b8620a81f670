#pragma once
// The application's store client: the store's search page and plain screens by section type, the
// bag keys of its search, the exit button that returns to the library, the script interface of
// its pages, and whether a swipe dismisses its overlays.

#include "StoreUI/KUClientApplicationController.h"

class EDStoreController : public KUClientApplicationController {
public:
  // init — the client identifier "Lumora".
  EDStoreController();
  explicit EDStoreController(const QString &clientIdentifier);

  // The running store client when it is this application's (KUClientController's shared one).
  static std::shared_ptr<EDStoreController> sharedController();

  const UIViewControllerPtr &currentStoreController() const { return m_currentStoreController; }
  bool disableSwipeDismissOverlayGesture() const { return m_disableSwipeDismiss; }
  void setDisableSwipeDismissOverlayGesture(bool disable) { m_disableSwipeDismiss = disable; }

  void preFlipToLibraryActions();
  // showLibrary: — the root presents the library, animated.
  void showLibrary();
  void exitStoreWithReason(NSInteger reason) override;
  std::shared_ptr<KUScriptInterface> newScriptInterface() override;
  bool presentOverlayBackgroundViewController(const std::shared_ptr<KUOverlayBackgroundViewController> &background) override;
  UIViewControllerPtr rootViewControllerForSection(const KUTabBarControllerPtr &tabBarController,
                                                   const KUStoreSectionPtr &section) override;
  UIViewControllerPtr viewControllerForContext(const KUTabBarControllerPtr &tabBarController,
                                               const KUArchivableContextPtr &context) override;

private:
  UIViewControllerPtr m_currentStoreController;
  bool m_disableSwipeDismiss = false;
};
using EDStoreControllerPtr = std::shared_ptr<EDStoreController>;
