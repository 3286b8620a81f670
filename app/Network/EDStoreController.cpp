#include "Network/EDStoreController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDStoreControllerPtr()> &EDStoreController_maker() {
  static QVRegisteredHook<EDStoreControllerPtr()> hook(
      QStringLiteral("Store: no store pages registered; the store inside the application does not open"));
  return hook;
}
QVRegisteredHook<UIViewControllerAnimatedTransitioningPtr(double, bool)> &EDStoreZoomAnimationController_maker() {
  static QVRegisteredHook<UIViewControllerAnimatedTransitioningPtr(double, bool)> hook(
      QStringLiteral("Store: no store zoom registered; the store slides in"));
  return hook;
}
} // namespace

EDStoreControllerPtr EDStoreController::make() {
  const Maker maker = EDStoreController_maker().get();
  return maker ? maker() : nullptr;
}
void EDStoreController::setMaker(Maker maker) { EDStoreController_maker().set(std::move(maker)); }

UIViewControllerAnimatedTransitioningPtr EDStoreZoomAnimationController::make(double duration, bool presenting) {
  const Maker maker = EDStoreZoomAnimationController_maker().get();
  return maker ? maker(duration, presenting) : nullptr;
}
void EDStoreZoomAnimationController::setMaker(Maker maker) {
  EDStoreZoomAnimationController_maker().set(std::move(maker));
}
