#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Posts/EDPostsScreens.h"
#include "Controllers/Store/EDStoreScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDDiscussionScreens::install();
  EDPostsScreens::install();
  EDStoreScreens::install();
}
