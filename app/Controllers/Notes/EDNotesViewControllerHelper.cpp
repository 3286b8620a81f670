#include "Controllers/Notes/EDNotesViewControllerHelper.h"

#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Notes/EDNotesPageViewController.h"
#include "Runtime/QVRegisteredHook.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationItem.h"

namespace {
QVRegisteredHook<EDNotesViewControllerHelperPtr()> &EDNotesViewControllerHelper_maker() {
  static QVRegisteredHook<EDNotesViewControllerHelperPtr()> hook(
      QStringLiteral("Notes: no phone notes helper registered; the Notes stack has no companion"));
  return hook;
}

const QString EDNotesViewControllerHelper_kBack = QStringLiteral("onBackButtonClick:"), EDNotesViewControllerHelper_kCompose = QStringLiteral("onComposeButtonClick:"),
              EDNotesViewControllerHelper_kTrash = QStringLiteral("onTrashButtonClick:"),
              EDNotesViewControllerHelper_kShare = QStringLiteral("shareButtonTap:");
} // namespace

EDNotesViewControllerHelperPtr EDNotesViewControllerHelper::make() {
  const Maker maker = EDNotesViewControllerHelper_maker().get();
  return maker ? maker() : nullptr;
}

void EDNotesViewControllerHelper::setMaker(Maker maker) { EDNotesViewControllerHelper_maker().set(std::move(maker)); }

EDNotesViewControllerHelperPtr EDNotesViewControllerHelper::makeHelper() {
  auto helper = std::shared_ptr<EDNotesViewControllerHelper>(new EDNotesViewControllerHelper);
  const std::weak_ptr<EDNotesViewControllerHelper> weak = helper;
  NSNotificationCenter::defaultCenter()->addObserver(
      helper.get(),
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->applicationDidEnterBackground();
      },
      UIApplicationDidEnterBackgroundNotification);
  return helper;
}

EDNotesViewControllerHelper::~EDNotesViewControllerHelper() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

std::shared_ptr<EDNotesViewControllerHelper> EDNotesViewControllerHelper::selfPtr() {
  return std::static_pointer_cast<EDNotesViewControllerHelper>(shared_from_this());
}

EDNotesDetailViewControllerPtr EDNotesViewControllerHelper::notesDetail() const {
  const auto browse = notesController();
  return browse ? browse->notesDetailViewController() : nullptr;
}

void EDNotesViewControllerHelper::setNotesController(const std::weak_ptr<EDNotesBrowseViewController> &controller) {
  m_notesController = controller;
  const auto browse = controller.lock();
  if (!browse) return;
  browse->setDelegate(std::static_pointer_cast<EDTableViewControllerDelegate>(selfPtr()));
  browse->notesDetailViewController()->setDelegate(std::static_pointer_cast<EDNotesDetailViewControllerDelegate>(selfPtr()));
}

const UIActionSheetPtr &EDNotesViewControllerHelper::deleteActionSheet() {
  if (!m_deleteActionSheet)
    m_deleteActionSheet = std::make_shared<UIActionSheet>(
        QString(), std::static_pointer_cast<UIActionSheetDelegate>(selfPtr()), NSLocalizedString(QStringLiteral("Cancel")),
        NSLocalizedString(QStringLiteral("Delete")));
  return m_deleteActionSheet;
}

UIBarButtonItemPtr EDNotesViewControllerHelper::composeButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(*this, NS_SELECTOR("composeButtonItem"), [&]() -> UIBarButtonItemPtr {
    return EDThemeNotebook::sharedTheme()->composeButtonItemWithTarget(selfPtr(), EDNotesViewControllerHelper_kCompose);
  });
}

UIBarButtonItemPtr EDNotesViewControllerHelper::shareButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(*this, NS_SELECTOR("shareButtonItem"), [&]() -> UIBarButtonItemPtr {
    return EDThemeNotebook::sharedTheme()->shareButtonItemWithTarget(selfPtr(), EDNotesViewControllerHelper_kShare);
  });
}

UIBarButtonItemPtr EDNotesViewControllerHelper::trashButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(*this, NS_SELECTOR("trashButtonItem"), [&]() -> UIBarButtonItemPtr {
    auto item =
        EDThemeNotebook::sharedTheme()->trashButtonItemWithTarget(selfPtr(), EDNotesViewControllerHelper_kTrash);
    item->setTag(EDNotesPageViewController::kTrashItemTag);
    return item;
  });
}

// MARK: - The stack's bar items

void EDNotesViewControllerHelper::willShowViewController(const UIViewControllerPtr &viewController, bool animated) {
  const auto navigation = navController();
  const auto detail = notesDetail();
  if (!navigation || !viewController || !detail) return;
  const auto page = detail->noteDrilldownViewController();
  if (viewController != page) m_composingFromBrowse = false;
  const std::size_t depth = navigation->viewControllers().size();
  const auto item = viewController->navigationItem();
  if (depth > 1) item->setLeftBarButtonItemAnimated(backButtonItemWithTitle(navigation->title()), animated);
  std::vector<UIBarButtonItemPtr> right = item->rightBarButtonItems();
  const auto spacer = UIBarButtonItem::fixedSpaceItemOfWidth(right.empty() ? -6 : 10);
  if (depth > 1 && viewController == page) {
    right.push_back(spacer);
    right.push_back(shareButtonItem());
    right.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(10));
    right.push_back(trashButtonItem());
  } else if (depth > 1 && viewController == detail) {
    if (detail->notesType() == 0 || detail->notesType() == 1) {
      right.push_back(spacer);
      right.push_back(composeButtonItem());
    }
  } else if (depth <= 1) {
    right.push_back(spacer);
    right.push_back(composeButtonItem());
  }
  item->setRightBarButtonItemsAnimated(right, animated);
  EDNotesPageViewController::enableNoteItems(page, right);
  if (const auto browse = notesController(); browse && navigation->topViewController() == browse)
    if (const auto selected = browse->tableView()->indexPathForSelectedRow())
      browse->tableView()->deselectRowAtIndexPathAnimated(*selected, false);
}

void EDNotesViewControllerHelper::updateIconsForNoteState() {
  const auto detail = notesDetail();
  if (!detail) return;
  const auto &page = detail->noteDrilldownViewController();
  EDNotesPageViewController::enableNoteItems(page, page->navigationItem()->rightBarButtonItems());
}

// MARK: - Actions

void EDNotesViewControllerHelper::tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller,
                                                                          const UITableViewCellPtr &cell,
                                                                          NSUInteger index) {
  const auto browse = notesController();
  if (!browse) return;
  browse->tableViewControllerDidSelectCellAtIndex(controller, cell, index);
  if (const auto navigation = navController()) navigation->pushViewControllerAnimated(browse->notesDetailViewController(), true);
}

void EDNotesViewControllerHelper::onBackButtonClick(const UIActionTargetPtr &sender) {
  const bool fromBrowse = m_composingFromBrowse;
  m_composingFromBrowse = false;
  const auto detail = notesDetail();
  const auto navigation = navController();
  if (detail && navigation && navigation->topViewController() == detail->noteDrilldownViewController())
    detail->onBackButtonClick(sender, fromBrowse);
  else
    EDNotebookTabHelper::onBackButtonClick(sender);
}

void EDNotesViewControllerHelper::onComposeButtonClick(const UIActionTargetPtr &) {
  const auto navigation = navController();
  const auto detail = notesDetail();
  if (!navigation || !detail) return;
  const auto top = navigation->topViewController();
  if (top == detail->noteDrilldownViewController()) navigation->popToRootViewControllerAnimated(false);
  if (top == notesController()) m_composingFromBrowse = true;
  if (top != detail) navigation->pushViewControllerAnimated(detail, false);
  detail->takeAGeneralNote();
  updateIconsForNoteState();
}

void EDNotesViewControllerHelper::onTrashButtonClick(const UIActionTargetPtr &) {
  const auto tabs = tabController();
  if (tabs) deleteActionSheet()->showFromTabBar(tabs->tabBar());
}

const EDNoteShareControllerPtr &EDNotesViewControllerHelper::noteShareController() {
  if (!m_noteShareController) m_noteShareController = std::make_shared<EDNoteShareController>();
  const auto detail = notesDetail();
  const auto page = detail ? detail->noteDrilldownViewController() : nullptr;
  const auto notebook = parent();
  const auto course = notebook ? std::dynamic_pointer_cast<EDEnhancedCourse>(notebook->course()) : nullptr;
  if (page && page->note() && course) {
    // What is shared is what the page shows, typed text included.
    page->saveYourNote(false);
    m_noteShareController->setCourse(course);
    m_noteShareController->setNote(page->note());
  }
  return m_noteShareController;
}

void EDNotesViewControllerHelper::shareButtonTap(const UIActionTargetPtr &) {
  const auto notebook = parent();
  if (!notebook) return;
  if (const auto sheet = noteShareController()->activityViewController())
    notebook->presentViewControllerAnimatedCompletion(sheet, true, nullptr);
}

void EDNotesViewControllerHelper::clickedButtonAtIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) {
  if (actionSheet != m_deleteActionSheet || buttonIndex != actionSheet->destructiveButtonIndex()) return;
  if (const auto detail = notesDetail()) detail->onDeleteButtonClick(nullptr);
}

void EDNotesViewControllerHelper::applicationDidEnterBackground() {
  // The sheet never stays over a backgrounded application.
  if (m_deleteActionSheet && m_deleteActionSheet->isVisible())
    m_deleteActionSheet->dismissWithClickedButtonIndexAnimated(m_deleteActionSheet->cancelButtonIndex(), false);
}

void EDNotesViewControllerHelper::notesDetailViewControllerDidChangeViewController(EDNotesDetailViewController *, bool) {
  updateIconsForNoteState();
}

void EDNotesViewControllerHelper::notesDetailViewControllerDidChangeContent(EDNotesDetailViewController *) {
  updateIconsForNoteState();
}

bool EDNotesViewControllerHelper::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action == EDNotesViewControllerHelper_kBack) {
    onBackButtonClick(sender);
    return true;
  }
  if (action == EDNotesViewControllerHelper_kCompose) {
    onComposeButtonClick(sender);
    return true;
  }
  if (action == EDNotesViewControllerHelper_kTrash) {
    onTrashButtonClick(sender);
    return true;
  }
  if (action == EDNotesViewControllerHelper_kShare) {
    shareButtonTap(sender);
    return true;
  }
  return EDNotebookTabHelper::performActionWithSenderForEvent(action, sender, event);
}
