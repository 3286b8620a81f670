#include "Controllers/Teacher/Info/EDTeacherInfoScreens.h"

#include "Controllers/Teacher/Info/EDTeacherInfoViewController.h"
#include "Runtime/QVRegisteredHook.h"

namespace {
using EDTeacherInfoScreens_Make = std::shared_ptr<EDTeacherViewController>();
QVRegisteredHook<EDTeacherInfoScreens_Make> &EDTeacherInfoScreens_maker() {
  static QVRegisteredHook<EDTeacherInfoScreens_Make> hook(
      QStringLiteral("Teacher Info: no Info tab registered; the course workspace has no Info tab"));
  return hook;
}
} // namespace

void EDTeacherInfoScreens::install() {
  setInfoTabMaker([]() -> std::shared_ptr<EDTeacherViewController> { return EDTeacherInfoViewController::initForTeacher(); });
}

std::shared_ptr<EDTeacherViewController> EDTeacherInfoScreens::makeInfoTab() {
  const Maker maker = EDTeacherInfoScreens_maker().get();
  return maker ? maker() : nullptr;
}

void EDTeacherInfoScreens::setInfoTabMaker(Maker maker) { EDTeacherInfoScreens_maker().set(std::move(maker)); }
