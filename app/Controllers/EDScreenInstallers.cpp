#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Store/EDStoreScreens.h"
#include "Controllers/Teacher/EDTeacherDashboardScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDDiscussionScreens::install();
  EDStoreScreens::install();
  EDTeacherDashboardScreens::install();
}
