#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Posts/EDPostsScreens.h"
#include "Controllers/Store/EDStoreScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDPostsScreens::install();
  EDStoreScreens::install();
}
