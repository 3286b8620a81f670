#include "Controllers/Teacher/Info/EDInfoOutlineEditorViewController.h"

#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Controllers/Teacher/Info/EDInfoKeyboardObserving.h"
#include "Model/EDPost.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRPage.h"
#include "Teacher/LMRPost.h"
#include "Teacher/LMRUpdateOutline.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/dispatch.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"
#include "UIKit/UIPopoverController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>
#include <set>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDInfoOutlineEditorViewController,
                 {"outdentButton", [](const EDInfoOutlineEditorViewController &o) { return o.outdentButton(); }},
                 {"indentButton", [](const EDInfoOutlineEditorViewController &o) { return o.indentButton(); }},
                 {"formatButton", [](const EDInfoOutlineEditorViewController &o) { return o.formatButton(); }},
                 {"tableView", [](const EDInfoOutlineEditorViewController &o) {
                    return const_cast<EDInfoOutlineEditorViewController &>(o).tableView();
                  }},
                 {"dropOffsetId", [](const EDInfoOutlineEditorViewController &o) { return o.dropOffsetId(); }},
                 {"draggedCellOffsetId",
                  [](const EDInfoOutlineEditorViewController &o) { return o.draggedCellOffsetId(); }});

namespace {
const QString kOutlineOutdent = QStringLiteral("outdentTapped:");
const QString kOutlineIndent = QStringLiteral("indentTapped:");
const QString kOutlineFormat = QStringLiteral("formatTapped:");
const QString kOutlineSave = QStringLiteral("save");
const QString kOutlineDrag = QStringLiteral("dragGestureRecognized:");
const QString kScreenshotCellIdentifier = QStringLiteral("ScreenshotCell");

NSInteger EDInfoOutlineEditor_level(const LMRListTopicPtr &topic) {
  return NSInteger(topic->indentationLevel().toLongLong());
}

QString EDInfoOutlineEditor_formatString(int format) {
  switch (format) {
  case EDInfoOutlineEditorViewController::FormatDecimal: return QStringLiteral("dec");
  case EDInfoOutlineEditorViewController::FormatAlphanumeric: return QStringLiteral("mla");
  default: return QStringLiteral("none");
  }
}

// The posts of the course being edited, as the session holds it.
QList<LMRPostPtr> EDInfoOutlineEditor_posts() {
  const auto session = LMRQXSession::sharedInstance();
  const auto course = session ? session->teacherSessionData()->currentFullCourse() : nullptr;
  return course ? course->posts() : QList<LMRPostPtr>();
}
} // namespace

// MARK: - Model

void EDInfoOutlineEditorViewController::enforceTopicPositioningConstraints(std::vector<LMRListTopicPtr> &topics) {
  bool changed = true;
  while (changed) {
    changed = false;
    QList<NSInteger> counters;
    NSInteger previous = -1;
    for (const auto &topic : topics) {
      NSInteger level = EDInfoOutlineEditor_level(topic);
      // Levels below 0 from the course read as 0.
      if (level < 0) {
        level = 0;
        topic->setIndentationLevel(0);
        changed = true;
      }
      if (level > 2) {
        level = 2;
        topic->setIndentationLevel(2);
        changed = true;
      }
      if (level > previous) {
        if (level - previous >= 2) {
          level = previous + 1;
          topic->setIndentationLevel(qlonglong(level));
          changed = true;
        }
        counters.append(0);
      } else {
        counters = counters.mid(0, level + 1);
        counters[level] += 1;
      }
      topic->setPosition(counters);
      previous = level;
    }
  }
}

void EDInfoOutlineEditorViewController::configureCell(const EDInfoOutlineEditorCellPtr &cell,
                                                      const LMRListTopicPtr &topic) const {
  cell->setIndentationLevel(EDInfoOutlineEditor_level(topic));
  cell->setOutlineNumber(topic->outlineNumberWithFormat(m_outlineFormat));
}

EDInfoOutlineEditorCellPtr EDInfoOutlineEditorViewController::visibleCell(NSInteger row) const {
  if (!m_tableView || row < 0) return nullptr;
  return std::dynamic_pointer_cast<EDInfoOutlineEditorCell>(
      m_tableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
}

std::optional<NSInteger> EDInfoOutlineEditorViewController::rowOfCell(const EDInfoOutlineEditorCellPtr &cell) const {
  if (!m_tableView) return std::nullopt;
  const auto path = m_tableView->indexPathForCell(cell);
  if (!path || path->row() < 0 || path->row() >= NSInteger(m_topics.size())) return std::nullopt;
  return path->row();
}

void EDInfoOutlineEditorViewController::commitChanges(const std::function<void()> &change) {
  const UITableViewPtr &table = tableView();
  change();
  enforceTopicPositioningConstraints();
  // Rows that only change level or number are updated where they stand.
  for (const auto &topic : m_topics) {
    const NSInteger rank = topic->rank().isValid() ? NSInteger(topic->rank().toLongLong()) : -1;
    if (rank < 0) continue;
    if (const auto cell = visibleCell(rank)) {
      configureCell(cell, topic);
      cell->setNeedsLayout();
      cell->setNeedsDisplay();
    }
  }
  table->beginUpdates();
  for (std::size_t i = 0; i < m_topics.size(); ++i) {
    const auto &topic = m_topics[i];
    const NSInteger rank = topic->rank().isValid() ? NSInteger(topic->rank().toLongLong()) : -1;
    const NSIndexPath to = NSIndexPath::indexPathForRow(NSInteger(i), 0);
    if (rank == -1)
      table->insertRowsAtIndexPathsWithRowAnimation({to}, UITableViewRowAnimationAutomatic);
    else if (rank != NSInteger(i))
      table->moveRowAtIndexPathToIndexPath(NSIndexPath::indexPathForRow(rank, 0), to);
    topic->setRank(qlonglong(i));
  }
  for (const auto &topic : m_deletedTopics) {
    const NSInteger rank = topic->rank().isValid() ? NSInteger(topic->rank().toLongLong()) : -1;
    if (rank != -1)
      table->deleteRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(rank, 0)},
                                                    UITableViewRowAnimationFade);
  }
  m_deletedTopics.clear();
  table->endUpdates();
  updateMessageView();
}

void EDInfoOutlineEditorViewController::reloadInfoPageData() {
  if (!m_page) {
    updateMessageView();
    return;
  }
  const auto course = LMRQXSession::currentCourse();
  const QString format = course ? course->outlineNumberFormat() : QString();
  m_outlineFormat = format == QLatin1String("dec")   ? FormatDecimal
                    : format == QLatin1String("mla") ? FormatAlphanumeric
                                                     : FormatNone;
  m_topics.clear();
  if (course) {
    const QString announcements = EDPost::announcementTopicIDForCourseID(course->externalId());
    for (const auto &topic : course->topics())
      if (topic && topic->externalId() != announcements) m_topics.push_back(LMRListTopic::initWithTopic(topic));
  }
  std::stable_sort(m_topics.begin(), m_topics.end(), [](const LMRListTopicPtr &a, const LMRListTopicPtr &b) {
    return a->rank().toLongLong() < b->rank().toLongLong();
  });
  // The rows' ranks are the rows that show them: the course's own ranks need not run 0…n−1.
  for (std::size_t i = 0; i < m_topics.size(); ++i)
    m_topics[i]->setRank(qlonglong(i));
  enforceTopicPositioningConstraints();
  tableView()->reloadData();
  updateMessageView();
}

void EDInfoOutlineEditorViewController::save() {
  const auto course = LMRQXSession::currentCourse();
  std::set<QString> topicsWithPosts;
  for (const auto &post : EDInfoOutlineEditor_posts())
    if (post && !post->topic().isEmpty()) topicsWithPosts.insert(post->topic());

  std::vector<std::size_t> removed;
  long counter = 0;
  for (std::size_t i = 0; i < m_topics.size(); ++i) {
    const auto &topic = m_topics[i];
    if (LMR::isEmptyString(topic->name())) {
      if (LMR::isEmptyString(topic->externalId()) || !topicsWithPosts.count(topic->externalId())) {
        removed.push_back(i);
        continue;
      }
      topic->setName(LMR::isEmptyString(topic->originalName()) ? NSLocalizedString(QStringLiteral("<Untitled>"))
                                                               : topic->originalName());
      // The row shows the name the topic keeps.
      if (const auto cell = visibleCell(NSInteger(i))) cell->setName(topic->name());
    }
    if (LMR::isEmptyString(topic->externalId()) || topic->externalId().startsWith(QLatin1String("new-")))
      topic->setExternalId(QStringLiteral("new-%1").arg(++counter));
    if (LMR::isEmptyString(topic->course()) && course) topic->setCourse(course->externalId());
    if (LMR::isEmptyString(topic->description())) topic->setDescription(NSLocalizedString(QStringLiteral("A description")));
  }
  if (!removed.empty()) {
    commitChanges([&] {
      for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        m_deletedTopics.push_back(m_topics[*it]);
        m_topics.erase(m_topics.begin() + std::ptrdiff_t(*it));
      }
    });
  }

  auto outline = std::make_shared<LMRUpdateOutline>();
  QList<LMRTopicPtr> sent;
  for (const auto &topic : m_topics)
    sent.append(topic);
  outline->setTopics(sent);
  lock();
  const std::weak_ptr<EDInfoOutlineEditorViewController> weak = self();
  LMRCourseService().updateOutline(outline, EDInfoOutlineEditor_formatString(m_outlineFormat),
                                   [weak](const LMRUpdateOutlinePtr &, const NSErrorPtr &error) {
                                     dispatch_async(dispatch_get_main_queue(), [weak, error] {
                                       if (const auto me = weak.lock()) me->saveFinished(error);
                                     });
                                   });
}

void EDInfoOutlineEditorViewController::lock() {
  m_disabledView->setFrame(view()->bounds());
  view()->addSubview(m_disabledView);
  m_indentButtonPreviouslyEnabled = m_indentButton->isEnabled();
  m_outdentButtonPreviouslyEnabled = m_outdentButton->isEnabled();
  for (const auto &button : {m_indentButton, m_outdentButton, m_formatButton, m_doneButton})
    button->setEnabled(false);
  if (const auto d = delegate()) {
    d->addActivityIndicatorWithTitle(NSLocalizedString(QStringLiteral("Saving")));
    d->setRightBarButtonItemsAnimated(editingItems(), false);
  }
}

void EDInfoOutlineEditorViewController::unlock() {
  if (const auto d = delegate()) d->removeActivityIndicator();
  m_indentButton->setEnabled(m_indentButtonPreviouslyEnabled);
  m_outdentButton->setEnabled(m_outdentButtonPreviouslyEnabled);
  m_formatButton->setEnabled(true);
  m_doneButton->setEnabled(true);
  m_disabledView->removeFromSuperview();
}

void EDInfoOutlineEditorViewController::saveFinished(const NSErrorPtr &error) {
  unlock();
  if (!error) {
    setEditingAnimated(false, true);
    if (const auto d = delegate()) d->didUpdatePage(m_page);
    return;
  }
  const std::weak_ptr<EDInfoOutlineEditorViewController> weak = self();
  const auto recover = [weak] {
    if (const auto me = weak.lock(); me && me->m_topics.empty()) me->appendEmptyTopicWithCaret();
  };
  if (ED::isErrorPresentedToUser(error)) {
    recover();
    return;
  }
  // The title says what happened; the message is the error's own reason.
  ED::alertViewWithSelectedIndexHandler(NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_ERROR_TITLE")),
                                        error->localizedDescription(), NSLocalizedString(QStringLiteral("OK")),
                                        [recover](NSInteger) { recover(); })
      ->show();
}

void EDInfoOutlineEditorViewController::appendEmptyTopicWithCaret() {
  commitChanges([this] {
    auto topic = LMRListTopic::initWithIndentationLevel(0);
    topic->setName(QStringLiteral(""));
    m_topics.push_back(topic);
  });
  tableView()->layoutIfNeeded();
  if (const auto cell = visibleCell(0)) {
    cell->setBecomeFirstResponderOnLoad(true);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
  }
}

// MARK: - View

const UITableViewPtr &EDInfoOutlineEditorViewController::tableView() {
  if (!m_tableView) view();
  return m_tableView;
}

const EDLabelPtr &EDInfoOutlineEditorViewController::messageView() {
  if (!m_messageView) {
    m_messageView = std::make_shared<EDLabel>(m_tableView ? m_tableView->bounds() : CGRectZero);
    m_messageView->setNumberOfLines(0);
    m_messageView->setTextColor(LMR::colorWithHexString(QStringLiteral("#666666")));
    m_messageView->setFont(UIFont::systemFontOfSize(17));
    m_messageView->setTextAlignment(NSTextAlignmentCenter);
    m_messageView->setEdgeInsets(UIEdgeInsetsMake(0, 80, 0, 80));
    m_messageView->setText(NSLocalizedString(QStringLiteral("Tap_Edit_To_Type_Or_Paste_Outline_Here")));
  }
  return m_messageView;
}

void EDInfoOutlineEditorViewController::loadView() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("loadView"), [&] {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1004));
    root->setAutoresizesSubviews(true);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(root);

    m_tableView = std::make_shared<UITableView>(root->bounds(), UITableViewStylePlain);
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self()));
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self()));
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setAllowsSelection(true);
    m_tableView->setContentInset(UIEdgeInsetsMake(kVerticalInset, 0, kVerticalInset, 0));
    m_tableView->registerClassForCellReuseIdentifier<EDInfoOutlineEditorCell>(kCellIdentifier);
    m_tableView->setBackgroundView(messageView());
    root->addSubview(m_tableView);

    m_topics.clear();
    resetDragState();
    m_currentlySelectedIndexPath.reset();
    m_outlineFormat = FormatDecimal;
    m_disabledView = std::make_shared<UIView>();
    m_disabledView->setBackgroundColor(UIColor::whiteColor());
    m_disabledView->setAlpha(0.8);

    const auto me = std::static_pointer_cast<UIActionTarget>(self());
    const auto imageButton = [&](const char *image, const QString &action) {
      const UIImagePtr picture = UIImage::imageNamed(QLatin1String(image));
      return std::make_shared<UIBarButtonItem>(
          picture ? picture->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr,
          UIBarButtonItemStylePlain, me, action);
    };
    m_outdentButton = imageButton("glyph_outline_outdent", kOutlineOutdent);
    m_indentButton = imageButton("glyph_outline_indent", kOutlineIndent);
    m_formatButton = imageButton("glyph_outline_format", kOutlineFormat);
    m_doneButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, me, kOutlineSave);
  });
}

void EDInfoOutlineEditorViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setClipsToBounds(true);
  if (const auto parent = parentViewController()) view()->setFrame(parent->view()->frame());
}

EDInfoOutlineEditorViewController::~EDInfoOutlineEditorViewController() {
  if (m_observingKeyboard) NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_tableView) {
    m_tableView->setDataSource({});
    m_tableView->setDelegate({});
  }
}

void EDInfoOutlineEditorViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (m_observingKeyboard) return;
  m_observingKeyboard = true;
  EDInfoObserveKeyboard(self());
}

void EDInfoOutlineEditorViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (!m_observingKeyboard) return;
  m_observingKeyboard = false;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDInfoOutlineEditorViewController::keyboardWillShow(const NSNotification &notification) {
  const CGRect end = notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  const auto window = view()->window();
  const auto root = window ? window->rootViewController() : nullptr;
  m_keyboardRect = root ? root->view()->convertRectFromView(end, nullptr) : end;
  const std::weak_ptr<UITableView> table = tableView();
  const CGFloat bottom = m_keyboardRect.size.height;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
      [table, bottom] {
        if (const auto t = table.lock()) t->setContentInset(UIEdgeInsetsMake(kVerticalInset, 0, bottom, 0));
      },
      {});
}

void EDInfoOutlineEditorViewController::keyboardWillHide(const NSNotification &) {
  m_keyboardRect = CGRectZero;
  const std::weak_ptr<UITableView> table = tableView();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
      [table] {
        if (const auto t = table.lock()) t->setContentInset(UIEdgeInsetsMake(kVerticalInset, 0, kVerticalInset, 0));
      },
      {});
}

void EDInfoOutlineEditorViewController::updateMessageView() {
  messageView()->setHidden(tableView()->numberOfRowsInSection(0) > 0 || isEditing());
}

std::vector<UIBarButtonItemPtr> EDInfoOutlineEditorViewController::editingItems() const {
  return {m_doneButton, m_formatButton, m_indentButton, m_outdentButton};
}

void EDInfoOutlineEditorViewController::setEditingAnimated(bool editing, bool animated) {
  UIViewController::setEditingAnimated(editing, animated);
  const UITableViewPtr &table = tableView();
  table->setEditingAnimated(editing, animated);
  // Heights are measured again: the text is narrower in edit mode.
  table->beginUpdates();
  table->endUpdates();
  table->setAllowsSelection(!editing);
  if (editing && !m_dragGestureRecognizer) {
    m_dragGestureRecognizer =
        std::make_shared<UIPanGestureRecognizer>(std::static_pointer_cast<UIActionTarget>(self()), kOutlineDrag);
    m_dragGestureRecognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
    table->addGestureRecognizer(m_dragGestureRecognizer);
  } else if (!editing && m_dragGestureRecognizer) {
    table->removeGestureRecognizer(m_dragGestureRecognizer);
    m_dragGestureRecognizer.reset();
  }
  if (editing) {
    if (const auto d = delegate()) d->setRightBarButtonItemsAnimated(editingItems(), true);
    if (m_topics.empty()) appendEmptyTopicWithCaret();
    updateToolbarControlsForCellAtIndexPath(m_currentlySelectedIndexPath);
  } else if (const auto d = delegate()) {
    const auto defaults = d->defaultRightBarButtonItems();
    if (!defaults.empty()) d->setRightBarButtonItemsAnimated(defaults, true);
  }
  updateMessageView();
}

void EDInfoOutlineEditorViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  const CGFloat width = view()->bounds().size.width;
  if (!m_tableView || m_tableHeightsWidth < 0 || m_tableHeightsWidth == width) return;
  m_tableHeightsWidth = width;
  m_tableView->beginUpdates();
  m_tableView->endUpdates();
}

void EDInfoOutlineEditorViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (isEditing())
    if (const auto d = delegate()) d->setRightBarButtonItemsAnimated(editingItems(), false);
}

void EDInfoOutlineEditorViewController::updateToolbarControlsForCellAtIndexPath(
    const std::optional<NSIndexPath> &indexPath) {
  if (!m_indentButton) return;
  const NSInteger row = indexPath ? indexPath->row() : -1;
  if (row <= 0 || row >= NSInteger(m_topics.size())) {
    m_indentButton->setEnabled(false);
    m_outdentButton->setEnabled(false);
    return;
  }
  const NSInteger level = EDInfoOutlineEditor_level(m_topics[std::size_t(row)]);
  const NSInteger above = EDInfoOutlineEditor_level(m_topics[std::size_t(row - 1)]);
  m_outdentButton->setEnabled(level > 0);
  m_indentButton->setEnabled(level == 0 || (level != 2 && above >= level));
}

void EDInfoOutlineEditorViewController::outdentTapped() {
  if (!m_currentlySelectedIndexPath) return;
  const NSInteger row = m_currentlySelectedIndexPath->row();
  if (row < 0 || row >= NSInteger(m_topics.size())) return;
  const auto topic = m_topics[std::size_t(row)];
  if (EDInfoOutlineEditor_level(topic) <= 0) return;
  commitChanges([&] { topic->setIndentationLevel(topic->indentationLevel().toLongLong() - 1); });
  updateToolbarControlsForCellAtIndexPath(m_currentlySelectedIndexPath);
}

void EDInfoOutlineEditorViewController::indentTapped() {
  if (!m_currentlySelectedIndexPath) return;
  const NSInteger row = m_currentlySelectedIndexPath->row();
  if (row < 0 || row >= NSInteger(m_topics.size())) return;
  const auto topic = m_topics[std::size_t(row)];
  if (EDInfoOutlineEditor_level(topic) > 1) return;
  commitChanges([&] { topic->setIndentationLevel(topic->indentationLevel().toLongLong() + 1); });
  updateToolbarControlsForCellAtIndexPath(m_currentlySelectedIndexPath);
}

void EDInfoOutlineEditorViewController::formatTapped() {
  m_formatSelection = std::make_shared<EDSelectionViewController>();
  m_formatSelection->setDelegate(std::static_pointer_cast<EDSelectionViewControllerDelegate>(self()));
  m_formatSelection->setMaxContentSize({300, 360});
  m_formatSelection->setOptions({NSLocalizedString(QStringLiteral("Decimal")),
                                 NSLocalizedString(QStringLiteral("Alphanumeric")),
                                 NSLocalizedString(QStringLiteral("None"))});
  m_formatSelection->setSelectedIndex(std::min(m_outlineFormat, int(FormatNone)));
  m_formatSelection->popover()->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
      m_formatButton, UIPopoverArrowDirectionUp, true);
}

void EDInfoOutlineEditorViewController::selectionViewControllerDidSelectItemAtIndex(
    const EDSelectionViewControllerPtr &, NSInteger index) {
  m_outlineFormat = int(index);
  tableView()->reloadData();
}

void EDInfoOutlineEditorViewController::resignFirstResponders() {
  for (const auto &cell : tableView()->visibleCells())
    cell->resignFirstResponder();
}

bool EDInfoOutlineEditorViewController::performActionWithSenderForEvent(const QString &action,
                                                                        const UIActionTargetPtr &sender,
                                                                        const std::shared_ptr<UIEvent> &event) {
  if (action == kOutlineOutdent) {
    outdentTapped();
  } else if (action == kOutlineIndent) {
    indentTapped();
  } else if (action == kOutlineFormat) {
    formatTapped();
  } else if (action == kOutlineSave) {
    save();
  } else if (action == kOutlineDrag) {
    dragGestureRecognized(std::dynamic_pointer_cast<UIGestureRecognizer>(sender));
  } else {
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}

// MARK: - Table

NSInteger EDInfoOutlineEditorViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(m_topics.size());
}

UITableViewCellPtr EDInfoOutlineEditorViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  return rowCell(tableView, indexPath, nullptr);
}

EDInfoOutlineEditorCellPtr EDInfoOutlineEditorViewController::rowCell(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath,
                                                                      const EDInfoOutlineEditorCellPtr &offTable) {
  const NSInteger row = indexPath.row();
  EDInfoOutlineEditorCellPtr cell;
  if (tableView) {
    cell = std::static_pointer_cast<EDInfoOutlineEditorCell>(
        tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath));
  } else {
    // Asked with no table to draw a row that is not on screen: a fresh row (or the caller's own,
    // drawn already), laid out as the table would show it.
    cell = offTable;
    if (!cell) {
      cell = std::make_shared<EDInfoOutlineEditorCell>(UITableViewCellStyleDefault, kScreenshotCellIdentifier);
      // As the table shows its rows: no editing control, no indent for it.
      cell->setEditingStyleForRow(UITableViewCellEditingStyleNone, false);
      cell->setShouldIndentWhileEditing(false);
    }
    const CGFloat height = heightForRowAtIndexPath(nullptr, indexPath).value_or(EDInfoOutlineEditorCell::kEmptyHeight);
    cell->setFrame(CGRectMake(0, 0, view()->bounds().size.width, height));
    cell->setEditingAnimated(isEditing(), false);
  }
  cell->setDelegate(std::static_pointer_cast<EDInfoOutlineEditorCellDelegate>(self()));
  if (row >= 0 && row < NSInteger(m_topics.size())) {
    const auto &topic = m_topics[std::size_t(row)];
    configureCell(cell, topic);
    cell->setName(topic->name());
  }
  cell->setLightened(isInDraggedBlock(row));
  return cell;
}

std::optional<CGFloat> EDInfoOutlineEditorViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                                  const NSIndexPath &indexPath) {
  const NSInteger row = indexPath.row();
  if (row < 0 || row >= NSInteger(m_topics.size())) return EDInfoOutlineEditorCell::kEmptyHeight;
  // Measured once for each name and level: a batch asks every row again, a keystroke changes one.
  const auto at = std::size_t(row);
  const LMRListTopicPtr &topic = m_topics[at];
  const CGFloat width = view()->bounds().size.width;
  const bool editing = isEditing();
  if (tableView) m_tableHeightsWidth = width;
  RowHeights &kept = m_rowHeights;
  if (kept.changes != LMRListTopic::heightChanges() || kept.width != width || kept.editing != editing)
    kept = RowHeights{LMRListTopic::heightChanges(), width, editing, {}, {}};
  if (at < kept.topics.size() && kept.topics[at] == topic.get()) return kept.heights[at];
  CGFloat height;
  if (const auto known = topic->measuredHeight(width, editing)) {
    height = *known;
  } else {
    height = EDInfoOutlineEditorCell::heightForTopic(topic, width, editing);
    topic->setMeasuredHeight(height, width, editing);
  }
  if (kept.topics.size() <= at) {
    kept.topics.resize(std::max(at + 1, m_topics.size()), nullptr);
    kept.heights.resize(kept.topics.size());
  }
  kept.topics[at] = topic.get();
  kept.heights[at] = height;
  return height;
}


NSInteger EDInfoOutlineEditorViewController::indentationLevelForRowAtIndexPath(const UITableViewPtr &,
                                                                            const NSIndexPath &indexPath) {
  const NSInteger row = indexPath.row();
  return row >= 0 && row < NSInteger(m_topics.size()) ? EDInfoOutlineEditor_level(m_topics[std::size_t(row)]) : 0;
}

UITableViewCellEditingStyle EDInfoOutlineEditorViewController::editingStyleForRowAtIndexPath(const UITableViewPtr &,
                                                                                             const NSIndexPath &) {
  return UITableViewCellEditingStyleNone;
}

bool EDInfoOutlineEditorViewController::shouldIndentWhileEditingRowAtIndexPath(const UITableViewPtr &,
                                                                              const NSIndexPath &) {
  return false;
}

void EDInfoOutlineEditorViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                                const NSIndexPath &indexPath) {
  const NSInteger row = indexPath.row();
  if (!isEditing() && row >= 0 && row < NSInteger(m_topics.size())) {
    NSInteger top = row;
    while (top > 0 && EDInfoOutlineEditor_level(m_topics[std::size_t(top)]) != 0)
      --top;
    const auto course = LMRQXSession::currentCourse();
    const auto root = EDRootViewController::sharedInstance();
    const auto study = root ? root->studyViewController() : nullptr;
    if (const auto container = study ? study->teacherNotebookViewController() : nullptr; container && course)
      container->openWithUINavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDTopicID(
          course->externalId(), m_topics[std::size_t(top)]->externalId()));
  }
  tableView->deselectRowAtIndexPathAnimated(indexPath, true);
}

// MARK: - Row requests

void EDInfoOutlineEditorViewController::infoOutlineEditorCellDidChangeTopicName(const EDInfoOutlineEditorCellPtr &cell,
                                                                               const QString &name) {
  const auto row = rowOfCell(cell);
  if (!row) return;
  const auto at = std::size_t(*row);
  const LMRListTopicPtr topic = m_topics[at];
  RowHeights &kept = m_rowHeights;
  const bool othersKept = kept.changes == LMRListTopic::heightChanges();
  topic->setName(name);
  // The row's text view has just laid the new name out: its height is the row's, not measured again.
  const CGFloat width = view()->bounds().size.width;
  const bool editing = isEditing();
  std::optional<CGFloat> height;
  if (cell->indentationLevel() == EDInfoOutlineEditor_level(topic) && cell->name() == name)
    height = cell->laidOutHeight(width, editing);
  if (height) {
    topic->setMeasuredHeight(*height, width, editing);
    // Nothing but this row changed since the other rows' heights were kept: they stay.
    if (othersKept && kept.width == width && kept.editing == editing && at < kept.topics.size() &&
        kept.topics[at] == topic.get()) {
      kept.heights[at] = *height;
      kept.changes = LMRListTopic::heightChanges();
    }
  }
  // Most keystrokes keep the row's height: the table's rows then stand as they are, and a batch
  // would only ask every row for the heights it holds already.
  const UITableViewPtr &table = tableView();
  const NSIndexPath path = NSIndexPath::indexPathForRow(*row, 0);
  if (height && std::abs(table->rectForRowAtIndexPath(path).size.height - *height) < 1e-6) return;
  table->beginUpdates();
  table->endUpdates();
}

void EDInfoOutlineEditorViewController::infoOutlineEditorCellShouldAddTopicAfterCell(
    const EDInfoOutlineEditorCellPtr &cell, const QString &text, const QString &currentCellText,
    bool goToEndOfTheLine) {
  const auto row = rowOfCell(cell);
  if (!row) return;
  const auto topic = m_topics[std::size_t(*row)];
  QStringList lines = text.split(u'\n');
  if (lines.isEmpty()) lines.append(QString());
  commitChanges([&] {
    topic->setName(currentCellText);
    cell->setName(currentCellText);
    cell->setNeedsLayout();
    for (qsizetype k = 0; k < lines.size(); ++k) {
      auto added = LMRListTopic::initWithIndentationLevel(EDInfoOutlineEditor_level(topic));
      added->setName(lines[k]);
      m_topics.insert(m_topics.begin() + std::ptrdiff_t(*row + 1 + k), added);
    }
  });
  const NSIndexPath last = NSIndexPath::indexPathForRow(*row + NSInteger(lines.size()), 0);
  tableView()->scrollToRowAtIndexPathAtScrollPositionAnimated(last, UITableViewScrollPositionNone, true);
  tableView()->layoutIfNeeded();
  if (const auto target = visibleCell(last.row())) {
    target->setBecomeFirstResponderOnLoad(true);
    target->setNeedsLayout();
    target->layoutIfNeeded();
    if (goToEndOfTheLine) target->setCursorOffset(-1);
  }
}

void EDInfoOutlineEditorViewController::infoOutlineEditorCellShouldDeleteCellWithText(
    const EDInfoOutlineEditorCellPtr &cell, const QString &text) {
  const auto found = rowOfCell(cell);
  if (!found || m_topics.size() == 1) return;
  const NSInteger row = *found;
  const auto topic = m_topics[std::size_t(row)];
  qlonglong posts = 0;
  for (const auto &post : EDInfoOutlineEditor_posts())
    if (post && !topic->externalId().isEmpty() && post->topic() == topic->externalId()) ++posts;
  if (posts > 0) {
    const QString message =
        posts == 1 ? NSLocalizedString(QStringLiteral("Cannot_Delete_Topic_One_Post"))
                   : NSStringWithFormat(NSLocalizedString(QStringLiteral("Cannot_Delete_Topic_N_Posts")), posts);
    ED::alertViewWithSelectedIndexHandler(NSLocalizedString(QStringLiteral("Cannot_Delete_Topic_Title")), message,
                                          NSLocalizedString(QStringLiteral("OK")), [](NSInteger) {})
        ->show();
    return;
  }
  commitChanges([&] {
    m_deletedTopics.push_back(topic);
    m_topics.erase(m_topics.begin() + std::ptrdiff_t(row));
    cell->resignFirstResponder();
  });
  tableView()->layoutIfNeeded();
  if (row == 0) {
    // The row that followed takes the caret when at least two topics remain.
    if (m_topics.size() >= 2)
      if (const auto next = visibleCell(0)) {
        next->becomeFirstResponder();
        next->setCursorOffset(0);
      }
    return;
  }
  const auto above = m_topics[std::size_t(row - 1)];
  const auto target = visibleCell(row - 1);
  int caret = -1;
  if (!LMR::isEmptyString(text)) {
    const QString before = above->name();
    caret = int(before.size());
    // The joined name may take more lines: its row is measured again in a batch of its own.
    tableView()->beginUpdates();
    above->setName(before + text);
    if (target) {
      target->setName(above->name());
      target->setNeedsLayout();
    }
    tableView()->endUpdates();
  }
  if (target) {
    target->becomeFirstResponder();
    target->setCursorOffset(caret);
  }
}

void EDInfoOutlineEditorViewController::infoOutlineEditorCellDidBeginEditing(const EDInfoOutlineEditorCellPtr &cell) {
  const auto path = tableView()->indexPathForCell(cell);
  if (path) tableView()->scrollRectToVisibleAnimated(tableView()->rectForRowAtIndexPath(*path), false);
  m_currentlySelectedIndexPath = path;
  updateToolbarControlsForCellAtIndexPath(path);
}

void EDInfoOutlineEditorViewController::infoOutlineEditorCellDidEndEditing(const EDInfoOutlineEditorCellPtr &cell) {
  if (const auto path = tableView()->indexPathForCell(cell))
    tableView()->scrollRectToVisibleAnimated(tableView()->rectForRowAtIndexPath(*path), false);
  updateToolbarControlsForCellAtIndexPath(std::nullopt);
  m_currentlySelectedIndexPath.reset();
}

// MARK: - Dragging

void EDInfoOutlineEditorViewController::resetDragState() {
  m_draggedCellOffsetId = -1;
  m_draggedCellChildrenCount = 0;
  m_draggedCellFrame = CGRectZero;
  m_dropOffsetId = -1;
  m_initialTableViewContentOffset = CGPointZero;
}

void EDInfoOutlineEditorViewController::stopAutoScrollTimer() {
  if (!m_autoScrollTimer) return;
  m_autoScrollTimer->invalidate();
  m_autoScrollTimer.reset();
}

bool EDInfoOutlineEditorViewController::isInDraggedBlock(NSInteger row) const {
  return m_draggedCellOffsetId != -1 && row >= m_draggedCellOffsetId &&
         row <= m_draggedCellOffsetId + m_draggedCellChildrenCount;
}

void EDInfoOutlineEditorViewController::setDraggedBlockLightened(bool lightened) {
  const NSInteger last = std::min<NSInteger>(m_draggedCellOffsetId + m_draggedCellChildrenCount,
                                             NSInteger(m_topics.size()) - 1);
  for (NSInteger row = m_draggedCellOffsetId; row <= last; ++row)
    if (const auto cell = visibleCell(row)) cell->setLightened(lightened);
}

std::vector<NSIndexPath>
EDInfoOutlineEditorViewController::indexPathsForChildrenOfCellAtIndexPath(const NSIndexPath &indexPath) const {
  std::vector<NSIndexPath> children;
  const NSInteger row = indexPath.row();
  if (row < 0 || row >= NSInteger(m_topics.size())) return children;
  const NSInteger level = EDInfoOutlineEditor_level(m_topics[std::size_t(row)]);
  for (NSInteger next = row + 1;
       next < NSInteger(m_topics.size()) && EDInfoOutlineEditor_level(m_topics[std::size_t(next)]) > level; ++next)
    children.push_back(NSIndexPath::indexPathForRow(next, indexPath.section()));
  return children;
}

bool EDInfoOutlineEditorViewController::shouldRecognizeSimultaneouslyWithGestureRecognizer(
    const UIGestureRecognizerPtr &recognizer, const UIGestureRecognizerPtr &other) {
  return m_dragGestureRecognizer && (recognizer == m_dragGestureRecognizer || other == m_dragGestureRecognizer);
}

void EDInfoOutlineEditorViewController::infoOutlineEditorCellLongPressGestureRecognized(
    const EDInfoOutlineEditorCellPtr &cell, const UIGestureRecognizerPtr &recognizer) {
  switch (recognizer->state()) {
  case UIGestureRecognizerStateBegan:
    startDragWithCell(cell);
    setInterferingElementsToEnabled(false);
    break;
  case UIGestureRecognizerStateChanged:
    if (m_draggedCellOffsetId != -1 && tableView()->allowsSelection()) tableView()->setAllowsSelection(false);
    break;
  case UIGestureRecognizerStateEnded: {
    // A finger lifted before it moved far enough to pan: the pan never began, so nothing else
    // ends the drag. A pan under way ends it itself.
    const auto pan = m_dragGestureRecognizer ? m_dragGestureRecognizer->state() : UIGestureRecognizerStateFailed;
    if (m_draggedCellOffsetId != -1 && pan != UIGestureRecognizerStateBegan && pan != UIGestureRecognizerStateChanged)
      completeDragWithTranslation(CGPointZero);
    break;
  }
  default: break;
  }
}

void EDInfoOutlineEditorViewController::dragGestureRecognized(const UIGestureRecognizerPtr &recognizer) {
  const auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(recognizer);
  if (!pan || m_draggedCellOffsetId == -1) return;
  const CGPoint translation = pan->translationInView(tableView());
  if (pan->state() == UIGestureRecognizerStateEnded || pan->state() == UIGestureRecognizerStateCancelled)
    completeDragWithTranslation(translation);
  else
    updateDragWithTranslation(translation);
}

// Overlay call sites: the accessibility overlay speaks the drag's start and each new drop place.
void EDInfoOutlineEditorViewController::startDragWithCell(const EDInfoOutlineEditorCellPtr &cell) {
  NSOverlayDispatch<void(EDInfoOutlineEditorCellPtr)>(
      *this, NS_SELECTOR("startDragWithCell:"), [this](EDInfoOutlineEditorCellPtr row) { beginDragWithCell(row); },
      cell);
}

void EDInfoOutlineEditorViewController::updateDropTargetWithTranslation(CGPoint translation) {
  NSOverlayDispatch<void(CGPoint)>(
      *this, NS_SELECTOR("updateDropTargetWithTranslation:"),
      [this](CGPoint moved) { moveDropTargetWithTranslation(moved); }, translation);
}

void EDInfoOutlineEditorViewController::beginDragWithCell(const EDInfoOutlineEditorCellPtr &cell) {
  const UITableViewPtr &table = tableView();
  const auto path = table->indexPathForCell(cell);
  if (!path || path->row() >= NSInteger(m_topics.size())) return;
  m_draggedCellFrame = cell->frame();
  m_draggedCellOffsetId = int(path->row());
  m_initialTableViewContentOffset = table->contentOffset();
  if (m_draggedCellImageView) m_draggedCellImageView->removeFromSuperview();

  // Children off screen are drawn from a row off the table, so the picture holds the whole block.
  // A block of several rows is drawn row by row into the one picture, as the row pictures stacked
  // would be: a picture of each row first would hold the block twice over. One off-table row
  // serves each child in turn, drawn before it takes the next: a fresh row for each would be
  // made and laid out from nothing, hundreds of times for a long block.
  const auto children = indexPathsForChildrenOfCellAtIndexPath(*path);
  m_draggedCellChildrenCount = int(children.size());
  UIImagePtr picture;
  if (children.empty()) {
    picture = horizontallyStackedImageFromImages({cell->screenshotWithGrabberHidden(false)});
  } else {
    CGSize size = cell->bounds().size;
    size.width = std::max(size.width, view()->bounds().size.width);
    for (const auto &child : children)
      size.height += heightForRowAtIndexPath(nullptr, child).value_or(EDInfoOutlineEditorCell::kEmptyHeight);
    UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
    const CGContextRef context = UIGraphicsGetCurrentContext();
    const auto draw = [&context](const EDInfoOutlineEditorCellPtr &row, bool grabberHidden) {
      CGContextSaveGState(context);
      row->renderScreenshotWithGrabberHidden(grabberHidden, context);
      CGContextRestoreGState(context);
      CGContextTranslateCTM(context, 0, row->bounds().size.height);
    };
    draw(cell, false);
    EDInfoOutlineEditorCellPtr row;
    for (const auto &child : children) {
      row = rowCell(nullptr, child, row);
      row->setLightened(false);
      row->layoutIfNeeded();
      draw(row, true);
    }
    picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
  }
  m_draggedCellImageView = std::make_shared<UIImageView>(picture);
  const auto layer = m_draggedCellImageView->layer();
  layer->setShadowColor(UIColor::blackColor()->CGColor());
  layer->setShadowOffset(CGSizeZero);
  layer->setShadowOpacity(0.7f);
  layer->setShadowRadius(8);
  layer->setOpacity(0.7f);

  setDraggedBlockLightened(true);

  m_dropTargetView = std::make_shared<UIView>(CGRectMake(0, 0, m_draggedCellFrame.size.width, 3));
  m_dropTargetView->setBackgroundColor(UIColor::blackColor()->colorWithAlphaComponent(0.9));

  updateDragWithTranslation(CGPointZero);
  table->addSubview(m_dropTargetView);
  view()->insertSubviewAboveSubview(m_draggedCellImageView, table);
  resignFirstResponders();
}

CGFloat EDInfoOutlineEditorViewController::yOffsetOfDraggedCellWithTranslation(CGPoint translation) {
  return translation.y + m_draggedCellFrame.origin.y +
         (tableView()->contentOffset().y - m_initialTableViewContentOffset.y);
}

CGFloat EDInfoOutlineEditorViewController::distanceFromEdgeWithTranslation(CGPoint translation) {
  const UITableViewPtr &table = tableView();
  const CGPoint centre = view()->convertPointFromView(
      CGPointMake(0, yOffsetOfDraggedCellWithTranslation(translation) + m_draggedCellFrame.size.height / 2), table);
  const CGRect frame = table->UIView::frame();
  if (centre.y < frame.size.height / 2) {
    const CGFloat r = centre.y - CGRectGetMinY(frame);
    return r <= 0 ? -1 : -r;
  }
  const CGFloat r = CGRectGetMaxY(frame) - centre.y;
  return r <= 0 ? 1 : r;
}

void EDInfoOutlineEditorViewController::updateDragWithTranslation(CGPoint translation) {
  if (m_draggedCellImageView) {
    const CGPoint origin = view()->convertPointFromView(
        CGPointMake(0, yOffsetOfDraggedCellWithTranslation(translation)), tableView());
    CGRect frame = m_draggedCellImageView->frame();
    frame.origin = origin;
    m_draggedCellImageView->setFrame(frame);
  }
  updateDropTargetWithTranslation(translation);
  if (std::abs(distanceFromEdgeWithTranslation(translation)) < kAutoScrollZone) {
    if (!m_autoScrollTimer) {
      const std::weak_ptr<EDInfoOutlineEditorViewController> weak = self();
      m_autoScrollTimer = CADisplayLink::displayLinkWithTargetSelector([weak](const CADisplayLinkPtr &link) {
        if (const auto me = weak.lock()) me->autoScrollTimerTick(link);
      });
      m_autoScrollTimer->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    }
  } else {
    stopAutoScrollTimer();
  }
}

void EDInfoOutlineEditorViewController::moveDropTargetWithTranslation(CGPoint translation) {
  const UITableViewPtr &table = tableView();
  const CGFloat y = yOffsetOfDraggedCellWithTranslation(translation);
  const auto probe = table->indexPathForRowAtPoint(CGPointMake(1, y + m_draggedCellFrame.size.height - 1));
  const int count = int(m_topics.size());
  if (probe)
    m_dropOffsetId = int(probe->row());
  else
    m_dropOffsetId = translation.y < 0 ? 0 : count;
  // Inside the block or directly after it the block would land where it is.
  if (m_dropOffsetId >= m_draggedCellOffsetId && m_dropOffsetId <= m_draggedCellOffsetId + m_draggedCellChildrenCount + 1)
    m_dropOffsetId = -1;
  if (!m_dropTargetView) return;
  m_dropTargetView->setHidden(m_dropOffsetId == -1);
  if (m_dropOffsetId == -1) return;
  CGRect frame = m_dropTargetView->frame();
  frame.origin.y = m_dropOffsetId == count
                       ? table->contentSize().height
                       : table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(m_dropOffsetId, 0)).origin.y;
  m_dropTargetView->setFrame(frame);
}

void EDInfoOutlineEditorViewController::autoScrollTimerTick(const CADisplayLinkPtr &) {
  if (!m_dragGestureRecognizer) return;
  const UITableViewPtr &table = tableView();
  const CGPoint translation = m_dragGestureRecognizer->translationInView(table);
  const CGFloat d = distanceFromEdgeWithTranslation(translation);
  const CGFloat scale = UIScreen::mainScreen()->scale();
  // Up to kAutoScrollStep a frame right at the edge, less further in, in whole device pixels.
  CGFloat step = std::ceil((kAutoScrollZone - std::abs(d)) / kAutoScrollZone * kAutoScrollStep * scale) / scale;
  if (d < 0) step = -step;
  CGFloat y = table->contentOffset().y;
  const CGFloat bottom = table->contentSize().height - table->bounds().size.height + kVerticalInset;
  // At either end the link stops but stays, so scrolling starts again only once the block has
  // left the zone and come back.
  if (step < 0 && y + step <= -kVerticalInset) {
    y = -kVerticalInset;
    if (m_autoScrollTimer) m_autoScrollTimer->invalidate();
  } else if (step > 0 && y + step >= bottom) {
    y = std::max(-kVerticalInset, bottom);
    if (m_autoScrollTimer) m_autoScrollTimer->invalidate();
  } else {
    y += step;
  }
  table->setContentOffsetAnimated(CGPointMake(table->contentOffset().x, y), false);
  updateDropTargetWithTranslation(translation);
}

void EDInfoOutlineEditorViewController::completeDragWithTranslation(CGPoint translation) {
  updateDropTargetWithTranslation(translation);
  if (m_draggedCellImageView) m_draggedCellImageView->removeFromSuperview();
  m_draggedCellImageView.reset();
  if (m_dropTargetView) m_dropTargetView->removeFromSuperview();
  m_dropTargetView.reset();
  if (m_draggedCellOffsetId != -1) setDraggedBlockLightened(false);
  if (m_dropOffsetId != -1 && m_draggedCellOffsetId != -1) {
    const auto from = std::ptrdiff_t(m_draggedCellOffsetId);
    const auto size = std::ptrdiff_t(m_draggedCellChildrenCount) + 1;
    const auto to = std::ptrdiff_t(m_dropOffsetId);
    commitChanges([&] {
      const std::vector<LMRListTopicPtr> block(m_topics.begin() + from, m_topics.begin() + from + size);
      m_topics.insert(m_topics.begin() + to, block.begin(), block.end());
      const std::ptrdiff_t old = to > from ? from : from + size;
      m_topics.erase(m_topics.begin() + old, m_topics.begin() + old + size);
      m_draggedCellOffsetId = -1;
      m_draggedCellChildrenCount = 0;
    });
  }
  resetDragState();
  stopAutoScrollTimer();
  setInterferingElementsToEnabled(true);
}

UIImagePtr EDInfoOutlineEditorViewController::horizontallyStackedImageFromImages(const std::vector<UIImagePtr> &images) {
  CGSize size = CGSizeZero;
  CGFloat scale = 1;
  bool any = false;
  for (const auto &image : images) {
    if (!image) continue;
    size.width = std::max(size.width, image->size().width);
    size.height += image->size().height;
    scale = std::max(scale, image->scale());
    any = true;
  }
  if (!any) return nullptr;
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  CGFloat y = 0;
  for (const auto &image : images) {
    if (!image) continue;
    image->drawAtPoint(CGPointMake(0, y));
    y += image->size().height;
  }
  UIImagePtr stacked = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return stacked;
}

void EDInfoOutlineEditorViewController::setInterferingElementsToEnabled(bool enabled) {
  if (const auto navigation = navigationController()) {
    navigation->navigationBar()->setUserInteractionEnabled(enabled);
    navigation->toolbar()->setUserInteractionEnabled(enabled);
  }
  if (const auto tabs = tabBarController()) tabs->tabBar()->setUserInteractionEnabled(enabled);
  tableView()->setScrollsToTop(enabled);
}
