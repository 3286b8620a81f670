#include "Controllers/Search/EDCourseShareController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDCourseShareControllerPtr()> &EDCourseShareController_maker() {
  static QVRegisteredHook<EDCourseShareControllerPtr()> hook(
      QStringLiteral("Course share: no share controller registered; no share item is shown"));
  return hook;
}
} // namespace

EDCourseShareControllerPtr EDCourseShareController::make() {
  const Maker maker = EDCourseShareController_maker().get();
  return maker ? maker() : nullptr;
}

void EDCourseShareController::setMaker(Maker maker) { EDCourseShareController_maker().set(std::move(maker)); }
