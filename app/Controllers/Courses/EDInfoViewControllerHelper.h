#pragma once
// Drives the Info tab's navigation stack on the phone: a tapped row shows its page in the list's
// page area and pushes that, and every pushed screen gets the theme's back button.

#include "Controllers/Courses/EDInfoBrowseViewController.h"
#include "Controllers/Notebook/EDNotebookTabHelper.h"

#include <memory>

class EDInfoViewControllerHelper : public EDNotebookTabHelper, public EDTableViewControllerDelegate {
public:
  EDInfoBrowseViewControllerPtr infoController() const { return m_infoController.lock(); }
  // The helper becomes the list's delegate in place of the list itself.
  void setInfoController(const EDInfoBrowseViewControllerPtr &controller);

  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;
  void willShowViewController(const UIViewControllerPtr &viewController, bool animated) override;

private:
  std::weak_ptr<EDInfoBrowseViewController> m_infoController;
};
