#include "Controllers/Teacher/Import/EDStoreSearchMaterialDetailViewController.h"

#include "Teacher/LMRMaterialService.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UINavigationItem.h"

void EDStoreSearchMaterialDetailViewController::loadView() {
  UIViewController::loadView();
  view()->addSubview(tableView());
  navigationItem()->setRightBarButtonItem(doneBarButtonItem());
  placeMessageView();
  messageView()->setHidden(true);
}

void EDStoreSearchMaterialDetailViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  setUpScreen();
  fetchMoreResultsForStoreType(m_storeItemType, m_searchString);
}

void EDStoreSearchMaterialDetailViewController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  // The next showing starts from an empty list, never the hits of another kind.
  ++m_fetches;
  setTableViewDataSource({});
  reloadTableData();
}

void EDStoreSearchMaterialDetailViewController::fetchMoreResultsForStoreType(const QString &kind, const QString &text) {
  showLoading();
  const std::uint64_t fetch = ++m_fetches;
  const std::weak_ptr<EDStoreSearchMaterialDetailViewController> weak =
      std::static_pointer_cast<EDStoreSearchMaterialDetailViewController>(me());
  LMRMaterialService().seeAllStoreItemsForSearchString(
      text, kind, [weak, fetch](const EDStoreSearchMaterialResultsPtr &results, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self || fetch != self->m_fetches) return;
        self->hideLoading();
        if (!error && results && results->hasGroupList()) {
          self->setTableViewDataSource(results->bubbles());
          self->reloadTableData();
          self->messageView()->setHidden(true);
        } else {
          self->updateMessageViewWithText(NSLocalizedString(QStringLiteral("No results found")));
        }
      });
}
