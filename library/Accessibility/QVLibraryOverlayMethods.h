#pragma once
// The methods of the library's overlays, by overlay: what each grafts onto its target (named in
// the table) when the installer installs it. Targets never refer to these.

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIAccessibility.h"

#include <QString>

#include <vector>

inline constexpr UIAccessibilityTraits QVAccessibilityTraitNoteWindow = 1ULL << 45;
inline constexpr UIAccessibilityTraits QVAccessibilityTraitHighlightMenuButton = 1ULL << 52;
inline constexpr UIAccessibilityNotifications QVAccessibilityFocusNotification = 1020;
inline const QString QVAXDismissPopupNotification = QStringLiteral("QVAXDismissPopupNotification");

namespace QV::accessibility {

struct LibraryOverlay {
  const char *overlayName;
  const char *targetName;
  std::vector<NSOverlayMethod> (*methods)();
};

// The library's overlays, in install order.
const std::vector<LibraryOverlay> &libraryOverlays();

} // namespace QV::accessibility
