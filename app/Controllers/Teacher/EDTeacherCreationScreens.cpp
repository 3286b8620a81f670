#include "Controllers/Teacher/EDTeacherCreationScreens.h"

#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Controllers/Teacher/EDChooseInstructorViewController.h"
#include "Controllers/Teacher/EDEditInstructorProfileViewController.h"
#include "Controllers/Teacher/EDLicenseChooserViewController.h"
#include "Controllers/Teacher/EDTeacherCoursesViewController.h"

void EDTeacherCreationScreens::install() {
  EDAddCourseStep1ViewController::setMaker([] { return std::make_shared<EDAddCourseStep1ViewController>(); });
  EDLicenseViewController::setMaker(
      [](const EDLicenseTypePtr &selected) { return std::make_shared<EDLicenseChooserViewController>(selected); });
  EDChooseInstructorViewController::setMaker(
      [](const std::shared_ptr<LMRAlert> &alert) { return std::make_shared<EDChooseInstructorViewController>(alert); });
  EDTeacherScreens::setEditInstructorProfileMaker([] { return std::make_shared<EDEditInstructorProfileViewController>(); });
}
