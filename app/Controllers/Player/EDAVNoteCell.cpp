#include "Controllers/Player/EDAVNoteCell.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDAVNoteCell::Registration()> &EDAVNoteCell_hook() {
  static QVRegisteredHook<EDAVNoteCell::Registration()> hook(
      QStringLiteral("Notes: no audio/video note row registered; an audio/video note draws as a course note"));
  return hook;
}
} // namespace

void EDAVNoteCell::setRegistration(Registration registration) {
  if (!registration.cellClass) {
    EDAVNoteCell_hook().set({});
    return;
  }
  EDAVNoteCell_hook().set([registration] { return registration; });
}

EDAVNoteCell::Registration EDAVNoteCell::registeredClass() {
  const auto registered = EDAVNoteCell_hook().get();
  return registered ? registered() : Registration{};
}
