#include "Controllers/Teacher/EDTeacherMenuViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<std::shared_ptr<EDTeacherMenuViewController>()> &EDTeacherMenuViewController_maker() {
  static QVRegisteredHook<std::shared_ptr<EDTeacherMenuViewController>()> hook(
      QStringLiteral("Teacher menu: no teacher dashboard registered; no menu"));
  return hook;
}
} // namespace

std::shared_ptr<EDTeacherMenuViewController> EDTeacherMenuViewController::make() {
  const Maker maker = EDTeacherMenuViewController_maker().get();
  return maker ? maker() : nullptr;
}

void EDTeacherMenuViewController::setMaker(Maker maker) { EDTeacherMenuViewController_maker().set(std::move(maker)); }
