/*
 * Shows the library's items in a table above a bottom toolbar and turns the data source's change
 * callbacks into animated row updates. loadView builds the views, _updateFrames lays them out and
 * releaseViews drops them, so code that can run without them first tests for the table. The scroll
 * position travels through the base's saved offset: stored before disappearing or rotating, then
 * clamped and put back on appearing or after the new layout. Change callbacks form a batch whose
 * beginUpdates and endUpdates must pair; a row moved by the user bypasses that batch.
 */
#include "QVLibraryBooksListViewController.h"

#include "Bookshelf/QVLibraryBooksListView.h"
#include "Device/QVDevice.h"
#include "Themes/QVTheme.h"
#include "Views/QVSearchField.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIScreen.h"

#include <algorithm>

namespace {
// Shared by inserts and deletes, so the two halves of a move fade alike.
constexpr UITableViewRowAnimation kRowAnimation = UITableViewRowAnimationFade;

} // namespace

QVLibraryBooksListViewController::QVLibraryBooksListViewController(Token token, const QString &nibName,
                                                                   const std::shared_ptr<NSBundle> &bundle)
    : QVLibraryBooksViewController(token, nibName, bundle) {}

QVLibraryBooksListViewController::~QVLibraryBooksListViewController() {
  // Covers a controller destroyed while its view is still showing, when viewDidDisappear has not
  // yet removed the observers keyed by this pointer.
  stopObservingKeyboard();
  // The table can outlive this controller, since tableView() hands out shared pointers, so its
  // links back are cut here.
  if (m_tableView) {
    m_tableView->setDelegate(std::weak_ptr<UITableViewDelegate>());
    m_tableView->setDataSource(std::weak_ptr<UITableViewDataSource>());
  }
}

NSManagedObjectPtr QVLibraryBooksListViewController::assetAtIndexPath(const NSIndexPath &indexPath) const {
  const auto &source = dataSource();
  // The row is checked against the count of all objects: with three objects in one section, row 2
  // is looked up and row 3 gives null. No source or a negative row gives null too.
  if (!source || indexPath.row() < 0 || std::size_t(indexPath.row()) >= source->allObjects().size()) return nullptr;
  return source->objectAtIndexPath(indexPath);
}

void QVLibraryBooksListViewController::loadView() {
  auto root = std::make_shared<QVLibraryBooksListView>(UIScreen::mainScreen()->bounds());
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

  m_tableView = std::make_shared<UITableView>(root->bounds());
  m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // self() needs a shared_ptr that already owns the controller, so this wiring cannot move to the
  // constructor.
  m_tableView->setDelegate(self());
  m_tableView->setDataSource(self());
  // Without this, UIKit ignores taps on rows while the table is editing, and
  // didSelectRowAtIndexPath would not be called.
  m_tableView->setAllowsSelectionDuringEditing(true);
  root->addSubview(m_tableView);

  m_sortingToolbar = std::make_shared<QVToolbar>(m_tableView->bounds());
  // The flexible top margin keeps the toolbar at the bottom edge when the root view changes height
  // between calls to _updateFrames.
  m_sortingToolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  m_sortingToolbar->setBottom(true);
  if (!QVSystemVersionAtLeast7_0()) {
    if (const auto &theme = this->theme()) theme->stylizeToolbar(m_sortingToolbar);
    m_sortingToolbar->setShadowImage(UIImage::imageNamed(QStringLiteral("list-bottom-nav-shadow.png")));
  }
  root->addSubview(m_sortingToolbar);

  setView(root);
  // Must follow setView, because _updateFrames returns at once while no view is loaded.
  _updateFrames();
}

void QVLibraryBooksListViewController::_updateFrames() {
  if (!isViewLoaded()) return;
  const CGRect bounds = view()->bounds();
  // The toolbar is sized first because the table gets what it leaves. With bounds 480 high and a
  // toolbar of 44, the toolbar starts at y 436 and the table is 436 high.
  m_sortingToolbar->sizeToFit();
  const CGFloat toolbarHeight = m_sortingToolbar->frame().size.height;
  m_sortingToolbar->setFrame(
      CGRectMake(CGRectGetMinX(bounds), bounds.size.height - toolbarHeight, bounds.size.width, toolbarHeight));
  m_tableView->setFrame(
      CGRectMake(CGRectGetMinX(bounds), CGRectGetMinY(bounds), bounds.size.width, bounds.size.height - toolbarHeight));
}

// Undoes loadView and drops the search field, which searchField() makes again on demand. The saved
// scroll offset lives in the base and is kept, so a new table can be put back where the old one
// was.
void QVLibraryBooksListViewController::releaseViews() {
  QVLibraryBooksViewController::releaseViews();
  if (m_tableView) {
    m_tableView->setDelegate(std::weak_ptr<UITableViewDelegate>());
    m_tableView->setDataSource(std::weak_ptr<UITableViewDataSource>());
    m_tableView.reset();
  }
  m_sortingToolbar.reset();
  if (m_searchField) {
    // lock() gives null when no shared owner is left, where shared_from_this() would throw.
    if (const auto me = weak_from_this().lock()) {
      auto target = std::static_pointer_cast<QVLibraryBooksViewController>(me);
      // Others may still hold the field, so its action is detached before the pointer is dropped.
      // The target is cast to the base type first because makeSearchField registered it as a base
      // pointer through selfPtr().
      m_searchField->removeTargetActionForControlEvents(
          std::shared_ptr<void>(target, static_cast<void *>(target.get())), {}, UIControlEventAllEvents);
    }
    m_searchField.reset();
  }
}

void QVLibraryBooksListViewController::repopulateDisplay() {
  // The source goes first: the table's own reload takes its section and row counts from it.
  if (const auto &source = dataSource()) source->reloadData();
  if (m_tableView) m_tableView->reloadData();
}

UITextFieldPtr QVLibraryBooksListViewController::searchField() {
  if (m_searchField) return m_searchField;
  // As the field's delegate, this controller gets the Return key in textFieldShouldReturn, while
  // the helper connects edits to searchTextDidChange.
  m_searchField = makeSearchField(QStringLiteral("list-view-search-field-iphone.png"),
                                  QStringLiteral("UISearchFieldIcon.png"), self());
  return m_searchField;
}

QVToolbarPtr QVLibraryBooksListViewController::embeddedToolbar() {
  // Read before the base call, which may create the toolbar; afterwards a new toolbar could not be
  // told from an old one, and the artwork would be set on every request.
  const bool existed = existingEmbeddedToolbar() != nullptr;
  QVToolbarPtr toolbar = QVLibraryBooksViewController::embeddedToolbar();
  if (toolbar && !existed && !QVSystemVersionAtLeast7_0()) {
    const auto art = UIImage::imageNamed(QStringLiteral("list-header-background.png"));
    for (const UIToolbarPosition position : {UIToolbarPositionAny, UIToolbarPositionBottom, UIToolbarPositionTop})
      for (const NSInteger metrics : {NSInteger(UIBarMetricsDefault), NSInteger(UIBarMetricsCompact)})
        toolbar->setBackgroundImage(art, position, metrics);
  }
  return toolbar;
}

void QVLibraryBooksListViewController::setEmbeddedToolbarItems(const std::vector<UIBarButtonItemPtr> &items) {
  // Tested here as well as in the base, because once the base has stored the items the two lists
  // are equal and the change can no longer be seen.
  if (items == embeddedToolbarItems()) return;
  QVLibraryBooksViewController::setEmbeddedToolbarItems(items);
  // Runs after the base has set the toolbar's frame, since a table takes its header's height when
  // the header is assigned. An empty item list has removed the toolbar, so null is passed and the
  // header goes away.
  if (m_tableView) m_tableView->setTableHeaderView(existingEmbeddedToolbar());
}

bool QVLibraryBooksListViewController::isBookFullyVisible(const NSManagedObjectPtr &object) {
  const auto &source = dataSource();
  const auto path = source ? source->indexPathForObject(object) : std::nullopt;
  if (!path || !m_tableView) return false;
  for (const NSIndexPath &visible : m_tableView->indexPathsForVisibleRows()) {
    if (visible != *path) continue;
    const CGRect rect = m_tableView->rectForRowAtIndexPath(visible);
    const CGFloat top = m_tableView->contentOffset().y;
    // Both comparisons are strict. At offset 100 in a table 400 high, a row from 101 to 145 counts
    // as fully visible, but one from 100 to 144 does not.
    return CGRectGetMinY(rect) > top && CGRectGetMaxY(rect) < top + m_tableView->bounds().size.height;
  }
  return false;
}

void QVLibraryBooksListViewController::scrollToMakeObjectVisible(const NSManagedObjectPtr &object) {
  const auto &source = dataSource();
  const auto path = source ? source->indexPathForObject(object) : std::nullopt;
  // With no scroll position given, UIKit moves the table just far enough to show the row, and not
  // at all if it is already in full view. Without animation the offset is final on return.
  if (path && m_tableView)
    m_tableView->scrollToRowAtIndexPathAtScrollPositionAnimated(*path, UITableViewScrollPositionNone, false);
}

void QVLibraryBooksListViewController::setEditingAnimated(bool editing, bool animated) {
  if (editing != isEditing()) QVLibraryBooksViewController::setEditingAnimated(editing, animated);
  // The table is told even when the controller's state stays the same, so a table whose own
  // editing state differs is brought into line.
  if (m_tableView) m_tableView->setEditingAnimated(editing, animated);
}

// Needs a table; both callers test for one. With content 1000 and a table 600 high the maximum is
// 400, so a saved 700 becomes 400. With content 500 the maximum is -100, and a saved 50 becomes 0.
// Offsets of 0 or less pass unchanged.
void QVLibraryBooksListViewController::restoreClampedOffset() {
  CGPoint saved = oldContentOffset();
  const CGFloat maximum = m_tableView->contentSize().height - m_tableView->bounds().size.height;
  if (saved.y > 0 && saved.y > maximum) {
    saved.y = std::max<CGFloat>(0, maximum);
    setOldContentOffset(saved);
  }
  m_tableView->setContentOffset(saved);
}

void QVLibraryBooksListViewController::viewWillAppear(bool animated) {
  QVLibraryBooksViewController::viewWillAppear(animated);
  _updateFrames();
  if (!m_tableView) return;
  const CGPoint saved = oldContentOffset();
  // Zero means either that nothing was saved or that the user left the list at its top.
  // repeatAppearance tells the two apart once the toolbar has been scrolled away.
  if (saved.x == 0 && saved.y == 0) {
    // The first showing hides the embedded toolbar under the top edge, when there is content to
    // scroll it away with.
    if (existingEmbeddedToolbar() && !repeatAppearance() &&
        m_tableView->contentSize().height > m_tableView->bounds().size.height) {
      m_tableView->setContentOffset(contentOffsetForTop());
      // Set only when the scroll really happened, so a list too short for it now can still hide
      // the toolbar at a later showing.
      setRepeatAppearance(true);
    }
    return;
  }
  restoreClampedOffset();
}

void QVLibraryBooksListViewController::viewDidAppear(bool animated) {
  QVLibraryBooksViewController::viewDidAppear(animated);
  // The view can appear many times; the flag keeps one pair of observers, and
  // stopObservingKeyboard clears it.
  if (!m_observingKeyboard) {
    // The callbacks hold a weak pointer so that the notification center does not keep the
    // controller alive.
    std::weak_ptr<QVLibraryBooksListViewController> weak = self();
    const auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this,
        [weak](const NSNotification &note) {
          if (const auto me = weak.lock()) me->keyboardWillShow(note);
        },
        UIKeyboardWillShowNotification);
    center->addObserver(
        this,
        [weak](const NSNotification &note) {
          if (const auto me = weak.lock()) me->keyboardWillHide(note);
        },
        UIKeyboardWillHideNotification);
    m_observingKeyboard = true;
  }
  if (m_tableView) m_tableView->flashScrollIndicators();
}

void QVLibraryBooksListViewController::viewWillDisappear(bool animated) {
  // Saved before the search field gives up focus, because that can hide the keyboard, and
  // keyboardWillHide changes the insets the offset depends on.
  if (m_tableView) setOldContentOffset(m_tableView->contentOffset());
  QVLibraryBooksViewController::viewWillDisappear(animated);
  if (m_searchField) m_searchField->resignFirstResponder();
}

void QVLibraryBooksListViewController::viewDidDisappear(bool animated) {
  setEditingAnimated(false, false);
  stopObservingKeyboard();
  QVLibraryBooksViewController::viewDidDisappear(animated);
}

void QVLibraryBooksListViewController::stopObservingKeyboard() {
  if (!m_observingKeyboard) return;
  const auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this, UIKeyboardWillShowNotification);
  center->removeObserver(this, UIKeyboardWillHideNotification);
  m_observingKeyboard = false;
}

void QVLibraryBooksListViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                double duration) {
  // Taken before the rotation changes the table's size;
  // willAnimateRotationToInterfaceOrientationDuration puts it back.
  if (m_tableView) setOldContentOffset(m_tableView->contentOffset());
  QVLibraryBooksViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
}

void QVLibraryBooksListViewController::willAnimateRotationToInterfaceOrientationDuration(
    UIInterfaceOrientation orientation, double duration) {
  QVLibraryBooksViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  // The new frames must be in place before the offset is clamped, as the limit depends on the
  // table's height. With content 1000, an offset of 700 fits a table 250 high (limit 750) but
  // drops to 570 in one 430 high.
  _updateFrames();
  if (m_tableView) restoreClampedOffset();
}

void QVLibraryBooksListViewController::keyboardWillShow(const NSNotification &notification) {
  if (!m_adjustsForKeyboard || !m_tableView) return;
  const CGRect screenFrame = notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  const CGRect keyboard = view()->convertRectFromView(screenFrame, nullptr);
  // Only the part over the table counts, not the keyboard's whole height. In a view 480 high with
  // a 44 high toolbar, a 216 high keyboard starts at 264 and the table ends at 436, so the inset
  // is 172.
  const CGRect covered = CGRectIntersection(keyboard, m_tableView->UIView::frame());
  const CGFloat bottom = CGRectIsNull(covered) ? 0 : covered.size.height;
  const UIEdgeInsets insets = UIEdgeInsetsMake(0, 0, bottom, 0);
  m_tableView->setContentInset(insets);
  m_tableView->setScrollIndicatorInsets(insets);
}

void QVLibraryBooksListViewController::keyboardWillHide(const NSNotification &) {
  if (!m_adjustsForKeyboard || !m_tableView) return;
  m_tableView->setContentInset(UIEdgeInsetsZero);
  m_tableView->setScrollIndicatorInsets(UIEdgeInsetsZero);
}

NSInteger QVLibraryBooksListViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  const auto &source = dataSource();
  return source ? NSInteger(source->sectionsCount()) : 0;
}

NSInteger QVLibraryBooksListViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  const auto &source = dataSource();
  return source ? NSInteger(source->numberOfObjectsInSection(int(section))) : 0;
}

void QVLibraryBooksListViewController::moveRowAtIndexPathToIndexPath(const UITableViewPtr &, const NSIndexPath &from,
                                                                     const NSIndexPath &to) {
  // The table already shows the moved row, so change callbacks that arrive before the delegate
  // returns must not move it again. dataSourceDidChangeContent answers them with a full reload.
  m_changeIsUserDriven = true;
  if (const auto delegate = this->delegate()) delegate->didMoveItemAtIndexPathToIndexPath(selfPtr(), from, to);
  m_changeIsUserDriven = false;
}

UITableViewCellEditingStyle QVLibraryBooksListViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                            const NSIndexPath &) {
  return isMultiselectEnabled() ? UITableViewCellEditingStyleNone : UITableViewCellEditingStyleDelete;
}

void QVLibraryBooksListViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  // The delegate must accept a null object, which assetAtIndexPath gives for a row past the end.
  if (const auto delegate = this->delegate()) delegate->didSelectObject(selfPtr(), assetAtIndexPath(indexPath));
}

void QVLibraryBooksListViewController::scrollViewWillBeginDragging(const UIScrollViewPtr &) {
  if (m_searchField) m_searchField->resignFirstResponder();
}

bool QVLibraryBooksListViewController::textFieldShouldReturn(const UITextFieldPtr &textField) {
  if (textField) textField->resignFirstResponder();
  return true;
}

void QVLibraryBooksListViewController::dataSourceWillChangeContent(const QVLibraryBooksDataSourcePtr &) {
  // These conditions must match those that lead to endUpdates in dataSourceDidChangeContent, and
  // isSectioned() must not change its answer within a batch, or the two calls no longer pair.
  if (m_changeIsUserDriven || isSectioned() || !m_tableView) return;
  m_tableView->beginUpdates();
}

void QVLibraryBooksListViewController::didChangeSectionAtIndexForChangeType(const QVLibraryBooksDataSourcePtr &,
                                                                            NSUInteger section, int changeType) {
  if (m_changeIsUserDriven || isSectioned() || !m_tableView) return;
  if (changeType == QVLibraryBooksChangeInsert)
    m_tableView->insertSectionsWithRowAnimation({NSInteger(section)}, kRowAnimation);
  else if (changeType == QVLibraryBooksChangeDelete)
    m_tableView->deleteSectionsWithRowAnimation({NSInteger(section)}, kRowAnimation);
}

void QVLibraryBooksListViewController::didChangeObjectAtIndexPathForChangeTypeNewIndexPath(
    const QVLibraryBooksDataSourcePtr &, const NSManagedObjectPtr &, const std::optional<NSIndexPath> &indexPath,
    int changeType, const std::optional<NSIndexPath> &newIndexPath) {
  if (m_changeIsUserDriven || isSectioned() || !m_tableView) return;
  switch (changeType) {
  case QVLibraryBooksChangeInsert:
    if (newIndexPath) m_tableView->insertRowsAtIndexPathsWithRowAnimation({*newIndexPath}, kRowAnimation);
    break;
  case QVLibraryBooksChangeDelete:
    if (indexPath) m_tableView->deleteRowsAtIndexPathsWithRowAnimation({*indexPath}, kRowAnimation);
    break;
  case QVLibraryBooksChangeMove:
    if (indexPath && newIndexPath) {
      // A move is a delete plus an insert. Within a batch UIKit reads deletes as positions before
      // the changes and inserts as positions after them, so moving row 4 to row 1 passes 4 and 1
      // without adjustment.
      m_tableView->deleteRowsAtIndexPathsWithRowAnimation({*indexPath}, kRowAnimation);
      m_tableView->insertRowsAtIndexPathsWithRowAnimation({*newIndexPath}, kRowAnimation);
    }
    break;
  default: // an update: the subclass refreshes its cells itself
    break;
  }
}

void QVLibraryBooksListViewController::dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &) {
  // No batch was opened for a user's move, so endUpdates must not be called here.
  if (m_changeIsUserDriven) {
    repopulateDisplay();
    return;
  }
  if (!m_tableView) return;
  // A sectioned list began no batch: it takes the new rows whole.
  if (isSectioned())
    m_tableView->reloadData();
  else
    m_tableView->endUpdates();
}
