#include "Controllers/Notes/EDNotesBrowseViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDNotesBrowseViewControllerPtr()> &EDNotesBrowseViewController_maker() {
  static QVRegisteredHook<EDNotesBrowseViewControllerPtr()> hook(
      QStringLiteral("Notes: no notes list registered; the phone's Notes tab stays empty"));
  return hook;
}
} // namespace

EDNotesBrowseViewControllerPtr EDNotesBrowseViewController::make() {
  const Maker maker = EDNotesBrowseViewController_maker().get();
  return maker ? maker() : nullptr;
}

void EDNotesBrowseViewController::setMaker(Maker maker) { EDNotesBrowseViewController_maker().set(std::move(maker)); }
