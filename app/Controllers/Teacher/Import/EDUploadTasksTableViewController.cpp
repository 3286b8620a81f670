#include "Controllers/Teacher/Import/EDUploadTasksTableViewController.h"

#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Categories/UIView+EDAdditions.h"

#include "Foundation/NSByteCountFormatter.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

#include <cmath>

namespace {
const QString kEDUploadTasksCancelAll = QStringLiteral("didTapCancelAll");

QString EDUploadTasks_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

void EDUploadTasks_sizeToFitAt(const UILabelPtr &label, CGFloat x, CGFloat y) {
  label->sizeToFit();
  label->setFrame(CGRectIntegral(CGRectMake(x, y, label->frame().size.width, label->frame().size.height)));
}
} // namespace

// The cell.

EDUploadTasksCell::~EDUploadTasksCell() = default;

QString EDUploadTasksCell::uploadStringTotalBytes(double sent, long long total) {
  static const char *const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = sent;
  int unit = 0;
  while (value > 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  const QString written = NSByteCountFormatter::stringFromByteCountCountStyle(total, NSByteCountFormatterCountStyleFile);
  return QStringLiteral("%1 %2 of %3")
      .arg(value, 4, 'f', 2)
      .arg(EDUploadTasks_text(units[unit]))
      .arg(written, 4);
}

const UIImageViewPtr &EDUploadTasksCell::uploadImageView() {
  if (!m_uploadImageView) {
    m_uploadImageView = std::make_shared<UIImageView>(CGRectMake(0, 0, 65, 65));
    m_uploadImageView->layer()->setBorderWidth(ED::onePixelForMainScreen());
    m_uploadImageView->layer()->setBorderColor(UIColor::lightGrayColor()->CGColor());
    contentView()->addSubview(m_uploadImageView);
  }
  return m_uploadImageView;
}

const UILabelPtr &EDUploadTasksCell::uploadTitle() {
  if (!m_uploadTitle) {
    m_uploadTitle = std::make_shared<UILabel>();
    m_uploadTitle->setFont(UIFont::systemFontOfSize(16));
    contentView()->addSubview(m_uploadTitle);
  }
  return m_uploadTitle;
}

const UILabelPtr &EDUploadTasksCell::uploadAuthor() {
  if (!m_uploadAuthor) {
    m_uploadAuthor = std::make_shared<UILabel>();
    m_uploadAuthor->setFont(UIFont::systemFontOfSize(14));
    m_uploadAuthor->setTextColor(LMR::colorWithHexValue(0x676666));
    contentView()->addSubview(m_uploadAuthor);
  }
  return m_uploadAuthor;
}

const UILabelPtr &EDUploadTasksCell::progressLabel() {
  if (!m_progressLabel) {
    m_progressLabel = std::make_shared<UILabel>();
    m_progressLabel->setFont(UIFont::systemFontOfSize(12));
    m_progressLabel->setTextColor(LMR::colorWithHexValue(0x676666));
    m_progressLabel->setText(EDUploadTasks_text("Processing..."));
    contentView()->addSubview(m_progressLabel);
  }
  return m_progressLabel;
}

const EDRadialProgressPtr &EDUploadTasksCell::cancelButton() {
  if (!m_cancelButton) {
    m_cancelButton = EDRadialProgress::progressWithFrame(CGRectMake(-10, -10, 49, 50));
    m_cancelButton->setDelegate(std::static_pointer_cast<EDUploadTasksCell>(shared_from_this()));
    m_cancelButton->setStoppable(true);
    m_cancelButton->setContentEdgeInsets(UIEdgeInsetsMake(-10, -10, -10, -10));
    contentView()->addSubview(m_cancelButton);
  }
  return m_cancelButton;
}

const UIButtonPtr &EDUploadTasksCell::clearButton() {
  if (!m_clearButton) {
    m_clearButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_clearButton->setImageForState(UIImage::imageNamed(QStringLiteral("circle_checkmark")), UIControlStateNormal);
    contentView()->addSubview(m_clearButton);
  }
  return m_clearButton;
}

void EDUploadTasksCell::setUploadTask(const LMRUploadTaskPtr &task) {
  if (m_uploadTask && m_uploadTask != task) removeObserverForTask(m_uploadTask);
  m_uploadTask = task;
  m_observing = bool(task);
  m_seenSent = 0;
  setNeedsLayout();
}

void EDUploadTasksCell::removeObserverForTask(const LMRUploadTaskPtr &task) {
  if (task && task == m_uploadTask) m_observing = false;
}

void EDUploadTasksCell::refreshFromTask() {
  if (!m_observing || !m_uploadTask) return;
  const long long sent = m_uploadTask->totalBytesSent();
  if (sent == m_seenSent) return;
  m_seenSent = sent;
  totalBytesSentDidChange(sent);
}

void EDUploadTasksCell::totalBytesSentDidChange(long long sent) {
  if (m_isTaskCanceled || !m_uploadTask) return;
  const float p = m_uploadTask->percentComplete() / 100.0f;
  cancelButton()->setProgress(p);
  if (p != 1.0f) {
    progressLabel()->setText(uploadStringTotalBytes(double(sent), m_uploadTask->totalBytesExpectedToSend()));
    m_uploadComplete = false;
  } else {
    progressLabel()->setText(EDUploadTasks_text("Processing upload..."));
    m_uploadComplete = true;
    setNeedsLayout();
  }
  progressLabel()->sizeToFit();
}

void EDUploadTasksCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGSize size = bounds().size;
  const CGFloat middle = size.height / 2;
  uploadImageView()->setFrame(CGRectIntegral(CGRectMake(15, middle - 65.0 / 2, 65, 65)));
  const CGRect cancel = cancelButton()->frame();
  cancelButton()->setFrame(
      CGRectIntegral(CGRectMake(size.width - cancel.size.width, middle - cancel.size.height / 2, cancel.size.width,
                                cancel.size.height)));
  clearButton()->setFrame(CGRectIntegral(CGRectMake(size.width - 23 - 10, middle - 23.0 / 2, 23, 23)));
  const CGFloat x = CGRectGetMaxX(uploadImageView()->frame()) + 10;
  const CGFloat width = cancelButton()->frame().origin.x - CGRectGetMaxX(uploadImageView()->frame());
  uploadTitle()->sizeToFit();
  uploadTitle()->setFrame(CGRectIntegral(CGRectMake(x, 10, width, uploadTitle()->frame().size.height)));
  EDUploadTasks_sizeToFitAt(uploadAuthor(), x, CGRectGetMaxY(uploadTitle()->frame()) + 3);
  EDUploadTasks_sizeToFitAt(progressLabel(), x, CGRectGetMaxY(uploadAuthor()->frame()) + 3);
  handleTaskState();
}

void EDUploadTasksCell::handleTaskState() {
  if (m_isTaskCanceled) {
    cancelButton()->setHidden(true);
    clearButton()->setHidden(true);
    progressLabel()->setText(EDUploadTasks_text("Canceled"));
    progressLabel()->sizeToFit();
  } else if (m_uploadComplete || (m_uploadTask && m_uploadTask->isUploadComplete())) {
    cancelButton()->setHidden(true);
    clearButton()->setHidden(false);
    progressLabel()->setText(EDUploadTasks_text("Uploaded"));
    progressLabel()->sizeToFit();
  } else {
    cancelButton()->setHidden(false);
    clearButton()->setHidden(true);
  }
}

void EDUploadTasksCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  uploadImageView()->setImage(nullptr);
  if (m_uploadTask) removeObserverForTask(m_uploadTask);
  m_uploadTask.reset();
  m_isTaskCanceled = false;
  m_uploadComplete = false;
  m_seenSent = 0;
  cancelButton()->setProgress(0);
  progressLabel()->setText(EDUploadTasks_text("Processing..."));
}

void EDUploadTasksCell::didTapCancelButton(EDRadialProgress *) {
  if (const auto listener = delegate()) listener->didTapCancelButton(this);
}

// The list.

EDUploadTasksTableViewController::~EDUploadTasksTableViewController() { stopFollowing(); }

const UIViewPtr &EDUploadTasksTableViewController::footerView() {
  if (!m_footerView) {
    const auto application = UIApplication::sharedApplication();
    const bool landscape = application && UIInterfaceOrientationIsLandscape(application->statusBarOrientation());
    const CGSize table = tableView()->UIView::frame().size;
    const CGRect frame = CGRectMake(20, 0, landscape ? table.height : table.width, 55);
    m_footerView = std::make_shared<UIView>(frame);
    cancelAllButton()->setFrame(frame);
    m_footerView->addSubview(cancelAllButton());
  }
  return m_footerView;
}

const UIButtonPtr &EDUploadTasksTableViewController::cancelAllButton() {
  if (!m_cancelAllButton) {
    m_cancelAllButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_cancelAllButton->setTitleForState(EDUploadTasks_text("Cancel All Uploads"), UIControlStateNormal);
    m_cancelAllButton->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
    m_cancelAllButton->addTargetActionForControlEvents(
        std::static_pointer_cast<UIActionTarget>(shared_from_this()), kEDUploadTasksCancelAll,
        UIControlEventTouchUpInside);
  }
  return m_cancelAllButton;
}

void EDUploadTasksTableViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  tableView()->registerClassForCellReuseIdentifier<EDUploadTasksCell>(kCellIdentifier);
  navigationItem()->setTitle(EDUploadTasks_text("Uploads"));
  tableView()->setTableFooterView(footerView());
}

void EDUploadTasksTableViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  m_manager = LMRUploadManager::sharedInstance();
  tableView()->reloadData();
  startFollowing();
}

void EDUploadTasksTableViewController::viewDidDisappear(bool animated) {
  UITableViewController::viewDidDisappear(animated);
  stopFollowing();
}

void EDUploadTasksTableViewController::startFollowing() {
  if (m_link) return;
  const std::weak_ptr<EDUploadTasksTableViewController> weak =
      std::static_pointer_cast<EDUploadTasksTableViewController>(shared_from_this());
  m_link = CADisplayLink::displayLinkWithTargetSelector([weak](const CADisplayLinkPtr &) {
    const auto self = weak.lock();
    if (!self || !self->isViewLoaded()) return;
    for (const auto &cell : self->tableView()->visibleCells())
      if (const auto row = std::dynamic_pointer_cast<EDUploadTasksCell>(cell)) row->refreshFromTask();
  });
  m_link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

void EDUploadTasksTableViewController::stopFollowing() {
  if (m_link) m_link->invalidate();
  m_link.reset();
}

NSInteger EDUploadTasksTableViewController::numberOfSectionsInTableView(const UITableViewPtr &) { return 1; }

NSInteger EDUploadTasksTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_manager ? NSInteger(m_manager->allQueuedUploadsEver().size()) : 0;
}

std::optional<CGFloat> EDUploadTasksTableViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                                const NSIndexPath &) {
  return kRowHeight;
}

UITableViewCellPtr EDUploadTasksTableViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                           const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDUploadTasksCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath));
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  cell->setDelegate(std::static_pointer_cast<EDUploadTasksCellDelegate>(
      std::static_pointer_cast<EDUploadTasksTableViewController>(shared_from_this())));
  const auto tasks = m_manager ? m_manager->allQueuedUploadsEver() : QList<LMRUploadTaskPtr>();
  const auto task = tasks.value(indexPath.row());
  const auto request = task ? task->uploadRequest() : nullptr;
  const auto metadata = request ? request->preUploadMetadata() : nullptr;
  cell->uploadTitle()->setText(metadata ? metadata->name() : QString());
  cell->uploadAuthor()->setText(metadata ? metadata->author() : QString());
  cell->uploadImageView()->setImage(metadata ? metadata->image() : nullptr);
  cell->setUploadTask(task);
  return cell;
}

void EDUploadTasksTableViewController::didTapCancelButton(EDUploadTasksCell *cell) {
  std::optional<NSIndexPath> row;
  for (const auto &shown : tableView()->visibleCells())
    if (shown.get() == cell) row = tableView()->indexPathForCell(shown);
  if (!row || !m_manager) return;
  if (const auto task = m_manager->allQueuedUploadsEver().value(row->row())) task->cancel();
  cell->setIsTaskCanceled(true);
  cell->setNeedsLayout();
  if (const auto listener = delegate()) listener->didCancelUpload();
}

void EDUploadTasksTableViewController::didTapCancelAll() {
  if (m_manager) m_manager->resetUploadManager();
  tableView()->reloadData();
  if (const auto listener = delegate()) listener->didCancelAllUploads();
}

bool EDUploadTasksTableViewController::performActionWithSenderForEvent(const QString &action,
                                                                      const UIActionTargetPtr &sender,
                                                                      const std::shared_ptr<UIEvent> &event) {
  if (action != kEDUploadTasksCancelAll)
    return UITableViewController::performActionWithSenderForEvent(action, sender, event);
  didTapCancelAll();
  return true;
}
