#include "Controllers/Posts/EDNotepadView.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDNotepadViewPtr(const CGRect &)> &EDNotepadView_maker() {
  static QVRegisteredHook<EDNotepadViewPtr(const CGRect &)> hook(
      QStringLiteral("Notepad: no notepad pane registered; the notepad stays empty"));
  return hook;
}
} // namespace

EDNotepadViewPtr EDNotepadView::make(const CGRect &frame) {
  const Maker maker = EDNotepadView_maker().get();
  return maker ? maker(frame) : nullptr;
}
void EDNotepadView::setMaker(Maker maker) { EDNotepadView_maker().set(std::move(maker)); }
