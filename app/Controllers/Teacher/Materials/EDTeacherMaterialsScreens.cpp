#include "Controllers/Teacher/Materials/EDTeacherMaterialsScreens.h"

#include "Controllers/Teacher/EDTeacherCoursesViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.h"

void EDTeacherMaterialsScreens::install() {
  EDTeacherNotebookViewController::setMaker(&EDTeacherNotebookViewController::makeContainer);
  EDTeacherScreens::setMyMaterialsMaker([]() -> UIViewControllerPtr {
    const auto list = EDTeacherMaterialsListViewController::initWithMyMaterialsMode(true);
    list->reloadTeacherMaterialsWithLoadingView(true);
    return list;
  });
}
