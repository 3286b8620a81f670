#include "Controllers/Notes/EDNotesViewControllerHelper.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDNotesViewControllerHelperPtr()> &EDNotesViewControllerHelper_maker() {
  static QVRegisteredHook<EDNotesViewControllerHelperPtr()> hook(
      QStringLiteral("Notes: no phone notes helper registered; the Notes stack has no companion"));
  return hook;
}
} // namespace

EDNotesViewControllerHelperPtr EDNotesViewControllerHelper::make() {
  const Maker maker = EDNotesViewControllerHelper_maker().get();
  return maker ? maker() : nullptr;
}

void EDNotesViewControllerHelper::setMaker(Maker maker) { EDNotesViewControllerHelper_maker().set(std::move(maker)); }
