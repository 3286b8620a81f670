#include "Controllers/Search/EDSearchContentViewController.h"

#include "Controllers/Search/EDSearchTableViewController.h"
#include "Controllers/Search/EDSearchView.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Device/QVDevice.h"
#include "Model/EDBaseCourse.h"
#include "Views/UITableView+QVAdditions.h"

std::shared_ptr<EDSearchView> EDSearchContentViewController::searchView() const {
  return std::dynamic_pointer_cast<EDSearchView>(isViewLoaded() ? const_cast<EDSearchContentViewController *>(this)->view()
                                                                : nullptr);
}

void EDSearchContentViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const auto view = searchView();
  const auto search = EDSearchViewController::sharedController();
  if (!view || !search) return;
  const auto table = view->tableViewController()->tableView();
  QV::deselectSelectedCell(*table, animated);
  const bool root = view->mode() == 0 || view->mode() == 2;
  CGFloat top = 44;
  if (root) {
    const QString text = search->searchString();
    const auto &field = view->searchField();
    if (text.isEmpty()) {
      // Not in the window yet while it is presented: the field takes the keyboard once it is.
      m_focusOnAppear = !field->becomeFirstResponder();
      view->updateNoResultsLabel();
    }
    field->setText(text);
    if (!text.isEmpty() && (search->isDrilledIntoCourse() || !search->recentSearchSession()))
      search->performSearchForText(text);
    top = 54;
  }
  if (!QVDeviceIsPadIdiom()) top += 20;
  table->setContentInset(UIEdgeInsetsMake(top, 0, 0, 0));
  table->setScrollIndicatorInsets(UIEdgeInsetsMake(top, 0, 0, 0));
  table->setContentOffset(CGPointMake(0, -top));
}

void EDSearchContentViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (!m_focusOnAppear) return;
  m_focusOnAppear = false;
  if (const auto view = searchView()) view->searchField()->becomeFirstResponder();
}

void EDSearchContentViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  const auto view = searchView();
  const auto search = EDSearchViewController::sharedController();
  if (!view || !search) return;
  if (search->course() && view->mode() == 2)
    search->storeDefaultSearchStringForCourseID(view->searchField()->text(), search->course()->courseID());
  else if (!search->course() && view->mode() == 0)
    search->storeDefaultSearchStringForCourseID(view->searchField()->text(), kEDSearchFromShelfKey);
}
