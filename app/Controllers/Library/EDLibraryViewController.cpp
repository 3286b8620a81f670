#include "Controllers/Library/EDLibraryViewController.h"

#include "Controllers/Library/EDCourseLibrariesContainingViewController.h"
#include "Controllers/Library/EDLibraryListViewController.h"
#include "Controllers/Library/EDLibraryViewDataSource.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Controllers/Teacher/EDTeacherAvatarButton.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDStudent.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/UINavigationBar+EDAdditions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRTeacher.h"

#include "Device/QVDevice.h"
#include "Device/Reachability.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/QVTopBar.h"
#include "Views/UIImage+QVAdditions.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "Store/KSAccountStore.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISegmentedControl.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <mutex>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDLibraryViewController, {"_viewModeBarButtonItem", [](const EDLibraryViewController &o) {
                                             return const_cast<EDLibraryViewController &>(o).viewModeBarButtonItem();
                                           }});

namespace {

// The container titles the bar itself only while it shows its teacher UI; without it (no teacher
// screens registered) the library's own title stands, on every device.
bool EDLibraryViewController_containerTitlesTheBar(const UIViewController &library) {
  if (!EDUtil::teacherFeaturesSupported()) return false;
  const auto container =
      std::dynamic_pointer_cast<EDCourseLibrariesContainingViewController>(library.parentViewController());
  return container && container->showsTeacherUI();
}
std::mutex EDLibraryViewController_lock;
std::weak_ptr<EDLibraryViewController> EDLibraryViewController_running;

QString EDLibraryViewController_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

UIImagePtr EDLibraryViewController_template(const char *name) {
  const UIImagePtr image = UIImage::imageNamed(QString::fromLatin1(name));
  return image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
}

UIImagePtr EDLibraryViewController_silhouette() { return UIImage::imageNamed(QStringLiteral("silhouette_small")); }
} // namespace

EDLibraryViewController::EDLibraryViewController(Token token, const QString &nibName,
                                                 const std::shared_ptr<NSBundle> &bundle)
    : QVLibraryViewController(token, nibName, bundle) {
  // No wood here: the screen, the shelf and the list carry no theme.
  setTheme(nullptr);
  setAutomaticallyAdjustsScrollViewInsets(false);
  // The one cover cache is made at start-up; a screen made first opens it.
  m_coverCache = EDCourseCoverCache::startUp();
  m_imageCache = m_coverCache->imageCache();
}

void EDLibraryViewController::initCommon() {
  QVLibraryViewController::initCommon();
  {
    std::lock_guard lock(EDLibraryViewController_lock);
    EDLibraryViewController_running = self();
  }
  // Saves do not rebuild the bar items here.
  const auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this, NSManagedObjectContextDidSaveNotification);
  (void)shelfViewController();
  (void)listViewController();
  const std::weak_ptr<EDLibraryViewController> weak = self();
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto library = weak.lock()) library->accountChanged();
      },
      kEDStoreAccountDidChangeNotification);
}

EDLibraryViewController::~EDLibraryViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  NSRunLoop::cancelPreviousPerformRequestsWithTarget(this);
}

EDLibraryViewControllerPtr EDLibraryViewController::sharedInstance() {
  std::lock_guard lock(EDLibraryViewController_lock);
  return EDLibraryViewController_running.lock();
}

QVLibraryBooksViewControllerPtr EDLibraryViewController::shelfViewController() {
  if (!m_shelf) {
    const CGFloat height = QVDeviceIsPadIdiom() ? 224 : (QVDeviceModelIsPhone7_1() ? 154 : 140);
    m_shelf = EDShelfViewController::make(height);
    adoptItemController(*m_shelf);
    m_shelf->setImageCache(m_imageCache);
  }
  return m_shelf;
}

QVLibraryBooksViewControllerPtr EDLibraryViewController::listViewController() {
  if (!m_list) {
    m_list = QVViewController::make<EDLibraryListViewController>();
    adoptItemController(*m_list);
    m_list->setImageCache(m_imageCache);
  }
  return m_list;
}

void EDLibraryViewController::setMoc(const NSManagedObjectContextPtr &moc) {
  if (moc == m_moc) return;
  m_moc = moc;
  const auto source = EDLibraryViewDataSource::make();
  source->setEntityName(QStringLiteral("EDBaseCourse"));
  source->setMoc(moc);
  setDataSource(source);
  if (m_shelf) m_shelf->setDataSource(source);
  if (m_list) m_list->setDataSource(source);
  if (const auto &top = topViewController()) source->setDelegate(top);
}

// Scrolling and the notepad.

void EDLibraryViewController::scrollToTop() {
  const std::weak_ptr<EDLibraryViewController> weak = self();
  NSRunLoop::performSelectorAfterDelay(
      this, QStringLiteral("_delayedScrollToTop"),
      [weak] {
        if (const auto library = weak.lock()) library->_delayedScrollToTop();
      },
      0.1);
}

void EDLibraryViewController::_delayedScrollToTop() {
  if (m_shelf && m_shelf->isViewLoaded()) {
    const auto &grid = m_shelf->gridView();
    if (grid && grid->numberOfItems() > 0) {
      const CGRect cell = grid->rectForCellAtIndex(0);
      const CGRect seen = CGRectIntersection(cell, grid->bounds());
      if (seen.size.width != cell.size.width || seen.size.height != cell.size.height)
        grid->setContentOffset(m_shelf->contentOffsetForTop());
    }
  }
  if (m_list && m_list->isViewLoaded()) {
    const auto &table = m_list->tableView();
    if (table && table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0)
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(0, 0),
                                                            UITableViewScrollPositionMiddle, false);
  }
}

void EDLibraryViewController::setCanDisplayNotepad(bool canDisplay) {
  m_canDisplayNotepad = canDisplay;
  if (QVDeviceIsPadIdiom() && m_shelf) m_shelf->useAlternateLandscapeSize(canDisplay);
  _updateToolbarItems(true);
}

void EDLibraryViewController::setEmptyBookshelfToolbarButtonState(bool enabled) {
  if (const auto edit = _editBarButtonItem()) {
    edit->setEnabled(enabled);
    if (const auto view = std::dynamic_pointer_cast<UIControl>(edit->customView())) view->setEnabled(enabled);
  }
  if (const auto &viewSwitch = viewTypeSwitch()) viewSwitch->setEnabled(enabled);
  if (m_viewSwitch) m_viewSwitch->setEnabled(enabled);
  if (const auto mode = viewModeBarButtonItem()) mode->setEnabled(enabled);
}

void EDLibraryViewController::enrollInACourse() {
  if (const auto delegate = createCourseDelegate()) delegate->enrollCourseWithCompletionHandler({});
}

// The cover cache.

UIImagePtr EDLibraryViewController::imageForKey(const QString &key) const { return m_coverCache->imageForKey(key); }

void EDLibraryViewController::imageForKey(const QString &key, CGSize size, QVImageCache::SizedImageBlock completion,
                                          dispatch_queue_t queue) const {
  m_coverCache->imageForKey(key, size, std::move(completion), std::move(queue));
}

void EDLibraryViewController::addToImageCache(const UIImagePtr &image, const QString &key) {
  m_coverCache->addToImageCache(image, key);
}

void EDLibraryViewController::removeCachedShelfImagesForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (course) m_coverCache->removeCachedShelfImagesForCourse(course->courseID());
}

void EDLibraryViewController::generateCompositedCoverImageForCourse(const std::shared_ptr<EDBaseCourse> &course,
                                                                    const UIImagePtr &cover, bool legacy) {
  m_coverCache->generateCompositedCoverImageForCourse(course, cover, legacy);
}

void EDLibraryViewController::setCoverArtImageForCourse(const UIImagePtr &image,
                                                        const std::shared_ptr<EDBaseCourse> &course) {
  m_coverCache->setCoverArtImageForCourse(image, course);
}

void EDLibraryViewController::fetchAndSaveCoverArtImageForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  m_coverCache->fetchAndSaveCoverArtImageForCourse(course);
}

UIImagePtr EDLibraryViewController::coverArtForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  return m_coverCache->coverArtForCourse(course);
}

// Bar items.

std::vector<UIBarButtonItemPtr> EDLibraryViewController::_embeddedToolbarItems() {
  const auto flexible = UIBarButtonItem::flexibleSpaceItem();
  const auto fixed = UIBarButtonItem::fixedSpaceItemOfWidth(10);
  if (isEditing()) return {_doneBarButtonItem(), flexible, _deleteBarButtonItem()};
  const UIInterfaceOrientation orientation = interfaceOrientation();
  const bool portrait =
      orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
  if (!QVDeviceIsPadIdiom() && portrait && m_canDisplayNotepad)
    return {_editBarButtonItem(),   fixed,
            notepadBarButtonItem(), flexible,
            searchButtonItem(),     UIBarButtonItem::fixedSpaceItemOfWidth(10),
            viewModeBarButtonItem()};
  return {_editBarButtonItem(), flexible, searchButtonItem(), fixed, viewModeBarButtonItem()};
}

void EDLibraryViewController::_updateToolbarItems(bool animated) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("_updateToolbarItems:"), [&] {
    QVLibraryViewController::_updateToolbarItems(animated);
    if (!m_viewModeBarButtonItem) return;
    m_viewModeBarButtonItem->setImage(viewType() != kViewTypeShelf
                                          ? EDLibraryViewController_template("glyph_viewswitch_grid")
                                          : EDLibraryViewController_template("glyph_viewswitch_list"));
  });
}

void EDLibraryViewController::_updateNonEditingToolbarItems(bool animated) {
  if (const auto &top = topViewController()) top->setEmbeddedToolbarItems(_embeddedToolbarItems());
  const UIBarButtonItemPtr avatar = avatarBarButtonItem();
  if (avatar) avatar->setEnabled(true);
  std::vector<UIBarButtonItemPtr> right;
  if (avatar) right.push_back(avatar);
  std::vector<UIBarButtonItemPtr> left{_storeBarButtonItem()};
  if (const auto add = addCourseBarButtonItem()) left.push_back(add);
  const UIViewPtr titleView =
      EDLibraryViewController_containerTitlesTheBar(*this) ? nullptr : UIViewPtr(_appTitleLabel());
  _updateViewTypeSwitch();
  _updateTopBarWithLeftItemsTitleViewRightItemsAnimated(left, titleView, right, animated);
}

void EDLibraryViewController::_updateEditingToolbarItems(bool animated) {
  if (const auto &top = topViewController()) top->setEmbeddedToolbarItems(_embeddedToolbarItems());
  std::vector<UIBarButtonItemPtr> left{_storeBarButtonItem()};
  if (const auto add = addCourseBarButtonItem()) left.push_back(add);
  _updateTopBarWithLeftItemsTitleViewRightItemsAnimated(left, nullptr, {}, animated);
}

void EDLibraryViewController::_updateTopBarWithLeftItemsTitleViewRightItemsAnimated(
    const std::vector<UIBarButtonItemPtr> &left, const UIViewPtr &titleView,
    const std::vector<UIBarButtonItemPtr> &right, bool animated) {
  const auto item = navigationItem();
  item->setLeftBarButtonItemsAnimated(left, animated);
  item->setTitleView(titleView);
  const auto bar = navigationBar();
  if (auto *top = dynamic_cast<QVTopBar *>(bar.get())) top->setRightItems(right);
  item->setRightBarButtonItemsAnimated(right, animated);
  // The bar shows the container's item: it takes the same items.
  if (const auto shown = bar ? bar->topItem() : nullptr; shown && shown != item) {
    shown->setLeftBarButtonItems(item->leftBarButtonItems());
    shown->setRightBarButtonItems(item->rightBarButtonItems());
    if (!EDLibraryViewController_containerTitlesTheBar(*this)) shown->setTitleView(titleView);
  }
}

std::shared_ptr<UINavigationBar> EDLibraryViewController::navigationBar() const {
  const auto navigation = navigationController();
  return navigation ? navigation->navigationBar() : nullptr;
}

UIBarButtonItemPtr EDLibraryViewController::makeToolbarButton(const QString &key, const QString &action) {
  const UIButtonPtr button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setTitleForState(NSLocalizedString(key), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  button->sizeToFit();
  button->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(self()), action,
                                          UIControlEventTouchUpInside);
  return std::make_shared<UIBarButtonItem>(UIViewPtr(button));
}

UIBarButtonItemPtr EDLibraryViewController::_editBarButtonItem() {
  if (!m_editItem) m_editItem = makeToolbarButton(QStringLiteral("Edit"), QStringLiteral("editButtonPressed:"));
  return m_editItem;
}

UIBarButtonItemPtr EDLibraryViewController::_doneBarButtonItem() {
  if (!m_doneItem) m_doneItem = makeToolbarButton(QStringLiteral("Library_Done"), QStringLiteral("doneButtonPressed:"));
  return m_doneItem;
}

UIBarButtonItemPtr EDLibraryViewController::_deleteBarButtonItem() {
  if (!m_deleteItem)
    m_deleteItem = makeToolbarButton(QStringLiteral("Library_Delete"), QStringLiteral("deleteButtonPressed:"));
  const bool deletable = anyBooksDeletable();
  m_deleteItem->setEnabled(deletable);
  if (const auto view = std::dynamic_pointer_cast<UIControl>(m_deleteItem->customView())) view->setEnabled(deletable);
  return m_deleteItem;
}

UIBarButtonItemPtr EDLibraryViewController::notepadBarButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(
      *this, NS_SELECTOR("notepadBarButtonItem"), [&]() -> UIBarButtonItemPtr {
        if (!m_notepadBarButtonItem)
          m_notepadBarButtonItem = std::make_shared<UIBarButtonItem>(
              EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("glyph_notepad")),
              UIBarButtonItemStylePlain, std::static_pointer_cast<UIActionTarget>(self()),
              QStringLiteral("notepadButtonClicked:"));
        return m_notepadBarButtonItem;
      });
}

UIBarButtonItemPtr EDLibraryViewController::searchButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(*this, NS_SELECTOR("searchButtonItem"), [&]() -> UIBarButtonItemPtr {
    if (!m_searchButtonItem)
      m_searchButtonItem = std::make_shared<UIBarButtonItem>(
          EDLibraryViewController_template("glyph_search_shelf"), UIBarButtonItemStylePlain,
          std::static_pointer_cast<UIActionTarget>(self()), QStringLiteral("searchButtonAction:"));
    return m_searchButtonItem;
  });
}

UIBarButtonItemPtr EDLibraryViewController::viewModeBarButtonItem() {
  if (!m_viewModeBarButtonItem)
    m_viewModeBarButtonItem = std::make_shared<UIBarButtonItem>(UIImagePtr(), UIBarButtonItemStylePlain,
                                                                std::static_pointer_cast<UIActionTarget>(self()),
                                                                QStringLiteral("toggleViewType:"));
  return m_viewModeBarButtonItem;
}

UIBarButtonItemPtr EDLibraryViewController::_storeBarButtonItem() {
  if (!m_storeItem)
    m_storeItem = std::make_shared<UIBarButtonItem>(
        EDLibraryViewController_text("Catalog"), UIBarButtonItemStyleBordered,
        std::static_pointer_cast<UIActionTarget>(self()), QStringLiteral("storeButtonPressed:"));
  return m_storeItem;
}

UIBarButtonItemPtr EDLibraryViewController::addCourseBarButtonItem() {
  if (!QVDeviceIsPadIdiom()) return nullptr;
  if (m_addCourseBarButtonItem) return m_addCourseBarButtonItem;
  if (m_showCreateCourseSpinner) {
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    spinner->setColor(view()->tintColor());
    spinner->startAnimating();
    CGRect frame = spinner->frame();
    frame.size.width += 20;
    spinner->setFrame(frame);
    m_addCourseBarButtonItem = std::make_shared<UIBarButtonItem>(UIViewPtr(spinner));
  } else {
    m_addCourseBarButtonItem = std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItemAdd, std::static_pointer_cast<UIActionTarget>(self()), QStringLiteral("didTapAddCourse:"));
  }
  return m_addCourseBarButtonItem;
}

UIBarButtonItemPtr EDLibraryViewController::avatarBarButtonItem() {
  if (EDUtil::teacherFeaturesSupported() && LMRDefaultsTeacherStatus::isTeacher()) return teacherAvatarBarButtonItem();
  if (!m_avatarBarButtonItem) {
    m_avatarButton = EDTeacherAvatarButton::make(CGRectZero, 0, QString());
    if (!m_avatarButton) return nullptr;
    m_avatarButton->setTeacherAvatarImage(EDLibraryViewController_silhouette());
    m_avatarButton->sizeToFit();
    m_avatarButton->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(self()),
                                                    QStringLiteral("studentAvatarTapped:"),
                                                    UIControlEventTouchUpInside);
    m_avatarBarButtonItem = std::make_shared<UIBarButtonItem>(UIViewPtr(m_avatarButton));
    updateStudentAvatarViewData();
  }
  return m_avatarBarButtonItem;
}

UIBarButtonItemPtr EDLibraryViewController::teacherAvatarBarButtonItem() {
  if (!m_teacherAvatarBarButtonItem) {
    const auto session = LMRQXSession::sharedInstance();
    const auto teacher = session ? session->teacher() : nullptr;
    if (!teacher || teacher->fullName().isEmpty()) return nullptr;
    m_teacherName = teacher->fullName();
    m_teacherImageURL = teacher->imageURL();
    m_teacherAvatarBarButtonItem = EDThemeNotebook::sharedTheme()->teacherBarButtonWithTitle(
        m_teacherName, std::static_pointer_cast<UIActionTarget>(self()), QStringLiteral("teacherAvatarTapped:"));
    if (!m_teacherAvatarBarButtonItem) return nullptr;
  }
  m_teacherAvatarBarButtonItem->setEnabled(true);
  return m_teacherAvatarBarButtonItem;
}

void EDLibraryViewController::updateStudentAvatarViewData() {
  if (!m_avatarButton) return;
  UIImagePtr image;
  QString name;
  const auto studentID = EDCourseLibrary::currentStudentObjectID();
  const auto account = EDStoreAccountController::sharedInstance();
  const auto library = EDCourseLibrary::sharedInstance();
  if (studentID && account && account->isLoggedIn() && library) {
    NSErrorPtr error;
    if (const auto student =
            std::dynamic_pointer_cast<EDStudent>(library->libraryMoc()->existingObjectWithID(studentID, &error))) {
      image = student->avatarImage().isEmpty() ? EDLibraryViewController_silhouette()
                                               : UIImage::imageWithData(student->avatarImage());
      if (image && UIScreen::mainScreen()->scale() <= 1) image = QV::imageWithSize(image, CGSizeMake(56, 56), true);
      // The name beside the avatar on the tablet only.
      if (QVDeviceIsPadIdiom()) name = student->bestDisplayName();
    }
  }
  m_avatarButton->setTeacherAvatarImage(image ? image : EDLibraryViewController_silhouette());
  m_avatarButton->setName(name);
  m_avatarButton->sizeToFit();
}

UILabelPtr EDLibraryViewController::_appTitleLabel() {
  const auto session = LMRQXSession::sharedInstance();
  if (session && session->isLoggedInTeacher() && EDUtil::teacherFeaturesSupported()) return nullptr;
  if (!m_titleLabel) {
    m_titleLabel = QVLibraryViewController::_appTitleLabel();
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setShadowColor(nullptr);
    m_titleLabel->setShadowOffset(CGSizeMake(0, 0));
    m_titleLabel->sizeToFit();
    CGRect frame = m_titleLabel->frame();
    frame.origin.y += 1;
    frame.size.height += 1;
    m_titleLabel->setFrame(frame);
  }
  return m_titleLabel;
}

QString EDLibraryViewController::_titleBarText() {
  // Read once; a bundle without a display name shows its name.
  static const QString name = [] {
    const auto bundle = NSBundle::mainBundle();
    const QString display = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    return display.isEmpty() ? bundle->objectForInfoDictionaryKey(kCFBundleNameKey).toString() : display;
  }();
  return name;
}

QString EDLibraryViewController::_searchTitleBarText() { return _titleBarText(); }

UIBarButtonItemPtr EDLibraryViewController::makeViewTypeBarButtonItem() {
  if (!m_viewTypeItem) {
    const auto control = UISegmentedControl::segmentedControlWithItems(
        {QVariant::fromValue(EDLibraryViewController_template("glyph_viewswitch_grid")),
         QVariant::fromValue(EDLibraryViewController_template("glyph_viewswitch_list"))});
    control->setWidthForSegmentAtIndex(37, 0);
    control->setWidthForSegmentAtIndex(37, 1);
    control->setExclusiveTouch(true);
    control->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(self()),
                                             QStringLiteral("viewSwitchPressed:"), UIControlEventValueChanged);
    m_viewTypeItem = std::make_shared<UIBarButtonItem>(UIViewPtr(control));
    m_viewSwitch = control;
    _updateViewTypeSwitch();
  }
  m_viewSwitch->setSelectedSegmentIndex(viewType());
  return m_viewTypeItem;
}

// Frame hooks.

bool EDLibraryViewController::wantsBackdropView() { return !QVDeviceIsPadIdiom(); }

void EDLibraryViewController::setEditingAnimated(bool editing, bool animated) {
  QVLibraryViewController::setEditingAnimated(editing, animated);
  if (const auto bar = navigationBar()) ED::setTopNavigationBarItemsEnabled(bar, !editing);
}

void EDLibraryViewController::doneButtonPressed(const std::shared_ptr<void> &sender) {
  QVLibraryViewController::doneButtonPressed(sender);
  clearBookEditingSet();
  if (const auto &top = topViewController()) top->repopulateDisplay();
  _updateToolbarItems(true);
}

void EDLibraryViewController::selectAllButtonPressed(const std::shared_ptr<void> &sender) {
  QVLibraryViewController::selectAllButtonPressed(sender);
}

void EDLibraryViewController::updateSwitchForViewType() {
  const auto root = EDRootViewController::sharedInstance();
  if (const auto study = root ? root->studyViewController() : nullptr)
    study->setNavigationBarBottomBorderHidden(viewType() == kViewTypeShelf);
}

void EDLibraryViewController::didSelectObject(const QVLibraryBooksViewControllerPtr &controller,
                                              const NSManagedObjectPtr &object) {
  if (!object) return;
  if (isEditing()) {
    toggleBookEditing(object);
    return;
  }
  const auto root = EDRootViewController::sharedInstance();
  if (const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(object)) {
    if (short(enhanced->enrollState()) == 1) {
      root->showCoursePendingApprovalAlert();
      return;
    }
    if (enhanced->isBlocked()) {
      root->messageApprovalDeniedForCourseObjectID(enhanced->objectID());
      return;
    }
  }
  const auto course = std::dynamic_pointer_cast<EDBaseCourse>(object);
  if (!course) return;
  UIViewPtr cell;
  if (std::dynamic_pointer_cast<EDShelfViewController>(controller))
    cell = m_shelf->cellForObject(course);
  else if (m_list)
    cell = m_list->cellForObject(course);
  root->studyViewController()->openCourseFromCell(course, cell);
}

void EDLibraryViewController::didMoveItemAtIndexPathToIndexPath(const QVLibraryBooksViewControllerPtr &,
                                                                const NSIndexPath &from, const NSIndexPath &to) {
  const auto &source = dataSource();
  if (!source) return;
  const auto moved = std::dynamic_pointer_cast<EDBaseCourse>(source->objectAtIndexPath(from));
  if (!moved) return;
  std::vector<std::shared_ptr<EDBaseCourse>> order;
  for (const auto &object : source->objectsInSection(0))
    if (auto course = std::dynamic_pointer_cast<EDBaseCourse>(object)) order.push_back(std::move(course));
  if (from.row() >= 0 && std::size_t(from.row()) < order.size()) order.erase(order.begin() + from.row());
  if (to.row() >= 0 && std::size_t(to.row()) < order.size())
    order.insert(order.begin() + to.row(), moved);
  else
    order.push_back(moved);
  if (const auto library = EDCourseLibrary::sharedInstance()) library->reSortKeysForCourses(order);
}

void EDLibraryViewController::deleteObjectsWarning(const BookSet &objects) {
  if (objects.empty()) return;
  m_coursesToDeleteOnConfirm = std::make_shared<std::set<NSManagedObjectPtr>>(objects);
  QString title, message;
  if (objects.size() == 1) {
    const auto course = std::dynamic_pointer_cast<EDBaseCourse>(*objects.begin());
    title = EDLibraryViewController_text("Delete_Course_Title");
    message = NSStringWithFormat(EDLibraryViewController_text("Delete_Course_Message"),
                                 course ? course->longName() : QString());
  } else {
    title = EDLibraryViewController_text("Delete_Multiple_Courses_Title");
    message = NSStringWithFormat(EDLibraryViewController_text("Delete_Multiple_Courses_Message"),
                                 QVLocalizedStringFromNumber(QVariant(qulonglong(objects.size()))));
  }
  const bool anyEnhanced = std::any_of(objects.begin(), objects.end(), [](const NSManagedObjectPtr &object) {
    return std::dynamic_pointer_cast<EDEnhancedCourse>(object) != nullptr;
  });
  QStringList others;
  if (anyEnhanced)
    others << EDLibraryViewController_text("Delete");
  else
    others << EDLibraryViewController_text("DeleteFromThisDevice")
           << EDLibraryViewController_text("DeleteFromAllDevices");
  auto alert = std::make_shared<UIAlertView>(title, message, std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                             EDLibraryViewController_text("Cancel"), others);
  alert->setTag(kDeleteAlertTag);
  alert->show();
}

void EDLibraryViewController::clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  if (!alertView || alertView->tag() != kDeleteAlertTag) return;
  if (buttonIndex == alertView->cancelButtonIndex() || !m_coursesToDeleteOnConfirm) return;
  const auto library = EDCourseLibrary::sharedInstance();
  const auto courses = std::exchange(m_coursesToDeleteOnConfirm, nullptr);
  if (library) {
    for (const auto &object : *courses)
      if (const auto course = std::dynamic_pointer_cast<EDBaseCourse>(object))
        library->handleUserCourseDelete(course, buttonIndex == 2);
    library->pushCourseListToCloud();
  }
  setEditingAnimated(false, true);
}

void EDLibraryViewController::storeButtonPressed(const std::shared_ptr<void> &) {
  EDRootViewController::sharedInstance()->presentStore();
}

// Actions.

void EDLibraryViewController::notepadButtonClicked() {
  if (const auto delegate = this->delegate()) delegate->libraryViewControllerNotepadButtonTapped(self());
}

void EDLibraryViewController::searchButtonAction() {
  if (const auto search = EDSearchViewController::sharedController())
    search->presentForViewControllerForCourse(self(), nullptr);
}

void EDLibraryViewController::didTapAddCourse() {
  if (!EDUtil::teacherFeaturesSupported()) {
    enrollInACourse();
    return;
  }
  m_addCourseActionSheet = std::make_shared<UIActionSheet>(
      QString(), std::static_pointer_cast<UIActionSheetDelegate>(self()), EDLibraryViewController_text("Cancel"),
      QString(),
      QStringList{EDLibraryViewController_text("Enroll in a Course"), EDLibraryViewController_text("Create a Course")});
  m_addCourseActionSheet->showFromBarButtonItemAnimated(addCourseBarButtonItem(), true);
  if (const auto bar = navigationBar()) ED::setTopNavigationBarItemsEnabled(bar, false);
}

void EDLibraryViewController::didDismissWithButtonIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) {
  const auto reachability = Reachability::reachabilityForInternetConnection();
  const bool unreachable = !reachability || reachability->currentReachabilityStatus() == NotReachable;
  const bool ours = actionSheet && actionSheet == m_addCourseActionSheet;
  if (unreachable) {
    dispatch_async(dispatch_get_main_queue(), [] {
      ED::alertViewWithSelectedIndexHandler(EDLibraryViewController_text("No Internet Connection"),
                                            EDLibraryViewController_text("REACHABILITY_ERROR_BODY"),
                                            EDLibraryViewController_text("OK"), [](NSInteger) {})
          ->show();
    });
  } else if (ours && buttonIndex == 1) {
    setShowCreateCourseSpinner(true);
    const std::weak_ptr<EDLibraryViewController> weak = self();
    if (const auto delegate = createCourseDelegate())
      delegate->createCourseWithCompletionHandler([weak] {
        if (const auto library = weak.lock()) library->setShowCreateCourseSpinner(false);
      });
  } else if (ours && buttonIndex == 0) {
    enrollInACourse();
  }
  if (unreachable || ours) {
    m_addCourseActionSheet = nullptr;
    if (const auto bar = navigationBar()) ED::setTopNavigationBarItemsEnabled(bar, true);
  }
}

void EDLibraryViewController::setShowCreateCourseSpinner(bool show) {
  m_addCourseBarButtonItem = nullptr;
  m_showCreateCourseSpinner = show;
  _updateToolbarItems(false);
  const auto bar = navigationBar();
  if (const auto shown = bar ? bar->topItem() : nullptr) {
    shown->setLeftBarButtonItems(navigationItem()->leftBarButtonItems());
    shown->setRightBarButtonItems(navigationItem()->rightBarButtonItems());
  }
}

void EDLibraryViewController::studentAvatarTapped() {
  const auto store = KSAccountStore::defaultStore();
  if (store && store->activeAccount()) {
    EDRootViewController::sharedInstance()->showSignOutAlert();
    return;
  }
  if (const auto library = EDCourseLibrary::sharedInstance()) library->syncServerCourseListSignInIfNeeded(true);
}

CGRect EDLibraryViewController::teacherMenuAnchorRect() const {
  const auto custom = m_teacherAvatarBarButtonItem ? m_teacherAvatarBarButtonItem->customView() : nullptr;
  if (!custom) return CGRectZero;
  CGRect rect = custom->frame();
  rect.origin.y += 4;
  rect.origin.x -= rect.size.width / 2;
  rect.origin.x += 14;
  return rect;
}

void EDLibraryViewController::teacherAvatarTapped() {
  const auto container = EDRootViewController::sharedInstance()->courseLibrariesContainingViewController();
  const auto popover = container ? container->teacherPopover() : nullptr;
  const auto bar = navigationBar();
  if (!popover || !bar) return;
  if (const auto menu = container->teacherMenuViewController()) menu->setPreferredContentSize(CGSizeMake(320, 334));
  popover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self()));
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(teacherMenuAnchorRect(), bar,
                                                                        UIPopoverArrowDirectionUp, true);
}

void EDLibraryViewController::accountChanged() {
  const auto account = EDStoreAccountController::sharedInstance();
  const bool keepsTeacher = account && account->isLoggedIn() && LMRDefaultsTeacherStatus::isTeacher();
  // The change may be told on the store thread: the bar's items are the main thread's.
  const std::weak_ptr<EDLibraryViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, keepsTeacher] {
    const auto library = weak.lock();
    if (!library) return;
    if (!keepsTeacher) {
      library->m_avatarBarButtonItem = nullptr;
      library->m_avatarButton = nullptr;
      library->m_teacherAvatarBarButtonItem = nullptr;
      library->m_teacherName.clear();
      library->m_teacherImageURL.clear();
      library->m_notificationCount = 0;
    }
    library->_updateToolbarItems(false);
  });
}

// The controller.

void EDLibraryViewController::viewDidLoad() {
  QVLibraryViewController::viewDidLoad();
  const std::weak_ptr<EDLibraryViewController> weak = self();
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        const auto library = weak.lock();
        if (library && library->isViewLoaded() && library->topViewController() &&
            library->topViewController()->isViewLoaded())
          library->topViewController()->repopulateDisplay();
      },
      kEDCourseLibraryHiddenCourseCountDidChange);
  center->addObserver(
      this,
      [weak](const NSNotification &) {
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (const auto library = weak.lock()) library->updateStudentAvatarViewData();
        });
      },
      EDCourseLibrary::kEDCurrentStudentProfileDidUpdateNotification);
}

void EDLibraryViewController::viewWillAppear(bool animated) {
  QVLibraryViewController::viewWillAppear(animated);
  if (const auto &top = topViewController()) top->setSearchText(QString());
}

void EDLibraryViewController::didReceiveMemoryWarning() {
  m_coverCache->flushMemoryCache();
  QVLibraryViewController::didReceiveMemoryWarning();
}

void EDLibraryViewController::releaseViews() {
  m_titleLabel.reset();
  QVLibraryViewController::releaseViews();
}

bool EDLibraryViewController::performActionWithSenderForEvent(const QString &action,
                                                              const std::shared_ptr<UIActionTarget> &sender,
                                                              const std::shared_ptr<UIEvent> &event) {
  if (action == QLatin1String("notepadButtonClicked:")) {
    notepadButtonClicked();
  } else if (action == QLatin1String("searchButtonAction:")) {
    searchButtonAction();
  } else if (action == QLatin1String("didTapAddCourse:")) {
    didTapAddCourse();
  } else if (action == QLatin1String("studentAvatarTapped:")) {
    studentAvatarTapped();
  } else if (action == QLatin1String("teacherAvatarTapped:")) {
    teacherAvatarTapped();
  } else if (action == QLatin1String("viewSwitchPressed:")) {
    viewSwitchPressed(std::dynamic_pointer_cast<UISegmentedControl>(sender));
  } else {
    return QVLibraryViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}
