#include "Controllers/Notebook/EDNotebookViewController.h"

#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"
#include "Controllers/Notebook/EDEnhancedNotebookViewController_Phone.h"
#include "Controllers/Notebook/EDLegacyNotebookViewController.h"
#include "Controllers/Notebook/EDLegacyNotebookViewController_Phone.h"

#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialsPageViewController.h"
#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Courses/EDMaterialsViewControllerHelper.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Controls/EDToggleBarButtonItem.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/Views/EDAsyncImageView.h"
#include "Sync/EDMaterialDownloader.h"
#include "Text/QVLocalizedNumber.h"

#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

namespace {

const QString EDNotebookViewController_home = QStringLiteral("onHomeButtonClick:");
const QString EDNotebookViewController_edit = QStringLiteral("onEditButtonClick:");
const QString EDNotebookViewController_cancel = QStringLiteral("onCancelButtonClick:");
const QString EDNotebookViewController_nowPlaying = QStringLiteral("onNowPlayingButtonClick:");
const QString EDNotebookViewController_settings = QStringLiteral("onSettingsButtonClick:");
const QString EDNotebookViewController_compose = QStringLiteral("onComposeButtonClick:");
const QString EDNotebookViewController_select = QStringLiteral("selectButtonTap:");
const QString EDNotebookViewController_remove = QStringLiteral("removeButtonTap:");

EDThemeNotebookPtr EDNotebookViewController_theme(const QVThemePtr &theme) {
  if (auto notebook = std::dynamic_pointer_cast<EDThemeNotebook>(theme)) return notebook;
  return EDThemeNotebook::sharedTheme();
}

} // namespace

EDNotebookViewControllerPtr EDNotebookViewController::make(Kind kind, const std::shared_ptr<EDBaseCourse> &course) {
  switch (kind) {
  case Kind::Enhanced:
  case Kind::EnhancedPhone: {
    const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
    if (!enhanced) return nullptr;
    if (kind == Kind::EnhancedPhone) return std::make_shared<EDEnhancedNotebookViewController_Phone>(enhanced);
    return std::make_shared<EDEnhancedNotebookViewController>(enhanced);
  }
  case Kind::Legacy: return std::make_shared<EDLegacyNotebookViewController>(course);
  case Kind::LegacyPhone: return std::make_shared<EDLegacyNotebookViewController_Phone>(course);
  }
  return nullptr;
}

EDNotebookViewController::EDNotebookViewController(const std::shared_ptr<EDBaseCourse> &course)
    : EDViewController(QString(), nullptr), m_course(course) {
  setTheme(EDThemeNotebook::sharedTheme());
}

EDNotebookViewController::~EDNotebookViewController() {
  if (m_settingsView) m_settingsView->setSettingsDelegate({});
}

EDNotebookViewControllerPtr EDNotebookViewController::self() {
  return std::static_pointer_cast<EDNotebookViewController>(shared_from_this());
}

// MARK: - Frame and appearance

void EDNotebookViewController::layoutForOrientation(UIInterfaceOrientation orientation) {
  const CGRect screen = UIScreen::mainScreen()->bounds();
  CGRect frame = view()->frame();
  if (QVSystemVersionAtLeast8_0()) {
    frame.size = screen.size;
  } else {
    // Older systems answer the portrait size whatever the orientation.
    const CGFloat shortSide = std::min(screen.size.width, screen.size.height);
    const CGFloat longSide = std::max(screen.size.width, screen.size.height);
    frame.size = UIInterfaceOrientationIsLandscape(orientation) ? CGSizeMake(longSide, shortSide)
                                                                : CGSizeMake(shortSide, longSide);
  }
  view()->setFrame(frame);
}

void EDNotebookViewController::setupNotebook() { updateToolbar(); }

void EDNotebookViewController::loadView() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("loadView"), [this] { EDViewController::loadView(); });
}

void EDNotebookViewController::viewWillAppear(bool animated) {
  EDViewController::viewWillAppear(animated);
  setupNotebook();
  layoutForOrientation(interfaceOrientation());
}

void EDNotebookViewController::viewDidAppear(bool animated) {
  EDViewController::viewDidAppear(animated);
  updateToolbar();
  layoutForOrientation(interfaceOrientation());
}

void EDNotebookViewController::viewWillDisappear(bool animated) {
  EDViewController::viewWillDisappear(animated);
  dismissSettingsPopover();
}

void EDNotebookViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                 double duration) {
  EDViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  layoutForOrientation(orientation);
  dismissSettingsPopover();
  if (const auto root = EDRootViewController::sharedInstance())
    if (const auto study = root->studyViewController()) study->dismissInfoPopover();
}

void EDNotebookViewController::dismissSettingsPopover() {
  if (m_settingsPopoverController) m_settingsPopoverController->dismissPopoverAnimated(false);
}

// MARK: - The bar

void EDNotebookViewController::updateToolbar() {
  if (!QVDeviceIsPadIdiom()) return;
  dismissSettingsPopover();
  if (isEditing())
    updateToolbarItemsEditing();
  else
    updateToolbarItems();
}

void EDNotebookViewController::updateToolbarItems() {
  if (!QVDeviceIsPadIdiom()) return;
  navigationItem()->setLeftBarButtonItems(leftItems());
  updateCourseTitle();
  navigationItem()->setRightBarButtonItems(rightItems());
}

std::vector<UIBarButtonItemPtr> EDNotebookViewController::leftItems() {
  const auto theme = EDNotebookViewController_theme(this->theme());
  const UIActionTargetPtr me = self();
  return {
      theme->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Library")), me,
                                        EDNotebookViewController_home),
      theme->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Edit")), me, EDNotebookViewController_edit)};
}

std::vector<UIBarButtonItemPtr> EDNotebookViewController::rightItems() {
  const auto theme = EDNotebookViewController_theme(this->theme());
  const UIActionTargetPtr me = self();
  std::vector<UIBarButtonItemPtr> items;
  const auto root = EDRootViewController::sharedInstance();
  if (root && root->isPlaying())
    if (auto item = theme->nowPlayingButtonItemWithTarget(me, EDNotebookViewController_nowPlaying))
      items.push_back(std::move(item));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(kNowPlayingSpace));
  items.push_back(theme->settingsButtonItemWithTarget(me, EDNotebookViewController_settings));
  return items;
}

QString EDNotebookViewController::titleName() const { return m_course ? m_course->longName() : QString(); }

void EDNotebookViewController::updateCourseTitle() {
  const bool editing = isEditing();
  navigationItem()->setTitle(editing ? NSLocalizedString(QStringLiteral("Select Items to Remove")) : titleName());
  if (const auto bar = titleBar()) bar->setTitleTextAttributes(titleTextAttributes(editing));
}

UINavigationBarPtr EDNotebookViewController::titleBar() {
  const auto navigation = navigationController();
  return navigation ? navigation->navigationBar() : nullptr;
}

QVariantMap EDNotebookViewController::titleTextAttributes(bool editing) {
  return {{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(17))},
          {NSForegroundColorAttributeName,
           QVariant::fromValue(editing ? UIColor::blackColor() : UIColor::colorWithWhite(128.0 / 255.0, 1))}};
}

void EDNotebookViewController::updateToolbarItemsEditing() {
  if (!QVDeviceIsPadIdiom()) return;
  navigationItem()->setLeftBarButtonItems({std::make_shared<UIBarButtonItem>(
      NSLocalizedString(QStringLiteral("Done")), UIBarButtonItemStylePlain, self(), EDNotebookViewController_cancel)});
  updateCourseTitle();
  navigationItem()->setRightBarButtonItems({selectButtonItem(), removeButtonItem()});
  updateSelectButtonEnabledState();
  removeButtonItem()->setEnabled(false);
  // Only a collection's notebook has a list; it reports the current count back.
  if (const auto list = materialsBrowser()) list->updateSelectionCount();
}

void EDNotebookViewController::updateSelectButtonEnabledState() {
  // Only a collection's notebook has a list.
  if (const auto list = materialsBrowser())
    EDMaterialsViewControllerHelper::updateSelectButtonEnabledState(*selectButtonItem(), list);
}

const UIBarButtonItemPtr &EDNotebookViewController::removeButtonItem() {
  if (!m_removeButtonItem) {
    m_removeButtonItem = EDNotebookViewController_theme(theme())->removeButtonItemWithTitle(
        NSLocalizedString(QStringLiteral("Remove")), self(), EDNotebookViewController_remove);
    m_removeButtonItem->setEnabled(false);
  }
  return m_removeButtonItem;
}

const std::shared_ptr<EDToggleBarButtonItem> &EDNotebookViewController::selectButtonItem() {
  if (!m_selectButtonItem)
    m_selectButtonItem = EDMaterialsViewControllerHelper::newSelectButtonItem(self(), EDNotebookViewController_select);
  return m_selectButtonItem;
}

// MARK: - Actions

bool EDNotebookViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                               const std::shared_ptr<UIEvent> &event) {
  using Handler = void (EDNotebookViewController::*)(const UIActionTargetPtr &);
  static const std::pair<const QString *, Handler> handlers[] = {
      {&EDNotebookViewController_home, &EDNotebookViewController::onHomeButtonClick},
      {&EDNotebookViewController_nowPlaying, &EDNotebookViewController::onNowPlayingButtonClick},
      {&EDNotebookViewController_edit, &EDNotebookViewController::onEditButtonClick},
      {&EDNotebookViewController_cancel, &EDNotebookViewController::onCancelButtonClick},
      {&EDNotebookViewController_select, &EDNotebookViewController::selectButtonTap},
      {&EDNotebookViewController_remove, &EDNotebookViewController::removeButtonTap},
      {&EDNotebookViewController_settings, &EDNotebookViewController::onSettingsButtonClick},
      {&EDNotebookViewController_compose, &EDNotebookViewController::onComposeButtonClick},
  };
  for (const auto &[name, handler] : handlers)
    if (action == *name) {
      (this->*handler)(sender);
      return true;
    }
  return EDViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDNotebookViewController::onHomeButtonClick(const UIActionTargetPtr &) {
  if (QVDeviceIsPadIdiom()) dismissSettingsPopover();
  const auto keep = self();
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
  const QString courseID = m_course ? m_course->courseID() : QString();
  const auto cloud = EDCloudSyncManager::sharedInstance();
  cloud->setForCourseID(courseID);
  cloud->setCourseList();
}

void EDNotebookViewController::onNowPlayingButtonClick(const UIActionTargetPtr &) {
  if (const auto root = EDRootViewController::sharedInstance()) root->resumeMaterial();
}

void EDNotebookViewController::onEditButtonClick(const UIActionTargetPtr &) {
  dismissSettingsPopover();
  if (const auto list = materialsBrowser()) list->setEditingAnimated(true, true);
  setEditingAnimated(true, true);
  updateToolbar();
}

void EDNotebookViewController::onCancelButtonClick(const UIActionTargetPtr &) {
  if (const auto list = materialsBrowser()) list->setEditingAnimated(false, true);
  setEditingAnimated(false, true);
  updateToolbar();
}

void EDNotebookViewController::selectButtonTap(const UIActionTargetPtr &sender) {
  const auto toggle = std::dynamic_pointer_cast<EDToggleBarButtonItem>(sender);
  const auto list = materialsBrowser();
  if (!toggle || !list) return;
  if (toggle->toggleState() != 1)
    list->selectAllRows();
  else
    list->selectNoRows();
}

void EDNotebookViewController::removeButtonTap(const UIActionTargetPtr &) {
  if (!QVDeviceIsPadIdiom()) return;
  if (const auto list = materialsBrowser()) list->removeSelectedRows();
  updateToolbar();
}

// MARK: - Settings

const std::shared_ptr<EDMaterialsSettingsView> &EDNotebookViewController::settingsView() {
  if (!m_settingsView) {
    m_settingsView = EDMaterialsSettingsView::viewWithFrame(EDUtil::subscriptionFrameForCourse(m_course));
    if (m_settingsView) {
      if (const auto list = materialsBrowser())
        m_settingsView->setSettingsDelegate(std::static_pointer_cast<EDMaterialsSettingsViewDelegate>(list));
      m_settingsView->setCourse(m_course);
    }
  }
  return m_settingsView;
}

const UIPopoverControllerPtr &EDNotebookViewController::settingsPopoverController() {
  if (!m_settingsPopoverController && settingsView()) {
    auto content = std::make_shared<UIViewController>();
    content->setView(m_settingsView);
    m_settingsPopoverController = std::make_shared<UIPopoverController>(content);
    m_settingsPopoverController->setBackgroundColor(UIColor::whiteColor());
    m_settingsPopoverController->setPopoverContentSizeAnimated(EDUtil::subscriptionFrameForCourse(m_course).size, true);
  }
  return m_settingsPopoverController;
}

// MARK: - The materials list's delegate

void EDNotebookViewController::materialsViewControllerDidSelectNumItems(EDMaterialsViewController *, NSUInteger count) {
  if (count == 0) {
    updateCourseTitle();
  } else {
    const QString format =
        NSLocalizedString(count == 1 ? QStringLiteral("%@ Item Selected") : QStringLiteral("%@ Items Selected"));
    navigationItem()->setTitle(
        QString(format).replace(QStringLiteral("%@"), QVLocalizedStringFromInteger(NSInteger(count))));
  }
  removeButtonItem()->setEnabled(count > 0);
  selectButtonItem()->setToggleState(count > 0 ? 1 : 0);
}

void EDNotebookViewController::materialsViewControllerDidChangeSubscription(EDMaterialsViewController *c, bool) {
  if (const auto &popover = settingsPopoverController())
    popover->setPopoverContentSizeAnimated(EDUtil::subscriptionFrameForCourse(c ? c->course() : m_course).size, true);
}

void EDNotebookViewController::materialsViewControllerDidSelectCell(EDMaterialsViewController *,
                                                                    const EDMaterialCellPtr &cell) {
  EDMaterialsPageViewController::openMaterialOfCell(cell);
}

void EDNotebookViewController::materialsViewControllerDidFetch(EDMaterialsViewController *) {
  updateSelectButtonEnabledState();
}

// MARK: - The materials list's fetch

NSManagedObjectContextPtr EDNotebookViewController::managedObjectContextForController(EDCoreDataTableViewController *) {
  return m_course ? m_course->managedObjectContext() : nullptr;
}

QString EDNotebookViewController::entityNameForController(EDCoreDataTableViewController *) {
  return QStringLiteral("EDMaterial");
}

NSPredicatePtr EDNotebookViewController::predicateForController(EDCoreDataTableViewController *controller) {
  const auto *list = dynamic_cast<EDMaterialsViewController *>(controller);
  if (list && list->showingDownloadedOnly())
    return NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND downloadState == %d"), m_course,
                                            int(EDMaterialDownloaded));
  return NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), m_course);
}

std::optional<std::vector<NSSortDescriptorPtr>>
EDNotebookViewController::sortDescriptorsForController(EDCoreDataTableViewController *) {
  return std::vector<NSSortDescriptorPtr>{
      NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true),
      NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("dateCreated"), true),
      NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("title"), true,
                                              QStringLiteral("caseInsensitiveCompare:"))};
}

std::optional<NSUInteger> EDNotebookViewController::fetchBatchSizeForController(EDCoreDataTableViewController *) {
  return kMaterialsFetchBatchSize;
}

QString EDNotebookViewController::sectionNameKeyPathForController(EDCoreDataTableViewController *) { return {}; }
