#include "Controllers/Notebook/EDNotebookViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
using EDNotebookViewController_Make = EDNotebookViewControllerPtr(EDNotebookViewController::Kind,
                                                                  const std::shared_ptr<EDBaseCourse> &);
QVRegisteredHook<EDNotebookViewController_Make> &EDNotebookViewController_maker() {
  static QVRegisteredHook<EDNotebookViewController_Make> hook(
      QStringLiteral("Notebook: no course notebook registered; courses do not open"));
  return hook;
}
} // namespace

EDNotebookViewControllerPtr EDNotebookViewController::make(Kind kind, const std::shared_ptr<EDBaseCourse> &course) {
  const Maker maker = EDNotebookViewController_maker().get();
  return maker ? maker(kind, course) : nullptr;
}

void EDNotebookViewController::setMaker(Maker maker) { EDNotebookViewController_maker().set(std::move(maker)); }
