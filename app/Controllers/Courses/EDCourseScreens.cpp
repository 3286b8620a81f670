#include "Controllers/Courses/EDCourseScreens.h"

#include "Controllers/Courses/EDInfoPageViewController.h"
#include "Controllers/Courses/EDMaterialsPageViewController.h"
#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"

void EDCourseScreens::install() {
  EDEnhancedNotebookViewController::setPageMaker(
      EDEnhancedNotebookViewController::InfoTab,
      [](const std::shared_ptr<EDEnhancedCourse> &course) -> EDNotebookPageViewControllerPtr {
        return EDNotebookPageViewController::make<EDInfoPageViewController>(course);
      });
  EDEnhancedNotebookViewController::setPageMaker(
      EDEnhancedNotebookViewController::MaterialsTab,
      [](const std::shared_ptr<EDEnhancedCourse> &course) -> EDNotebookPageViewControllerPtr {
        return EDNotebookPageViewController::make<EDMaterialsPageViewController>(course);
      });
}
