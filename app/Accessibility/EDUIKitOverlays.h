#pragma once
// The application's overlays of platform views and of its shared UI kit. Most wait for a tag or an
// identifier a screen's overlay sets and otherwise leave the platform's answers alone. Targets
// never refer to these.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDUILabelAccessibility_super : public QVAccessibilitySafeCategory {};
class EDUILabelAccessibility : public EDUILabelAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDUIButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDUIButtonAccessibility : public EDUIButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDUIImageViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDUIImageViewAccessibility : public EDUIImageViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDUITextViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDUITextViewAccessibility : public EDUITextViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDUINavigationBarAccessibility_super : public QVAccessibilitySafeCategory {};
class EDUINavigationBarAccessibility : public EDUINavigationBarAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDNSObjectAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNSObjectAccessibility : public EDNSObjectAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDThemeNotebookAccessibility_super : public QVAccessibilitySafeCategory {};
class EDThemeNotebookAccessibility : public EDThemeNotebookAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDTableViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDTableViewAccessibility : public EDTableViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDTableSectionHeaderViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDTableSectionHeaderViewAccessibility : public EDTableSectionHeaderViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDMoreViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDMoreViewAccessibility : public EDMoreViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDBackgroundedLabelAccessibility_super : public QVAccessibilitySafeCategory {};
class EDBackgroundedLabelAccessibility : public EDBackgroundedLabelAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDCellButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCellButtonAccessibility : public EDCellButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDCellSimpleBubbleAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCellSimpleBubbleAccessibility : public EDCellSimpleBubbleAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDCellSimpleIconAccessibility_super : public QVAccessibilitySafeCategory {};
class EDCellSimpleIconAccessibility : public EDCellSimpleIconAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDDateViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDDateViewAccessibility : public EDDateViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAvatarViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAvatarViewAccessibility : public EDAvatarViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class QVExpandingCoreTextViewAccessibility_super : public QVAccessibilitySafeCategory {};
class QVExpandingCoreTextViewAccessibility : public QVExpandingCoreTextViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};
