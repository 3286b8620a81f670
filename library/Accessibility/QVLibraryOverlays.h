#pragma once
// The library's overlays of its views, popovers, grids, controls and annotation editors, each a
// pair named after its target; the installer grafts them in its list's order. Targets never refer
// to these.

#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "UIKit/UIAccessibility.h"

#include <QString>

// Private values the reader knows: the note window's traits, the highlight menu's buttons, and the
// request to move the reader to an element.
inline constexpr UIAccessibilityTraits QVAccessibilityTraitNoteWindow = 1ULL << 45;
inline constexpr UIAccessibilityTraits QVAccessibilityTraitHighlightMenuButton = 1ULL << 52;
inline constexpr UIAccessibilityNotifications QVAccessibilityFocusNotification = 1020;
// Posted when escape reaches a popover view or an index card: every live pop-up and popover closes.
inline const QString QVAXDismissPopupNotification = QStringLiteral("QVAXDismissPopupNotification");

class QVUIViewAccessibility_super : public QVAccessibilitySafeCategory {};
class QVUIViewAccessibility : public QVUIViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVAccessibilityLabelAccessibility_super : public QVAccessibilitySafeCategory {};
class QVAccessibilityLabelAccessibility : public QVAccessibilityLabelAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVExpandingLabelAccessibility_super : public QVAccessibilitySafeCategory {};
class QVExpandingLabelAccessibility : public QVExpandingLabelAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVNowPlayingBackButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class QVNowPlayingBackButtonAccessibility : public QVNowPlayingBackButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVGridViewCellAccessibility_super : public QVAccessibilitySafeCategory {};
class QVGridViewCellAccessibility : public QVGridViewCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class QVViewControllerAccessibility : public QVViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVGridViewAccessibility_super : public QVAccessibilitySafeCategory {};
class QVGridViewAccessibility : public QVGridViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVPopupControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class QVPopupControllerAccessibility : public QVPopupControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVFlipViewTransitionAccessibility_super : public QVAccessibilitySafeCategory {};
class QVFlipViewTransitionAccessibility : public QVFlipViewTransitionAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVPopoverControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class QVPopoverControllerAccessibility : public QVPopoverControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVPopoverViewAccessibility_super : public QVAccessibilitySafeCategory {};
class QVPopoverViewAccessibility : public QVPopoverViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class AENoteEditorControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class AENoteEditorControllerAccessibility : public AENoteEditorControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class AEAnnotationPopoverViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class AEAnnotationPopoverViewControllerAccessibility : public AEAnnotationPopoverViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class AEHighlightColorEditorControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class AEHighlightColorEditorControllerAccessibility : public AEHighlightColorEditorControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

// Makes each added margin note's layer a button that speaks the note.
class AEMarginNotesControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class AEMarginNotesControllerAccessibility : public AEMarginNotesControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

// What a host of margin notes may give as the container of their layers' elements.
class AEMarginNotesControllerAccessibilityDelegate {
public:
  virtual ~AEMarginNotesControllerAccessibilityDelegate() = default;
  virtual UIAccessibilityPtr accessibilityContainerForMarginNoteLayersInMarginNotesController(NSObject &controller) = 0;
};
// The margin notes controller's delegate, held weakly (an object that also answers the protocol);
// null when none was set or it is gone.
NSObjectPtr qvaxAccessibilityDelegate(const NSObject &marginNotesController);
void qvaxSetAccessibilityDelegate(NSObject &marginNotesController, const NSObjectPtr &delegate);

class AEHighlightedTextLabelAccessibility_super : public QVAccessibilitySafeCategory {};
class AEHighlightedTextLabelAccessibility : public AEHighlightedTextLabelAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVSkipBackButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class QVSkipBackButtonAccessibility : public QVSkipBackButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVSearchFieldAccessibility_super : public QVAccessibilitySafeCategory {};
class QVSearchFieldAccessibility : public QVSearchFieldAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVRadialProgressButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class QVRadialProgressButtonAccessibility : public QVRadialProgressButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};
