#include "Controllers/Library/EDLibraryListViewController.h"

#include "Controllers/Library/EDCourseCell.h"
#include "Controllers/Library/EDCourseCellData.h"
#include "Controllers/Library/EDLibraryModes.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDBaseCourse.h"
#include "Shell/Categories/UIFont+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Views/QVToolbar.h"
#include "Views/UIImage+QVAdditions.h"
#include "Views/UITableView+QVAdditions.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

#include <cmath>

namespace {

const QString EDLibraryListViewController_compare = QStringLiteral("localizedCaseInsensitiveCompare:");
const QString EDLibraryListViewController_reuse = QStringLiteral("course");

UIColorPtr EDLibraryListViewController_grey() { return UIColor::colorWithWhite(240 / 255.0, 1); }

} // namespace

EDLibraryListViewController::EDLibraryListViewController(Token token, const QString &nibName,
                                                         const std::shared_ptr<NSBundle> &bundle)
    : QVLibraryBooksListViewController(token, nibName, bundle) {
  initialize();
  setAutomaticallyAdjustsTableViewForKeyboard(false);
}

EDLibraryListViewController::~EDLibraryListViewController() {
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(this);
  if (m_coverObserver) NSNotificationCenter::defaultCenter()->removeObserver(m_coverObserver);
  if (m_sortingControl)
    m_sortingControl->removeTargetActionForControlEvents(std::shared_ptr<void>(), {}, UIControlEventAllEvents);
}

void EDLibraryListViewController::initialize() {
  NSUserDefaults::standardUserDefaults()->registerDefaults({{EDLibraryListViewControllerSortTypeKey, 1}});
}

QString EDLibraryListViewController::title() const { return NSLocalizedString(QStringLiteral("Courses")); }

// Sorting.

int EDLibraryListViewController::sortType() const {
  return int(NSUserDefaults::standardUserDefaults()->integerForKey(EDLibraryListViewControllerSortTypeKey));
}

void EDLibraryListViewController::setSortType(int type) {
  if (type == sortType()) return;
  NSUserDefaults::standardUserDefaults()->setInteger(type, EDLibraryListViewControllerSortTypeKey);
  if (const auto &source = dataSource()) source->reloadData();
  if (tableView()) tableView()->reloadData();
  repopulateDisplay();
}

UISegmentedControlPtr EDLibraryListViewController::_sortingControl() {
  if (m_sortingControl) return m_sortingControl;
  const QStringList titles{NSLocalizedString(QStringLiteral("Bookshelf")), NSLocalizedString(QStringLiteral("Titles")),
                           NSLocalizedString(QStringLiteral("Providers")),
                           NSLocalizedString(QStringLiteral("Categories"))};
  m_sortingControl = UISegmentedControl::segmentedControlWithItems({titles[0], titles[1], titles[2], titles[3]});
  m_sortingControl->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(listSelf()),
                                                    QStringLiteral("sortingChanged:"), UIControlEventValueChanged);
  CGRect frame = m_sortingControl->frame();
  frame.size.width = QVDeviceIsPadIdiom() ? 346 : 308;
  m_sortingControl->setFrame(frame);
  if (!QVDeviceIsPadIdiom()) {
    // Titles too wide for a quarter of the control share one smaller font.
    const UIFontPtr measure = UIFont::systemFontOfSize(13);
    QString widest;
    CGFloat widestWidth = -1;
    for (const QString &title : titles) {
      const CGFloat width = sizeWithFont(title, measure).width;
      if (width > widestWidth) {
        widest = title;
        widestWidth = width;
      }
    }
    const CGFloat w = frame.size.width / titles.size() - (QVSystemVersionAtLeast8_0() ? 8 : 0);
    const UIFontPtr fitted = ED::systemFontFittingText(widest, w, 13, 10);
    if (fitted && fitted->pointSize() < 13)
      m_sortingControl->setTitleTextAttributesForState({{NSFontAttributeName, QVariant::fromValue(fitted)}},
                                                       UIControlStateNormal);
  }
  return m_sortingControl;
}

void EDLibraryListViewController::sortingChanged() {
  if (m_sortingControl) setSortType(int(m_sortingControl->selectedSegmentIndex()));
}

// The data source's questions.

NSPredicatePtr EDLibraryListViewController::predicateForDataSource(const QVLibraryBooksDataSourcePtr &) {
  return EDLibraryModes::coursePredicate(searchText(), isEditing());
}

std::vector<NSSortDescriptorPtr>
EDLibraryListViewController::sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &) {
  const auto by = [](const char *key) {
    return NSSortDescriptor::sortDescriptorWithKey(QString::fromLatin1(key), true, EDLibraryListViewController_compare);
  };
  const auto added = NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("libraryAddDate"), false);
  switch (sortType()) {
  case 0:
    return {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("sortOrder"), false)};
  case 1:
    return {by("sortName"), added};
  case 2:
    return {by("sortInstitution"), by("sortName"), added};
  case 3:
    return {by("sortCategory"), by("sortName"), added};
  default:
    return {};
  }
}

QString EDLibraryListViewController::sectionNameKeyPathForDataSource(const QVLibraryBooksDataSourcePtr &source) {
  switch (sortType()) {
  case 0:
  case 1:
    return {};
  case 2:
    return QStringLiteral("sortInstitution");
  case 3:
    return QStringLiteral("sortCategory");
  default:
    return QVLibraryBooksListViewController::sectionNameKeyPathForDataSource(source);
  }
}

void EDLibraryListViewController::didChangeObjectAtIndexPathForChangeTypeNewIndexPath(
    const QVLibraryBooksDataSourcePtr &source, const NSManagedObjectPtr &object,
    const std::optional<NSIndexPath> &indexPath, int changeType, const std::optional<NSIndexPath> &newIndexPath) {
  QVLibraryBooksListViewController::didChangeObjectAtIndexPathForChangeTypeNewIndexPath(source, object, indexPath,
                                                                                        changeType, newIndexPath);
  if (changeType == QVLibraryBooksChangeInsert && newIndexPath) {
    const std::weak_ptr<EDLibraryListViewController> weak = listSelf();
    const NSIndexPath path = *newIndexPath;
    NSRunLoop::performSelectorAfterDelay(
        this, QStringLiteral("_scrollToNewPosition:"),
        [weak, path] {
          if (const auto list = weak.lock()) list->_scrollToNewPosition(path);
        },
        0);
  } else if (changeType == QVLibraryBooksChangeUpdate && indexPath && tableView() && !tableView()->isEditing()) {
    if (const auto cell = tableView()->cellForRowAtIndexPath(*indexPath)) configureCellAtIndexPath(cell, *indexPath);
  }
}

// The table.

QString EDLibraryListViewController::titleForHeaderInSection(const UITableViewPtr &, NSInteger section) {
  const auto &source = dataSource();
  QString name = source ? source->nameForSection(int(section)) : QString();
  const int type = sortType();
  if (type == 2 || type == 3) {
    if (name.startsWith(u'0'))
      name = name.mid(1);
    else if (name.startsWith(u'1'))
      name = NSLocalizedString(type == 2 ? QStringLiteral("Default Course Provider")
                                         : QStringLiteral("Default Course Category"));
  }
  return name;
}

UITableViewCellPtr EDLibraryListViewController::cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &) {
  UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(EDLibraryListViewController_reuse);
  if (!cell) {
    cell = EDTableViewCell::make<EDCourseCell>(UITableViewCellStyleSubtitle, EDLibraryListViewController_reuse);
    cell->setBackgroundColor(UIColor::clearColor());
  }
  return cell;
}

void EDLibraryListViewController::willDisplayCellForRowAtIndexPath(const UITableViewPtr &,
                                                                   const UITableViewCellPtr &cell,
                                                                   const NSIndexPath &indexPath) {
  configureCellAtIndexPath(cell, indexPath);
}

std::optional<CGFloat> EDLibraryListViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                           const NSIndexPath &) {
  return QVDeviceIsPadIdiom() ? 100 : 78;
}

std::shared_ptr<EDBaseCourse> EDLibraryListViewController::courseAtIndexPath(const NSIndexPath &indexPath) const {
  const auto &source = dataSource();
  if (!source || indexPath.section() < 0 || NSUInteger(indexPath.section()) >= source->sectionsCount()) return nullptr;
  if (indexPath.row() < 0 || NSUInteger(indexPath.row()) >= source->numberOfObjectsInSection(int(indexPath.section())))
    return nullptr;
  return std::dynamic_pointer_cast<EDBaseCourse>(source->objectAtIndexPath(indexPath));
}

void EDLibraryListViewController::configureCellAtIndexPath(const UITableViewCellPtr &tableCell,
                                                           const NSIndexPath &indexPath) {
  const auto course = courseAtIndexPath(indexPath);
  const auto cell = std::dynamic_pointer_cast<EDCourseCell>(tableCell);
  if (!tableCell) return;
  if (!course) {
    tableCell->textLabel()->setText(QString());
    if (const auto detail = tableCell->detailTextLabel()) detail->setText(QString());
    return;
  }
  const auto image = tableCell->imageView();
  image->setHidden(!hiddenObjectID().isEmpty() && hiddenObjectID() == course->courseID());
  image->setBackgroundColor(course->binderColor());
  if (cell) cell->setData(EDCourseCellData::cellDataWithCourse(course));
  const CGSize size = EDCourseCell::coverArtSize();
  if (const UIImagePtr cached = m_imageCache ? m_imageCache->imageForKey(course->courseID(), size) : nullptr) {
    image->setImage(cached);
  } else if (m_imageCache) {
    const std::weak_ptr<UITableViewCell> weakCell = tableCell;
    const std::weak_ptr<QVImageCache> weakCache = m_imageCache;
    const QString courseID = course->courseID();
    m_imageCache->imageForKey(
        courseID, size,
        [weakCell, weakCache, courseID, size](UIImagePtr delivered, const QString &, CGSize) {
          const auto row = std::dynamic_pointer_cast<EDCourseCell>(weakCell.lock());
          // The row may show another course by now.
          if (!row || row->courseID() != courseID) return;
          // A cover stored since the lookup began (and its row redrawn) is not covered up again.
          if (const auto cache = weakCache.lock(); !delivered && cache) delivered = cache->imageForKey(courseID, size);
          row->imageView()->setImage(
              delivered ? delivered
                        : QV::imageWithSize(UIImage::imageNamed(QStringLiteral("defaultCourseCoverList")), size, 2));
          row->setNeedsLayout();
        },
        dispatch_get_main_queue());
  }
  if (cell) {
    cell->setHideCategory(sortType() == 3 || !QVDeviceIsPadIdiom());
    const auto delegate = this->delegate();
    cell->setHighlighted(delegate && delegate->isObjectSelected(selfPtr(), course));
    cell->setTeacherCourse(course->isCourseTeacher());
  }
}

bool EDLibraryListViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  const auto course = courseAtIndexPath(indexPath);
  return !(course && short(course->enrollState()) == 2);
}

void EDLibraryListViewController::commitEditingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                      UITableViewCellEditingStyle style,
                                                                      const NSIndexPath &indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  const auto course = courseAtIndexPath(indexPath);
  const auto library = EDCourseLibrary::sharedInstance();
  if (!course || !library) return;
  library->handleUserCourseDelete(course, false);
  library->pushCourseListToCloud();
}

bool EDLibraryListViewController::canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return sortType() == 0 && searchText().isEmpty();
}

void EDLibraryListViewController::willBeginEditingRowAtIndexPath(const UITableViewPtr &table,
                                                                 const NSIndexPath &indexPath) {
  if (const auto cell = std::dynamic_pointer_cast<EDCourseCell>(table->cellForRowAtIndexPath(indexPath))) {
    cell->setSwipeToDelete(true);
    cell->setMultiSelected(true);
  }
  QVLibraryBooksListViewController::setEditingAnimated(true, true);
  table->setEditingAnimated(true, true);
}

void EDLibraryListViewController::didEndEditingRowAtIndexPath(const UITableViewPtr &table,
                                                              const std::optional<NSIndexPath> &indexPath) {
  if (indexPath)
    if (const auto cell = std::dynamic_pointer_cast<EDCourseCell>(table->cellForRowAtIndexPath(*indexPath))) {
      cell->setSwipeToDelete(false);
      cell->setMultiSelected(false);
    }
  QVLibraryBooksListViewController::setEditingAnimated(false, true);
  table->setEditingAnimated(false, true);
}

std::optional<NSIndexPath> EDLibraryListViewController::willSelectRowAtIndexPath(const UITableViewPtr &,
                                                                                 const NSIndexPath &indexPath) {
  const auto course = courseAtIndexPath(indexPath);
  if (course && course->canManipulate()) return indexPath;
  return std::nullopt;
}

void EDLibraryListViewController::didSelectRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &indexPath) {
  const auto course = courseAtIndexPath(indexPath);
  const auto delegate = this->delegate();
  if (course && course->canManipulate() && delegate) delegate->didSelectObject(selfPtr(), course);
  if (const auto cell = std::dynamic_pointer_cast<EDCourseCell>(table->cellForRowAtIndexPath(indexPath))) {
    cell->setMultiSelected(course && delegate && delegate->isObjectSelected(selfPtr(), course));
    if (table->isEditing()) cell->setSelected(false);
  }
}

// What the library screen asks.

void EDLibraryListViewController::setEditingAnimated(bool editing, bool animated) {
  const bool changed = editing != isEditing();
  QVLibraryBooksListViewController::setEditingAnimated(editing, animated);
  if (changed) {
    // Taught courses leave the list while editing.
    if (const auto &source = dataSource()) source->reloadData();
    repopulateDisplay();
  }
  if (tableView()) tableView()->setEditingAnimated(editing, animated);
  if (m_sortingControl) m_sortingControl->setEnabled(!editing);
}

void EDLibraryListViewController::repopulateDisplay() {
  QVLibraryBooksListViewController::repopulateDisplay();
  const auto &source = dataSource();
  const auto &table = tableView();
  if (!source || !table) return;
  const auto delegate = this->delegate();
  for (const auto &object : source->allObjects()) {
    const auto path = source->indexPathForObject(object);
    if (!path) continue;
    if (delegate && delegate->isObjectSelected(selfPtr(), object))
      table->selectRowAtIndexPathAnimatedScrollPosition(*path, false, UITableViewScrollPositionNone);
    else
      table->deselectRowAtIndexPathAnimated(*path, false);
  }
}

std::optional<NSIndexPath> EDLibraryListViewController::indexPathOf(const NSManagedObjectPtr &object) const {
  const auto &source = dataSource();
  return source && object ? source->indexPathForObject(object) : std::nullopt;
}

UITableViewCellPtr EDLibraryListViewController::cellForObject(const NSManagedObjectPtr &object) {
  const auto path = indexPathOf(object);
  if (!path || !tableView()) return nullptr;
  return tableView()->cellForRowAtIndexPath(*path);
}

UIImagePtr EDLibraryListViewController::coverImageForObject(const NSManagedObjectPtr &object) {
  const auto path = indexPathOf(object);
  const auto cell = path && tableView() ? tableView()->cellForRowAtIndexPath(*path) : nullptr;
  return cell ? cell->imageView()->image() : nullptr;
}

CGRect EDLibraryListViewController::coverRectForObjectGeneric(const NSManagedObjectPtr &object, bool *) {
  const auto &table = tableView();
  if (!table) return CGRectZero;
  if (const auto path = indexPathOf(object)) {
    auto cell = table->cellForRowAtIndexPath(*path);
    if (!cell) {
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(*path, UITableViewScrollPositionNone, false);
      table->layoutIfNeeded();
      cell = table->cellForRowAtIndexPath(*path);
    }
    if (cell) return cell->convertRectToView(cell->imageView()->frame(), view());
  }
  const CGSize size = table->UIView::frame().size;
  return CGRectMake(size.width / 2, size.height / 2, 1, 1);
}

void EDLibraryListViewController::setEmptySpotForObject(bool empty, const NSManagedObjectPtr &object) {
  QVLibraryBooksListViewController::setEmptySpotForObject(empty, object);
  const auto course = std::dynamic_pointer_cast<EDBaseCourse>(object);
  if (!course) return;
  setHiddenObjectID(empty ? course->courseID() : QString());
  if (const auto path = indexPathOf(course); path && tableView())
    if (const auto cell = tableView()->cellForRowAtIndexPath(*path)) cell->imageView()->setHidden(empty);
}

void EDLibraryListViewController::_scrollToNewPosition(const NSIndexPath &indexPath) {
  const auto &table = tableView();
  if (!table) return;
  // A row the table no longer has is not scrolled to.
  if (indexPath.section() >= table->numberOfSections() ||
      indexPath.row() >= table->numberOfRowsInSection(indexPath.section()))
    return;
  try {
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(indexPath, UITableViewScrollPositionNone, false);
  } catch (const NSException &) {
  }
}

// The controller.

void EDLibraryListViewController::viewDidLoad() {
  QVLibraryBooksListViewController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(true);
  view()->setBackgroundColor(EDLibraryListViewController_grey());
  const auto &table = tableView();
  table->setBackgroundColor(EDLibraryListViewController_grey());
  table->setSeparatorColor(UIColor::clearColor());
  table->setSeparatorInset(UIEdgeInsetsMake(0, 15, 0, 0));
  table->setRowHeight(QVDeviceIsPadIdiom() ? 100 : 78);
  const auto control = _sortingControl();
  sortingToolbar()->setTitleView(control);
  sortingToolbar()->setBackgroundColor(UIColor::whiteColor());
  control->setSelectedSegmentIndex(sortType());
  const CGRect bar = sortingToolbar()->frame();
  m_sortingToolbarTopBorder = std::make_shared<UIView>(
      CGRectMake(0, CGRectGetMinY(bar), sortingToolbar()->bounds().size.width, 1 / UIScreen::mainScreen()->scale()));
  m_sortingToolbarTopBorder->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  view()->addSubview(m_sortingToolbarTopBorder);
}

void EDLibraryListViewController::viewWillAppear(bool animated) {
  QVLibraryBooksListViewController::viewWillAppear(animated);
  // As on the shelf: a cover stored while the list shows redraws its row.
  if (!m_coverObserver) {
    const std::weak_ptr<EDLibraryListViewController> weak = listSelf();
    m_coverObserver = EDLibraryModes::observeStoredCovers(listSelf(), [weak](const NSIndexPath &path) {
      const auto list = weak.lock();
      if (list && list->tableView())
        list->tableView()->reloadRowsAtIndexPathsWithRowAnimation({path}, UITableViewRowAnimationNone);
    });
  }
  repopulateDisplay();
  if (tableView()) QV::deselectSelectedCell(*tableView(), animated);
  view()->setNeedsLayout();
}

void EDLibraryListViewController::viewDidLayoutSubviews() {
  QVLibraryBooksListViewController::viewDidLayoutSubviews();
  if (m_sortingToolbarTopBorder && sortingToolbar())
    m_sortingToolbarTopBorder->setFrame(CGRectMake(0, CGRectGetMinY(sortingToolbar()->frame()),
                                                   sortingToolbar()->bounds().size.width,
                                                   1 / UIScreen::mainScreen()->scale()));
  const auto &table = tableView();
  if (!table) return;
  const UIInterfaceOrientation orientation = QVSystemVersionAtLeast8_0()
                                                 ? UIApplication::sharedApplication()->statusBarOrientation()
                                                 : interfaceOrientation();
  const bool landscape = orientation == UIInterfaceOrientationLandscapeLeft ||
                         orientation == UIInterfaceOrientationLandscapeRight;
  CGFloat top = 64;
  if (!QVDeviceIsPadIdiom() && landscape) {
    if (!QVSystemVersionAtLeast8_0()) {
      top = 52;
    } else if (const auto navigation = navigationController()) {
      top = navigation->navigationBar()->frame().size.height;
    }
  }
  UIEdgeInsets insets = table->contentInset();
  insets.top = top;
  table->setContentInset(insets);
}

void EDLibraryListViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  const std::weak_ptr<EDLibraryListViewController> weak = listSelf();
  EDLibraryModes::keepContentInPlace(
      listSelf(),
      [weak]() -> UIScrollViewPtr {
        const auto list = weak.lock();
        return list ? list->tableView() : nullptr;
      },
      0, coordinator);
  QVLibraryBooksListViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
}

bool EDLibraryListViewController::performActionWithSenderForEvent(const QString &action,
                                                                  const std::shared_ptr<UIActionTarget> &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action == QLatin1String("sortingChanged:")) {
    sortingChanged();
    return true;
  }
  return QVLibraryBooksListViewController::performActionWithSenderForEvent(action, sender, event);
}
