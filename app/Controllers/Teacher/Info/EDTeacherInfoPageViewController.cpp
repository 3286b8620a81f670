#include "Controllers/Teacher/Info/EDTeacherInfoPageViewController.h"

#include "Network/LMRQXSession.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Tables/EDTableViewCell.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRPage.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>

namespace {
const QString EDTeacherInfoPageViewController_addPage = QStringLiteral("didTapAddAPage");
} // namespace

EDTeacherInfoPageViewController::EDTeacherInfoPageViewController() : UITableViewController(UITableViewStylePlain) {}

EDTeacherInfoPageViewController::~EDTeacherInfoPageViewController() = default;

QString EDTeacherInfoPageViewController::rowTextForPage(const std::shared_ptr<LMRPage> &page) {
  if (!page) return {};
  return page->isOverviewPage() ? NSLocalizedString(QStringLiteral("Overview")) : page->title();
}

void EDTeacherInfoPageViewController::rebuildDataSource() {
  m_tableViewDataSource.clear();
  if (const auto course = LMRQXSession::currentCourse())
    for (const auto &page : course->pagesWithDefaultCreatedPages())
      m_tableViewDataSource.push_back(page);
}

namespace {
// The footer's label and line placed from its width on every layout: the list sizes the footer
// more than once, from no width up, before it settles.
class EDTeacherInfoPageFooterView : public UIView {
public:
  using UIView::UIView;
  UILabelPtr label;
  UIViewPtr line;
  void layoutSubviews() override {
    UIView::layoutSubviews();
    const CGFloat inset = EDTeacherInfoPageViewController::kFooterInset;
    const CGFloat width = std::max<CGFloat>(bounds().size.width - 2 * inset, 0);
    const CGFloat height = EDTeacherInfoPageViewController::kFooterHeight;
    label->setFrame(EDRectPixelAligned(CGRectMake(inset, (bounds().size.height - height) / 2, width, height)));
    line->setFrame(CGRectMake(inset, height - 1, width, 1 / UIScreen::mainScreen()->scale()));
  }
};
} // namespace

const UIViewPtr &EDTeacherInfoPageViewController::addPageView() {
  NSOverlayDispatch<UIViewPtr()>(*this, NS_SELECTOR("addPageView"), [&]() -> UIViewPtr {
    if (m_addPageView) return m_addPageView;
    const CGFloat width = isViewLoaded() ? tableView()->bounds().size.width : 0;
    auto footer = std::make_shared<EDTeacherInfoPageFooterView>(CGRectMake(0, 0, width, kFooterHeight));
    footer->setUserInteractionEnabled(true);
    footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    const auto theme = EDThemeNotebook::sharedTheme();
    footer->label = std::make_shared<UILabel>(CGRectZero);
    footer->label->setText(NSLocalizedString(QStringLiteral("Add New Page...")));
    footer->label->setFont(UIFont::systemFontOfSize(17));
    footer->label->setTextColor(theme->keyColor());
    footer->addSubview(footer->label);
    footer->line = std::make_shared<UIView>(CGRectZero);
    footer->line->setBackgroundColor(theme->cellSeparatorColor());
    footer->addSubview(footer->line);
    footer->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
        std::static_pointer_cast<UIActionTarget>(shared_from_this()), EDTeacherInfoPageViewController_addPage));
    m_addPageView = footer;
    return m_addPageView;
  });
  return m_addPageView;
}

void EDTeacherInfoPageViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  const auto table = tableView();
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  // The cells' own separators run past their width.
  table->setClipsToBounds(true);
  table->registerClassForCellReuseIdentifier<EDTableViewCell>(kCellIdentifier);
  table->setTableFooterView(addPageView());
  std::lock_guard lock(m_lock);
  rebuildDataSource();
  table->reloadData();
}

void EDTeacherInfoPageViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  updateSelectionState();
}

void EDTeacherInfoPageViewController::reloadInfoPageData() {
  {
    std::lock_guard lock(m_lock);
    rebuildDataSource();
    tableView()->reloadData();
  }
  updateSelectionState();
}

void EDTeacherInfoPageViewController::updateSelectionState() {
  if (!m_currentSelection) {
    overviewSelection();
    return;
  }
  tableView()->selectRowAtIndexPathAnimatedScrollPosition(m_currentSelection, false, UITableViewScrollPositionNone);
}

void EDTeacherInfoPageViewController::overviewSelection() {
  if (m_tableViewDataSource.empty()) return;
  const NSIndexPath first = NSIndexPath::indexPathForRow(0, 0);
  tableView()->selectRowAtIndexPathAnimatedScrollPosition(first, false, UITableViewScrollPositionNone);
  m_currentSelection = first;
  if (const auto d = delegate()) d->didSelectInfoPage(m_tableViewDataSource.front());
}

void EDTeacherInfoPageViewController::selectPageAtIndex(NSInteger index) {
  const NSIndexPath path = NSIndexPath::indexPathForRow(index, 0);
  tableView()->selectRowAtIndexPathAnimatedScrollPosition(path, false, UITableViewScrollPositionNone);
  m_currentSelection = path;
  didSelectRowAtIndexPath(tableView(), path);
}

void EDTeacherInfoPageViewController::addNewPage(const std::shared_ptr<LMRPage> &page) {
  if (!page) return;
  std::lock_guard lock(m_lock);
  const auto table = tableView();
  for (std::size_t row = 0; row < m_tableViewDataSource.size(); ++row) {
    const auto &listed = m_tableViewDataSource[row];
    if (!listed->externalId().isEmpty() && listed->externalId() == page->externalId()) {
      table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath::indexPathForRow(NSInteger(row), 0), false,
                                                        UITableViewScrollPositionNone);
      return;
    }
  }
  m_tableViewDataSource.push_back(page);
  const NSIndexPath last = NSIndexPath::indexPathForRow(NSInteger(m_tableViewDataSource.size()) - 1, 0);
  table->beginUpdates();
  table->insertRowsAtIndexPathsWithRowAnimation({last}, UITableViewRowAnimationNone);
  table->endUpdates();
  table->selectRowAtIndexPathAnimatedScrollPosition(last, false, UITableViewScrollPositionNone);
}

void EDTeacherInfoPageViewController::updatePageDatesourceWithPage(const std::shared_ptr<LMRPage> &page) {
  const auto table = tableView();
  const auto selected = table->indexPathForSelectedRow();
  if (!selected || !page) return;
  std::lock_guard lock(m_lock);
  const NSInteger row = selected->row();
  if (row < 0 || row >= NSInteger(m_tableViewDataSource.size())) return;
  m_tableViewDataSource[std::size_t(row)] = page;
  table->beginUpdates();
  table->reloadRowsAtIndexPathsWithRowAnimation({*selected}, UITableViewRowAnimationNone);
  table->endUpdates();
  table->selectRowAtIndexPathAnimatedScrollPosition(selected, false, UITableViewScrollPositionNone);
}

void EDTeacherInfoPageViewController::didTapAddAPage() {
  if (const auto d = delegate()) d->didSelectAddNewPage();
}

bool EDTeacherInfoPageViewController::performActionWithSenderForEvent(const QString &action,
                                                                      const UIActionTargetPtr &sender,
                                                                      const std::shared_ptr<UIEvent> &event) {
  if (action == EDTeacherInfoPageViewController_addPage) {
    didTapAddAPage();
    return true;
  }
  return UITableViewController::performActionWithSenderForEvent(action, sender, event);
}

NSInteger EDTeacherInfoPageViewController::numberOfSectionsInTableView(const UITableViewPtr &) { return 1; }

NSInteger EDTeacherInfoPageViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(m_tableViewDataSource.size());
}

UITableViewCellPtr EDTeacherInfoPageViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDTableViewCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath));
  const NSInteger row = indexPath.row();
  if (row >= 0 && row < NSInteger(m_tableViewDataSource.size()))
    cell->textLabel()->setText(rowTextForPage(m_tableViewDataSource[std::size_t(row)]));
  cell->setHideCustomSeparator(false);
  return cell;
}

void EDTeacherInfoPageViewController::willDisplayCellForRowAtIndexPath(const UITableViewPtr &,
                                                                       const UITableViewCellPtr &cell,
                                                                       const NSIndexPath &) {
  // The separator starts under the text, wherever the cell's layout put it.
  const auto row = std::dynamic_pointer_cast<EDTableViewCell>(cell);
  if (!row) return;
  row->layoutIfNeeded();
  row->setCustomSeparatorLeftMargin(row->textLabel()->frame().origin.x);
  row->setNeedsLayout();
}

void EDTeacherInfoPageViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                             const NSIndexPath &indexPath) {
  if (m_tableViewDataSource.empty()) return;
  const NSInteger count = NSInteger(m_tableViewDataSource.size());
  const NSInteger row = indexPath.row() < count ? indexPath.row() : count - 1;
  const NSIndexPath path = NSIndexPath::indexPathForRow(row, 0);
  if (const auto d = delegate()) d->didSelectInfoPage(m_tableViewDataSource[std::size_t(row)]);
  m_currentSelection = path;
  tableView->selectRowAtIndexPathAnimatedScrollPosition(path, false, UITableViewScrollPositionNone);
}
