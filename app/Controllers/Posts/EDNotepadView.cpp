#include "Controllers/Posts/EDNotepadView.h"

#include "UIKit/UIButton.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Runtime/QVRegisteredHook.h"

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDNotepadView,
                 {"_doneButton", [](const EDNotepadView &o) { return const_cast<EDNotepadView &>(o).doneButton(); }});

namespace {
QVRegisteredHook<EDNotepadViewPtr(const CGRect &)> &EDNotepadView_maker() {
  static QVRegisteredHook<EDNotepadViewPtr(const CGRect &)> hook(
      QStringLiteral("Notepad: no notepad pane registered; the notepad stays empty"));
  return hook;
}
} // namespace

EDNotepadViewPtr EDNotepadView::make(const CGRect &frame) {
  const Maker maker = EDNotepadView_maker().get();
  auto view = maker ? maker(frame) : nullptr;
  // An overlay call site: the accessibility overlay labels the new pane's buttons after it.
  if (view) NSOverlayDispatch<void()>(*view, NS_SELECTOR("initWithFrame:"), [] {});
  return view;
}
void EDNotepadView::setMaker(Maker maker) { EDNotepadView_maker().set(std::move(maker)); }
