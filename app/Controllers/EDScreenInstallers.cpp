#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Store/EDStoreScreens.h"
#include "Controllers/Teacher/EDTeacherDashboardScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDStoreScreens::install();
  EDTeacherDashboardScreens::install();
}
