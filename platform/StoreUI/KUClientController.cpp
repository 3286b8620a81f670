#include "StoreUI/KUClientController.h"

#include <mutex>

namespace {
std::mutex KUClientController_lock;
std::shared_ptr<KUClientController> KUClientController_shared;
} // namespace

std::shared_ptr<KUClientController> KUClientController::sharedController() {
  std::lock_guard lock(KUClientController_lock);
  return KUClientController_shared;
}

void KUClientController::setSharedController(const std::shared_ptr<KUClientController> &controller) {
  std::lock_guard lock(KUClientController_lock);
  KUClientController_shared = controller;
}

std::shared_ptr<KUScriptInterface> KUClientController::newScriptInterface() {
  return std::make_shared<KUScriptInterface>();
}

KUViewControllerFactoryPtr KUClientController::viewControllerFactory() const {
  static const auto fallback = std::make_shared<KUViewControllerFactory>();
  return m_factory ? m_factory : fallback;
}
