#include "Controllers/Teacher/EDTeacherCreationScreens.h"

#include "Controllers/Teacher/EDAddCourseStep1ViewController.h"

void EDTeacherCreationScreens::install() {
  EDAddCourseStep1ViewController::setMaker([] { return std::make_shared<EDAddCourseStep1ViewController>(); });
}
