#pragma once
// The notes screens' overlays: spoken names of their bar buttons, note rows that hide an unlabelled
// e-book link and a book note's cover button, highlight rows that keep their own elements inside
// tables, and the note detail's body marked for the text view overlay.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDNotesPageViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNotesPageViewControllerAccessibility : public EDNotesPageViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDNotesViewControllerHelperAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNotesViewControllerHelperAccessibility : public EDNotesViewControllerHelperAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDNoteCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNoteCellAccessibility : public EDNoteCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDBaseBookNoteCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDBaseBookNoteCellAccessibility : public EDBaseBookNoteCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDHighlightNoteCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDHighlightNoteCellAccessibility : public EDHighlightNoteCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDNoteDrilldownViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNoteDrilldownViewControllerAccessibility : public EDNoteDrilldownViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};
