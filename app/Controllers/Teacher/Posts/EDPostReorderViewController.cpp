#include "Controllers/Teacher/Posts/EDPostReorderViewController.h"

#include "Device/QVDevice.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRReorderedPost.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIColor.h"

#include <deque>
#include <functional>

namespace {
const QString kEDPostReorderDone = QStringLiteral("doneTapped:");
constexpr NSInteger kEDPostReorderNotFound = 404;

// The save's steps, run one after another on the main queue; a step that succeeded runs the next.
struct EDPostReorderChain {
  LMRCourseService service;
  std::deque<std::function<void()>> steps;
  void next() {
    if (steps.empty()) return;
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
  }
  // The first failure ends the chain: the later steps are never sent.
  template <class Screen> void fail(Screen &screen) {
    steps.clear();
    screen.finish(false);
  }
};
} // namespace

EDPostReorderViewControllerPtr EDPostReorderViewController::initWithPublishedState(std::int32_t publishedState,
                                                                                  bool allowReorder) {
  auto screen = std::make_shared<EDPostReorderViewController>(Token(), publishedState, allowReorder);
  screen->m_dataController = std::make_shared<EDTeacherPostsTableDataController>(
      std::static_pointer_cast<EDPostsTableDataControllerDelegate>(screen));
  screen->m_dataController->setPublishedState(publishedState);
  // The controller read the session course as it was made: the state and placeholders only
  // change how its rows are sectioned.
  screen->m_dataController->setInsertDummyFirstPosts(allowReorder);
  return screen;
}

EDPostReorderViewController::EDPostReorderViewController(Token, std::int32_t publishedState, bool allowReorder)
    : m_publishedState(publishedState), m_allowReorder(allowReorder) {
  m_disabledView = std::make_shared<UIView>(CGRectZero);
  m_disabledView->setBackgroundColor(UIColor::whiteColor());
  m_disabledView->setAlpha(0.8);
}

EDPostReorderViewController::~EDPostReorderViewController() {
  if (m_doneBarButtonItem && m_doneBarButtonItem->target().get() == this) m_doneBarButtonItem->setTarget(nullptr);
}

EDPostReorderViewControllerPtr EDPostReorderViewController::me() {
  return std::static_pointer_cast<EDPostReorderViewController>(shared_from_this());
}

void EDPostReorderViewController::setDoneBarButtonItem(const UIBarButtonItemPtr &item) {
  m_doneBarButtonItem = item;
  if (!item) return;
  item->setTarget(me());
  item->setAction(kEDPostReorderDone);
}

bool EDPostReorderViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action == kEDPostReorderDone) {
    doneTapped(sender);
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

EDTeacherPostPtr EDPostReorderViewController::postAt(const NSIndexPath &indexPath) const {
  return std::dynamic_pointer_cast<EDTeacherPost>(m_dataController->postForIndexPath(indexPath));
}

// MARK: - View

void EDPostReorderViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->setAutoresizesSubviews(false);
  m_tableView = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
  m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me()));
  m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me()));
  m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  m_tableView->setAllowsSelection(false);
  m_tableView->setAllowsSelectionDuringEditing(false);
  m_tableView->registerClassForCellReuseIdentifier<EDPostReorderCell>(EDPostReorderCell::kReuseIdentifier);
  // Drag handles only where posts may move.
  m_tableView->setEditing(m_allowReorder);
  view()->addSubview(m_tableView);
}

void EDPostReorderViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  if (m_tableView) m_tableView->setFrame(view()->bounds());
}

// MARK: - Table

NSInteger EDPostReorderViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return NSInteger(m_dataController->numberOfSections());
}

NSInteger EDPostReorderViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  return section < 0 ? 0 : NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(section)));
}

UITableViewCellPtr EDPostReorderViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDPostReorderCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(EDPostReorderCell::kReuseIdentifier, indexPath));
  const auto post = postAt(indexPath);
  cell->setDelegate(std::static_pointer_cast<EDPostReorderCellDelegate>(me()));
  const bool placeholder = m_allowReorder && indexPath.row() == 0;
  cell->setEmptySection(placeholder);
  if (placeholder) {
    cell->titleLabel()->setText(QString());
    cell->detailTextView()->setText(QString());
  } else {
    cell->titleLabel()->setAttributedText(EDPostReorderCell::attributedTitleStringForPost(post));
    cell->detailTextView()->setAttributedText(EDPostReorderCell::attributedDetailStringForPost(post));
  }
  configureBottomBorderForCellWithIndexPath(cell, indexPath);
  cell->setNeedsLayout();
  return cell;
}

bool EDPostReorderViewController::canEditRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) { return true; }

bool EDPostReorderViewController::canMoveRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  return indexPath.row() != 0;
}

UITableViewCellEditingStyle EDPostReorderViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                        const NSIndexPath &) {
  return UITableViewCellEditingStyleNone;
}

bool EDPostReorderViewController::shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &) {
  return false;
}

NSIndexPath EDPostReorderViewController::targetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    const UITableViewPtr &, const NSIndexPath &, const NSIndexPath &proposed) {
  // A topic's placeholder stays first.
  return proposed.row() == 0 ? NSIndexPath::indexPathForRow(1, proposed.section()) : proposed;
}

std::optional<CGFloat> EDPostReorderViewController::heightForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return kHeaderHeight;
}

UIViewPtr EDPostReorderViewController::viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) {
  const bool pad = QVDeviceIsPadIdiom();
  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, tableView->bounds().size.width, kHeaderHeight));
  header->setXOffset(pad ? 20 : 10);
  header->setRightPadding(pad ? 16 : 10);
  const auto first = postAt(NSIndexPath::indexPathForRow(0, section));
  header->label()->setText(first ? first->rootTopicName() : QString());
  return header;
}

std::optional<CGFloat> EDPostReorderViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  if (m_allowReorder && indexPath.row() == 0)
    return m_dataController->numberOfRowsInSection(NSUInteger(indexPath.section())) <= 1 ? kPlaceholderHeight : 0;
  return EDPostReorderCell::heightForPost(postAt(indexPath), tableView->bounds().size.width);
}

void EDPostReorderViewController::configureBottomBorderForCellWithIndexPath(const EDPostReorderCellPtr &cell,
                                                                           const NSIndexPath &indexPath) {
  if (!cell) return;
  const auto rows = NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(indexPath.section())));
  cell->bottomBorder()->setHidden(cell->isEmptySection() || indexPath.row() >= rows - 1);
}

void EDPostReorderViewController::configureBottomBorderForIndexPath(const NSIndexPath &indexPath) {
  if (!m_tableView) return;
  configureBottomBorderForCellWithIndexPath(
      std::dynamic_pointer_cast<EDPostReorderCell>(m_tableView->cellForRowAtIndexPath(indexPath)), indexPath);
}

void EDPostReorderViewController::configureBordersInSection(NSInteger section) {
  const auto rows = NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(section)));
  for (NSInteger row = 0; row < rows; ++row)
    configureBottomBorderForIndexPath(NSIndexPath::indexPathForRow(row, section));
}

void EDPostReorderViewController::moveRowAtIndexPathToIndexPath(const UITableViewPtr &, const NSIndexPath &from,
                                                                const NSIndexPath &to) {
  if (from.row() == 0 || to.row() == 0) return;
  m_dataController->movePostFromSourceIndexPathToDestinationIndexPath(from, to);
  // After the table has finished its own move.
  const std::weak_ptr<EDPostReorderViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, from, to] {
    const auto screen = weak.lock();
    if (!screen || !screen->m_tableView) return;
    if (from.section() != to.section()) {
      const auto &table = screen->m_tableView;
      table->beginUpdates();
      table->reloadRowsAtIndexPathsWithRowAnimation(
          {NSIndexPath::indexPathForRow(0, from.section()), NSIndexPath::indexPathForRow(0, to.section()), to},
          UITableViewRowAnimationFade);
      table->endUpdates();
      screen->configureBordersInSection(from.section());
    }
    screen->configureBordersInSection(to.section());
  });
}

void EDPostReorderViewController::postReorderCellDidTapDelete(const EDPostReorderCellPtr &cell) {
  if (!m_tableView || !cell) return;
  const auto indexPath = m_tableView->indexPathForCell(cell);
  if (!indexPath) return;
  const auto post = postAt(*indexPath);
  if (!post) return;
  m_tableView->beginUpdates();
  m_deletedPosts.push_back(post);
  m_dataController->deletePostAtIndexPath(*indexPath);
  m_tableView->deleteRowsAtIndexPathsWithRowAnimation({*indexPath}, UITableViewRowAnimationFade);
  m_tableView->endUpdates();
  configureBordersInSection(indexPath->section());
  // The placeholder's height follows its topic's rows.
  if (m_allowReorder) {
    m_tableView->beginUpdates();
    m_tableView->endUpdates();
  }
}

// MARK: - Saving

void EDPostReorderViewController::doneTapped(const UIActionTargetPtr &) {
  if (m_saving) return;
  auto chain = std::make_shared<EDPostReorderChain>();
  const std::weak_ptr<EDPostReorderViewController> weak = me();
  // Each handler comes back to the main queue before it reads or changes the screen.
  // A chain whose screen has gone drops its steps (they hold the chain).
  const auto onMain = [weak, chain](std::function<void(const EDPostReorderViewControllerPtr &)> work) {
    platform::runOnMain([weak, chain, work = std::move(work)] {
      if (const auto screen = weak.lock())
        work(screen);
      else
        chain->steps.clear();
    });
  };

  if (m_allowReorder) {
    QList<LMRReorderedPostPtr> order;
    const auto sections = NSInteger(m_dataController->numberOfSections());
    for (NSInteger section = 0; section < sections; ++section) {
      const auto rows = NSInteger(m_dataController->numberOfRowsInSection(NSUInteger(section)));
      for (NSInteger row = 1; row < rows; ++row)
        if (const auto post = postAt(NSIndexPath::indexPathForRow(row, section)))
          order.append(LMRReorderedPost::initWithPost(post));
    }
    if (!order.isEmpty())
      chain->steps.push_back([chain, order, onMain] {
        chain->service.updatePostOrder(order, [chain, onMain](const QList<LMRPostPtr> &, const NSErrorPtr &error) {
          onMain([chain, error](const EDPostReorderViewControllerPtr &screen) {
            if (error) return chain->fail(*screen);
            chain->next();
          });
        });
      });
  }
  for (const auto &post : m_deletedPosts)
    chain->steps.push_back([chain, post, onMain] {
      chain->service.deletePost(post, [chain, post, onMain](const NSErrorPtr &error) {
        onMain([chain, post, error](const EDPostReorderViewControllerPtr &screen) {
          // Gone already counts as deleted; a retry sends only what is left.
          if (error && error->code() != kEDPostReorderNotFound) return chain->fail(*screen);
          std::erase(screen->m_deletedPosts, post);
          chain->next();
        });
      });
    });
  chain->steps.push_back([chain, onMain] {
    chain->service.refetchCurrentFullCourse([chain, onMain](const LMRCoursePtr &) {
      onMain([chain](const EDPostReorderViewControllerPtr &screen) {
        chain->steps.clear();
        screen->finish(true);
      });
    });
  });

  m_saving = true;
  m_disabledView->setFrame(view()->bounds());
  view()->addSubview(m_disabledView);
  if (m_doneBarButtonItem) m_doneBarButtonItem->setEnabled(false);
  if (m_delegate) m_delegate->addActivityIndicatorWithTitle(NSLocalizedString(QStringLiteral("Saving")));
  chain->next();
}

void EDPostReorderViewController::finish(bool success) {
  m_saving = false;
  if (m_delegate) m_delegate->removeActivityIndicator();
  if (m_doneBarButtonItem) m_doneBarButtonItem->setEnabled(true);
  m_disabledView->removeFromSuperview();
  if (success && m_delegate) m_delegate->postReorderViewControllerDidSave(this);
}
