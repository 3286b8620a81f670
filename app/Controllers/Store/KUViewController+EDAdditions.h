#pragma once
// The application's additions to the store's base controller: no store controller forwards
// appearance and rotation to its children by itself (the pages that hold others forward by hand),
// and a store page can close the overlays over its store.

#include "StoreUI/KUViewController.h"

namespace ED {
// Grafts the forwarding answer (NO) onto every store controller; installing again changes
// nothing. The launch and the store controller install it.
void installStoreViewControllerAdditions();

// closeOverlays: — only for a controller on a navigation stack with an overlay background over
// it: dismisses, without animation, every overlay of the background, the selected one only when
// `all` is YES.
void closeOverlays(const KUViewControllerPtr &controller, bool all);
// closeSecondaryOverlays — every overlay but the selected one.
void closeSecondaryOverlays(const KUViewControllerPtr &controller);
} // namespace ED
