/*
 * Declares a family of overlay types with one shape: an empty _super class derived from
 * QVAccessibilitySafeCategory, and the overlay derived from that, whose only declared member is a
 * static _initializeSafeCategory. Neither type adds data members, so nothing here holds state for
 * a shelf, row or view. Control enters an overlay through its static function, which takes no
 * arguments and returns nothing, so a caller gets no result to check. No type here derives from
 * another overlay's pair, so the pairs can be reordered or added to freely.
 */
#pragma once
// The application's overlays of the course library (shelf, list, the library screen) and of
// materials (rows, info card, footer, settings, header, progress). A material row speaks one
// composed label and announces a finished download. Targets never refer to these.

#include "Accessibility/QVAccessibilitySafeCategory.h"

// The empty layer gives the overlay a direct base of its own; the pairs in this header share
// nothing but QVAccessibilitySafeCategory above it.
class EDCourseShelfCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCourseShelfCellAccessibility : public EDCourseShelfCellAccessibility_super {
public:
  // Static, so it runs without an overlay object. It has to stay public, since class members are
  // private by default and code outside the class could not call it.
  static void _initializeSafeCategory();
};

class EDCourseCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCourseCellAccessibility : public EDCourseCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDLibraryViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDLibraryViewControllerAccessibility : public EDLibraryViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

// A separate pair from the EDLibraryViewController one above. The names differ only in their
// prefix and both offer the same function, so naming the wrong one still compiles.
class QVLibraryViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class QVLibraryViewControllerAccessibility : public QVLibraryViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDEmptyBookshelfButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDEmptyBookshelfButtonAccessibility : public EDEmptyBookshelfButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMaterialAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMaterialAccessibility : public EDMaterialAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMaterialCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMaterialCellAccessibility : public EDMaterialCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMaterialInfoViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMaterialInfoViewAccessibility : public EDMaterialInfoViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMetadataViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMetadataViewAccessibility : public EDMetadataViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMaterialTableFooterAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMaterialTableFooterAccessibility : public EDMaterialTableFooterAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMaterialsSettingsViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMaterialsSettingsViewAccessibility : public EDMaterialsSettingsViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDLegacyMaterialTableHeaderViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDLegacyMaterialTableHeaderViewAccessibility : public EDLegacyMaterialTableHeaderViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDRadialProgressAccessibility_super : public QVAccessibilitySafeCategory {};
class EDRadialProgressAccessibility : public EDRadialProgressAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMarkAsViewedButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMarkAsViewedButtonAccessibility : public EDMarkAsViewedButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};
