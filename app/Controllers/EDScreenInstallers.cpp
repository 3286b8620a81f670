#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Search/EDShareScreens.h"
#include "Controllers/Store/EDStoreScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDDiscussionScreens::install();
  EDShareScreens::install();
  EDStoreScreens::install();
}
