#include "Controllers/Player/EDAVNoteListViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<EDAVNoteListViewControllerPtr(const std::shared_ptr<EDMaterial> &,
                                               const std::shared_ptr<EDEnhancedCourse> &, bool)> &
EDAVNoteListViewController_maker() {
  static QVRegisteredHook<EDAVNoteListViewControllerPtr(const std::shared_ptr<EDMaterial> &,
                                                        const std::shared_ptr<EDEnhancedCourse> &, bool)>
      hook(QStringLiteral("Notes: no audio/video note list registered; the player's notes pane lists nothing"));
  return hook;
}
} // namespace

EDAVNoteListViewControllerPtr EDAVNoteListViewController::make(const std::shared_ptr<EDMaterial> &material,
                                                               const std::shared_ptr<EDEnhancedCourse> &course,
                                                               bool teacherMode) {
  const Maker maker = EDAVNoteListViewController_maker().get();
  return maker ? maker(material, course, teacherMode) : nullptr;
}

void EDAVNoteListViewController::setMaker(Maker maker) { EDAVNoteListViewController_maker().set(std::move(maker)); }
