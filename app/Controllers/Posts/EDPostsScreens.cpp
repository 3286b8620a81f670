/*
 * Registers the makers through which shared code creates the concrete posts screens without
 * including their headers: the notepad pane, the Posts tab's page, the browser and the phone
 * helper. A maker only runs when a screen is asked for, so install() itself builds nothing.
 */
#include "Controllers/Posts/EDPostsScreens.h"

#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"
#include "Controllers/Notepad/EDNotepadPane.h"
#include "Controllers/Posts/EDPostsBrowseRootViewController.h"
#include "Controllers/Posts/EDPostsPageViewController.h"
#include "Controllers/Posts/EDPostsPhoneHelper.h"

void EDPostsScreens::install() {
  EDNotepadView::setMaker(&EDNotepadPane::viewWithFrame);

  // The Posts tab: the tablet page and the phone stack's browser.
  EDEnhancedNotebookViewController::setPageMaker(
      EDEnhancedNotebookViewController::PostsTab,
      [](const std::shared_ptr<EDEnhancedCourse> &course) -> EDNotebookPageViewControllerPtr {
        // The page's constructor takes a Token, so it is made through the base's factory.
        return EDNotebookPageViewController::make<EDPostsPageViewController>(course);
      });
  EDPostsBrowseViewController::setMaker([]() -> EDPostsBrowseViewControllerPtr {
    return EDPostsBrowseRootViewController::make();
  });
  EDPostsViewControllerHelper::setMaker([]() -> EDPostsViewControllerHelperPtr { return EDPostsPhoneHelper::make(); });
}
