#include "Controllers/Library/EDShelfViewController.h"

#include "Controllers/Library/EDCourseShelfCell.h"
#include "Controllers/Library/EDCourseCellData.h"
#include "Controllers/Library/EDLibraryModes.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDBaseCourse.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDWelcomeViewController.h"

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "Device/QVDevice.h"
#include "Views/QVBookshelfBackgroundView.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwipeGestureRecognizer.h"

#include <cmath>
#include <mutex>

namespace {

bool EDShelfViewController_landscape(UIInterfaceOrientation orientation) {
  return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

std::shared_ptr<EDCourseLibrary> EDShelfViewController_library() { return EDCourseLibrary::sharedInstance(); }

} // namespace

EDShelfViewController::EDShelfViewController(Token token, CGFloat shelfHeight)
    : QVLibraryBookshelfViewController(token, shelfHeight) {
  setCellPrototype(NSClassFromString(QStringLiteral("EDCourseShelfCell")),
                   [](const CGRect &frame) -> QVGridViewCellPtr { return EDCourseShelfCell::make(frame); });
  const CGRect bounds = UIScreen::mainScreen()->bounds();
  const CGFloat W = bounds.size.width, H = bounds.size.height;
  setPortraitSize(CGSizeMake(W, H));
  setLandscapeSize(CGSizeMake(H, W));
  setAlternateLandscapeSize(CGSizeMake(H - 320, W));
  const bool pad = QVDeviceIsPadIdiom();
  auto configuration = std::make_shared<QVBookshelfImageConfiguration>();
  configuration->setUsesModernUI(true);
  configuration->setShelfGradientTopColor(UIColor::colorWithWhite(246 / 255.0, 1));
  configuration->setShelfGradientMidColor(UIColor::colorWithWhite(228 / 255.0, 1));
  configuration->setShelfGradientMidY(0.75);
  configuration->setShelfGradientBottomColor(UIColor::colorWithWhite(200 / 255.0, 1));
  configuration->setNumberOfShelves(pad ? 8 : 6);
  configuration->setTopShelfHeight(pad ? 638 : 341);
  configuration->setShelfHeight(pad ? 224 : (QVDeviceModelIsPhone7_1() ? 154 : 140));
  setBookshelfImageConfiguration(configuration);
}

EDShelfViewControllerPtr EDShelfViewController::make(CGFloat shelfHeight) {
  return QVViewController::make<EDShelfViewController>(shelfHeight);
}

EDShelfViewController::~EDShelfViewController() {
  const auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this);
  if (m_coverObserver) center->removeObserver(m_coverObserver);
}

CGSize EDShelfViewController::shelfCoverArtDesiredSize() {
  if (QVDeviceIsPadIdiom()) return CGSizeMake(135, 175);
  return QVDeviceModelIsPhone7_1() ? CGSizeMake(100, 133) : CGSizeMake(86, 111);
}

bool EDShelfViewController::isInZoomMode() {
  static std::once_flag once;
  static bool zoomed = false;
  std::call_once(once, [] {
    const auto mode = UIScreen::mainScreen()->currentMode();
    const double width = mode ? double(mode->size.width) : 0;
    if (QVDeviceModelIsPhone7_2())
      zoomed = width < 640.0000001192093;
    else if (QVDeviceModelIsPhone7_1())
      zoomed = width < 1125.0000001192093;
  });
  return zoomed;
}

QString EDShelfViewController::title() const { return NSLocalizedString(QStringLiteral("Library")); }

QVToolbarPtr EDShelfViewController::embeddedToolbar() {
  QVToolbarPtr toolbar = QVLibraryBookshelfViewController::embeddedToolbar();
  if (toolbar && !QVDeviceIsPadIdiom()) {
    CGRect frame = toolbar->frame();
    frame.size.height = 57;
    toolbar->setFrame(frame);
  }
  return toolbar;
}

CGPoint EDShelfViewController::contentOffsetForTop() {
  const auto &toolbar = existingEmbeddedToolbar();
  return CGPointMake(0, (toolbar ? toolbar->frame().size.height : 0) - 64);
}

void EDShelfViewController::layoutForOrientation(UIInterfaceOrientation orientation) {
  const auto &grid = gridView();
  if (!grid) return;
  const bool pad = QVDeviceIsPadIdiom(), landscape = EDShelfViewController_landscape(orientation);
  CGFloat top = 64;
  if (!pad && landscape) top = QVSystemVersionAtLeast8_0() ? 32 : 52;
  CGSize cell = CGSizeMake(90, 113);
  CGFloat shelf = 140;
  UIEdgeInsets inset;
  CGFloat offset = landscape ? 0 : -13;
  if (pad) {
    cell = CGSizeMake(145, 180);
    shelf = 224;
    const auto library = EDShelfViewController_library();
    const bool live = library && library->hasLivePost();
    inset = !landscape ? UIEdgeInsetsMake(102, 49, 10, 40)
                       : (live ? UIEdgeInsetsMake(102, 74, 10, 66) : UIEdgeInsetsMake(102, 66, 10, 57));
    offset = -4;
  } else if (QVDeviceModelIsPhone7_1()) {
    cell = CGSizeMake(107, 133);
    shelf = 154;
    inset = landscape ? UIEdgeInsetsMake(78, 34, 5, 27)
                      : (isInZoomMode() ? UIEdgeInsetsMake(65, 14, 5, 8) : UIEdgeInsetsMake(65, 24, 5, 17));
  } else if (QVDeviceModelIsPhone7_2()) {
    inset = landscape ? UIEdgeInsetsMake(84, 37, 5, 32)
                      : (isInZoomMode() ? UIEdgeInsetsMake(71, 14, 5, 10) : UIEdgeInsetsMake(71, 30, 5, 25));
  } else {
    const bool tall = QVScreenIsTallPhone();
    inset = landscape ? (tall ? UIEdgeInsetsMake(84, 15, 5, 11) : UIEdgeInsetsMake(84, 20, 5, 16))
                      : UIEdgeInsetsMake(71, 14, 5, 10);
  }
  grid->setCellSize(cell);
  grid->setMinimumGridSpacing(CGSizeMake(cell.width, shelf - cell.height));
  grid->setGridInset(inset);
  const auto parent = parentViewController();
  const CGFloat bottom = parent ? parent->bottomLayoutGuide().length() : 0;
  UIEdgeInsets content = grid->contentInset();
  content.top = top;
  content.bottom = bottom;
  grid->setContentInset(content);
  if (const auto &shelves = background()) {
    const CGRect bounds = view()->bounds();
    shelves->setFrame(CGRectMake(bounds.origin.x, top + offset, bounds.size.width,
                                 bounds.size.height - (top + offset + bottom)));
  }
  if (const auto &header = existingEmbeddedToolbar()) header->setNeedsLayout();
  grid->setNeedsLayout();
}

// The controller.

void EDShelfViewController::viewWillAppear(bool animated) {
  QVLibraryBookshelfViewController::viewWillAppear(animated);
  if (!m_observingWelcome) {
    const std::weak_ptr<EDShelfViewController> weak = shelfSelf();
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [weak](const NSNotification &) {
          if (const auto shelf = weak.lock()) shelf->welcomeViewControllerDismissed();
        },
        kEDDismissWelcomeViewControllerNotification);
    m_observingWelcome = true;
  }
  // A cover composed off screen is drawn when the shelf shows again; one stored while it shows
  // redraws its cell, even when the course's record did not change.
  if (!m_coverObserver) {
    const std::weak_ptr<EDShelfViewController> weak = shelfSelf();
    m_coverObserver = EDLibraryModes::observeStoredCovers(shelfSelf(), [weak](const NSIndexPath &path) {
      const auto shelf = weak.lock();
      if (shelf && shelf->gridView()) shelf->gridView()->reloadCellAtIndex(int(path.row()));
    });
  }
  layoutForOrientation(interfaceOrientation());
  repopulateDisplay();
}

void EDShelfViewController::viewDidAppear(bool animated) {
  QVLibraryBookshelfViewController::viewDidAppear(animated);
  _checkEmptyBookshelfInDatasource(dataSource());
}

void EDShelfViewController::viewWillDisappear(bool animated) {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_observingWelcome = false;
  QVLibraryBookshelfViewController::viewWillDisappear(animated);
}

void EDShelfViewController::viewWillLayoutSubviews() {
  QVLibraryBookshelfViewController::viewWillLayoutSubviews();
  // Only once the shelf has been on screen (as after viewDidAppear).
  if (isVisible()) _checkEmptyBookshelfInDatasource(dataSource());
}

void EDShelfViewController::viewDidLayoutSubviews() {
  if (!QVSystemVersionAtLeast8_0()) layoutForOrientation(interfaceOrientation());
  QVLibraryBookshelfViewController::viewDidLayoutSubviews();
}

void EDShelfViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                              double duration) {
  if (QVSystemVersionAtLeast8_0()) layoutForOrientation(orientation);
  QVLibraryBookshelfViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
}

void EDShelfViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  const std::weak_ptr<EDShelfViewController> weak = shelfSelf();
  // The phone's bars also move the shelf's top by 13 points.
  EDLibraryModes::keepContentInPlace(
      shelfSelf(),
      [weak]() -> UIScrollViewPtr {
        const auto shelf = weak.lock();
        return shelf ? shelf->gridView() : nullptr;
      },
      QVDeviceIsPadIdiom() ? 0 : 13, coordinator);
  QVLibraryBookshelfViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
}

void EDShelfViewController::setEditingAnimated(bool editing, bool animated) {
  const bool changed = editing != isEditing();
  QVLibraryBookshelfViewController::setEditingAnimated(editing, animated);
  if (!changed) return;
  // Taught courses leave the shelf while editing.
  if (const auto &source = dataSource()) source->reloadData();
  repopulateDisplay();
}

void EDShelfViewController::leftSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  QVLibraryBookshelfViewController::leftSwipeGesture(recognizer);
  if (const auto delegate = this->delegate()) delegate->wasSwiped(selfPtr(), UISwipeGestureRecognizerDirectionLeft);
}

void EDShelfViewController::rightSwipeGesture(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  QVLibraryBookshelfViewController::rightSwipeGesture(recognizer);
  if (const auto delegate = this->delegate()) delegate->wasSwiped(selfPtr(), UISwipeGestureRecognizerDirectionRight);
}

// The data source's questions.

NSPredicatePtr EDShelfViewController::predicateForDataSource(const QVLibraryBooksDataSourcePtr &) {
  return EDLibraryModes::coursePredicate(searchText(), isEditing());
}

std::vector<NSSortDescriptorPtr> EDShelfViewController::sortDescriptorsForDataSource(const QVLibraryBooksDataSourcePtr &) {
  return {NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("sortOrder"), false)};
}

void EDShelfViewController::dataSourceDidChangeContent(const QVLibraryBooksDataSourcePtr &source) {
  QVLibraryBookshelfViewController::dataSourceDidChangeContent(source);
  _checkEmptyBookshelfInDatasource(source);
}

// The grid.

void EDShelfViewController::configureCell(const QVGridViewCellPtr &gridCell, int index) {
  const auto cell = std::dynamic_pointer_cast<EDCourseShelfCell>(gridCell);
  const auto course = courseAtIndex(index);
  if (!cell || !course) return;
  const auto data = EDCourseCellData::cellDataWithCourse(course);
  cell->setData(data);
  _compositeCoverArtForCourseForCellCourseData(course, cell, data);
  cell->setHidden(!hiddenObjectID().isEmpty() && hiddenObjectID() == course->courseID());
  const auto delegate = this->delegate();
  cell->setSelected(delegate && delegate->isObjectSelected(selfPtr(), course));
  cell->setTeacherCourse(course->isCourseTeacher());
}

std::optional<int> EDShelfViewController::numberOfColumnsFor(const std::shared_ptr<QVGridView> &, int orientation) {
  const bool landscape = EDShelfViewController_landscape(UIInterfaceOrientation(orientation));
  if (QVDeviceIsPadIdiom()) {
    if (!landscape) return 4;
    const auto library = EDShelfViewController_library();
    return library && library->hasLivePost() ? 3 : 5;
  }
  if (!landscape) return 3;
  return QVScreenIsTallPhone() ? 5 : 4;
}

std::optional<int> EDShelfViewController::willSelectItemAtIndex(const std::shared_ptr<QVGridView> &, int index) {
  const auto course = courseAtIndex(index);
  return course && course->canManipulate() ? index : int(NSNotFound);
}

void EDShelfViewController::didSelectItemAtIndex(const std::shared_ptr<QVGridView> &grid, int index) {
  const auto course = courseAtIndex(index);
  if (!course) return;
  const auto delegate = this->delegate();
  if (course->canManipulate() && delegate) delegate->didSelectObject(selfPtr(), course);
  if (const auto cell = grid ? grid->visibleCellForIndex(index) : nullptr)
    cell->setSelected(delegate && delegate->isObjectSelected(selfPtr(), course));
}

void EDShelfViewController::scrollViewWillBeginDragging(const UIScrollViewPtr &scrollView) {
  QVLibraryBookshelfViewController::scrollViewWillBeginDragging(scrollView);
  if (const auto library = EDShelfViewController_library()) library->setCourseSyncingSuspended(true);
}

void EDShelfViewController::scrollViewDidEndDraggingWillDecelerate(const UIScrollViewPtr &scrollView, bool decelerate) {
  QVLibraryBookshelfViewController::scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
  if (decelerate) return;
  if (const auto library = EDShelfViewController_library()) library->setCourseSyncingSuspended(false);
}

void EDShelfViewController::scrollViewDidEndDecelerating(const UIScrollViewPtr &scrollView) {
  QVLibraryBookshelfViewController::scrollViewDidEndDecelerating(scrollView);
  if (const auto library = EDShelfViewController_library()) library->setCourseSyncingSuspended(false);
}

// What the library screen asks.

std::shared_ptr<EDBaseCourse> EDShelfViewController::courseAtIndex(NSInteger index) const {
  return std::dynamic_pointer_cast<EDBaseCourse>(assetAtIndex(index));
}

std::optional<NSIndexPath> EDShelfViewController::indexPathOf(const NSManagedObjectPtr &object) const {
  const auto &source = dataSource();
  return source && object ? source->indexPathForObject(object) : std::nullopt;
}

QVGridViewCellPtr EDShelfViewController::cellForObject(const NSManagedObjectPtr &object) {
  const auto path = indexPathOf(object);
  const auto &grid = gridView();
  if (!path || !grid) return nullptr;
  if (auto cell = grid->visibleCellForIndex(path->row())) return cell;
  grid->scrollToCellAtIndex(path->row(), false);
  grid->layoutIfNeeded();
  return grid->visibleCellForIndex(path->row());
}

UIImagePtr EDShelfViewController::coverImageForObject(const NSManagedObjectPtr &object) {
  const auto path = indexPathOf(object);
  const auto &grid = gridView();
  const auto cell = path && grid ? grid->visibleCellForIndex(path->row()) : nullptr;
  return cell && cell->imageView() ? cell->imageView()->image() : nullptr;
}

CGRect EDShelfViewController::coverRectForObjectGeneric(const NSManagedObjectPtr &object, bool *) {
  const auto &grid = gridView();
  if (!grid) return CGRectZero;
  if (const auto cell = cellForObject(object)) return grid->convertRectToView(cell->frame(), view());
  if (const auto path = indexPathOf(object))
    return grid->convertRectToView(grid->rectForCellAtIndex(int(path->row())), view());
  const CGSize size = grid->UIView::frame().size;
  return CGRectMake(size.width / 2, size.height / 2, 1, 1);
}

void EDShelfViewController::setEmptySpotForObject(bool empty, const NSManagedObjectPtr &object) {
  QVLibraryBookshelfViewController::setEmptySpotForObject(empty, object);
  const auto course = std::dynamic_pointer_cast<EDBaseCourse>(object);
  if (!course) return;
  setHiddenObjectID(empty ? course->courseID() : QString());
  if (const auto path = indexPathOf(course); path && gridView()) gridView()->reloadCellAtIndex(int(path->row()));
}

// Covers and the empty shelf.

void EDShelfViewController::_compositeCoverArtForCourseForCellCourseData(
    const std::shared_ptr<EDBaseCourse> &course, const std::shared_ptr<EDCourseShelfCell> &cell,
    const std::shared_ptr<EDCourseCellData> &data) {
  const QString key = course->courseID() + EDCourseCoverGenerator::coverArtKeySuffixForType(0);
  UIImagePtr cover = m_imageCache ? m_imageCache->imageForKey(key) : nullptr;
  if (!cover && m_imageCache) {
    if (const UIImagePtr art = m_imageCache->imageForKey(course->courseID())) {
      if (const auto library = EDLibraryViewController::sharedInstance()) {
        library->generateCompositedCoverImageForCourse(course, art, data->legacy());
        // The composed cover's binder colour is kept with the course.
        if (const auto context = course->managedObjectContext(); context && context->hasChanges()) {
          NSErrorPtr error;
          if (!context->save(&error)) NSLogString(QStringLiteral("Shelf: the binder colour of %1 was not saved").arg(course->courseID()));
        }
      }
      cover = m_imageCache->imageForKey(key);
    }
  }
  if (!cover) {
    UIImagePtr &fallback = data->legacy() ? m_defaultLegacyCourseCover : m_defaultEnhancedCourseCover;
    // Drawn once; its binder colour stays off the course: showing a cover writes nothing.
    if (!fallback) {
      std::uint32_t binder = 0;
      fallback = EDCourseCoverGenerator::createCoverWithImage(
          UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf")), 0, data->legacy(), &binder);
    }
    cell->setIsBinderLight(false);
    cell->imageView()->setImage(fallback);
    return;
  }
  cell->setIsBinderLight(course->isBinderColorLight());
  cell->imageView()->setImage(cover);
}

void EDShelfViewController::_checkEmptyBookshelfInDatasource(const QVLibraryBooksDataSourcePtr &source) {
  if (!isViewLoaded()) return;
  const bool empty = !source || source->numberOfObjectsInSection(0) == 0;
  const auto library = std::dynamic_pointer_cast<EDLibraryViewController>(delegate());
  if (empty && searchText().isEmpty()) {
    if (library) library->setEmptyBookshelfToolbarButtonState(false);
    if (m_emptyView) return;
    m_emptyView = EDEmptyBookshelfView::make(view()->frame());
    m_emptyView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_emptyView->setDelegate(shelfSelf());
    view()->addSubview(m_emptyView);
    if (EDWelcomeViewController::shouldShowWelcomeScreen())
      m_emptyView->hideFooterLabelsAnimatedWithDuration(0.3);
    else
      m_emptyView->showFooterLabelsAnimatedWithDuration(0.3);
    return;
  }
  if (!m_emptyView) return;
  m_emptyView->removeFromSuperviewAnimatedWithDuration(0.25);
  m_emptyView = nullptr;
  if (library) library->setEmptyBookshelfToolbarButtonState(true);
}

void EDShelfViewController::welcomeViewControllerDismissed() {
  if (m_emptyView) m_emptyView->showFooterLabelsAnimatedWithDuration(0.3);
}

void EDShelfViewController::viewCatalogButtonTapped(const UIButtonPtr &) {
  EDRootViewController::sharedInstance()->presentStore();
}
