#include "StoreUI/KUWebViewController.h"

#include "StoreUI/KUClientController.h"

namespace {
std::shared_ptr<KUScriptInterface> KUWebViewController_interface() {
  const auto client = KUClientController::sharedController();
  auto interface = client ? client->newScriptInterface() : nullptr;
  return interface ? interface : std::make_shared<KUScriptInterface>();
}
} // namespace

KUWebViewController::KUWebViewController() : KUWebPageViewController(KUWebViewController_interface()) {}

void KUWebViewController::showStorePage(const KUStorePagePtr &page) {
  if (page) loadPage(page->HTML(), page->URL());
}
