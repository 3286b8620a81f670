#pragma once
// What the library screens ask of the root controller and the study screen (the application
// shell), reached through functions the shell registers when it makes them. An action not
// registered logs once and does nothing, as a nil receiver would.

#include "CoreData/NSManagedObjectID.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDBaseCourse;
class EDEnrollPreviewData;

struct EDLibraryShellActions {
  std::function<void()> presentStore;
  std::function<void(bool animated)> presentLibrary;
  std::function<void()> showSignOutAlert;
  std::function<void()> showCoursePendingApprovalAlert;
  std::function<void(const NSManagedObjectIDPtr &courseObjectID)> messageApprovalDeniedForCourseObjectID;
  std::function<void(const std::shared_ptr<EDBaseCourse> &course, const UIViewPtr &cell)> openCourseFromCell;
  std::function<void(bool hidden)> setNavigationBarBottomBorderHidden;
  std::function<void(const std::shared_ptr<EDEnrollPreviewData> &preview)> presentEnrollConfirmWithPreviewData;
  // Search over every course (no course given), presented from the library.
  std::function<void(const UIViewControllerPtr &from)> presentSearch;

  // Replaces every action (an empty member unregisters that one).
  static void install(EDLibraryShellActions actions);
  // The registered actions, with each missing one replaced by a logging no-op.
  static EDLibraryShellActions current();
};
