#include "Controllers/Teacher/Info/EDTeacherInfoViewController.h"

#include "Controllers/Courses/EDInfoCustomViewController.h"
#include "Controllers/Courses/EDInfoInstructorViewController.h"
#include "Controllers/Teacher/Info/EDInfoInstructorEditViewController.h"
#include "Controllers/Courses/EDInfoOverviewViewController.h"
#include "Controllers/Search/EDSearchViewController.h"
#include "Controllers/Teacher/Info/EDInfoCustomEditViewController.h"
#include "Controllers/Teacher/Info/EDInfoOutlineEditorViewController.h"
#include "Controllers/Teacher/Info/EDInfoOverviewEditViewController.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Controllers/EDDeletePopoverController.h"
#include "Shell/Controls/EDNetworkBarButtonItem.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRPage.h"
#include "Teacher/LMRPageService.h"

#include "Foundation/dispatch.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBarItem.h"

namespace {
const QString EDTeacherInfo_edit = QStringLiteral("didTapEdit:");
const QString EDTeacherInfo_done = QStringLiteral("didTapDone:");
const QString EDTeacherInfo_cancel = QStringLiteral("didTapCancel:");
const QString EDTeacherInfo_delete = QStringLiteral("didTapDelete:");
const QString EDTeacherInfo_confirmDelete = QStringLiteral("didConfirmDelete:");

// The error's own reason under the title: a bare title says nothing of what went wrong.
void EDTeacherInfo_showError(const QString &title, const NSErrorPtr &error, std::function<void()> dismissed = {}) {
  ED::alertViewWithSelectedIndexHandler(title, error ? error->localizedDescription() : QString(),
                                        NSLocalizedString(QStringLiteral("OK")),
                                        [dismissed](NSInteger) {
                                          if (dismissed) dismissed();
                                        })
      ->show();
}
} // namespace

EDTeacherInfoViewController::EDTeacherInfoViewController(Token token) : EDTeacherViewController(token) {}

EDTeacherInfoViewController::~EDTeacherInfoViewController() {
  for (const UIBarButtonItemPtr &item : {m_editBarButtonItem, m_cancelBarButtonItem})
    if (item) item->setTarget(nullptr);
  if (m_doneBarButtonItem) m_doneBarButtonItem->setTarget(nullptr);
  if (m_deleteBarButtonItem) m_deleteBarButtonItem->setTarget(nullptr);
}

std::shared_ptr<EDTeacherInfoViewController> EDTeacherInfoViewController::initForTeacher() {
  return EDTeacherViewController::initForTeacher<EDTeacherInfoViewController>();
}

void EDTeacherInfoViewController::initCommon() {
  EDTeacherViewController::initCommon();
  setTitle(NSLocalizedString(QStringLiteral("Info")));
  tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("tab_info_off")));
  tabBarItem()->setSelectedImage(UIImage::imageNamed(QStringLiteral("tab_info_on")));
  splitPopViewController()->setRightViewController(rightVC());
  splitPopViewController()->setLeftViewController(leftVC());
}

// MARK: - Parts, made on first use

const EDTeacherInfoPageViewControllerPtr &EDTeacherInfoViewController::leftVC() {
  if (!m_leftVC) {
    m_leftVC = std::make_shared<EDTeacherInfoPageViewController>();
    m_leftVC->setDelegate(std::static_pointer_cast<EDTeacherInfoPageViewControllerDelegate>(infoSelf()));
  }
  return m_leftVC;
}

const EDTeacherInfoDetailViewControllerPtr &EDTeacherInfoViewController::rightVC() {
  if (!m_rightVC) m_rightVC = std::make_shared<EDTeacherInfoDetailViewController>();
  return m_rightVC;
}

const std::shared_ptr<EDInfoOverviewViewController> &EDTeacherInfoViewController::infoOverviewViewController() {
  if (!m_infoOverviewViewController) m_infoOverviewViewController = std::make_shared<EDInfoOverviewViewController>();
  return m_infoOverviewViewController;
}

const std::shared_ptr<EDInfoInstructorViewController> &EDTeacherInfoViewController::infoInstructorViewController() {
  if (!m_infoInstructorViewController)
    m_infoInstructorViewController = std::make_shared<EDInfoInstructorViewController>();
  return m_infoInstructorViewController;
}

const std::shared_ptr<EDInfoCustomViewController> &EDTeacherInfoViewController::infoCustomViewController() {
  if (!m_infoCustomViewController) m_infoCustomViewController = std::make_shared<EDInfoCustomViewController>();
  return m_infoCustomViewController;
}

const std::shared_ptr<EDInfoOverviewEditViewController> &
EDTeacherInfoViewController::teacherInfoOverviewEditViewController() {
  if (!m_teacherInfoOverviewEditViewController) {
    m_teacherInfoOverviewEditViewController = std::make_shared<EDInfoOverviewEditViewController>();
    m_teacherInfoOverviewEditViewController->setDelegate(std::static_pointer_cast<EDPageEditDelegate>(infoSelf()));
    m_teacherInfoOverviewEditViewController->setDoneBarButtonItem(doneBarButtonItem());
    m_teacherInfoOverviewEditViewController->setCancelBarButtonItem(cancelBarButtonItem());
  }
  return m_teacherInfoOverviewEditViewController;
}

const std::shared_ptr<EDInfoOutlineEditorViewController> &EDTeacherInfoViewController::outlineInfoEditorViewController() {
  if (!m_outlineInfoEditorViewController) {
    m_outlineInfoEditorViewController = std::make_shared<EDInfoOutlineEditorViewController>();
    m_outlineInfoEditorViewController->setDelegate(std::static_pointer_cast<EDPageEditDelegate>(infoSelf()));
  }
  return m_outlineInfoEditorViewController;
}

const std::shared_ptr<EDInfoCustomEditViewController> &EDTeacherInfoViewController::infoCustomEditViewController() {
  if (!m_infoCustomEditViewController) {
    m_infoCustomEditViewController = std::make_shared<EDInfoCustomEditViewController>();
    m_infoCustomEditViewController->setDelegate(std::static_pointer_cast<EDPageEditDelegate>(infoSelf()));
  }
  return m_infoCustomEditViewController;
}

const std::shared_ptr<EDInfoInstructorEditViewController> &EDTeacherInfoViewController::instructorInfoEditViewController() {
  if (!m_instructorInfoEditViewController) {
    m_instructorInfoEditViewController = std::make_shared<EDInfoInstructorEditViewController>();
    m_instructorInfoEditViewController->setDelegate(std::static_pointer_cast<EDPageEditDelegate>(infoSelf()));
    m_instructorInfoEditViewController->setDoneBarButtonItem(doneBarButtonItem());
  }
  return m_instructorInfoEditViewController;
}

const std::shared_ptr<EDDeletePopoverController> &EDTeacherInfoViewController::deletePopover() {
  if (!m_deletePopover) {
    m_deletePopover = std::make_shared<EDDeletePopoverController>(
        infoSelf(), EDTeacherInfo_confirmDelete, NSLocalizedString(QStringLiteral("Delete Page")));
    m_deletePopover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(infoSelf()));
  }
  return m_deletePopover;
}

const UIBarButtonItemPtr &EDTeacherInfoViewController::editBarButtonItem() {
  if (!m_editBarButtonItem)
    m_editBarButtonItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemEdit, infoSelf(), EDTeacherInfo_edit);
  return m_editBarButtonItem;
}

const std::shared_ptr<EDNetworkBarButtonItem> &EDTeacherInfoViewController::doneBarButtonItem() {
  if (!m_doneBarButtonItem)
    m_doneBarButtonItem =
        EDNetworkBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemDone, infoSelf(), EDTeacherInfo_done);
  return m_doneBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherInfoViewController::cancelBarButtonItem() {
  if (!m_cancelBarButtonItem)
    m_cancelBarButtonItem =
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, infoSelf(), EDTeacherInfo_cancel);
  return m_cancelBarButtonItem;
}

const std::shared_ptr<EDNetworkBarButtonItem> &EDTeacherInfoViewController::deleteBarButtonItem() {
  if (!m_deleteBarButtonItem)
    m_deleteBarButtonItem =
        EDNetworkBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItemTrash, infoSelf(), EDTeacherInfo_delete);
  return m_deleteBarButtonItem;
}

const UIBarButtonItemPtr &EDTeacherInfoViewController::cancelButtonFixedBarButtonItem() {
  if (!m_cancelButtonFixedBarButtonItem)
    m_cancelButtonFixedBarButtonItem = UIBarButtonItem::fixedSpaceItemOfWidth(kCancelSpaceLandscape);
  return m_cancelButtonFixedBarButtonItem;
}

const EDLabelPtr &EDTeacherInfoViewController::editNavigationTitle() {
  if (!m_editNavigationTitle) {
    m_editNavigationTitle = std::make_shared<EDLabel>(CGRectZero);
    m_editNavigationTitle->setFont(UIFont::boldSystemFontOfSize(17));
    m_editNavigationTitle->setText(NSLocalizedString(QStringLiteral("Edit Overview")));
    placeEditNavigationTitle(interfaceOrientation());
  }
  return m_editNavigationTitle;
}

void EDTeacherInfoViewController::placeEditNavigationTitle(UIInterfaceOrientation orientation) {
  if (!m_editNavigationTitle) return;
  const bool portrait = UIInterfaceOrientationIsPortrait(orientation);
  m_editNavigationTitle->setEdgeInsets(UIEdgeInsetsMake(0, portrait ? 0 : kEditTitleInsetLandscape, 0, 0));
  m_editNavigationTitle->sizeToFit();
  const CGSize size = m_editNavigationTitle->frame().size;
  m_editNavigationTitle->setFrame(CGRectMake(0, 0, size.width, size.height));
}

// MARK: - The bar

QString EDTeacherInfoViewController::courseTitleString() const {
  return m_isEditingPage ? QStringLiteral("") : EDTeacherViewController::courseTitleString();
}

bool EDTeacherInfoViewController::canEditPage(const std::shared_ptr<LMRPage> &page) { return page != nullptr; }

std::vector<UIBarButtonItemPtr> EDTeacherInfoViewController::rightItems() {
  if (m_isEditingPage && m_editorRightItems) return *m_editorRightItems;
  auto items = EDTeacherViewController::rightItems();
  for (const auto &item : items)
    item->setEnabled(!m_isEditingPage);
  if (m_isEditingPage) {
    items.push_back(doneBarButtonItem());
  } else {
    editBarButtonItem()->setEnabled(canEditPage(m_currentPageViewed));
    items.push_back(editBarButtonItem());
  }
  return items;
}

std::vector<UIBarButtonItemPtr> EDTeacherInfoViewController::leftItems() {
  if (!m_isEditingPage) return EDTeacherViewController::leftItems();
  cancelButtonFixedBarButtonItem()->setWidth(isLandscape() ? kCancelSpaceLandscape : 0);
  std::vector<UIBarButtonItemPtr> items{cancelButtonFixedBarButtonItem(), cancelBarButtonItem()};
  if (m_currentPageViewed && m_currentPageViewed->isCustomPage() && !m_isAddingNewPage)
    items.push_back(deleteBarButtonItem());
  return items;
}

bool EDTeacherInfoViewController::isPortrait() const { return UIInterfaceOrientationIsPortrait(interfaceOrientation()); }

bool EDTeacherInfoViewController::isLandscape() const {
  return UIInterfaceOrientationIsLandscape(interfaceOrientation());
}

void EDTeacherInfoViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                           double duration) {
  EDTeacherViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (!m_editNavigationTitle) return;
  placeEditNavigationTitle(orientation);
  if (titleView() == m_editNavigationTitle) {
    setTitleView(nullptr);
    setTitleView(m_editNavigationTitle);
  }
}

bool EDTeacherInfoViewController::performActionWithSenderForEvent(const QString &action,
                                                                  const UIActionTargetPtr &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action == EDTeacherInfo_edit) {
    didTapEdit(sender);
  } else if (action == EDTeacherInfo_done) {
    didTapDone(sender);
  } else if (action == EDTeacherInfo_cancel) {
    didTapCancel(sender);
  } else if (action == EDTeacherInfo_delete) {
    didTapDelete(sender);
  } else if (action == EDTeacherInfo_confirmDelete) {
    didConfirmDelete(sender);
  } else {
    return EDTeacherViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}

// MARK: - Showing a page

void EDTeacherInfoViewController::dismissPopover() {
  const auto &popover = splitPopViewController()->popover();
  if (popover && popover->isPopoverVisible()) splitPopViewController()->dismissPopoverAnimated(true);
}

void EDTeacherInfoViewController::didSelectInfoPage(const std::shared_ptr<LMRPage> &page) {
  dismissPopover();
  canSavePage(true);
  m_currentPageViewed = page;
  if (!page) return;
  std::shared_ptr<EDInfoPageViewControllerProtocol> screen;
  UIViewControllerPtr controller;
  if (page->isOverviewPage()) {
    const auto course = teacherCourse();
    infoOverviewViewController()->setPage(course ? course->overviewPage() : page);
    screen = m_infoOverviewViewController;
    controller = m_infoOverviewViewController;
  } else if (page->isInstructor()) {
    infoInstructorViewController()->setPage(page);
    screen = m_infoInstructorViewController;
    controller = m_infoInstructorViewController;
  } else if (page->isOutline()) {
    outlineInfoEditorViewController()->setPage(page);
    screen = m_outlineInfoEditorViewController;
    controller = m_outlineInfoEditorViewController;
  } else {
    infoCustomViewController()->setPage(page);
    screen = m_infoCustomViewController;
    controller = m_infoCustomViewController;
  }
  rightVC()->loadViewController(controller);
  screen->reloadInfoPageData();
  updateToolbarAnimated(false);
}

void EDTeacherInfoViewController::reloadDetailViewData() {
  if (m_infoOverviewViewController) {
    if (const auto course = teacherCourse()) m_infoOverviewViewController->setPage(course->overviewPage());
    m_infoOverviewViewController->reloadInfoPageData();
  }
  if (m_infoInstructorViewController) m_infoInstructorViewController->reloadInfoPageData();
  if (m_infoCustomViewController) m_infoCustomViewController->reloadInfoPageData();
}

// MARK: - Edit, Done, Cancel

void EDTeacherInfoViewController::didTapEdit(const UIActionTargetPtr &) {
  if (rightVC()->inTransition() || !canEditPage(m_currentPageViewed)) return;
  m_isEditingPage = true;
  showLeftSideOverlay();
  const auto &page = m_currentPageViewed;
  if (page->isOverviewPage()) {
    editNavigationTitle()->setText(NSLocalizedString(QStringLiteral("Edit Overview")));
    teacherInfoOverviewEditViewController()->setPage(page);
    rightVC()->loadViewController(m_teacherInfoOverviewEditViewController);
  } else if (page->isInstructor()) {
    editNavigationTitle()->setText(NSLocalizedString(QStringLiteral("Edit Instructor")));
    instructorInfoEditViewController()->setPage(page);
    rightVC()->loadViewController(m_instructorInfoEditViewController);
  } else if (page->isOutline()) {
    editNavigationTitle()->setText(NSLocalizedString(QStringLiteral("Edit Outline")));
    outlineInfoEditorViewController()->setEditingAnimated(true, true);
  } else {
    editNavigationTitle()->setText(NSLocalizedString(QStringLiteral("Edit Page")));
    infoCustomEditViewController()->setEditing(true);
    infoCustomEditViewController()->setPage(page);
    rightVC()->loadViewController(m_infoCustomEditViewController);
  }
  placeEditNavigationTitle(interfaceOrientation());
  setTitleView(nullptr);
  setTitleView(m_editNavigationTitle);
}

void EDTeacherInfoViewController::didTapDone(const UIActionTargetPtr &) {
  if (m_deletePopover && m_deletePopover->isPopoverVisible()) m_deletePopover->dismissPopoverAnimated(false);
  if (rightVC()->inTransition() || !m_currentPageViewed) return;
  if (m_currentPageViewed->isOverviewPage()) {
    teacherInfoOverviewEditViewController()->save();
  } else if (m_currentPageViewed->isInstructor()) {
    instructorInfoEditViewController()->save();
  } else if (m_currentPageViewed->isOutline()) {
    outlineInfoEditorViewController()->save();
  } else {
    doneBarButtonItem()->setEnabled(false);
    deleteBarButtonItem()->setEnabled(false);
    cancelBarButtonItem()->setEnabled(false);
    infoCustomEditViewController()->save();
  }
  view()->endEditing(true);
}

void EDTeacherInfoViewController::didTapCancel(const UIActionTargetPtr &) {
  if (m_deletePopover && m_deletePopover->isPopoverVisible()) m_deletePopover->dismissPopoverAnimated(false);
  const auto page = m_currentPageViewed;
  updatePageAndHideOverlay();
  updateInfoPageSelection();
  if (!page) return;
  if (page->isOutline()) {
    outlineInfoEditorViewController()->setEditingAnimated(false, true);
    m_outlineInfoEditorViewController->reloadInfoPageData();
  } else if (page->isInstructor()) {
    instructorInfoEditViewController()->cancel();
  } else if (page->isNewPage() || page->isCustomPage()) {
    infoCustomEditViewController()->setEditing(false);
  }
}

void EDTeacherInfoViewController::updatePageAndHideOverlay() {
  view()->endEditing(true);
  m_isEditingPage = false;
  m_isAddingNewPage = false;
  m_editorRightItems.reset();
  m_editNavigationTitle.reset();
  cancelBarButtonItem()->setEnabled(true);
  setTitleView(nullptr);
  hideLeftSideOverlay();
}

void EDTeacherInfoViewController::updateInfoPageSelection() {
  const auto selected = leftVC()->tableView()->indexPathForSelectedRow();
  leftVC()->selectPageAtIndex(selected ? selected->row() : 0);
  leftVC()->updateSelectionState();
}

// MARK: - Adding and deleting pages

void EDTeacherInfoViewController::didSelectAddNewPage() {
  dismissPopover();
  m_isAddingNewPage = true;
  m_isEditingPage = true;
  showLeftSideOverlay();
  m_currentPageViewed = std::make_shared<LMRPage>();
  infoCustomEditViewController()->setEditing(true);
  infoCustomViewController()->setPage(m_currentPageViewed);
  m_infoCustomEditViewController->setPage(m_currentPageViewed);
  rightVC()->loadViewController(m_infoCustomEditViewController);
  m_infoCustomViewController->reloadInfoPageData();
  updateToolbarAnimated(false);
}

void EDTeacherInfoViewController::didTapDelete(const UIActionTargetPtr &sender) {
  view()->endEditing(true);
  deletePopover()->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(deleteBarButtonItem(),
                                                                                   UIPopoverArrowDirectionUp, true);
  (void)sender;
  cancelBarButtonItem()->setEnabled(false);
  doneBarButtonItem()->setEnabled(false);
}

void EDTeacherInfoViewController::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) {
  if (!m_deletePopover || popoverController != m_deletePopover) return;
  cancelBarButtonItem()->setEnabled(true);
  doneBarButtonItem()->setEnabled(true);
}

void EDTeacherInfoViewController::didConfirmDelete(const UIActionTargetPtr &) {
  if (m_deletePopover && m_deletePopover->isPopoverVisible()) m_deletePopover->dismissPopoverAnimated(false);
  deleteBarButtonItem()->setEnabled(false);
  const std::weak_ptr<EDTeacherInfoViewController> weak = infoSelf();
  LMRPageService().deletePage(m_currentPageViewed, [weak](bool, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, error] {
      const auto me = weak.lock();
      if (!me) return;
      // A refetch error after the delete was answered still means the page is gone.
      const bool refetchOnly =
          error && error->domain() == QLatin1String("com.zelvar.lumora.pageservice.delete");
      if (error && !refetchOnly && !ED::isErrorPresentedToUser(error))
        EDTeacherInfo_showError(NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_ERROR_TITLE")), error);
      me->m_isEditingPage = false;
      me->m_isAddingNewPage = false;
      me->m_editNavigationTitle.reset();
      me->deleteBarButtonItem()->setEnabled(true);
      me->cancelBarButtonItem()->setEnabled(true);
      me->setTitleView(nullptr);
      me->hideLeftSideOverlay();
      me->leftVC()->reloadInfoPageData();
      const std::weak_ptr<EDTeacherInfoViewController> again = me;
      dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kReselectAfterDelete * NSEC_PER_SEC)),
                     dispatch_get_main_queue(), [again] {
                       const auto tab = again.lock();
                       if (!tab) return;
                       // The deleted page's row, which the page below it now fills (or past the end).
                       auto selected = tab->leftVC()->tableView()->indexPathForSelectedRow();
                       if (!selected) selected = tab->leftVC()->currentSelection();
                       tab->leftVC()->selectPageAtIndex(selected ? selected->row() : 0);
                     });
    });
  });
}

// MARK: - Editor outcomes

void EDTeacherInfoViewController::didUpdatePage(const std::shared_ptr<LMRPage> &page) {
  updatePageAndHideOverlay();
  leftVC()->updatePageDatesourceWithPage(page);
  updateInfoPageSelection();
}

void EDTeacherInfoViewController::didAddNewPage(const std::shared_ptr<LMRPage> &page) {
  updatePageAndHideOverlay();
  leftVC()->addNewPage(page);
  updateInfoPageSelection();
}

void EDTeacherInfoViewController::didNotNeedToSavePage() {
  updatePageAndHideOverlay();
  updateInfoPageSelection();
}

void EDTeacherInfoViewController::didUpdateCourseTeacher(const std::shared_ptr<LMRCourseTeacher> &) {
  updatePageAndHideOverlay();
  updateInfoPageSelection();
}

void EDTeacherInfoViewController::didErrorOnUpdate(const NSErrorPtr &error) {
  if (!error) return;
  const std::weak_ptr<EDTeacherInfoViewController> weak = infoSelf();
  EDTeacherInfo_showError(NSLocalizedString(QStringLiteral("Lumora")), error, [weak] {
    if (const auto me = weak.lock()) {
      me->doneBarButtonItem()->setEnabled(true);
      me->deleteBarButtonItem()->setEnabled(true);
      me->cancelBarButtonItem()->setEnabled(true);
    }
  });
}

void EDTeacherInfoViewController::addActivityIndicatorWithTitle(const QString &title) {
  cancelBarButtonItem()->setEnabled(false);
  EDTeacherViewController::addActivityIndicatorWithTitle(title);
}

void EDTeacherInfoViewController::removeActivityIndicator() {
  EDTeacherViewController::removeActivityIndicator();
  if (m_editNavigationTitle) setTitleView(m_editNavigationTitle);
  cancelBarButtonItem()->setEnabled(true);
}

void EDTeacherInfoViewController::setRightBarButtonItemsAnimated(const std::vector<UIBarButtonItemPtr> &items,
                                                                 bool animated) {
  if (m_isEditingPage) m_editorRightItems = items;
  navigationItem()->setRightBarButtonItemsAnimated(items, animated);
}

void EDTeacherInfoViewController::canSavePage(bool canSave) {
  doneBarButtonItem()->setEnabled(canSave);
  deleteBarButtonItem()->setEnabled(canSave);
}

std::vector<UIBarButtonItemPtr> EDTeacherInfoViewController::defaultRightBarButtonItems() {
  m_editorRightItems.reset();
  return rightItems();
}

// MARK: - Course updates and navigation URLs

void EDTeacherInfoViewController::currentCourseDidUpdate() {
  const std::weak_ptr<EDTeacherInfoViewController> weak = infoSelf();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    const auto me = weak.lock();
    if (!me) return;
    me->leftVC()->reloadInfoPageData();
    me->reloadDetailViewData();
    me->updateToolbarAnimated(false);
  });
}

void EDTeacherInfoViewController::completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url) {
  leftVC()->reloadInfoPageData();
  if (const auto search = EDSearchViewController::sharedController())
    if (const auto session = search->recentSearchSession()) session->setSuspendClearingSearchURL(false);
  if (!url || url->valueForParameter(QStringLiteral("infoID")) != QLatin1String("edit-outline")) return;
  const auto course = teacherCourse();
  if (!course) return;
  const auto pages = course->pagesWithDefaultCreatedPages();
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (!pages[i]->isOutline()) continue;
    updatePageAndHideOverlay();
    leftVC()->selectPageAtIndex(NSInteger(i));
    leftVC()->updateSelectionState();
    didTapEdit(nullptr);
    return;
  }
}
