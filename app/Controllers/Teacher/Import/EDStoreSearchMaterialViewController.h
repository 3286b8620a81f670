#pragma once
// The store search: a search field in the bar, a filter bar of kinds, and a section of up to
// three hits per kind, with "See More" under a kind the store holds more of than shown. Hits are
// added as materials of the open course or of the teacher's library. Presented as a page sheet in
// a navigation controller by the add-material menu.

#include "Controllers/Teacher/Import/EDStoreHitListViewController.h"
#include "Controllers/Teacher/Import/EDStoreSearchSegmentedView.h"
#include "Teacher/EDStoreSearchMaterialResults.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UITapGestureRecognizer.h"

#include <cstdint>

class EDStoreSearchMaterialDetailViewController;

class EDStoreSearchMaterialViewController : public EDStoreHitListViewController,
                                            public UISearchBarDelegate,
                                            public EDStoreSearchFilterDelegate {
public:
  static inline const QString kCellIdentifier = QStringLiteral("StoreCell");
  static constexpr CGFloat kFilterBarHeight = 45;

  EDStoreSearchMaterialViewController() : EDStoreHitListViewController(kCellIdentifier) {}
  ~EDStoreSearchMaterialViewController() override;

  const QString &searchTerm() const { return m_searchTerm; }
  const EDStoreSearchMaterialResultsPtr &searchResult() const { return m_searchResult; }
  const QString &selectedFilterType() const { return m_selectedFilterType; }
  const std::shared_ptr<EDStoreSearchSegmentedView> &segmentedView() const { return m_segmentedView; }
  const UISearchBarPtr &searchBar();
  // Made on the first "See More" and kept.
  const std::shared_ptr<EDStoreSearchMaterialDetailViewController> &storeSearchMaterialDetailViewController();

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void searchBarSearchButtonClicked(const UISearchBarPtr &searchBar) override;
  void searchBarCancelButtonClicked(const UISearchBarPtr &searchBar) override;
  void searchStoreForTitle(const QString &text);
  void didSelectFilter(const QString &title, const UISegmentedControlPtr &sender) override;
  // The "See More" footer of that section.
  void didTapFooter(NSInteger section);
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);

  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  std::optional<CGFloat> heightForFooterInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForFooterInSection(const UITableViewPtr &tableView, NSInteger section) override;

private:
  std::shared_ptr<EDStoreSearchMaterialViewController> self();
  void searchAnswered(std::uint64_t sequence, const EDStoreSearchMaterialResultsPtr &results, const NSErrorPtr &error);
  void replaceFilterBar(const QStringList &titles);
  static bool hasMore(const EDStoreSearchMaterialPtr &group);

  QString m_searchTerm;
  EDStoreSearchMaterialResultsPtr m_searchResult;
  QString m_selectedFilterType;
  std::shared_ptr<EDStoreSearchSegmentedView> m_segmentedView;
  UISearchBarPtr m_searchBar;
  std::shared_ptr<EDStoreSearchMaterialDetailViewController> m_detail;
  std::uint64_t m_searches = 0; // the newest search's number: only its answer changes the screen
  bool m_observingKeyboard = false;
  bool m_keyboardOpened = false;
};
