#include "Controllers/Teacher/EDTeacherCoursesViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<std::shared_ptr<EDTeacherCoursesViewController>()> &EDTeacherCoursesViewController_maker() {
  static QVRegisteredHook<std::shared_ptr<EDTeacherCoursesViewController>()> hook(
      QStringLiteral("Teacher courses: no teacher dashboard registered; the student library alone"));
  return hook;
}

QVRegisteredHook<UIViewControllerPtr()> &EDTeacherScreens_profile() {
  static QVRegisteredHook<UIViewControllerPtr()> hook(
      QStringLiteral("Instructor profile: no course creation screens registered; nothing shows"));
  return hook;
}

QVRegisteredHook<UIViewControllerPtr()> &EDTeacherScreens_materials() {
  static QVRegisteredHook<UIViewControllerPtr()> hook(
      QStringLiteral("Teacher materials: no teacher materials screens registered; nothing shows"));
  return hook;
}

QVRegisteredHook<bool()> &EDTeacherScreens_uploads() {
  static QVRegisteredHook<bool()> hook(QStringLiteral("Upload manager: none registered; no uploads ever queued"));
  return hook;
}
} // namespace

std::shared_ptr<EDTeacherCoursesViewController> EDTeacherCoursesViewController::make() {
  const Maker maker = EDTeacherCoursesViewController_maker().get();
  return maker ? maker() : nullptr;
}

void EDTeacherCoursesViewController::setMaker(Maker maker) {
  EDTeacherCoursesViewController_maker().set(std::move(maker));
}

void EDTeacherScreens::setEditInstructorProfileMaker(std::function<UIViewControllerPtr()> maker) {
  EDTeacherScreens_profile().set(std::move(maker));
}

void EDTeacherScreens::setMyMaterialsMaker(std::function<UIViewControllerPtr()> maker) {
  EDTeacherScreens_materials().set(std::move(maker));
}

void EDTeacherScreens::setHasEverQueuedUploads(std::function<bool()> answer) {
  EDTeacherScreens_uploads().set(std::move(answer));
}

UIViewControllerPtr EDTeacherScreens::makeEditInstructorProfile() {
  const auto make = EDTeacherScreens_profile().get();
  return make ? make() : nullptr;
}

UIViewControllerPtr EDTeacherScreens::makeMyMaterials() {
  const auto make = EDTeacherScreens_materials().get();
  return make ? make() : nullptr;
}

bool EDTeacherScreens::hasEverQueuedUploads() {
  const auto has = EDTeacherScreens_uploads().get();
  return has && has();
}
