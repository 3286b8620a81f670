#include "Bookshelf/QVLibraryViewController.h"

#include "Bookshelf/QVLibraryBooksListViewController.h"
#include "Bookshelf/QVLibraryBookshelfViewController.h"
#include "Device/QVDevice.h"
#include "Text/QVLocalizedNumber.h"
#include "Themes/QVThemeGray.h"
#include "Themes/QVThemeWood.h"
#include "ViewControllers/UIViewController+qv_UIViewControllerContaining.h"
#include "Views/QVGeometry.h"
#include "Views/QVToolbar.h"
#include "Views/QVToolbarItemBackground.h"
#include "Views/UIColor+QVAdditions.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/_UIBackdropView.h"

#include <cmath>

namespace {

// The bar items' titles and the switch's images.
const QString QVLibraryViewController_switchGridEtched = QStringLiteral("QVLibraryViewSwitchGridEtched.png");

// A save of any context, on any thread: the bar items are rebuilt on the main thread later.
void QVLibraryViewController_scheduleToolbarUpdate(const std::weak_ptr<QVLibraryViewController> &weak) {
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto frame = weak.lock()) frame->_updateToolbarItems(false);
  });
}

} // namespace

QVLibraryViewController::QVLibraryViewController(Token token, const QString &nibName,
                                                 const std::shared_ptr<NSBundle> &bundle)
    : QVViewController(token, nibName, bundle) {
  initialize();
  setTheme(std::make_shared<QVThemeWood>());
}

QVLibraryViewController::~QVLibraryViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(this);
  stopObservingTopController();
  m_topViewController.reset();
  releaseOwnViews();
  m_dataSource.reset();
  m_moc.reset();
}

void QVLibraryViewController::initialize() {
  NSUserDefaults::standardUserDefaults()->registerDefaults({{QVLibraryViewControllerObjectViewTypeKey, 0}});
}

void QVLibraryViewController::initCommon() {
  QVViewController::initCommon();
  const std::weak_ptr<QVLibraryViewController> weak = selfPtr();
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [weak](const NSNotification &) { QVLibraryViewController_scheduleToolbarUpdate(weak); },
      NSManagedObjectContextDidSaveNotification);
}

void QVLibraryViewController::setDataSource(const QVLibraryBooksDataSourcePtr &dataSource) {
  m_dataSource = dataSource;
  if (m_bookshelfController) m_bookshelfController->setDataSource(dataSource);
  if (m_bookListController) m_bookListController->setDataSource(dataSource);
  if (dataSource && m_topViewController) dataSource->setDelegate(m_topViewController);
}

// View type and item controllers.

int QVLibraryViewController::viewType() const {
  return int(NSUserDefaults::standardUserDefaults()->integerForKey(QVLibraryViewControllerObjectViewTypeKey));
}

void QVLibraryViewController::setViewType(int type) {
  if (type == viewType()) return;
  NSUserDefaults::standardUserDefaults()->setInteger(type, QVLibraryViewControllerObjectViewTypeKey);
  updateSwitchForViewType();
  const QVLibraryBooksViewControllerPtr controller = viewControllerForViewType(type);
  if (controller) controller->setSearchTextWithoutSearching(m_searchText);
  setTopViewController(controller);
  _updateToolbarItems(false);
}

QVLibraryBooksViewControllerPtr QVLibraryViewController::viewControllerForViewType(int type) {
  if (type == kViewTypeShelf) return shelfViewController();
  if (type == kViewTypeList) return listViewController();
  return nullptr;
}

QVLibraryBooksViewControllerPtr QVLibraryViewController::shelfViewController() {
  if (!m_bookshelfController) {
    m_bookshelfController = QVViewController::make<QVLibraryBookshelfViewController>();
    adoptItemController(*m_bookshelfController);
  }
  return m_bookshelfController;
}

QVLibraryBooksViewControllerPtr QVLibraryViewController::listViewController() {
  if (!m_bookListController) {
    m_bookListController = QVViewController::make<QVLibraryBooksListViewController>();
    adoptItemController(*m_bookListController);
  }
  return m_bookListController;
}

void QVLibraryViewController::adoptItemController(QVLibraryBooksViewController &controller) {
  controller.setDelegate(selfPtr());
  controller.setDataSource(m_dataSource);
  controller.setTheme(theme());
}

void QVLibraryViewController::setTopViewController(const QVLibraryBooksViewControllerPtr &controller) {
  if (controller == m_topViewController) return;
  // The outgoing controller lives until its view has left.
  const QVLibraryBooksViewControllerPtr previous = m_topViewController;
  if (m_dataSource) {
    m_dataSource->setDelegate(controller);
    m_dataSource->reloadData();
  }
  if (controller) {
    if (m_contentView) controller->view()->setFrame(m_contentView->bounds());
    controller->setMainPredicate(currentPredicate());
  }
  const bool visible = isVisible();
  if (visible) {
    if (previous) previous->beginAppearanceTransitionAnimated(false, false);
    if (controller) controller->beginAppearanceTransitionAnimated(true, false);
  }
  stopObservingTopController();
  m_topViewController = controller;
  if (controller) {
    m_forwardingEditing = true;
    controller->setEditingAnimated(isEditing(), false);
    m_forwardingEditing = false;
    const std::weak_ptr<QVLibraryViewController> weak = selfPtr();
    m_topEditingObserver = controller->addEditingObserver([weak](bool) {
      if (const auto frame = weak.lock()) frame->topControllerEditingChanged();
    });
  }
  if (previous) {
    previous->willMoveToParentViewController(nullptr);
    if (previous->isViewLoaded()) previous->view()->removeFromSuperview();
    QV::qv_removeFromParentViewController(*previous);
  }
  if (controller) {
    QV::qv_addChildViewController(*this, controller);
    if (m_contentView) m_contentView->addSubview(controller->view());
    controller->didMoveToParentViewController(selfPtr());
  }
  if (visible) {
    if (previous) previous->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
  }
}

void QVLibraryViewController::stopObservingTopController() {
  if (m_topViewController && m_topEditingObserver) m_topViewController->removeEditingObserver(m_topEditingObserver);
  m_topEditingObserver = 0;
}

void QVLibraryViewController::topControllerEditingChanged() {
  if (m_forwardingEditing || !m_topViewController) return;
  setEditingAnimated(m_topViewController->isEditing(), false);
}

void QVLibraryViewController::toggleViewType(const std::shared_ptr<void> &) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("toggleViewType:"),
                            [this] { setViewType(viewType() == kViewTypeShelf ? kViewTypeList : kViewTypeShelf); });
}

void QVLibraryViewController::viewSwitchPressed(const UISegmentedControlPtr &sender) {
  if (sender) setViewType(int(sender->selectedSegmentIndex()));
}

void QVLibraryViewController::_updateViewTypeSwitch() {
  if (m_viewTypeSwitch) m_viewTypeSwitch->setSelectedSegmentIndex(viewType());
  updateSwitchForViewType();
}

void QVLibraryViewController::updateSwitchForViewType() {
  if (!m_viewTypeSwitch) return;
  const bool solid = !QVDeviceIsPadIdiom() && viewType() == kViewTypeList;
  const QString look = solid ? QStringLiteral("Solid") : QStringLiteral("Etched");
  m_viewTypeSwitch->setImageForSegmentAtIndex(UIImage::imageNamed(QStringLiteral("QVLibraryViewSwitchGrid") + look), 0);
  m_viewTypeSwitch->setImageForSegmentAtIndex(UIImage::imageNamed(QStringLiteral("QVLibraryViewSwitchList") + look), 1);
  if (solid)
    std::make_shared<QVThemeGray>()->stylizeSegmentedControl(m_viewTypeSwitch);
  else if (const auto &own = theme())
    own->stylizeSegmentedControl(m_viewTypeSwitch);
}

// Editing and the selection.

void QVLibraryViewController::setEditingAnimated(bool editing, bool animated) {
  if (editing == isEditing()) {
    if (m_topViewController) {
      m_forwardingEditing = true;
      m_topViewController->setEditingAnimated(editing, animated);
      m_forwardingEditing = false;
    }
  } else {
    if (!editing) clearBookEditingSet();
    QVViewController::setEditingAnimated(editing, animated);
    if (m_topViewController) {
      m_forwardingEditing = true;
      m_topViewController->setEditingAnimated(editing, animated);
      m_forwardingEditing = false;
    }
    _updateToolbarItems(true);
  }
  if (!editing && m_topViewController) m_topViewController->setMultiselectEnabled(false);
}

bool QVLibraryViewController::shouldShowEditingControls() const {
  return isEditing() && m_topViewController && m_topViewController->isMultiselectEnabled();
}

void QVLibraryViewController::editButtonPressed(const std::shared_ptr<void> &) {
  // The list may be editing by itself (a reorder): that ends first, then multiselect begins.
  if (isEditing() && m_topViewController && !m_topViewController->isMultiselectEnabled())
    setEditingAnimated(false, false);
  if (m_topViewController) m_topViewController->setMultiselectEnabled(true);
  setEditingAnimated(true, true);
}

void QVLibraryViewController::doneButtonPressed(const std::shared_ptr<void> &) {
  setEditingAnimated(false, true);
  if (viewType() == kViewTypeList && m_bookListController && m_bookListController->tableView())
    m_bookListController->tableView()->reloadData();
}

void QVLibraryViewController::deleteButtonPressed(const std::shared_ptr<void> &) {
  if (!isEditing() || !m_bookEditingSet || m_bookEditingSet->empty()) return;
  if (m_topViewController)
    if (const auto field = m_topViewController->searchField()) field->resignFirstResponder();
  // A copy: the warning may end editing, which drops the set.
  const BookSet selection = *m_bookEditingSet;
  deleteObjectsWarning(selection);
}

void QVLibraryViewController::selectAllButtonPressed(const std::shared_ptr<void> &) {
  bookEditingSet().clear();
  const std::vector<NSManagedObjectPtr> all =
      m_topViewController ? m_topViewController->allObjects() : std::vector<NSManagedObjectPtr>{};
  if (all.empty()) return;
  bookEditingSet().insert(all.begin(), all.end());
  m_topViewController->repopulateDisplay();
  _updateToolbarItems(true);
}

void QVLibraryViewController::deselectAllButtonPressed(const std::shared_ptr<void> &) {
  bookEditingSet().clear();
  if (m_topViewController) m_topViewController->repopulateDisplay();
  _updateToolbarItems(true);
}

QVLibraryViewController::BookSet &QVLibraryViewController::bookEditingSet() {
  if (!m_bookEditingSet) m_bookEditingSet.emplace();
  return *m_bookEditingSet;
}

void QVLibraryViewController::toggleBookEditing(const NSManagedObjectPtr &object) {
  BookSet &selection = bookEditingSet();
  if (!selection.erase(object)) selection.insert(object);
  _updateToolbarItems(true);
}

bool QVLibraryViewController::isBookSelected(const NSManagedObjectPtr &object) const {
  return m_bookEditingSet && m_bookEditingSet->count(object) > 0;
}

bool QVLibraryViewController::isEveryBookSelected() {
  const std::size_t selected = m_bookEditingSet ? m_bookEditingSet->size() : 0;
  if (selected == 0) return false;
  return m_topViewController && selected == m_topViewController->allObjects().size();
}

std::optional<QVLibraryViewController::BookSet> QVLibraryViewController::bookDeletingSubset() const {
  if (!m_bookEditingSet || m_bookEditingSet->empty()) return std::nullopt;
  return *m_bookEditingSet;
}

bool QVLibraryViewController::anyBooksDeletable() const { return m_bookEditingSet && !m_bookEditingSet->empty(); }

void QVLibraryViewController::applicationWillResignActive(const NSNotification &) { setEditingAnimated(false, false); }

// Bars, title and items.

void QVLibraryViewController::_updateToolbarItems(bool animated) {
  if (!isViewLoaded()) return;
  if (m_toolbar) m_toolbar->sizeToFit();
  if (shouldShowEditingControls()) {
    _updateEditingToolbarItems(animated);
  } else {
    _updateNonEditingToolbarItems(animated);
  }
  _updateToolbarShadowForViewType();
}

void QVLibraryViewController::_updateNonEditingToolbarItems(bool animated) {
  const UIBarButtonItemPtr store = _storeBarButtonItem();
  const UIBarButtonItemPtr viewSwitch = _viewTypeBarButtonItem();
  const UIBarButtonItemPtr edit = _editBarButtonItem();
  std::vector<UIBarButtonItemPtr> left, right;
  UIViewPtr titleView;
  const auto add = [](std::vector<UIBarButtonItemPtr> &items, const UIBarButtonItemPtr &item) {
    if (item) items.push_back(item);
  };
  if (QVDeviceIsPadIdiom()) {
    add(left, store);
    add(right, viewSwitch);
    add(right, edit);
    titleView = _appTitleLabel();
  } else {
    add(left, edit);
    add(right, store);
  }
  if (m_topViewController) m_topViewController->setEmbeddedToolbarItems(_embeddedToolbarItems());
  _updateViewTypeSwitch();
  _updateTopBarWithLeftItemsTitleViewRightItemsAnimated(left, titleView, right, animated);
}

void QVLibraryViewController::_updateTopBarWithLeftItemsTitleViewRightItemsAnimated(
    const std::vector<UIBarButtonItemPtr> &left, const UIViewPtr &titleView,
    const std::vector<UIBarButtonItemPtr> &right, bool) {
  QVTopBar *bar = topBar();
  if (!bar) return;
  bar->setLeftItems(left);
  bar->setTitleView(titleView);
  bar->setRightItems(right);
}

void QVLibraryViewController::_updateToolbarShadowForViewType() {
  QVTopBar *bar = topBar();
  if (!bar || bar->shadowImage()) return;
  const CGFloat side = QVRoundToScreenPixel(0.5);
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), true, UIScreen::mainScreen()->scale());
  QV::colorWithHexValue(0x983508)->setFill();
  UIRectFill(CGRectMake(0, 0, side, side));
  const UIImagePtr shadow = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  bar->setShadowImage(shadow);
}

void QVLibraryViewController::_updateFrames() {
  if (!isViewLoaded()) return;
  const CGRect bounds = view()->bounds();
  if (m_toolbar) {
    m_toolbar->sizeToFit();
    const CGFloat top = CGRectGetMaxY(m_toolbar->frame());
    m_contentView->setFrame(CGRectMake(CGRectGetMinX(bounds), top, bounds.size.width, bounds.size.height - top));
  } else {
    m_contentView->setFrame(bounds);
  }
}

std::vector<UIBarButtonItemPtr> QVLibraryViewController::_embeddedToolbarItems() {
  NSAssert(m_topViewController != nullptr, "topViewController is nil");
  if (!m_topViewController) return {};
  const UIBarButtonItemPtr search = _searchBarItem();
  const CGFloat width = view()->bounds().size.width;
  if (QVDeviceIsPadIdiom()) {
    if (search) search->setWidth(std::floor(width / 3));
    std::vector<UIBarButtonItemPtr> items{UIBarButtonItem::flexibleSpaceItem()};
    if (search) items.push_back(search);
    items.push_back(UIBarButtonItem::flexibleSpaceItem());
    return items;
  }
  const UIBarButtonItemPtr leading = UIBarButtonItem::fixedSpaceItemOfWidth(14);
  const UIBarButtonItemPtr trailing = UIBarButtonItem::fixedSpaceItemOfWidth(12);
  const UIBarButtonItemPtr viewSwitch = _viewTypeBarButtonItem();
  const CGFloat switchWidth = viewSwitch ? viewSwitch->width() : 0;
  if (search) search->setWidth(width - 26 - leading->width() - trailing->width() - 10 - switchWidth);
  std::vector<UIBarButtonItemPtr> items{leading};
  if (search) items.push_back(search);
  if (viewSwitch) items.push_back(viewSwitch);
  items.push_back(trailing);
  return items;
}

UIBarButtonItemPtr QVLibraryViewController::_searchBarItem() {
  return m_topViewController ? m_topViewController->searchBarItem() : nullptr;
}

UIBarButtonItemPtr QVLibraryViewController::_viewTypeBarButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(*this, NS_SELECTOR("_viewTypeBarButtonItem"),
                                                 [this] { return makeViewTypeBarButtonItem(); });
}

UIBarButtonItemPtr QVLibraryViewController::makeViewTypeBarButtonItem() {
  if (m_viewTypeBarButtonItem) return m_viewTypeBarButtonItem;
  const UIImagePtr etched = UIImage::imageNamed(QVLibraryViewController_switchGridEtched);
  // Image segments; without the artwork the control still has its two segments.
  m_viewTypeSwitch = std::make_shared<UISegmentedControl>();
  m_viewTypeSwitch->insertSegmentWithImageAtIndexAnimated(etched, 0, false);
  m_viewTypeSwitch->insertSegmentWithImageAtIndexAnimated(etched, 1, false);
  m_viewTypeSwitch->sizeToFit();
  if (const auto &own = theme()) own->stylizeSegmentedControl(m_viewTypeSwitch);
  if (QVDeviceIsPadIdiom()) {
    m_viewTypeSwitch->setContentOffsetForSegmentAtIndex(CGSizeMake(0, -1), 0);
    m_viewTypeSwitch->setContentOffsetForSegmentAtIndex(CGSizeMake(0, -1), 1);
  } else {
    m_viewTypeSwitch->setContentOffsetForSegmentAtIndex(CGSizeMake(-1, -1), 0);
    m_viewTypeSwitch->setContentOffsetForSegmentAtIndex(CGSizeMake(1, -1), 1);
  }
  m_viewTypeSwitch->setExclusiveTouch(true);
  m_viewTypeSwitch->addTargetActionForControlEvents(selfPtr(), QStringLiteral("viewSwitchPressed:"),
                                                    &QVLibraryViewController::viewSwitchPressed,
                                                    UIControlEventValueChanged);
  _updateViewTypeSwitch();
  m_viewTypeBarButtonItem = std::make_shared<UIBarButtonItem>(UIViewPtr(m_viewTypeSwitch));
  m_viewTypeBarButtonItem->setWidth(kViewSwitchWidth);
  return m_viewTypeBarButtonItem;
}

UIBarButtonItemPtr QVLibraryViewController::makeTitledItem(const QString &key, const QString &action) {
  return std::make_shared<UIBarButtonItem>(NSLocalizedString(key), UIBarButtonItemStyleBordered,
                                           std::static_pointer_cast<UIActionTarget>(selfPtr()), action);
}

UIBarButtonItemPtr QVLibraryViewController::_editBarButtonItem() {
  if (!m_editBarButtonItem) {
    m_editBarButtonItem = makeTitledItem(QStringLiteral("Library_Edit"), QStringLiteral("editButtonPressed:"));
    if (const auto &own = theme()) own->stylizeBarButtonItem(m_editBarButtonItem);
    m_editBarButtonItem->setWidth(kEditItemWidth);
  }
  return m_editBarButtonItem;
}

UIBarButtonItemPtr QVLibraryViewController::_doneBarButtonItem() {
  if (!m_doneBarButtonItem) {
    m_doneBarButtonItem = makeTitledItem(QStringLiteral("Library_Done"), QStringLiteral("doneButtonPressed:"));
    m_doneBarButtonItem->setWidth(kEditItemWidth);
    if (const auto &own = theme()) own->stylizeBarButtonItemBlue(m_doneBarButtonItem);
  }
  return m_doneBarButtonItem;
}

UIBarButtonItemPtr QVLibraryViewController::_deleteBarButtonItem() {
  if (!m_deleteBarButtonItem) {
    m_deleteBarButtonItem = makeTitledItem(QStringLiteral("Library_Delete"), QStringLiteral("deleteButtonPressed:"));
    if (const auto &own = theme()) own->stylizeBarButtonItemRed(m_deleteBarButtonItem);
  }
  m_deleteBarButtonItem->setEnabled(anyBooksDeletable());
  return m_deleteBarButtonItem;
}

UIBarButtonItemPtr QVLibraryViewController::_loadingBarButtonItem() {
  if (m_loadingBarButtonItem) return m_loadingBarButtonItem;
  const UIImagePtr art = UIImage::imageNamed(QStringLiteral("nav-button.png"));
  auto background = std::make_shared<QVToolbarItemBackground>(art ? art->stretchableImageWithLeftCapWidth(5, 5)
                                                                   : nullptr);
  background->setContentMode(UIViewContentModeScaleToFill);
  const UIBarButtonItemPtr edit = _editBarButtonItem();
  background->setFrame(edit && edit->customView() ? edit->customView()->frame() : CGRectZero);
  auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
  spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  spinner->layer()->setShadowOffset(CGSizeMake(0, -1));
  spinner->layer()->setShadowOpacity(0.4f);
  spinner->layer()->setShadowRadius(0);
  spinner->startAnimating();
  const CGSize outer = background->frame().size, inner = spinner->frame().size;
  spinner->setFrame(CGRectMake(std::round((outer.width - inner.width) / 2), std::round((outer.height - inner.height) / 2),
                               inner.width, inner.height));
  background->addSubview(spinner);
  m_loadingBarButtonItem = std::make_shared<UIBarButtonItem>(UIViewPtr(background));
  m_loadingBarButtonItem->setStyle(UIBarButtonItemStyleBordered);
  m_loadingBarButtonItem->setWidth(outer.width);
  return m_loadingBarButtonItem;
}

UILabelPtr QVLibraryViewController::_appTitleLabel() {
  if (!m_appTitleLabel) {
    m_appTitleLabel = std::make_shared<UILabel>(CGRectZero);
    m_appTitleLabel->setText(_titleBarText());
    m_appTitleLabel->setTextColor(UIColor::colorWithRed(98 / 255.0, 40 / 255.0, 0, 1));
    m_appTitleLabel->setShadowOffset(CGSizeMake(0, 1));
    m_appTitleLabel->setShadowColor(UIColor::colorWithRed(228 / 255.0, 200 / 255.0, 158 / 255.0, 1));
    m_appTitleLabel->setBackgroundColor(UIColor::clearColor());
    m_appTitleLabel->setOpaque(false);
    m_appTitleLabel->setFont(UIFont::boldSystemFontOfSize(20));
    m_appTitleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_appTitleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_appTitleLabel->sizeToFit();
  }
  QString text;
  if (shouldShowEditingControls()) {
    text = _editModeTitleBarText();
  } else {
    const UITextFieldPtr field = m_topViewController ? m_topViewController->searchField() : nullptr;
    text = field && !field->text().isEmpty() ? _searchTitleBarText() : _titleBarText();
  }
  m_appTitleLabel->setText(text);
  return m_appTitleLabel;
}

QString QVLibraryViewController::_titleBarText() {
  return NSBundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleNameKey).toString();
}

QString QVLibraryViewController::_searchTitleBarText() {
  return NSLocalizedString(QStringLiteral("Library_Search_Results"));
}

QString QVLibraryViewController::_editModeTitleBarText() {
  if (!QVDeviceIsPadIdiom()) return {};
  const std::size_t count = m_bookEditingSet ? m_bookEditingSet->size() : 0;
  if (count == 0) return NSLocalizedString(QStringLiteral("Library_Select_Items"));
  const QString number = QVLocalizedStringFromNumber(QVariant(qulonglong(count)));
  return NSStringWithFormat(NSLocalizedString(count == 1 ? QStringLiteral("Library_Single_Selected_Item_Count")
                                                         : QStringLiteral("Library_Multiple_Selected_Item_Count")),
                            number);
}

UIBarPosition QVLibraryViewController::positionForBar(const std::shared_ptr<UIBarPositioning> &bar) {
  const auto *barView = dynamic_cast<const UIView *>(bar.get());
  return barView && barView == m_toolbar.get() ? UIBarPositionTopAttached : UIBarPositionAny;
}

void QVLibraryViewController::managedObjectContextDidSave(const NSNotification &) {
  QVLibraryViewController_scheduleToolbarUpdate(selfPtr());
}

void QVLibraryViewController::_updateForLibraryLoadChange() {
  if (m_topViewController) m_topViewController->setMainPredicate(currentPredicate());
  _updateToolbarItems(true);
  if (m_topViewController) m_topViewController->repopulateDisplay();
}

// Cover geometry.

UIImagePtr QVLibraryViewController::coverImageForObject(const NSManagedObjectPtr &object) {
  return m_topViewController ? m_topViewController->coverImageForObject(object) : nullptr;
}

CGRect QVLibraryViewController::coverRectForObject(const NSManagedObjectPtr &object) {
  return m_topViewController ? m_topViewController->coverRectForObject(object) : CGRectZero;
}

CGRect QVLibraryViewController::coverRectForObjectGeneric(const NSManagedObjectPtr &object, bool *generic) {
  return m_topViewController ? m_topViewController->coverRectForObjectGeneric(object, generic) : CGRectZero;
}

CGRect QVLibraryViewController::shadowRectForObject(const NSManagedObjectPtr &object) {
  return m_topViewController ? m_topViewController->shadowRectForObject(object) : CGRectZero;
}

void QVLibraryViewController::setEmptySpotForObject(bool empty, const NSManagedObjectPtr &object) {
  if (m_topViewController) m_topViewController->setEmptySpotForObject(empty, object);
}

void QVLibraryViewController::scrollToMakeObjectVisible(const NSManagedObjectPtr &object) {
  if (m_topViewController) m_topViewController->scrollToMakeObjectVisible(object);
}

// The item controllers' delegate.

void QVLibraryViewController::didSelectObject(const QVLibraryBooksViewControllerPtr &, const NSManagedObjectPtr &object) {
  if (isEditing())
    toggleBookEditing(object);
  else
    _canOpenBook(object);
}

bool QVLibraryViewController::isObjectSelected(const QVLibraryBooksViewControllerPtr &,
                                               const NSManagedObjectPtr &object) {
  return isBookSelected(object);
}

void QVLibraryViewController::wasSwiped(const QVLibraryBooksViewControllerPtr &, unsigned int) {}

void QVLibraryViewController::searchTextDidChange(const QVLibraryBooksViewControllerPtr &, const QString &text) {
  _updateToolbarItems(true);
  m_searchText = text;
}

void QVLibraryViewController::didMoveItemAtIndexPathToIndexPath(const QVLibraryBooksViewControllerPtr &,
                                                                const NSIndexPath &, const NSIndexPath &) {}

// The controller.

void QVLibraryViewController::loadView() {
  auto root = std::make_shared<UIView>(CGRectZero);
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (wantsToolbar()) {
    auto toolbar = std::make_shared<QVToolbar>(CGRectZero);
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    toolbar->setDelegate(std::static_pointer_cast<QVLibraryViewController>(shared_from_this()));
    // The theme's bar artwork (wood for the library).
    if (const auto &own = theme()) {
      toolbar->setBackgroundImage(own->toolbarBackground(), UIToolbarPositionAny, UIBarMetricsDefault);
      toolbar->setBackgroundImage(own->toolbarBackgroundMini(), UIToolbarPositionAny, UIBarMetricsCompact);
    }
    m_toolbar = toolbar;
  }
  m_contentView = std::make_shared<UIView>(CGRectZero);
  m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (m_toolbar) {
    root->addSubview(m_toolbar);
    root->insertSubviewBelowSubview(m_contentView, m_toolbar);
  } else {
    root->addSubview(m_contentView);
  }
  if (wantsBackdropView()) {
    root->setBackgroundColor(UIColor::clearColor());
    m_backdropView = std::make_shared<_UIBackdropView>(root->bounds(), 0);
    m_backdropView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_backdropView->setUserInteractionEnabled(true);
    root->addSubview(m_backdropView);
    root->sendSubviewToBack(m_backdropView);
  }
  setView(root);
}

void QVLibraryViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  setTopViewController(viewControllerForViewType(viewType()));
  if (m_topViewController) {
    m_topViewController->view()->setFrame(m_contentView->bounds());
    m_contentView->addSubview(m_topViewController->view());
  }
  const std::weak_ptr<QVLibraryViewController> weak = selfPtr();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &notification) {
        if (const auto frame = weak.lock()) frame->applicationWillResignActive(notification);
      },
      UIApplicationWillResignActiveNotification);
  m_observingResignActive = true;
}

void QVLibraryViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  _updateFrames();
  _updateToolbarItems(animated);
  if (m_topViewController) m_topViewController->beginAppearanceTransitionAnimated(true, animated);
}

void QVLibraryViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  if (m_topViewController) m_topViewController->endAppearanceTransition();
  const std::weak_ptr<QVLibraryViewController> weak = selfPtr();
  NSRunLoop::performSelectorAfterDelay(
      this, QStringLiteral("_setDoneLaunching"),
      [weak] {
        if (const auto frame = weak.lock()) frame->_setDoneLaunching();
      },
      0);
}

void QVLibraryViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  if (m_topViewController) m_topViewController->beginAppearanceTransitionAnimated(false, animated);
}

void QVLibraryViewController::viewDidDisappear(bool animated) {
  QVViewController::viewDidDisappear(animated);
  if (m_topViewController) m_topViewController->endAppearanceTransition();
}

bool QVLibraryViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
  return !m_topViewController || m_topViewController->shouldAutorotateToInterfaceOrientation(orientation);
}

void QVLibraryViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                       double duration) {
  QVViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (m_topViewController) m_topViewController->willRotateToInterfaceOrientationDuration(orientation, duration);
}

void QVLibraryViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  QVViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (m_topViewController) m_topViewController->didRotateFromInterfaceOrientation(fromOrientation);
}

void QVLibraryViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                double duration) {
  _updateFrames();
  _updateToolbarItems(false);
  if (m_topViewController)
    m_topViewController->willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
}

void QVLibraryViewController::releaseViews() {
  releaseOwnViews();
  QVViewController::releaseViews();
}

void QVLibraryViewController::releaseOwnViews() {
  if (m_observingResignActive)
    NSNotificationCenter::defaultCenter()->removeObserver(this, UIApplicationWillResignActiveNotification);
  m_observingResignActive = false;
  if (m_dataSource) m_dataSource->setDelegate(nullptr);
  if (m_bookshelfController) {
    m_bookshelfController->setDelegate(nullptr);
    m_bookshelfController->setDataSource(nullptr);
    m_bookshelfController.reset();
  }
  m_backdropView.reset();
  if (m_bookListController) {
    m_bookListController->setDelegate(nullptr);
    m_bookListController->setDataSource(nullptr);
    m_bookListController.reset();
  }
  stopObservingTopController();
  m_topViewController.reset();
  m_toolbar.reset();
  m_contentView.reset();
  m_storeBarButtonItem.reset();
  m_viewTypeSwitch.reset();
  m_viewTypeBarButtonItem.reset();
  m_appTitleLabel.reset();
  m_doneBarButtonItem.reset();
  m_editBarButtonItem.reset();
  m_loadingBarButtonItem.reset();
  m_deleteBarButtonItem.reset();
  m_bookEditingSet.reset();
}

bool QVLibraryViewController::performActionWithSenderForEvent(const QString &action,
                                                              const std::shared_ptr<UIActionTarget> &sender,
                                                              const std::shared_ptr<UIEvent> &event) {
  const std::shared_ptr<void> from = sender;
  if (action == QLatin1String("editButtonPressed:")) {
    editButtonPressed(from);
  } else if (action == QLatin1String("doneButtonPressed:")) {
    doneButtonPressed(from);
  } else if (action == QLatin1String("deleteButtonPressed:")) {
    deleteButtonPressed(from);
  } else if (action == QLatin1String("storeButtonPressed:")) {
    storeButtonPressed(from);
  } else if (action == QLatin1String("selectAllButtonPressed:")) {
    selectAllButtonPressed(from);
  } else if (action == QLatin1String("deselectAllButtonPressed:")) {
    deselectAllButtonPressed(from);
  } else if (action == QLatin1String("moveButtonPressed:")) {
    moveButtonPressed(from);
  } else if (action == QLatin1String("toggleViewType:")) {
    toggleViewType(from);
  } else {
    return QVViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}
