#pragma once
// The teacher screens' overlays: the dashboard rows and their count buttons, the avatar button,
// the course search row, the materials filter, the delete buttons of post and assignment rows,
// the info page's add row, the outline editor (its rows' grips, toolbar buttons and spoken
// reordering) and the media picker's grid.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDDashboardCourseCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDDashboardCourseCellAccessibility : public EDDashboardCourseCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDDashboardCellButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDDashboardCellButtonAccessibility : public EDDashboardCellButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDTeacherAvatarButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDTeacherAvatarButtonAccessibility : public EDTeacherAvatarButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDCoursesSearchTableViewCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCoursesSearchTableViewCellAccessibility : public EDCoursesSearchTableViewCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDTeacherMaterialsListViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDTeacherMaterialsListViewControllerAccessibility
    : public EDTeacherMaterialsListViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDPostReorderCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDPostReorderCellAccessibility : public EDPostReorderCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDPostEditorAssignmentCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDPostEditorAssignmentCellAccessibility : public EDPostEditorAssignmentCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDTeacherInfoPageViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDTeacherInfoPageViewControllerAccessibility : public EDTeacherInfoPageViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDInfoOutlineEditorCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDInfoOutlineEditorCellAccessibility : public EDInfoOutlineEditorCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDInfoOutlineEditorViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDInfoOutlineEditorViewControllerAccessibility : public EDInfoOutlineEditorViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMediaAssetPickerCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMediaAssetPickerCellAccessibility : public EDMediaAssetPickerCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

namespace ED::testing {
// The photos framework is loaded once per process; tests load it again after changing the device.
void resetPhotosFrameworkLoad();
} // namespace ED::testing
