#pragma once
// A bookshelf cell speaks its binder's subtitle and, when it has one, its new-items badge.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDCourseShelfCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCourseShelfCellAccessibility : public EDCourseShelfCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};
