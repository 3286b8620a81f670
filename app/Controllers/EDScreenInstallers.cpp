#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Store/EDStoreScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDStoreScreens::install();
}
