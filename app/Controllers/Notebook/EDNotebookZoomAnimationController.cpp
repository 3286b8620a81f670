#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<UIViewControllerAnimatedTransitioningPtr(const EDNotebookZoomAnimationController::Settings &)> &
EDNotebookZoomAnimationController_maker() {
  static QVRegisteredHook<UIViewControllerAnimatedTransitioningPtr(const EDNotebookZoomAnimationController::Settings &)>
      hook(QStringLiteral("Notebook zoom: no cover zoom registered; notebooks slide in"));
  return hook;
}
} // namespace

UIViewControllerAnimatedTransitioningPtr EDNotebookZoomAnimationController::make(const Settings &settings) {
  const Maker maker = EDNotebookZoomAnimationController_maker().get();
  return maker ? maker(settings) : nullptr;
}

void EDNotebookZoomAnimationController::setMaker(Maker maker) {
  EDNotebookZoomAnimationController_maker().set(std::move(maker));
}
