#include "Controllers/Notes/EDNoteScreens.h"

#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"
#include "Controllers/Notes/EDNotesBrowseViewController.h"
#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Controllers/Notes/EDNotesViewControllerHelper.h"

void EDNoteScreens::install() {
  EDNotesBrowseViewController::setMaker([] { return EDNotesBrowseViewController::makeList(); });
  EDNotesViewControllerHelper::setMaker([] { return EDNotesViewControllerHelper::makeHelper(); });
  EDEnhancedNotebookViewController::setPageMaker(
      EDEnhancedNotebookViewController::NotesTab,
      [](const std::shared_ptr<EDEnhancedCourse> &course) -> EDNotebookPageViewControllerPtr {
        return EDNotebookPageViewController::make<EDNotesPageViewController>(course);
      });
}
