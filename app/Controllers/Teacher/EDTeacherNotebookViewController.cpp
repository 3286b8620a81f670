#include "Controllers/Teacher/EDTeacherNotebookViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
using EDTeacherNotebookViewController_Make =
    EDTeacherNotebookViewControllerPtr(const std::shared_ptr<EDUINavigationURL> &, const UINavigationControllerPtr &,
                                       const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &, bool);
QVRegisteredHook<EDTeacherNotebookViewController_Make> &EDTeacherNotebookViewController_maker() {
  static QVRegisteredHook<EDTeacherNotebookViewController_Make> hook(
      QStringLiteral("Teacher notebook: no teacher workspace registered; teacher courses do not open"));
  return hook;
}
} // namespace

EDTeacherNotebookViewControllerPtr EDTeacherNotebookViewController::make(
    const std::shared_ptr<EDUINavigationURL> &url, const UINavigationControllerPtr &presentingNavigationController,
    const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate, bool animated) {
  const Maker maker = EDTeacherNotebookViewController_maker().get();
  return maker ? maker(url, presentingNavigationController, delegate, animated) : nullptr;
}

void EDTeacherNotebookViewController::setMaker(Maker maker) {
  EDTeacherNotebookViewController_maker().set(std::move(maker));
}
