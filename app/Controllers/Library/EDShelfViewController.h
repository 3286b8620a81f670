#pragma once
// The bookshelf of the student library: courses as binder covers on drawn shelves, in the order
// the student arranged them (highest sort order first), with the geometry of each device class,
// the empty-library view while there is no course, and course syncing paused while the shelf is
// dragged so that scrolling stays smooth.

#include "Controllers/Library/EDEmptyBookshelfView.h"

#include "Bookshelf/QVLibraryBookshelfViewController.h"
#include "Cache/QVImageCache.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIImage.h"

#include <memory>

class EDBaseCourse;
class EDCourseCellData;
class EDCourseShelfCell;
class EDShelfViewController;
using EDShelfViewControllerPtr = std::shared_ptr<EDShelfViewController>;

class EDShelfViewController : public QVLibraryBookshelfViewController, public EDEmptyBookshelfViewDelegte {
public:
  // initWithShelfHeight:, then the cell prototype, the artwork sizes and its settings.
  EDShelfViewController(Token token, CGFloat shelfHeight);
  static EDShelfViewControllerPtr make(CGFloat shelfHeight);
  ~EDShelfViewController() override;

  // A cell: 135 × 175 on tablets, 100 × 133 on the large phone, 86 × 111 on other phones.
  static CGSize shelfCoverArtDesiredSize();
  CGSize coverArtDesiredSize() const override { return shelfCoverArtDesiredSize(); }
  // The mid-size or large phone in display zoom; worked out once.
  static bool isInZoomMode();

  const QVImageCachePtr &imageCache() const { return m_imageCache; }
  void setImageCache(const QVImageCachePtr &cache) { m_imageCache = cache; }
  const UIImagePtr &defaultEnhancedCourseCover() const { return m_defaultEnhancedCourseCover; }
  const UIImagePtr &defaultLegacyCourseCover() const { return m_defaultLegacyCourseCover; }
  const EDEmptyBookshelfViewPtr &emptyView() const { return m_emptyView; }

  QString title() const;
  bool wantsEmbeddedToolbar() override { return true; }
  QVToolbarPtr embeddedToolbar() override;
  CGPoint contentOffsetForTop() override;
  void layoutForOrientation(UIInterfaceOrientation orientation);

  // The controller.
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void viewDidLayoutSubviews() override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void viewWillTransitionToSizeWithTransitionCoordinator(
      const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) override;
  void setEditingAnimated(bool editing, bool animated) override;
  void leftSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &recognizer) override;
  void rightSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &recognizer) override;

  // The data source's questions.
  NSPredicatePtr predicateForDataSource(const QVLibraryBooksDataSourcePtr &source) override;
  std::vector<NSSortDescriptorPtr> sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &source) override;
  QString sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &) override { return {}; }
  void dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &source) override;

  // The grid.
  void configureCell(const QVGridViewCellPtr &cell, int index) override;
  std::optional<int> numberOfColumnsFor(const std::shared_ptr<QVGridView> &gridView, int orientation) override;
  std::optional<int> willSelectItemAtIndex(const std::shared_ptr<QVGridView> &gridView, int index) override;
  void didSelectItemAtIndex(const std::shared_ptr<QVGridView> &gridView, int index) override;
  void scrollViewWillBeginDragging(const UIScrollViewPtr &scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(const UIScrollViewPtr &scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(const UIScrollViewPtr &scrollView) override;

  // What the library screen asks.
  std::shared_ptr<EDBaseCourse> courseAtIndex(NSInteger index) const;
  // The visible cell of a course, scrolled into sight when needed; nil for a course not shown.
  QVGridViewCellPtr cellForObject(const NSManagedObjectPtr &object);
  UIImagePtr coverImageForObject(const NSManagedObjectPtr &object) override;
  CGRect coverRectForObjectGeneric(const NSManagedObjectPtr &object, bool *generic) override;
  void setEmptySpotForObject(bool empty, const NSManagedObjectPtr &object) override;

  // Covers and the empty shelf.
  void _compositeCoverArtForCourseForCellCourseData(const std::shared_ptr<EDBaseCourse> &course,
                                                    const std::shared_ptr<EDCourseShelfCell> &cell,
                                                    const std::shared_ptr<EDCourseCellData> &data);
  void _checkEmptyBookshelfInDatasource(const QVLibraryBooksDataSourcePtr &source);
  void welcomeViewControllerDismissed();
  void viewCatalogButtonTapped(const UIButtonPtr &button) override;

private:
  EDShelfViewControllerPtr shelfSelf() {
    return std::static_pointer_cast<EDShelfViewController>(shared_from_this());
  }
  std::optional<NSIndexPath> indexPathOf(const NSManagedObjectPtr &object) const;

  QVImageCachePtr m_imageCache;
  UIImagePtr m_defaultEnhancedCourseCover;
  UIImagePtr m_defaultLegacyCourseCover;
  EDEmptyBookshelfViewPtr m_emptyView;
  bool m_observingWelcome = false;
  NSNotificationObserverToken m_coverObserver;
};
