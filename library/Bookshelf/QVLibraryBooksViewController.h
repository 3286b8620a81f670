#pragma once
// The base of the library screen's two modes, the shelf and the list: the item source, the main
// predicate imposed by the container, the search text, the toolbar embedded at the top of the
// scrolling content, the scroll offset kept while the mode is off screen, and the cover hooks the
// zoom and book-opening transitions ask.

#include "Bookshelf/QVLibraryBooksDataSource.h"
#include "ViewControllers/QVViewController.h"
#include "Views/QVGridViewCell.h"
#include "Views/QVToolbar.h"

#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UITextField.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace QV {
// Right to left when the first preferred language is written so; nothing without a preference.
void alignForPreferredLanguage(UITextField &field);
} // namespace QV
#include <vector>

class UISearchBar;
class QVLibraryBooksViewController;
class QVSearchField;
using QVLibraryBooksViewControllerPtr = std::shared_ptr<QVLibraryBooksViewController>;

// The library screen that shows the modes.
class QVLibraryBooksViewControllerDelegate {
public:
  virtual ~QVLibraryBooksViewControllerDelegate() = default;
  // The object is null when the index was past the end.
  virtual void didSelectObject(const QVLibraryBooksViewControllerPtr &controller, const NSManagedObjectPtr &object) = 0;
  virtual bool isObjectSelected(const QVLibraryBooksViewControllerPtr &controller,
                                const NSManagedObjectPtr &object) = 0;
  // A swipe direction (UISwipeGestureRecognizerDirection).
  virtual void wasSwiped(const QVLibraryBooksViewControllerPtr &controller, unsigned int direction) = 0;
  virtual void searchTextDidChange(const QVLibraryBooksViewControllerPtr &controller, const QString &text) = 0;
  virtual void didMoveItemAtIndexPathToIndexPath(const QVLibraryBooksViewControllerPtr &controller,
                                                 const NSIndexPath &from, const NSIndexPath &to) = 0;
};

class QVLibraryBooksViewController : public QVViewController, public QVLibraryBooksDataSourceDelegate {
public:
  static constexpr CGFloat kEmbeddedToolbarHeight = 62;

  explicit QVLibraryBooksViewController(Token token, const QString &nibName = {},
                                        const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~QVLibraryBooksViewController() override;

  std::shared_ptr<QVLibraryBooksViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::shared_ptr<QVLibraryBooksViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const QVLibraryBooksDataSourcePtr &dataSource() const { return m_dataSource; }
  void setDataSource(const QVLibraryBooksDataSourcePtr &dataSource) { m_dataSource = dataSource; }

  // The filter the container imposes. The same predicate again reloads only when this controller
  // now wants other sections than the data source has; nil is stored without a reload.
  const NSPredicatePtr &mainPredicate() const { return m_mainPredicate; }
  virtual void setMainPredicate(const NSPredicatePtr &predicate);

  bool isMultiselectEnabled() const { return m_multiselectEnabled; }
  void setMultiselectEnabled(bool enabled) { m_multiselectEnabled = enabled; }
  const QString &hiddenObjectID() const { return m_hiddenObjectID; }
  void setHiddenObjectID(const QString &objectID) { m_hiddenObjectID = objectID; }
  CGPoint oldContentOffset() const { return m_oldContentOffset; }
  void setOldContentOffset(CGPoint offset) { m_oldContentOffset = offset; }
  // Set once the first showing has scrolled the content past the embedded toolbar.
  bool repeatAppearance() const { return m_repeatAppearance; }
  void setRepeatAppearance(bool repeat) { m_repeatAppearance = repeat; }

  // The class of the shelf's cells and how one is made. Only QVGridViewCell or a subclass is
  // taken; any other class leaves the previous prototype.
  using CellMaker = std::function<QVGridViewCellPtr(const CGRect &frame)>;
  Class cellPrototype() const { return m_cellPrototype; }
  void setCellPrototype(Class cellClass, CellMaker make);
  // The typed form, checked as it compiles.
  template <class Cell> void setCellPrototype() {
    static_assert(std::is_base_of_v<QVGridViewCell, Cell>, "the shelf's cells are grid cells");
    m_cellPrototype = NSClassFromString(NSClassNameFromTypeInfo(typeid(Cell)));
    m_makeCell = [](const CGRect &frame) -> QVGridViewCellPtr { return std::make_shared<Cell>(frame); };
  }
  // A new cell of the prototype (a QVGridViewCell without one).
  QVGridViewCellPtr makePrototypeCell(const CGRect &frame) const;

  // Appearance: reloads the data source before the mode lays out its content.
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void releaseViews() override;

  // Makes this controller the data source's delegate again; the modes reload their views.
  virtual void repopulateDisplay();

  // Search.
  void searchTextDidChange(const std::shared_ptr<void> &sender);
  QString searchText() const;
  // A text other than the current one is stored in the field and searched for.
  void setSearchText(const QString &text);
  void setSearchTextWithoutSearching(const QString &text);
  // Made by the modes on first use; none here.
  virtual UITextFieldPtr searchField() { return nullptr; }
  virtual std::shared_ptr<UISearchBar> searchBar() { return nullptr; }
  // A bar item holding the search field, made once.
  UIBarButtonItemPtr searchBarItem();

  // The toolbar at the top of the scrolling content, 62 points high, made on first use when wanted.
  virtual bool wantsEmbeddedToolbar() { return true; }
  virtual QVToolbarPtr embeddedToolbar();
  void setEmbeddedToolbar(const QVToolbarPtr &toolbar) { m_embeddedToolbar = toolbar; }
  // Whether one exists, without making it.
  const QVToolbarPtr &existingEmbeddedToolbar() const { return m_embeddedToolbar; }
  const std::vector<UIBarButtonItemPtr> &embeddedToolbarItems() const { return m_embeddedToolbarItems; }
  // No items remove the toolbar; the next toolbar asked for is a new one.
  virtual void setEmbeddedToolbarItems(const std::vector<UIBarButtonItemPtr> &items);
  // Where the content shows with the embedded toolbar scrolled out of sight.
  virtual CGPoint contentOffsetForTop();

  std::vector<NSManagedObjectPtr> allObjects() const;
  virtual bool wantsCollectionAnimation() { return true; }

  // Cover hooks for the transitions; the application's modes answer them.
  virtual UIImagePtr coverImageForObject(const NSManagedObjectPtr &object) {
    (void)object;
    return nullptr;
  }
  CGRect coverRectForObject(const NSManagedObjectPtr &object) { return coverRectForObjectGeneric(object, nullptr); }
  virtual CGRect coverRectForObjectGeneric(const NSManagedObjectPtr &object, bool *generic) {
    (void)object, (void)generic;
    return CGRectZero;
  }
  virtual CGRect shadowRectForObject(const NSManagedObjectPtr &object) {
    (void)object;
    return CGRectZero;
  }
  virtual void setEmptySpotForObject(bool empty, const NSManagedObjectPtr &object) { (void)empty, (void)object; }
  virtual void resetSpotForObject(const NSManagedObjectPtr &object) { (void)object; }
  virtual bool isBookFullyVisible(const NSManagedObjectPtr &object) {
    (void)object;
    return true;
  }
  virtual void scrollToMakeObjectVisible(const NSManagedObjectPtr &object) { (void)object; }
  // The cover size of the shelf's cells.
  virtual CGSize coverArtDesiredSize() const { return CGSizeZero; }

  // QVLibraryBooksDataSourceDelegate: no filter, order or sections here.
  std::vector<NSSortDescriptorPtr> sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &) override {
    return {};
  }
  QString sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &) override { return {}; }
  NSPredicatePtr predicateForDataSource(const QVLibraryBooksDataSourcePtr &) override { return nullptr; }

protected:
  QVLibraryBooksViewControllerPtr selfPtr() {
    return std::static_pointer_cast<QVLibraryBooksViewController>(shared_from_this());
  }
  // The search field both modes put in the container's bar, on their own background and glyph.
  std::shared_ptr<QVSearchField> makeSearchField(const QString &background, const QString &glyph,
                                                 const std::shared_ptr<UITextFieldDelegate> &delegate);
  // For the modes' searchField.
  UITextFieldPtr m_searchField;

private:
  std::weak_ptr<QVLibraryBooksViewControllerDelegate> m_delegate;
  NSPredicatePtr m_mainPredicate;
  std::vector<UIBarButtonItemPtr> m_embeddedToolbarItems;
  QVToolbarPtr m_embeddedToolbar;
  bool m_repeatAppearance = false;
  UIBarButtonItemPtr m_searchBarItem;
  QString m_hiddenObjectID;
  bool m_multiselectEnabled = false;
  Class m_cellPrototype = nullptr;
  CellMaker m_makeCell;
  QVLibraryBooksDataSourcePtr m_dataSource;
  CGPoint m_oldContentOffset{0, 0};
};
