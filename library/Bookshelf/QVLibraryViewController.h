#pragma once
// The library screen's frame: it shows one of two item controllers (the shelf or the list, chosen
// by a view type kept in the user defaults), a top bar with its items and title, the search field
// and view switch embedded at the top of the shown controller, an editing mode with a selection
// of items, and the cover geometry the open and close animations ask for.
//
// The frame holds no items itself: a subclass installs the item source, and shapes the screen
// through the hooks below. Made through QVViewController::make (the observers need the object
// to be shared).

#include "Bookshelf/QVLibraryBooksDataSource.h"
#include "Bookshelf/QVLibraryBooksViewController.h"
#include "ViewControllers/QVViewController.h"
#include "Views/QVTopBar.h"

#include "CoreData/NSManagedObjectContext.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIToolbar.h"

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class NSNotification;
class QVLibraryBooksListViewController;
class QVLibraryBookshelfViewController;
class QVToolbar;
class _UIBackdropView;

// The stored view type: 0 the shelf, 1 the list.
inline const QString QVLibraryViewControllerObjectViewTypeKey =
    QStringLiteral("QVLibraryViewControllerObjectViewTypeKey");

class QVLibraryViewController;
using QVLibraryViewControllerPtr = std::shared_ptr<QVLibraryViewController>;

class QVLibraryViewController : public QVViewController,
                                public QVLibraryBooksViewControllerDelegate,
                                public UIToolbarDelegate {
public:
  using BookSet = std::set<NSManagedObjectPtr>;

  static constexpr int kViewTypeShelf = 0;
  static constexpr int kViewTypeList = 1;
  static constexpr CGFloat kViewSwitchWidth = 81;
  static constexpr CGFloat kEditItemWidth = 54;

  explicit QVLibraryViewController(Token token, const QString &nibName = {},
                                   const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~QVLibraryViewController() override;
  // Starts observing the saves of every context.
  void initCommon() override;

  // Registers the default view type (the shelf).
  static void initialize();

  // The context whose items the library shows; the frame's own setMoc stores nothing.
  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  virtual void setMoc(const NSManagedObjectContextPtr &moc) { (void)moc; }
  // The last search text; carried into the other controller on a view-type switch.
  const QString &searchText() const { return m_searchText; }
  void setSearchText(const QString &text) { m_searchText = text; }
  // The top bar: the frame's own toolbar when wanted, or whatever a subclass puts here.
  const UIViewPtr &toolbar() const { return m_toolbar; }
  void setToolbar(const UIViewPtr &toolbar) { m_toolbar = toolbar; }
  QVTopBar *topBar() const { return dynamic_cast<QVTopBar *>(m_toolbar.get()); }
  const UIViewPtr &contentView() const { return m_contentView; }
  void setContentView(const UIViewPtr &view) { m_contentView = view; }
  const QVLibraryBooksDataSourcePtr &dataSource() const { return m_dataSource; }
  // Installed by a subclass; handed to both item controllers, its delegate the shown one.
  void setDataSource(const QVLibraryBooksDataSourcePtr &dataSource);
  const std::shared_ptr<_UIBackdropView> &backdropView() const { return m_backdropView; }

  // View type and item controllers.
  int viewType() const;
  void setViewType(int viewType);
  // 0 the shelf, 1 the list, anything else null.
  QVLibraryBooksViewControllerPtr viewControllerForViewType(int viewType);
  // Made on first use, with the frame as delegate, the data source and the frame's theme.
  virtual QVLibraryBooksViewControllerPtr shelfViewController();
  virtual QVLibraryBooksViewControllerPtr listViewController();
  const QVLibraryBooksViewControllerPtr &topViewController() const { return m_topViewController; }
  virtual void setTopViewController(const QVLibraryBooksViewControllerPtr &controller);
  void toggleViewType(const std::shared_ptr<void> &sender = nullptr);
  void viewSwitchPressed(const UISegmentedControlPtr &sender);
  void _updateViewTypeSwitch();
  virtual void updateSwitchForViewType();

  // Editing and the selection.
  void setEditingAnimated(bool editing, bool animated) override;
  bool shouldShowEditingControls() const;
  void editButtonPressed(const std::shared_ptr<void> &sender = nullptr);
  virtual void doneButtonPressed(const std::shared_ptr<void> &sender = nullptr);
  void deleteButtonPressed(const std::shared_ptr<void> &sender = nullptr);
  virtual void selectAllButtonPressed(const std::shared_ptr<void> &sender = nullptr);
  void deselectAllButtonPressed(const std::shared_ptr<void> &sender = nullptr);
  // Made empty on first use, dropped when editing ends.
  BookSet &bookEditingSet();
  bool hasBookEditingSet() const { return m_bookEditingSet.has_value(); }
  void toggleBookEditing(const NSManagedObjectPtr &object);
  void clearBookEditingSet() { m_bookEditingSet.reset(); }
  bool isBookSelected(const NSManagedObjectPtr &object) const;
  bool isEveryBookSelected();
  // A copy of the selection; none when it is empty.
  std::optional<BookSet> bookDeletingSubset() const;
  bool anyBooksDeletable() const;
  void applicationWillResignActive(const NSNotification &notification);

  // Bars, title and items.
  virtual void _updateToolbarItems(bool animated);
  virtual void _updateNonEditingToolbarItems(bool animated);
  // Nothing in the frame.
  virtual void _updateEditingToolbarItems(bool animated) { (void)animated; }
  // The animated flag is not used.
  virtual void _updateTopBarWithLeftItemsTitleViewRightItemsAnimated(const std::vector<UIBarButtonItemPtr> &left,
                                                                    const UIViewPtr &titleView,
                                                                    const std::vector<UIBarButtonItemPtr> &right,
                                                                    bool animated);
  // Draws the toolbar's shadow once; a shadow image already there is kept.
  void _updateToolbarShadowForViewType();
  void _updateFrames();
  virtual std::vector<UIBarButtonItemPtr> _embeddedToolbarItems();
  UIBarButtonItemPtr _searchBarItem();
  // Each made once and kept; the store item is none in the frame.
  virtual UIBarButtonItemPtr _storeBarButtonItem() { return nullptr; }
  // An overlay call site over makeViewTypeBarButtonItem, which makes the switch's item once.
  UIBarButtonItemPtr _viewTypeBarButtonItem();
  virtual UIBarButtonItemPtr makeViewTypeBarButtonItem();
  virtual UIBarButtonItemPtr _editBarButtonItem();
  virtual UIBarButtonItemPtr _doneBarButtonItem();
  virtual UIBarButtonItemPtr _deleteBarButtonItem();
  UIBarButtonItemPtr _loadingBarButtonItem();
  const UISegmentedControlPtr &viewTypeSwitch() const { return m_viewTypeSwitch; }
  // The title label with the text of the current state.
  virtual UILabelPtr _appTitleLabel();
  virtual QString _titleBarText();
  virtual QString _searchTitleBarText();
  // Nothing on a phone.
  QString _editModeTitleBarText();
  UIBarPosition positionForBar(const std::shared_ptr<UIBarPositioning> &bar) override;
  // From any thread: the bar items are rebuilt on the main thread.
  void managedObjectContextDidSave(const NSNotification &notification);
  void _updateForLibraryLoadChange();

  // Cover geometry, forwarded to the shown controller (zero rectangles without one).
  UIImagePtr coverImageForObject(const NSManagedObjectPtr &object);
  CGRect coverRectForObject(const NSManagedObjectPtr &object);
  CGRect coverRectForObjectGeneric(const NSManagedObjectPtr &object, bool *generic);
  CGRect shadowRectForObject(const NSManagedObjectPtr &object);
  void setEmptySpotForObject(bool empty, const NSManagedObjectPtr &object);
  void scrollToMakeObjectVisible(const NSManagedObjectPtr &object);

  // The item controllers' delegate.
  void didSelectObject(const QVLibraryBooksViewControllerPtr &controller, const NSManagedObjectPtr &object) override;
  bool isObjectSelected(const QVLibraryBooksViewControllerPtr &controller, const NSManagedObjectPtr &object) override;
  void wasSwiped(const QVLibraryBooksViewControllerPtr &controller, unsigned int direction) override;
  void searchTextDidChange(const QVLibraryBooksViewControllerPtr &controller, const QString &text) override;
  void didMoveItemAtIndexPathToIndexPath(const QVLibraryBooksViewControllerPtr &controller, const NSIndexPath &from,
                                         const NSIndexPath &to) override;

  // Hooks.
  virtual bool wantsToolbar() { return true; }
  virtual bool wantsBackdropView() { return false; }
  virtual NSPredicatePtr currentPredicate() { return nullptr; }
  virtual bool _canOpenBook(const NSManagedObjectPtr &object) {
    (void)object;
    return true;
  }
  virtual void storeButtonPressed(const std::shared_ptr<void> &sender) { (void)sender; }
  virtual void deleteObjectsWarning(const BookSet &objects) { (void)objects; }
  virtual void _setDoneLaunching() {}
  virtual void moveButtonPressed(const std::shared_ptr<void> &sender) { (void)sender; }
  virtual void deleteObjectsAlertViewClickedButtonAtIndex(const std::shared_ptr<void> &alertView, NSInteger index) {
    (void)alertView, (void)index;
  }

  // The controller.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void releaseViews() override;
  // The frame sends the shown controller its appearance and rotation itself.
  bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() const override { return false; }
  // The bar items' actions by name.
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

protected:
  QVLibraryViewControllerPtr selfPtr() {
    return std::static_pointer_cast<QVLibraryViewController>(shared_from_this());
  }
  // A bordered bar item titled with the localized key, sending the action to the frame.
  UIBarButtonItemPtr makeTitledItem(const QString &key, const QString &action);
  // A new item controller takes the frame as delegate, its data source and its theme.
  void adoptItemController(QVLibraryBooksViewController &controller);

  NSManagedObjectContextPtr m_moc;
  UIBarButtonItemPtr m_storeBarButtonItem;

private:
  // What releaseViews drops, without the base's step (the destructor runs it too).
  void releaseOwnViews();
  void stopObservingTopController();
  void topControllerEditingChanged();

  UIViewPtr m_contentView;
  UILabelPtr m_appTitleLabel;
  UIBarButtonItemPtr m_deleteBarButtonItem;
  UISegmentedControlPtr m_viewTypeSwitch;
  UIBarButtonItemPtr m_viewTypeBarButtonItem;
  UIBarButtonItemPtr m_doneBarButtonItem;
  UIBarButtonItemPtr m_editBarButtonItem;
  UIBarButtonItemPtr m_loadingBarButtonItem;
  QVLibraryBooksViewControllerPtr m_topViewController;
  NSInteger m_topEditingObserver = 0;
  std::shared_ptr<QVLibraryBooksListViewController> m_bookListController;
  std::shared_ptr<QVLibraryBookshelfViewController> m_bookshelfController;
  std::optional<BookSet> m_bookEditingSet;
  QVLibraryBooksDataSourcePtr m_dataSource;
  QString m_searchText;
  UIViewPtr m_toolbar;
  std::shared_ptr<_UIBackdropView> m_backdropView;
  bool m_observingResignActive = false;
  // Set while the frame itself hands its editing state to the shown controller, whose editing
  // notice then needs no answer.
  bool m_forwardingEditing = false;
};
