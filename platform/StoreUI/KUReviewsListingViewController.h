#pragma once
// The reviews of a store item: one row per review, its stars and title, the author and date, and
// the whole text, each row as tall as its text.

#include "StoreUI/KUStorePage.h"
#include "StoreUI/KUViewController.h"

#include "UIKit/UITableView.h"

class KUReviewsListingViewController : public KUViewController,
                                       public KUStorePageContent,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate {
public:
  // The first line of a review: filled and empty stars, then the title.
  static QString headingOfReview(const KUStoreReview &review);
  // The second: the author and the date as far as either is given.
  static QString bylineOfReview(const KUStoreReview &review);

  const KUStorePagePtr &page() const { return m_page; }
  UITableViewPtr tableView();

  void showStorePage(const KUStorePagePtr &page) override;
  void setStoreLinkHandler(StoreLinkHandler) override {} // reviews lead nowhere

  void loadView() override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool shouldHighlightRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override { return false; }

private:
  const KUStoreReview *reviewAt(const NSIndexPath &indexPath) const;

  KUStorePagePtr m_page;
  UITableViewPtr m_tableView;
  UITableViewCellPtr m_sizingCell;
};
