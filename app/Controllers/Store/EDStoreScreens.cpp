#include "Controllers/Store/EDStoreScreens.h"

#include "Controllers/Store/KUViewController+EDAdditions.h"
#include "Shell/Root/EDRootStoreScreens.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<std::shared_ptr<EDStoreScreens>()> &EDStoreScreens_hook() {
  static QVRegisteredHook<std::shared_ptr<EDStoreScreens>()> hook(
      QStringLiteral("Store pages: no screens registered; the page's request to change screens does nothing"));
  return hook;
}
} // namespace

std::shared_ptr<EDStoreScreens> EDStoreScreens::shared() {
  const auto screens = EDStoreScreens_hook().get();
  return screens ? screens() : nullptr;
}

void EDStoreScreens::setShared(std::function<std::shared_ptr<EDStoreScreens>()> screens) {
  EDStoreScreens_hook().set(std::move(screens));
}

void EDStoreScreens::install() {
  static const std::shared_ptr<EDStoreScreens> screens = std::make_shared<EDRootStoreScreens>();
  setShared([] { return screens; });
  ED::installStoreViewControllerAdditions();
}
