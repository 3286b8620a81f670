#pragma once
// "See More" of the store search: up to 50 hits of one kind for the same search text, with the
// same rows and actions. Fetched anew each time it appears, emptied each time it goes.

#include "Controllers/Teacher/Import/EDStoreHitListViewController.h"

#include <cstdint>

class EDStoreSearchMaterialDetailViewController : public EDStoreHitListViewController {
public:
  static inline const QString kCellIdentifier = QStringLiteral("StoreDetailCell");

  EDStoreSearchMaterialDetailViewController() : EDStoreHitListViewController(kCellIdentifier) {}

  const QString &storeItemType() const { return m_storeItemType; }
  void setStoreItemType(const QString &kind) { m_storeItemType = kind; }
  const QString &searchString() const { return m_searchString; }
  void setSearchString(const QString &text) { m_searchString = text; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void fetchMoreResultsForStoreType(const QString &kind, const QString &text);

private:
  QString m_storeItemType, m_searchString;
  std::uint64_t m_fetches = 0; // an answer for an earlier showing changes nothing
};
