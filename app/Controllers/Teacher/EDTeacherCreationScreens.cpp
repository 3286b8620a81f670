#include "Controllers/Teacher/EDTeacherCreationScreens.h"

#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"
#include "Controllers/Teacher/EDLicenseChooserViewController.h"

void EDTeacherCreationScreens::install() {
  EDAddCourseStep1ViewController::setMaker([] { return std::make_shared<EDAddCourseStep1ViewController>(); });
  EDLicenseViewController::setMaker(
      [](const EDLicenseTypePtr &selected) { return std::make_shared<EDLicenseChooserViewController>(selected); });
}
