#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Search/EDSearchScreens.h"
#include "Controllers/Store/EDStoreScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDDiscussionScreens::install();
  EDSearchScreens::install();
  EDStoreScreens::install();
}
