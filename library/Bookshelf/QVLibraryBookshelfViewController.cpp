#include "QVLibraryBookshelfViewController.h"

#include "Device/QVDevice.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwipeGestureRecognizer.h"
#include "Views/QVBookshelfBackgroundView.h"
#include "Views/QVSearchField.h"

#include <algorithm>

namespace {
const QString kLeftSwipe = QStringLiteral("leftSwipeGesture:");
const QString kRightSwipe = QStringLiteral("rightSwipeGesture:");

NSInteger rowOf(const std::optional<NSIndexPath> &path) { return path ? path->row() : NSNotFound; }

} // namespace

CGFloat QVLibraryBookshelfViewController::defaultShelfHeight() {
  return QVDeviceIsPadIdiom() ? kPadShelfHeight : kPhoneShelfHeight;
}

QVLibraryBookshelfViewController::QVLibraryBookshelfViewController(Token token)
    : QVLibraryBookshelfViewController(token, defaultShelfHeight()) {}

QVLibraryBookshelfViewController::QVLibraryBookshelfViewController(Token token, CGFloat shelfHeight)
    : QVLibraryBooksViewController(token), m_shelfHeight(shelfHeight) {}

QVLibraryBookshelfViewController::QVLibraryBookshelfViewController(Token token, const QString &nibName,
                                                                   const std::shared_ptr<NSBundle> &bundle)
    : QVLibraryBookshelfViewController(token, nibName, bundle, defaultShelfHeight()) {}

QVLibraryBookshelfViewController::QVLibraryBookshelfViewController(Token token, const QString &nibName,
                                                                   const std::shared_ptr<NSBundle> &bundle,
                                                                   CGFloat shelfHeight)
    : QVLibraryBooksViewController(token, nibName, bundle), m_shelfHeight(shelfHeight) {}

QVLibraryBookshelfViewController::~QVLibraryBookshelfViewController() {
  if (m_gridView) {
    m_gridView->setDataSource(nullptr);
    m_gridView->setGridDelegate(nullptr);
  }
}

NSManagedObjectPtr QVLibraryBookshelfViewController::assetAtIndex(NSInteger index) const {
  const auto &source = dataSource();
  if (!source || index < 0 || std::size_t(index) >= source->allObjects().size()) return nullptr;
  return source->objectAtIndexPath(NSIndexPath::indexPathForRow(index, 0));
}

void QVLibraryBookshelfViewController::useAlternateLandscapeSize(bool alternate) {
  if (m_background) m_background->setUseAlternateSize(alternate);
}

void QVLibraryBookshelfViewController::loadView() {
  auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(m_configuration ? m_configuration->shelfGradientTopColor() : nullptr);

  if (!m_background) {
    m_background = QVBookshelfBackgroundView::make(root->bounds(), m_shelfHeight, m_portraitSize, m_landscapeSize,
                                                   m_alternateLandscapeSize, m_configuration);
    m_background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_background->setOpaque(true);
    root->addSubview(m_background);
  }

  const QVToolbarPtr toolbar = wantsEmbeddedToolbar() ? embeddedToolbar() : nullptr;
  const CGFloat toolbarHeight = toolbar ? toolbar->frame().size.height : 0;

  if (!m_gridView) {
    m_gridView = std::make_shared<QVGridView>(root->bounds());
    m_gridView->setGridDelegate(self());
    m_gridView->setDataSource(self());
    const CGSize cellSize = coverArtDesiredSize();
    m_gridView->setCellSize(cellSize);
    if (QVDeviceIsPadIdiom()) {
      m_gridView->setGridInset(UIEdgeInsetsMake(toolbarHeight + 20, 42, 18, 42));
      m_gridView->setMinimumGridSpacing(CGSizeMake(46, 42));
    } else {
      m_gridView->setGridInset(UIEdgeInsetsMake(toolbarHeight + 12, 26, 15, 25));
      m_gridView->setMinimumGridSpacing(CGSizeMake(23, m_shelfHeight - cellSize.height));
    }
    m_gridView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_gridView->setMultipleTouchEnabled(false);
    m_gridView->setExclusiveTouch(true);
    m_gridView->setTapAndHoldToReorder(true);
    m_gridView->setDelaysContentTouches(false);
    m_gridView->setTapToSelectMode(true);
    m_gridView->setGrabTimerDelayEditing(0.5);
    m_gridView->setGrabTimerDelayNotEditing(0.5);
  }

  if (toolbar) {
    m_gridView->setGridViewHeader(toolbar);
    m_gridView->setContentOffset(contentOffsetForTop());
  }

  root->addSubview(m_gridView);
  setView(root);

  for (const auto &[direction, action] : {std::pair{UISwipeGestureRecognizerDirectionLeft, kLeftSwipe},
                                          std::pair{UISwipeGestureRecognizerDirectionRight, kRightSwipe}}) {
    auto swipe = std::make_shared<UISwipeGestureRecognizer>(self(), action);
    swipe->setDirection(direction);
    swipe->setCancelsTouchesInView(true);
    root->addGestureRecognizer(swipe);
  }
}

bool QVLibraryBookshelfViewController::performActionWithSenderForEvent(const QString &action,
                                                                       const std::shared_ptr<UIActionTarget> &sender,
                                                                       const std::shared_ptr<UIEvent> &event) {
  if (action == kLeftSwipe || action == kRightSwipe) {
    const auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    if (action == kLeftSwipe)
      leftSwipeGesture(recognizer);
    else
      rightSwipeGesture(recognizer);
    return true;
  }
  return QVLibraryBooksViewController::performActionWithSenderForEvent(action, sender, event);
}

void QVLibraryBookshelfViewController::releaseViews() {
  m_background.reset();
  if (m_gridView) {
    m_gridView->setGridDelegate(nullptr);
    m_gridView->setDataSource(nullptr);
    m_gridView.reset();
  }
  if (m_searchField) {
    if (const auto me = weak_from_this().lock()) {
      auto target = std::static_pointer_cast<QVLibraryBooksViewController>(me);
      m_searchField->removeTargetActionForControlEvents(
          std::shared_ptr<void>(target, static_cast<void *>(target.get())), {}, UIControlEventAllEvents);
    }
    m_searchField.reset();
  }
  QVLibraryBooksViewController::releaseViews();
}

void QVLibraryBookshelfViewController::repopulateDisplay() {
  QVLibraryBooksViewController::repopulateDisplay();
  if (m_gridView) m_gridView->reloadData();
}

UITextFieldPtr QVLibraryBookshelfViewController::searchField() {
  if (m_searchField) return m_searchField;
  auto field =
      makeSearchField(QStringLiteral("wood-search-field.png"), QStringLiteral("wood-search-glyph.png"), self());
  field->setPlaceholderTextColor(UIColor::colorWithWhite(1, 0.7));
  field->setTextColor(UIColor::whiteColor());
  m_searchField = field;
  return m_searchField;
}

void QVLibraryBookshelfViewController::setEmbeddedToolbarItems(const std::vector<UIBarButtonItemPtr> &items) {
  if (items == embeddedToolbarItems()) return;
  QVLibraryBooksViewController::setEmbeddedToolbarItems(items);
  if (m_gridView) m_gridView->setGridViewHeader(existingEmbeddedToolbar());
  _updateBackground();
}

bool QVLibraryBookshelfViewController::isBookFullyVisible(const NSManagedObjectPtr &object) {
  const auto &source = dataSource();
  const auto path = source ? source->indexPathForObject(object) : std::nullopt;
  if (!path || !m_gridView) return false;
  const NSRange visible = m_gridView->rangeOfVisibleCells();
  const auto row = NSUInteger(path->row());
  if (visible.location == NSUInteger(NSNotFound) || row < visible.location || row >= NSMaxRange(visible)) return false;
  const CGRect rect = m_gridView->rectForCellAtIndex(int(path->row()));
  const CGFloat top = m_gridView->contentOffset().y;
  return CGRectGetMinY(rect) > top && CGRectGetMaxY(rect) < top + m_gridView->bounds().size.height;
}

void QVLibraryBookshelfViewController::scrollToMakeObjectVisible(const NSManagedObjectPtr &object) {
  const auto &source = dataSource();
  const auto path = source ? source->indexPathForObject(object) : std::nullopt;
  if (path && m_gridView) m_gridView->scrollToCellAtIndex(path->row(), false);
}

void QVLibraryBookshelfViewController::viewWillAppear(bool animated) {
  QVLibraryBooksViewController::viewWillAppear(animated);
  const auto grid = m_gridView;
  if (!grid) return;
  grid->setOrientation(QVStatusBarIsPortrait() ? 1 : 4);
  repopulateDisplay();
  CGPoint saved = oldContentOffset();
  if (saved.x == 0 && saved.y == 0) {
    // The first showing: the embedded toolbar starts scrolled out of sight, once.
    if (existingEmbeddedToolbar() && !repeatAppearance()) {
      grid->setContentOffset(contentOffsetForTop());
      setRepeatAppearance(true);
    }
    return;
  }
  grid->updateContentSize();
  const CGFloat maximum = grid->contentSize().height - grid->bounds().size.height;
  if (saved.y > 0 && saved.y > maximum) {
    saved.y = std::max<CGFloat>(0, maximum);
    setOldContentOffset(saved);
  }
  grid->setContentOffset(saved);
}

void QVLibraryBookshelfViewController::viewDidAppear(bool animated) {
  QVLibraryBooksViewController::viewDidAppear(animated);
  if (m_gridView) m_gridView->flashScrollIndicators();
}

void QVLibraryBookshelfViewController::viewWillDisappear(bool animated) {
  QVLibraryBooksViewController::viewWillDisappear(animated);
  if (m_gridView) setOldContentOffset(m_gridView->contentOffset());
  if (m_searchField) m_searchField->resignFirstResponder();
}

void QVLibraryBookshelfViewController::viewDidDisappear(bool animated) {
  setEditingAnimated(false, false);
  QVLibraryBooksViewController::viewDidDisappear(animated);
}

void QVLibraryBookshelfViewController::viewDidLayoutSubviews() {
  QVLibraryBooksViewController::viewDidLayoutSubviews();
  _updateBackground();
}

void QVLibraryBookshelfViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                double duration) {
  QVLibraryBooksViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (m_gridView && duration > 0) m_gridView->prepareToRotateToInterfaceOrientation(int(orientation));
}

void QVLibraryBookshelfViewController::willAnimateRotationToInterfaceOrientationDuration(
    UIInterfaceOrientation orientation, double duration) {
  QVLibraryBooksViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  if (!m_gridView) return;
  m_gridView->setOrientation(int(orientation));
  m_gridView->performRotationWithDuration(duration);
  _updateBackground();
}

void QVLibraryBookshelfViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  QVLibraryBooksViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (!m_gridView) return;
  m_gridView->cleanupAfterRotation();
  m_gridView->setNeedsLayout();
  m_gridView->layoutIfNeeded();
}

void QVLibraryBookshelfViewController::setEditingAnimated(bool editing, bool animated) {
  if (editing != isEditing()) QVLibraryBooksViewController::setEditingAnimated(editing, animated);
  if (m_gridView) m_gridView->setEditing(editing);
}

int QVLibraryBookshelfViewController::numberOfCellsInGridView(const std::shared_ptr<QVGridView> &) {
  const auto &source = dataSource();
  return source ? int(source->numberOfObjectsInSection(0)) : 0;
}

QVGridViewCellPtr QVLibraryBookshelfViewController::cellForIndex(const std::shared_ptr<QVGridView> &gridView,
                                                                 int index) {
  QVGridViewCellPtr cell = gridView->dequeueReusableCell();
  if (!cell) cell = makeReusableCell(gridView);
  configureCell(cell, index);
  return cell;
}

QVGridViewCellPtr QVLibraryBookshelfViewController::makeReusableCell(const std::shared_ptr<QVGridView> &) {
  const CGSize size = coverArtDesiredSize();
  return makePrototypeCell(CGRectMake(0, 0, size.width, size.height));
}

std::optional<int> QVLibraryBookshelfViewController::willSelectItemAtIndex(const std::shared_ptr<QVGridView> &,
                                                                           int index) {
  return assetAtIndex(index) ? index : int(NSNotFound);
}

void QVLibraryBookshelfViewController::didSelectItemAtIndex(const std::shared_ptr<QVGridView> &, int index) {
  if (const auto delegate = this->delegate()) delegate->didSelectObject(selfPtr(), assetAtIndex(index));
}

std::optional<bool> QVLibraryBookshelfViewController::canMoveCellAtIndex(const std::shared_ptr<QVGridView> &, int) {
  return searchText().isEmpty();
}

void QVLibraryBookshelfViewController::moveCellAtIndex(const std::shared_ptr<QVGridView> &, int from, int to) {
  if (const auto delegate = this->delegate())
    delegate->didMoveItemAtIndexPathToIndexPath(selfPtr(), NSIndexPath::indexPathForRow(from, 0),
                                                NSIndexPath::indexPathForRow(to, 0));
}

void QVLibraryBookshelfViewController::scrollViewWillBeginDragging(const UIScrollViewPtr &) {
  if (m_searchField) m_searchField->resignFirstResponder();
}

void QVLibraryBookshelfViewController::scrollViewDidScroll(const UIScrollViewPtr &) { _updateBackground(); }

bool QVLibraryBookshelfViewController::textFieldShouldReturn(const UITextFieldPtr &textField) {
  if (textField) textField->resignFirstResponder();
  return true;
}

void QVLibraryBookshelfViewController::dataSourceWillChangeContent(const QVLibraryBooksDataSourcePtr &) {
  if (m_gridView) m_gridView->beginUpdates();
}

void QVLibraryBookshelfViewController::didChangeSectionAtIndexForChangeType(const QVLibraryBooksDataSourcePtr &,
                                                                            NSUInteger, int) {
  repopulateDisplay();
}

void QVLibraryBookshelfViewController::didChangeObjectAtIndexPathForChangeTypeNewIndexPath(
    const QVLibraryBooksDataSourcePtr &, const NSManagedObjectPtr &, const std::optional<NSIndexPath> &indexPath,
    int changeType, const std::optional<NSIndexPath> &newIndexPath) {
  if (!m_gridView) return;
  // A change without a row is dropped rather than handed on, so the grid's count stays the source's.
  switch (changeType) {
  case QVLibraryBooksChangeInsert:
    if (const NSInteger row = rowOf(newIndexPath); row != NSNotFound)
      m_gridView->insertCellAtIndex(int(row), m_gridView->window() != nullptr);
    break;
  case QVLibraryBooksChangeDelete:
    if (const NSInteger row = rowOf(indexPath); row != NSNotFound) m_gridView->deleteCellAtIndex(int(row), true);
    break;
  case QVLibraryBooksChangeUpdate:
    // While editing, the cell is left as it is.
    if (const NSInteger row = rowOf(indexPath); row != NSNotFound && !m_gridView->isEditing())
      m_gridView->reloadCellAtIndex(int(row));
    break;
  default: // a move is already where the user dropped it
    break;
  }
}

void QVLibraryBookshelfViewController::dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &) {
  if (m_gridView) m_gridView->endUpdates();
}

void QVLibraryBookshelfViewController::_updateBackground() {
  if (!m_background || !m_gridView) return;
  const auto &toolbar = existingEmbeddedToolbar();
  const CGFloat toolbarHeight = toolbar ? toolbar->frame().size.height : 0;
  const CGPoint offset = m_gridView->contentOffset();
  const UIEdgeInsets insets = m_gridView->contentInset();
  m_background->setOffset(CGPointMake(offset.x + insets.left, offset.y + insets.top - toolbarHeight));
}
