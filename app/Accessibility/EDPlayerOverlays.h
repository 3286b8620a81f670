#pragma once
// The player's overlays: spoken names of its transport buttons, play state and speed, elapsed and
// remaining time with the notes ahead, a scrubber that steps from note to note and speaks while
// fine scrubbing, controls that stay while the reader runs, and the notes pane's rows and title.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDAVViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAVViewControllerAccessibility : public EDAVViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAVViewController_iPhoneAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAVViewController_iPhoneAccessibility : public EDAVViewController_iPhoneAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAVNotepadViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAVNotepadViewControllerAccessibility : public EDAVNotepadViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDUILayoutContainerViewAccessibility_super : public QVAccessibilitySafeCategory {};
class EDUILayoutContainerViewAccessibility : public EDUILayoutContainerViewAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAVNotepadViewController_iPhoneAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAVNotepadViewController_iPhoneAccessibility : public EDAVNotepadViewController_iPhoneAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAVNoteListViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAVNoteListViewControllerAccessibility : public EDAVNoteListViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAVNoteViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAVNoteViewControllerAccessibility : public EDAVNoteViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDAVNoteCellAccessibility_super : public QVAccessibilitySafeCategory {};
class EDAVNoteCellAccessibility : public EDAVNoteCellAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDQVCustomSliderAccessibility_super : public QVAccessibilitySafeCategory {};
class EDQVCustomSliderAccessibility : public EDQVCustomSliderAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDSkipForwardButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDSkipForwardButtonAccessibility : public EDSkipForwardButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDSkipBackButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDSkipBackButtonAccessibility : public EDSkipBackButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

class EDNowPlayingButtonAccessibility_super : public QVAccessibilitySafeCategory {};
class EDNowPlayingButtonAccessibility : public EDNowPlayingButtonAccessibility_super {
public:
  static void _initializeSafeCategory();
};

namespace ED::testing {
// Forgets the time of the last fine-scrubbing announcement (one value for the process).
void resetFineScrubbingAnnouncement();
} // namespace ED::testing
