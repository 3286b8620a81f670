#include "Controllers/Notes/EDNotesPageViewController.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIPopoverBackgroundView.h"
#include "UIKit/UITabBarItem.h"

namespace {
const QString kCompose = QStringLiteral("onComposeButtonClick:"), kTrash = QStringLiteral("onTrashButtonClick:"),
              kDelete = QStringLiteral("onDeleteButtonClick:"), kSearch = QStringLiteral("onSearchButtonClick:");
} // namespace

EDNotesPageViewController::EDNotesPageViewController(Token token, const std::shared_ptr<EDEnhancedCourse> &course)
    : EDNotebookPageViewController(token, course) {}

EDNotesPageViewController::~EDNotesPageViewController() = default;

void EDNotesPageViewController::initCommon() {
  EDNotebookPageViewController::initCommon();
  const auto me = std::static_pointer_cast<EDNotesPageViewController>(self());
  m_notesBrowseViewController = EDNotesBrowseViewController::makeList();
  m_notesBrowseViewController->setCourse(course());
  m_notesBrowseViewController->setNotesBrowseDelegate(std::static_pointer_cast<EDNotesBrowseViewControllerDelegate>(me));
  m_notesDetailViewController = m_notesBrowseViewController->notesDetailViewController();
  m_notesDetailViewController->setDelegate(std::static_pointer_cast<EDNotesDetailViewControllerDelegate>(me));
  m_notesNavigationController = std::make_shared<UINavigationController>(m_notesDetailViewController);
  m_notesNavigationController->navigationBar()->setBarTintColor(UIColor::whiteColor());
  splitPopViewController()->setLeftViewController(m_notesBrowseViewController);
  splitPopViewController()->setRightViewController(m_notesNavigationController);
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_notes_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_notes_on")));
  setTitle(NSLocalizedString(QStringLiteral("Notes")));
}

// MARK: - The bar

void EDNotesPageViewController::enableNoteItems(const EDNoteDrilldownViewControllerPtr &page,
                                                const std::vector<UIBarButtonItemPtr> &items) {
  const auto note = page ? page->note() : nullptr;
  if (!note) return;
  const bool bareBookmark = note->annotationStyle() == 0 && note->annotationType() == 1;
  const bool enabled = page->hasContent() || !bareBookmark;
  for (const auto &item : items)
    if (item && (item->tag() == kTrashItemTag || item->tag() == kShareItemTag)) item->setEnabled(enabled);
}

void EDNotesPageViewController::updateIconsForNoteState(const std::vector<UIBarButtonItemPtr> &items) {
  enableNoteItems(m_notesDetailViewController->noteDrilldownViewController(), items);
}

std::vector<UIBarButtonItemPtr> EDNotesPageViewController::rightItems() {
  auto items = EDNotebookPageViewController::rightItems();
  const auto theme = EDThemeNotebook::sharedTheme();
  const UIActionTargetPtr me = self();
  const auto top = m_notesNavigationController->topViewController();
  if (top && top == m_notesDetailViewController->noteDrilldownViewController()) {
    items.push_back(trashButtonItem());
    items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(26));
  } else if (top == m_notesDetailViewController) {
    const NSInteger type = m_notesDetailViewController->notesType();
    if (type == 0 || type == 1) {
      items.push_back(composeButtonItem());
      items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(26));
    }
  }
  items.push_back(theme->searchButtonItemWithTarget(me, kSearch));
  items.push_back(UIBarButtonItem::fixedSpaceItemOfWidth(8));
  updateIconsForNoteState(items);
  return items;
}

// Overlay call sites: the accessibility overlay names both items.
UIBarButtonItemPtr EDNotesPageViewController::trashButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(*this, NS_SELECTOR("trashButtonItem"), [&]() -> UIBarButtonItemPtr {
    auto trash = EDThemeNotebook::sharedTheme()->trashButtonItemWithTarget(UIActionTargetPtr(self()), kTrash);
    trash->setTag(kTrashItemTag);
    return trash;
  });
}

UIBarButtonItemPtr EDNotesPageViewController::composeButtonItem() {
  return NSOverlayDispatch<UIBarButtonItemPtr()>(*this, NS_SELECTOR("composeButtonItem"), [&]() -> UIBarButtonItemPtr {
    return EDThemeNotebook::sharedTheme()->composeButtonItemWithTarget(UIActionTargetPtr(self()), kCompose);
  });
}

bool EDNotesPageViewController::notePageIsOpen() const {
  const auto top = m_notesNavigationController->topViewController();
  return top && top == m_notesDetailViewController->noteDrilldownViewController();
}

bool EDNotesPageViewController::shouldShowShareIcon() const {
  return notePageIsOpen() || EDNotebookPageViewController::shouldShowShareIcon();
}

std::shared_ptr<EDShareController> EDNotesPageViewController::shareController() {
  if (notePageIsOpen()) return noteShareController();
  return EDNotebookPageViewController::shareController();
}

const EDNoteShareControllerPtr &EDNotesPageViewController::noteShareController() {
  if (!m_noteShareController) m_noteShareController = std::make_shared<EDNoteShareController>();
  const auto &page = m_notesDetailViewController->noteDrilldownViewController();
  // What is shared is what the page shows, typed text included.
  if (page) page->saveYourNote(false);
  m_noteShareController->setCourse(course());
  m_noteShareController->setNote(page ? page->note() : nullptr);
  return m_noteShareController;
}

// MARK: - Actions

void EDNotesPageViewController::onComposeButtonClick(const UIActionTargetPtr &) {
  m_notesDetailViewController->takeAGeneralNote();
}

const UIPopoverControllerPtr &EDNotesPageViewController::deletePopover() {
  if (!m_deletePopover) {
    auto content = std::make_shared<UIViewController>();
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitleForState(NSLocalizedString(QStringLiteral("Delete Note")), UIControlStateNormal);
    button->setFrame(EDUtil::deleteFrame());
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
    button->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(self()), kDelete,
                                            UIControlEventTouchDown);
    content->setView(button);
    content->setPreferredContentSize(EDUtil::deleteFrame().size);
    m_deletePopover = std::make_shared<UIPopoverController>(content);
    m_deletePopover->setBackgroundColor(UIColor::whiteColor());
  }
  return m_deletePopover;
}

void EDNotesPageViewController::onTrashButtonClick(const UIActionTargetPtr &sender) {
  const auto &popover = deletePopover();
  if (const auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender)) {
    popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, UIPopoverArrowDirectionUp, true);
    return;
  }
  const auto view = std::dynamic_pointer_cast<UIView>(sender);
  const auto bar = navigationBar();
  if (!view || !bar) return;
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(view->convertRectToView(view->bounds(), bar),
                                                                        bar, UIPopoverArrowDirectionUp, true);
}

void EDNotesPageViewController::onDeleteButtonClick(const UIActionTargetPtr &sender) {
  m_notesDetailViewController->onDeleteButtonClick(sender);
  deletePopover()->dismissPopoverAnimated(true);
  m_notesBrowseViewController->updateNotesPage();
}

void EDNotesPageViewController::onSearchButtonClick(const UIActionTargetPtr &) {
  if (const auto search = EDSearchViewController::sharedController()) {
    search->presentForViewControllerForCourse(self(), course());
    search->setDelegate({});
  }
}

bool EDNotesPageViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                const std::shared_ptr<UIEvent> &event) {
  using Handler = void (EDNotesPageViewController::*)(const UIActionTargetPtr &);
  static const std::pair<const QString *, Handler> handlers[] = {
      {&kCompose, &EDNotesPageViewController::onComposeButtonClick},
      {&kTrash, &EDNotesPageViewController::onTrashButtonClick},
      {&kDelete, &EDNotesPageViewController::onDeleteButtonClick},
      {&kSearch, &EDNotesPageViewController::onSearchButtonClick},
  };
  for (const auto &[name, handler] : handlers)
    if (action == *name) {
      (this->*handler)(sender);
      return true;
    }
  return EDNotebookPageViewController::performActionWithSenderForEvent(action, sender, event);
}

// MARK: - Reports

void EDNotesPageViewController::notesBrowseViewControllerDidSelectIndex(EDNotesBrowseViewController *, NSUInteger) {
  updateToolbarAnimated(true);
  splitPopViewController()->dismissPopoverAnimated(true);
  updateCurrentUIContext();
}

void EDNotesPageViewController::notesDetailViewControllerDidChangeViewController(EDNotesDetailViewController *,
                                                                                 bool up) {
  updateToolbarAnimated(true);
  if (up) m_notesBrowseViewController->updateNotesPage();
  updateCurrentUIContext();
}

void EDNotesPageViewController::notesDetailViewControllerDidChangeContent(EDNotesDetailViewController *) {
  updateToolbarAnimated(true);
  updateCurrentUIContext();
}

void EDNotesPageViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                        double duration) {
  EDNotebookPageViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (m_deletePopover) m_deletePopover->dismissPopoverAnimated(true);
}

// MARK: - Navigation URLs

QString EDNotesPageViewController::currentUIOptions() {
  QString browser, drilldown;
  const NSInteger row = m_notesBrowseViewController->selectedIndexPath().row();
  const auto types = m_notesBrowseViewController->browseTableOrderedNoteTypes();
  if (row >= 0 && row < types.size()) {
    static const QHash<NSInteger, QString> parts{{0, QStringLiteral("&browser=all")},
                                                 {1, QStringLiteral("&browser=general")},
                                                 {2, QStringLiteral("&browser=book")},
                                                 {3, QStringLiteral("&browser=bookmark")},
                                                 {6, QStringLiteral("&browser=AV")}};
    browser = parts.value(types[row]);
  }
  const auto &page = m_notesDetailViewController->noteDrilldownViewController();
  if (m_notesNavigationController->topViewController() == page) {
    drilldown = QStringLiteral("&drilldown=true");
    if (const auto note = page->note())
      drilldown += QStringLiteral("&noteID=") + EDUINavigationURL::escapedQueryValue(note->annotationUuid());
  }
  return QStringLiteral("tab=notes") + browser + drilldown;
}

void EDNotesPageViewController::updateCurrentUIContext() {
  const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDOptions(course() ? course()->courseID() : QString(),
                                                                         currentUIOptions());
  EDCurrentUIContext::sharedCurrentUIContext()->setUiNavigationURL(url);
}

void EDNotesPageViewController::openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) {
  const auto types = m_notesBrowseViewController->browseTableOrderedNoteTypes();
  if (!types.isEmpty()) {
    m_notesDetailViewController->setNotesType(types.first());
    m_notesBrowseViewController->setSelectedIndexPath(NSIndexPath::indexPathForRow(0, 0));
  }
  if (m_notesDetailViewController->isDrilledDown()) m_notesDetailViewController->popOffDrillDown();
  m_notesDetailViewController->notesTableViewController()->openWithUINavigationURL(url);
}
