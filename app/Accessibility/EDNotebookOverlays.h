#pragma once
// The application's overlays of the course notebook: the notebook and its pages, the phone's
// assignments pad, the index card and the mini month calendar, whose days speak one element each
// while the month has posts or assignments. Targets never refer to these.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDNotebookViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNotebookViewControllerAccessibility : public EDNotebookViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDNotebookPageViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNotebookPageViewControllerAccessibility : public EDNotebookPageViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDNotepadViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNotepadViewAccessibility : public EDNotepadViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDIndexCardViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDIndexCardViewAccessibility : public EDIndexCardViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDCalendarMiniMonthViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCalendarMiniMonthViewAccessibility : public EDCalendarMiniMonthViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDCalendarMiniMonthCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCalendarMiniMonthCellAccessibility : public EDCalendarMiniMonthCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};
