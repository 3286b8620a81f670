#include "Controllers/EDScreenInstallers.h"

#include "Controllers/Courses/EDCourseScreens.h"
#include "Controllers/Discussions/EDDiscussionScreens.h"
#include "Controllers/Notes/EDNoteScreens.h"
#include "Controllers/Player/EDPlayerScreens.h"
#include "Controllers/Posts/EDPostsScreens.h"
#include "Controllers/Search/EDSearchScreens.h"
#include "Controllers/Search/EDShareScreens.h"
#include "Controllers/Store/EDStoreScreens.h"
#include "Controllers/Teacher/EDTeacherCreationScreens.h"
#include "Controllers/Teacher/EDTeacherDashboardScreens.h"
#include "Controllers/Teacher/Import/EDTeacherUploadScreens.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsScreens.h"
#include "Controllers/Teacher/Media/EDMediaScreens.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsScreens.h"

void EDScreenInstallers::installAll() {
  EDCourseScreens::install();
  EDDiscussionScreens::install();
  EDNoteScreens::install();
  EDPlayerScreens::install();
  EDPostsScreens::install();
  EDSearchScreens::install();
  EDShareScreens::install();
  EDStoreScreens::install();
  EDTeacherCreationScreens::install();
  EDTeacherDashboardScreens::install();
  EDTeacherMaterialsScreens::install();
  EDTeacherUploadScreens::install();
  EDMediaScreens::install();
  EDTeacherPostsScreens::install();
}
