#include "Controllers/Teacher/Import/EDStoreSearchMaterialViewController.h"

#include "Controllers/Teacher/Admin/EDTeacherTableSectionHeaderView.h"
#include "Controllers/Teacher/Import/EDStoreSearchMaterialDetailViewController.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/EDStoreSearchMaterialKinds.h"
#include "Teacher/LMRMaterialService.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIWindow.h"

namespace {
const QString kEDStoreSearchFooterTapped = QStringLiteral("didTapFooter:");

QString EDStoreSearch_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// A "See More" footer remembers its section for the tap.
class EDStoreSearchFooter : public EDTeacherTableSectionHeaderView {
public:
  using EDTeacherTableSectionHeaderView::EDTeacherTableSectionHeaderView;
  NSInteger section = 0;
};
} // namespace

EDStoreSearchMaterialViewController::~EDStoreSearchMaterialViewController() {
  if (m_segmentedView) m_segmentedView->setDelegate({});
  if (m_observingKeyboard) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDStoreSearchMaterialViewController> EDStoreSearchMaterialViewController::self() {
  return std::static_pointer_cast<EDStoreSearchMaterialViewController>(me());
}

const UISearchBarPtr &EDStoreSearchMaterialViewController::searchBar() {
  if (!m_searchBar) {
    m_searchBar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 380, 28));
    m_searchBar->setSearchBarStyle(UISearchBarStyleMinimal);
    m_searchBar->setPlaceholder(EDStoreSearch_text("Search"));
    m_searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
  }
  return m_searchBar;
}

const std::shared_ptr<EDStoreSearchMaterialDetailViewController> &
EDStoreSearchMaterialViewController::storeSearchMaterialDetailViewController() {
  if (!m_detail) {
    m_detail = std::make_shared<EDStoreSearchMaterialDetailViewController>();
    m_detail->setEdgesForExtendedLayout(UIRectEdgeNone);
    m_detail->setTeacherMaterials(teacherMaterials());
  }
  return m_detail;
}

void EDStoreSearchMaterialViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect bounds = view()->bounds();
  // As high as the view but 45 points down: the bottom inset makes up for the overhang.
  tableView()->setFrame(CGRectMake(0, kFilterBarHeight, bounds.size.width, bounds.size.height));
  tableView()->setContentInset(UIEdgeInsetsMake(0, 0, kFilterBarHeight, 0));
  view()->addSubview(tableView());

  navigationItem()->setTitleView(searchBar());
  navigationItem()->setLeftBarButtonItems(
      {std::make_shared<UIBarButtonItem>(QString(), UIBarButtonItemStylePlain, nullptr, QString()),
       UIBarButtonItem::fixedSpaceItemOfWidth(85)});
  navigationItem()->setRightBarButtonItems({doneBarButtonItem(), UIBarButtonItem::fixedSpaceItemOfWidth(85)});

  placeMessageView();
  updateMessageViewWithText(EDStoreSearch_text("Enter your Corvane Store search above."));
}

void EDStoreSearchMaterialViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  setUpScreen();
  if (!m_observingKeyboard) {
    m_observingKeyboard = true;
    const auto center = NSNotificationCenter::defaultCenter();
    const std::weak_ptr<EDStoreSearchMaterialViewController> weak = self();
    center->addObserver(
        this, [weak](const NSNotification &n) { if (const auto s = weak.lock()) s->keyboardWillShow(n); },
        UIKeyboardWillShowNotification);
    center->addObserver(
        this, [weak](const NSNotification &n) { if (const auto s = weak.lock()) s->keyboardWillHide(n); },
        UIKeyboardWillHideNotification);
  }
}

void EDStoreSearchMaterialViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  // The keyboard opens with the screen (once it is in its window).
  if (!m_keyboardOpened) {
    // The field takes the keyboard only once the bar has placed it in the window.
    if (const auto navigation = navigationController()) navigation->navigationBar()->layoutIfNeeded();
    searchBar()->becomeFirstResponder();
  }
  m_keyboardOpened = true;
}

void EDStoreSearchMaterialViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  searchBar()->resignFirstResponder();
}

void EDStoreSearchMaterialViewController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  if (m_observingKeyboard) NSNotificationCenter::defaultCenter()->removeObserver(this);
  m_observingKeyboard = false;
}

bool EDStoreSearchMaterialViewController::performActionWithSenderForEvent(const QString &action,
                                                                          const UIActionTargetPtr &sender,
                                                                          const std::shared_ptr<UIEvent> &event) {
  if (action == kEDStoreSearchFooterTapped) {
    const auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    const auto footer = recognizer ? std::dynamic_pointer_cast<EDStoreSearchFooter>(recognizer->view()) : nullptr;
    if (footer && recognizer->state() == UIGestureRecognizerStateEnded) didTapFooter(footer->section);
    return true;
  }
  return EDStoreHitListViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDStoreSearchMaterialViewController::searchBarSearchButtonClicked(const UISearchBarPtr &bar) {
  searchStoreForTitle(bar ? bar->text() : searchBar()->text());
  searchBar()->resignFirstResponder();
}

void EDStoreSearchMaterialViewController::searchBarCancelButtonClicked(const UISearchBarPtr &) {
  searchBar()->resignFirstResponder();
}

void EDStoreSearchMaterialViewController::searchStoreForTitle(const QString &text) {
  showLoading();
  m_searchTerm = text;
  const std::uint64_t sequence = ++m_searches;
  const std::weak_ptr<EDStoreSearchMaterialViewController> weak = self();
  LMRMaterialService().serachStore(text, [weak, sequence](const EDStoreSearchMaterialResultsPtr &results,
                                                          const NSErrorPtr &error) {
    if (const auto screen = weak.lock()) screen->searchAnswered(sequence, results, error);
  });
}

void EDStoreSearchMaterialViewController::searchAnswered(std::uint64_t sequence,
                                                         const EDStoreSearchMaterialResultsPtr &results,
                                                         const NSErrorPtr &error) {
  // An earlier search that answers late leaves the newest one's screen alone.
  if (sequence != m_searches) return;
  hideLoading();
  if (error || !results || !results->hasGroupList()) {
    updateMessageViewWithText(EDStoreSearch_text("No results found"));
    return;
  }
  m_searchResult = results;
  m_selectedFilterType = EDStoreSearchKinds::allTitle();
  setTableViewDataSource(results->resultsForType(m_selectedFilterType));
  replaceFilterBar(results->allPillTitles());
  reloadTableData();
  updateMessageViewWithText(EDStoreSearch_text("No results"));
}

void EDStoreSearchMaterialViewController::replaceFilterBar(const QStringList &titles) {
  // The same filters as shown (a search again, mostly of the same kinds): the bar stays, back on
  // "All", rather than measure and draw every segment anew.
  if (m_segmentedView && m_segmentedView->segmentedItems() == titles) {
    m_segmentedView->updateSelectionForSegmentedControl(0);
    view()->bringSubviewToFront(m_segmentedView);
    return;
  }
  if (m_segmentedView) {
    m_segmentedView->setDelegate({});
    m_segmentedView->removeFromSuperview();
  }
  m_segmentedView =
      std::make_shared<EDStoreSearchSegmentedView>(CGRectMake(0, 0, tableView()->bounds().size.width, kFilterBarHeight));
  m_segmentedView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_segmentedView->setDelegate(std::static_pointer_cast<EDStoreSearchFilterDelegate>(self()));
  view()->addSubview(m_segmentedView);
  m_segmentedView->updateControl(titles);
}

void EDStoreSearchMaterialViewController::didSelectFilter(const QString &title, const UISegmentedControlPtr &) {
  m_selectedFilterType = title;
  setTableViewDataSource(m_searchResult ? m_searchResult->resultsForType(title) : QList<EDStoreSearchMaterialPtr>());
  if (m_segmentedView) {
    const auto map = m_segmentedView->segmentedTitlesMap();
    if (map.contains(title)) m_segmentedView->updateSelectionForSegmentedControl(map.value(title));
  }
  reloadTableData();
  updateMessageViewWithText(EDStoreSearch_text("No results"));
}

bool EDStoreSearchMaterialViewController::hasMore(const EDStoreSearchMaterialPtr &group) {
  return group && group->totalCount().toULongLong() > quint64(group->hits().size());
}

std::optional<CGFloat> EDStoreSearchMaterialViewController::heightForHeaderInSection(const UITableViewPtr &,
                                                                                    NSInteger) {
  return 30;
}

std::optional<CGFloat> EDStoreSearchMaterialViewController::heightForFooterInSection(const UITableViewPtr &,
                                                                                    NSInteger section) {
  return hasMore(tableViewDataSource().value(section)) ? 44 : 0;
}

UIViewPtr EDStoreSearchMaterialViewController::viewForHeaderInSection(const UITableViewPtr &table, NSInteger section) {
  const auto group = tableViewDataSource().value(section);
  auto header = std::make_shared<EDTeacherTableSectionHeaderView>(CGRectMake(0, 0, table->bounds().size.width, 30));
  header->setBackgroundColor(LMR::colorWithHexValue(0xF1F1F1));
  header->setHideBorders(false);
  header->sectionTitle()->setText(group ? group->pillTitle() : QString());
  return header;
}

UIViewPtr EDStoreSearchMaterialViewController::viewForFooterInSection(const UITableViewPtr &table, NSInteger section) {
  const auto group = tableViewDataSource().value(section);
  if (!hasMore(group)) return nullptr;
  auto footer = std::make_shared<EDStoreSearchFooter>(CGRectMake(0, 0, table->bounds().size.width, 44));
  footer->section = section;
  footer->setIsFooterView(true);
  footer->setBackgroundColor(UIColor::whiteColor());
  footer->setSectionTitleIndent(25);
  footer->setHideBottomBorder(true);
  footer->sectionTitle()->setText(EDStoreSearch_text("See More"));
  footer->sectionTitle()->setFont(UIFont::boldSystemFontOfSize(16));
  footer->sectionTitle()->setTextColor(EDThemeNotebook::sharedTheme()->keyColor());
  footer->setShortTitle(group->pillTitle());
  footer->setMediaType(group->name());
  footer->addGestureRecognizer(
      std::make_shared<UITapGestureRecognizer>(std::static_pointer_cast<UIActionTarget>(self()), kEDStoreSearchFooterTapped));
  return footer;
}

void EDStoreSearchMaterialViewController::didTapFooter(NSInteger section) {
  const auto group = tableViewDataSource().value(section);
  const auto navigation = navigationController();
  if (!group || !navigation) return;
  const auto detail = storeSearchMaterialDetailViewController();
  detail->setStoreItemType(group->name());
  // The text of the search shown, not what the field holds now.
  detail->setSearchString(m_searchTerm);
  detail->navigationItem()->setTitle(group->pillTitle());
  navigation->pushViewControllerAnimated(detail, true);
}

void EDStoreSearchMaterialViewController::keyboardWillShow(const NSNotification &notification) {
  const CGRect end = notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  CGFloat height = end.size.height;
  if (QVSystemVersionAtLeast8_0()) {
    if (const auto window = view()->window()) height = window->convertRectFromView(end, nullptr).size.height;
  } else {
    const auto orientation = interfaceOrientation();
    height = (orientation == 1 || orientation == 2) ? end.size.height : end.size.width;
  }
  tableView()->setContentInset(UIEdgeInsetsMake(0, 0, height + kFilterBarHeight, 0));
}

void EDStoreSearchMaterialViewController::keyboardWillHide(const NSNotification &) {
  tableView()->setContentInset(UIEdgeInsetsMake(0, 0, kFilterBarHeight, 0));
}
