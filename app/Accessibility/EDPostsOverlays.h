#pragma once
// The application's overlays of posts and assignments: the posts page's calendar/list switch, the
// post detail's focus on its bar after a push, post rows and views, the post drilldown, assignment
// rows with their check buttons, assignment widgets (check button, text, detail and accessory as
// elements of their own) and the expanded assignment rows. Targets never refer to these.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDPostsPageViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDPostsPageViewControllerAccessibility : public EDPostsPageViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDCoursePostsDetailViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCoursePostsDetailViewControllerAccessibility : public EDCoursePostsDetailViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDPostViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDPostViewAccessibility : public EDPostViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDPostCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDPostCellAccessibility : public EDPostCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDPostDrilldownViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDPostDrilldownViewAccessibility : public EDPostDrilldownViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAssignmentCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAssignmentCellAccessibility : public EDAssignmentCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAssignmentWidgetAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAssignmentWidgetAccessibility : public EDAssignmentWidgetAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAssignmentDetailedCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAssignmentDetailedCellAccessibility : public EDAssignmentDetailedCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};
