#pragma once
// The list of the student library: one row per course under a sort control of four orders (the
// bookshelf's, titles, providers, categories; kept across launches), sections by provider or
// category, swipe to delete, and dragging rows in the bookshelf order.

#include "Bookshelf/QVLibraryBooksListViewController.h"
#include "Cache/QVImageCache.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UISegmentedControl.h"

#include <memory>

class EDBaseCourse;
class EDLibraryListViewController;
using EDLibraryListViewControllerPtr = std::shared_ptr<EDLibraryListViewController>;

// The stored sort type: 0 bookshelf, 1 titles (the default), 2 providers, 3 categories.
inline const QString EDLibraryListViewControllerSortTypeKey = QStringLiteral("EDLibraryListViewControllerSortTypeKey");

class EDLibraryListViewController : public QVLibraryBooksListViewController {
public:
  explicit EDLibraryListViewController(Token token, const QString &nibName = {},
                                       const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~EDLibraryListViewController() override;
  // Registers the default sort type.
  static void initialize();
  static CGSize coverArtDesiredSizeForList() { return CGSizeMake(56, 56); }

  const QVImageCachePtr &imageCache() const { return m_imageCache; }
  void setImageCache(const QVImageCachePtr &cache) { m_imageCache = cache; }
  QString title() const;

  // Sorting.
  int sortType() const;
  // A different type is stored and everything reloads; the same one changes nothing.
  void setSortType(int type);
  UISegmentedControlPtr _sortingControl();
  void sortingChanged();
  const UIViewPtr &sortingToolbarTopBorder() const { return m_sortingToolbarTopBorder; }

  // The data source's questions.
  NSPredicatePtr predicateForDataSource(const QVLibraryBooksDataSourcePtr &source) override;
  std::vector<NSSortDescriptorPtr> sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &source) override;
  QString sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &source) override;
  void didChangeObjectAtIndexPathForChangeTypeNewIndexPath(const QVLibraryBooksDataSourcePtr &source,
                                                           const NSManagedObjectPtr &object,
                                                           const std::optional<NSIndexPath> &indexPath, int changeType,
                                                           const std::optional<NSIndexPath> &newIndexPath) override;
  // Sectioned orders take their changes whole.
  bool isSectioned() override { return sortType() == 2 || sortType() == 3; }

  // The table.
  QString titleForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void willDisplayCellForRowAtIndexPath(const UITableViewPtr &tableView, const UITableViewCellPtr &cell,
                                        const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) override;
  bool canEditRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void commitEditingStyleForRowAtIndexPath(const UITableViewPtr &tableView, UITableViewCellEditingStyle style,
                                           const NSIndexPath &indexPath) override;
  bool canMoveRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void willBeginEditingRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didEndEditingRowAtIndexPath(const UITableViewPtr &tableView, const std::optional<NSIndexPath> &indexPath) override;
  std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                      const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::shared_ptr<EDBaseCourse> courseAtIndexPath(const NSIndexPath &indexPath) const;
  void configureCellAtIndexPath(const UITableViewCellPtr &cell, const NSIndexPath &indexPath);

  // What the library screen asks.
  void setEditingAnimated(bool editing, bool animated) override;
  void repopulateDisplay() override;
  UITableViewCellPtr cellForObject(const NSManagedObjectPtr &object);
  UIImagePtr coverImageForObject(const NSManagedObjectPtr &object) override;
  CGRect coverRectForObjectGeneric(const NSManagedObjectPtr &object, bool *generic) override;
  void setEmptySpotForObject(bool empty, const NSManagedObjectPtr &object) override;
  void _scrollToNewPosition(const NSIndexPath &indexPath);

  // The controller.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDLibraryListViewController> listSelf() {
    return std::static_pointer_cast<EDLibraryListViewController>(shared_from_this());
  }
  std::optional<NSIndexPath> indexPathOf(const NSManagedObjectPtr &object) const;

  QVImageCachePtr m_imageCache;
  UISegmentedControlPtr m_sortingControl;
  UIViewPtr m_sortingToolbarTopBorder;
  NSNotificationObserverToken m_coverObserver;
};
