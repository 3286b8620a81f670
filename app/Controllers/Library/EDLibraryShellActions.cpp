#include "Controllers/Library/EDLibraryShellActions.h"

#include "Foundation/NSLog.h"

#include <mutex>
#include <set>

namespace {

std::mutex EDLibraryShellActions_lock;
EDLibraryShellActions EDLibraryShellActions_installed;
std::set<QString> EDLibraryShellActions_told;

// A missing action says so once per name.
template <class... Args> std::function<void(Args...)> EDLibraryShellActions_orLog(std::function<void(Args...)> action,
                                                                                   const char *name) {
  if (action) return action;
  return [name](Args...) {
    std::lock_guard lock(EDLibraryShellActions_lock);
    if (EDLibraryShellActions_told.insert(QString::fromLatin1(name)).second)
      NSLog("Library: the shell has not registered %@; nothing done", QString::fromLatin1(name));
  };
}

} // namespace

void EDLibraryShellActions::install(EDLibraryShellActions actions) {
  std::lock_guard lock(EDLibraryShellActions_lock);
  EDLibraryShellActions_installed = std::move(actions);
}

EDLibraryShellActions EDLibraryShellActions::current() {
  EDLibraryShellActions a;
  {
    std::lock_guard lock(EDLibraryShellActions_lock);
    a = EDLibraryShellActions_installed;
  }
  a.presentStore = EDLibraryShellActions_orLog(std::move(a.presentStore), "presentStore");
  a.presentLibrary = EDLibraryShellActions_orLog(std::move(a.presentLibrary), "presentLibrary:");
  a.showSignOutAlert = EDLibraryShellActions_orLog(std::move(a.showSignOutAlert), "showSignOutAlert");
  a.showCoursePendingApprovalAlert =
      EDLibraryShellActions_orLog(std::move(a.showCoursePendingApprovalAlert), "showCoursePendingApprovalAlert");
  a.messageApprovalDeniedForCourseObjectID = EDLibraryShellActions_orLog(
      std::move(a.messageApprovalDeniedForCourseObjectID), "messageApprovalDeniedForCourseObjectID:");
  a.openCourseFromCell = EDLibraryShellActions_orLog(std::move(a.openCourseFromCell), "openCourse:fromCell:");
  a.setNavigationBarBottomBorderHidden =
      EDLibraryShellActions_orLog(std::move(a.setNavigationBarBottomBorderHidden), "setNavigationBarBottomBorderHidden:");
  a.presentEnrollConfirmWithPreviewData = EDLibraryShellActions_orLog(std::move(a.presentEnrollConfirmWithPreviewData),
                                                                      "presentEnrollConfirmWithPreviewData:");
  a.presentSearch = EDLibraryShellActions_orLog(std::move(a.presentSearch), "the search screen");
  return a;
}
