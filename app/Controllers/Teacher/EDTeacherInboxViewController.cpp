#include "Controllers/Teacher/EDTeacherInboxViewController.h"

#include "Controllers/Teacher/EDChooseInstructorViewController.h"
#include "Controllers/Teacher/EDCourseNameAndTypeChooserViewController.h"
#include "Controllers/Teacher/EDDashboardGeometry.h"
#include "Controllers/Teacher/EDDashboardRows.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRAlert.h"
#include "Teacher/LMRAlertData.h"
#include "Teacher/LMRAlertSender.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherService.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIRefreshControl.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace {
const QString kAlertCellIdentifier = QStringLiteral("alertCell");
const QString kListCover = QStringLiteral("defaultCourseCoverList");

enum : NSUInteger { kCopy = 0, kContributor = 1, kTransferOffer = 2, kCompleted = 3, kDeclined = 4, kInProgress = 5,
                    kFailed = 6 };

// Shared by all rows: the label that measures texts and the relative date formatter.
UILabelPtr EDInboxAlertCell_sizingLabel() {
  static const UILabelPtr label = [] {
    auto l = std::make_shared<UILabel>();
    l->setFont(UIFont::systemFontOfSize(16));
    return l;
  }();
  return label;
}

NSDateFormatterPtr EDInboxAlertCell_dateFormatter() {
  static const NSDateFormatterPtr formatter = [] {
    auto f = std::make_shared<NSDateFormatter>();
    f->setDateStyle(NSDateFormatterShortStyle);
    f->setTimeStyle(NSDateFormatterShortStyle);
    f->setDoesRelativeDateFormatting(true);
    return f;
  }();
  return formatter;
}

std::shared_ptr<LMRTeacher> EDInbox_teacher() {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  return data ? data->teacher() : nullptr;
}

UIButtonPtr EDInbox_button(NSTextAlignment alignment) {
  auto button = EDThemeNotebook::sharedTheme()->keyColorButton();
  button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  button->setContentHorizontalAlignment(alignment == NSTextAlignmentRight ? UIControlContentHorizontalAlignmentRight
                                                                          : UIControlContentHorizontalAlignmentLeft);
  return button;
}
} // namespace

// MARK: - Row

std::shared_ptr<EDInboxAlertCell> EDInboxAlertCell::make(const QString &reuseIdentifier) {
  auto cell = std::make_shared<EDInboxAlertCell>(UITableViewCellStyleDefault, reuseIdentifier);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  cell->m_actionLabel = std::make_shared<UILabel>();
  cell->m_actionLabel->setNumberOfLines(2);
  cell->m_actionLabel->setFont(UIFont::boldSystemFontOfSize(15));
  cell->m_dateLabel = std::make_shared<UILabel>();
  cell->m_dateLabel->setFont(UIFont::systemFontOfSize(12));
  cell->m_dateLabel->setTextColor(ED::dashboardColor(0x666666));
  cell->m_courseInfoContainerView = std::make_shared<UIView>(CGRectZero);
  cell->m_courseImage = std::make_shared<UIImageView>(UIImage::imageNamed(kListCover));
  cell->m_courseTitle = std::make_shared<UILabel>();
  cell->m_courseTitle->setFont(UIFont::systemFontOfSize(13));
  cell->m_institutionTitle = std::make_shared<UILabel>();
  cell->m_institutionTitle->setFont(UIFont::systemFontOfSize(13));
  cell->m_institutionTitle->setTextColor(ED::dashboardColor(0x666666));
  cell->m_acceptButton = EDInbox_button(NSTextAlignmentRight);
  cell->m_declineButton = EDInbox_button(NSTextAlignmentLeft);
  cell->m_declineButton->setTitleForState(NSLocalizedString(QStringLiteral("Decline")), UIControlStateNormal);
  cell->addSubview(cell->m_actionLabel);
  cell->addSubview(cell->m_dateLabel);
  cell->addSubview(cell->m_courseInfoContainerView);
  for (const UIViewPtr &view : std::initializer_list<UIViewPtr>{cell->m_courseImage, cell->m_courseTitle,
                                                                cell->m_institutionTitle, cell->m_acceptButton,
                                                                cell->m_declineButton})
    cell->m_courseInfoContainerView->addSubview(view);
  for (const auto &button : {cell->m_acceptButton, cell->m_declineButton})
    button->addTargetActionForControlEvents(cell, QStringLiteral("didTapActionButton:"),
                                            &EDInboxAlertCell::didTapActionButton, UIControlEventTouchUpInside);
  return cell;
}

std::shared_ptr<NSAttributedString> EDInboxAlertCell::actionText(const std::shared_ptr<LMRAlert> &alert) {
  if (!alert) return nullptr;
  const auto sender = alert->sender();
  const QString name = sender ? EDUtil::localizedDisplayNameWithFirstName(sender->firstName(), sender->lastName(),
                                                                          sender->salutation())
                              : QString();
  QString text;
  switch (alert->alertType()) {
  case kCopy: text = NSLocalizedString(QStringLiteral("%@ sent you a copy of a course.")); break;
  case kContributor: text = NSLocalizedString(QStringLiteral("%@ invited you to contribute.")); break;
  case kTransferOffer: text = NSLocalizedString(QStringLiteral("%@ transferred a course to you.")); break;
  case kCompleted: text = NSLocalizedString(QStringLiteral("Course transfer is complete.")); break;
  case kDeclined: text = NSLocalizedString(QStringLiteral("Your course transfer offer was declined.")); break;
  case kInProgress: text = NSLocalizedString(QStringLiteral("Course transfer in progress.")); break;
  case kFailed: text = NSLocalizedString(QStringLiteral("Course transfer failed.")); break;
  default: return nullptr;
  }
  const qsizetype at = text.indexOf(QStringLiteral("%@"));
  // The name goes in as text: a "%" in it stays as it is.
  if (at >= 0) text.replace(at, 2, name);
  auto attributed = std::make_shared<NSMutableAttributedString>(
      text, QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(15))}});
  if (at >= 0 && !name.isEmpty())
    attributed->addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16)),
                             NSMakeRange(NSUInteger(at), NSUInteger(name.size())));
  return attributed;
}

CGFloat EDInboxAlertCell::heightForData(const std::shared_ptr<LMRAlert> &alert, CGFloat cellWidth) {
  const auto label = EDInboxAlertCell_sizingLabel();
  label->setAttributedText(actionText(alert));
  label->setNumberOfLines(1);
  const CGFloat one = label->sizeThatFits(CGSizeMake(cellWidth, CGFLOAT_MAX)).height;
  label->setNumberOfLines(2);
  const CGFloat two = label->sizeThatFits(CGSizeMake(cellWidth, CGFLOAT_MAX)).height;
  label->setAttributedText(nullptr);
  label->setText(QString());
  return kBaseHeight + (two - one);
}

void EDInboxAlertCell::setTeacherAlert(const std::shared_ptr<LMRAlert> &alert) {
  m_teacherAlert = alert;
  m_actionLabel->setAttributedText(actionText(alert));
  m_actionLabel->sizeToFit();
  const auto date = alert ? alert->alertCreateDate() : std::nullopt;
  m_dateLabel->setText(date ? EDInboxAlertCell_dateFormatter()->stringFromDate(*date) : QString());
  m_dateLabel->sizeToFit();
  const auto data = alert ? alert->data() : nullptr;
  const auto course = data ? data->course() : nullptr;
  const QString url = course ? course->imageUrl() : QString();
  if (LMR::isEmptyString(url)) {
    m_courseImage->setImage(UIImage::imageNamed(kListCover));
  } else {
    const std::weak_ptr<EDInboxAlertCell> weak = std::static_pointer_cast<EDInboxAlertCell>(shared_from_this());
    LMRImageUtils::imageForURL(url, CGSizeMake(36, 36), [weak, alert](const UIImagePtr &image) {
      dispatch_async(dispatch_get_main_queue(), [weak, alert, image] {
        const auto cell = weak.lock();
        // A row that shows another alert by now keeps its picture.
        if (!cell || cell->m_teacherAlert != alert) return;
        cell->m_courseImage->setImage(image ? image : UIImage::imageNamed(kListCover));
        cell->setNeedsLayout();
      });
    });
  }
  m_courseTitle->setText(course ? course->longName() : QString());
  m_institutionTitle->setText(course ? course->institutionName() : QString());
  setNeedsLayout();
}

void EDInboxAlertCell::didTapActionButton(const std::shared_ptr<UIButton> &sender) {
  const auto delegate = m_delegate.lock();
  if (!delegate) return;
  if (sender == m_acceptButton)
    delegate->didAcceptAlert(m_teacherAlert);
  else if (sender == m_declineButton)
    delegate->didDeclineAlert(m_teacherAlert);
}

void EDInboxAlertCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGFloat w = bounds().size.width;
  CGRect box = CGRectMake(15, 10, w - 30, kBaseHeight);
  const auto take = [&box](CGFloat height) {
    const CGRect slice = CGRectMake(box.origin.x, box.origin.y, box.size.width, height);
    box.origin.y += height;
    box.size.height -= height;
    return slice;
  };
  const CGSize offer = CGSizeMake(w - 30, CGFLOAT_MAX);
  m_actionLabel->setFrame(take(m_actionLabel->sizeThatFits(offer).height + 4));
  m_dateLabel->setFrame(take(m_dateLabel->sizeThatFits(offer).height + 4));
  m_courseInfoContainerView->setFrame(box);

  const CGRect container = m_courseInfoContainerView->bounds();
  m_courseImage->setFrame(CGRectMake(0, container.origin.y + 2, 36, 36));
  const CGFloat textX = 36 + 8, textWidth = container.size.width - 36 - 8;
  const CGFloat titleHeight = m_courseTitle->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX)).height;
  m_courseTitle->setFrame(CGRectMake(textX, 0, textWidth, titleHeight));
  const CGFloat institutionHeight = m_institutionTitle->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX)).height;
  m_institutionTitle->setFrame(CGRectMake(textX, titleHeight, textWidth, institutionHeight));
  verticallyCenterTitleAndInstitution();

  const CGFloat rowY = std::max(CGRectGetMaxY(m_courseImage->frame()), CGRectGetMaxY(m_institutionTitle->frame()));
  const NSUInteger kind = m_teacherAlert ? m_teacherAlert->alertType() : 7;
  if (kind == kCompleted || kind == kDeclined || kind == kFailed) {
    m_acceptButton->setTitleForState(NSLocalizedString(QStringLiteral("Dismiss")), UIControlStateNormal);
    m_acceptButton->setHidden(false);
    m_declineButton->setHidden(true);
    m_acceptButton->setFrame(CGRectMake(0, rowY, std::round(w - 30), 36));
  } else if (kind == kInProgress) {
    m_acceptButton->setHidden(true);
    m_declineButton->setHidden(true);
  } else {
    m_acceptButton->setTitleForState(NSLocalizedString(QStringLiteral("Accept")), UIControlStateNormal);
    m_acceptButton->setHidden(false);
    m_declineButton->setHidden(false);
    // The two buttons meet at the cell's centre line (the container starts 15 points in).
    const CGFloat split = w / 2 - 15;
    const CGFloat declineWidth = m_declineButton->sizeThatFits(CGSizeMake(CGFLOAT_MAX, 36)).width + 30;
    const CGFloat acceptWidth = m_acceptButton->sizeThatFits(CGSizeMake(CGFLOAT_MAX, 36)).width + 30;
    m_declineButton->setFrame(ED::dashboardWholePoints(CGRectMake(split, rowY, declineWidth, 36)));
    m_acceptButton->setFrame(ED::dashboardWholePoints(CGRectMake(split - acceptWidth, rowY, acceptWidth, 36)));
  }
}

void EDInboxAlertCell::verticallyCenterTitleAndInstitution() {
  for (const auto &label : {m_courseTitle, m_institutionTitle}) {
    CGRect frame = label->frame();
    frame.origin.y += 4;
    label->setFrame(frame);
  }
}

void EDInboxAlertCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  for (const auto &label : {m_actionLabel, m_dateLabel, m_courseTitle, m_institutionTitle}) {
    label->setAttributedText(nullptr);
    label->setText(QString());
  }
  if (const auto standard = imageView()) standard->setImage(nullptr);
  m_courseImage->setImage(UIImage::imageNamed(kListCover));
  m_teacherAlert.reset();
}

// MARK: - Table

EDTeacherInboxAlertTableViewController::EDTeacherInboxAlertTableViewController()
    : UITableViewController(UITableViewStylePlain), m_teacherService(std::make_shared<LMRTeacherService>()) {
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

EDTeacherInboxAlertTableViewController::~EDTeacherInboxAlertTableViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

QList<std::shared_ptr<LMRAlert>> EDTeacherInboxAlertTableViewController::currentAlerts() {
  const auto teacher = EDInbox_teacher();
  return teacher ? teacher->alerts() : QList<std::shared_ptr<LMRAlert>>();
}

const EDLabelPtr &EDTeacherInboxAlertTableViewController::noAlertsView() {
  if (!m_noAlertsView) {
    m_noAlertsView = std::make_shared<EDLabel>();
    m_noAlertsView->setText(NSLocalizedString(QStringLiteral("Nothing in Inbox")));
    m_noAlertsView->setTextColor(UIColor::grayColor());
    m_noAlertsView->setFont(UIFont::systemFontOfSize(18));
    m_noAlertsView->setTextAlignment(NSTextAlignmentCenter);
    m_noAlertsView->setEdgeInsets(UIEdgeInsetsMake(0, 5, 0, 5));
  }
  return m_noAlertsView;
}

void EDTeacherInboxAlertTableViewController::reloadAlerts() {
  const std::weak_ptr<EDTeacherInboxAlertTableViewController> weak =
      std::static_pointer_cast<EDTeacherInboxAlertTableViewController>(shared_from_this());
  m_teacherService->fetchAndSetCurrentTeacherWithHandler([weak](const auto &, const auto &) {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (const auto me = weak.lock())
        if (const auto control = me->refreshControl()) control->endRefreshing();
    });
  });
}

void EDTeacherInboxAlertTableViewController::teacherDidChange() {
  const std::weak_ptr<EDTeacherInboxAlertTableViewController> weak =
      std::static_pointer_cast<EDTeacherInboxAlertTableViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto me = weak.lock()) me->removeAlertAndUpdateTable();
  });
}

void EDTeacherInboxAlertTableViewController::removeAlertAndUpdateTable() {
  if (!isViewLoaded()) return;
  const auto current = currentAlerts();
  const auto table = tableView();
  if (current.size() < m_oldAlerts.size() && m_showing) {
    // The rows to delete come from the list the row count came from: old rows whose alert is gone.
    QSet<QString> kept;
    for (const auto &alert : current)
      if (alert->alertType() != kInProgress) kept.insert(alert->uniqueKey());
    std::vector<NSIndexPath> gone;
    for (qsizetype row = 0; row < m_oldAlerts.size(); ++row)
      if (!kept.contains(m_oldAlerts.at(row)->uniqueKey())) gone.push_back(NSIndexPath::indexPathForRow(row, 0));
    // An in-progress alert still listed counts as gone above; the counts must then agree, or the
    // table reloads instead.
    if (qsizetype(m_oldAlerts.size() - gone.size()) == current.size()) {
      table->beginUpdates();
      table->deleteRowsAtIndexPathsWithRowAnimation(gone, UITableViewRowAnimationAutomatic);
      table->endUpdates();
      return;
    }
  }
  const std::weak_ptr<UITableView> weakTable = table;
  dispatch_async(dispatch_get_main_queue(), [weakTable] {
    if (const auto live = weakTable.lock()) live->reloadData();
  });
}

void EDTeacherInboxAlertTableViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  const std::weak_ptr<EDTeacherInboxAlertTableViewController> weak =
      std::static_pointer_cast<EDTeacherInboxAlertTableViewController>(shared_from_this());
  LMRQXSession::registerForTeacherUpdateNotification(this, [weak](const NSNotification &) {
    if (const auto me = weak.lock()) me->teacherDidChange();
  });
  const auto table = tableView();
  table->setSeparatorInset(UIEdgeInsetsMake(0, 15, 0, 0));
  table->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, 1, 1)));
  auto refresh = std::make_shared<UIRefreshControl>();
  refresh->addTargetActionForControlEvents(std::static_pointer_cast<EDTeacherInboxAlertTableViewController>(shared_from_this()),
                                           QStringLiteral("reloadAlerts"),
                                           &EDTeacherInboxAlertTableViewController::reloadAlerts,
                                           UIControlEventValueChanged);
  setRefreshControl(refresh);
}

void EDTeacherInboxAlertTableViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  tableView()->reloadData();
}

void EDTeacherInboxAlertTableViewController::viewDidAppear(bool animated) {
  UITableViewController::viewDidAppear(animated);
  m_showing = true;
}

void EDTeacherInboxAlertTableViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  m_showing = false;
  if (const auto control = refreshControl()) control->endRefreshing();
  m_previousHeight = -1;
}

void EDTeacherInboxAlertTableViewController::viewWillLayoutSubviews() {
  UITableViewController::viewWillLayoutSubviews();
  const CGFloat height = view()->bounds().size.height;
  if (std::fabs(height - m_previousHeight) > std::numeric_limits<CGFloat>::epsilon()) {
    m_previousHeight = height;
    // Row heights are worked out again for the new height.
    tableView()->beginUpdates();
    tableView()->endUpdates();
  }
}

NSInteger EDTeacherInboxAlertTableViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  m_oldAlerts = currentAlerts();
  return NSInteger(m_oldAlerts.size());
}

UITableViewCellPtr EDTeacherInboxAlertTableViewController::cellForRowAtIndexPath(const UITableViewPtr &table,
                                                                                const NSIndexPath &path) {
  auto cell = std::dynamic_pointer_cast<EDInboxAlertCell>(table->dequeueReusableCellWithIdentifier(kAlertCellIdentifier));
  if (!cell) cell = EDInboxAlertCell::make(kAlertCellIdentifier);
  cell->setDelegate(std::static_pointer_cast<EDTeacherInboxAlertTableViewController>(shared_from_this()));
  const auto alerts = currentAlerts();
  cell->setTeacherAlert(path.row() < alerts.size() ? alerts.at(path.row()) : nullptr);
  return cell;
}

std::optional<CGFloat> EDTeacherInboxAlertTableViewController::heightForRowAtIndexPath(const UITableViewPtr &table,
                                                                                      const NSIndexPath &path) {
  const auto alerts = currentAlerts();
  return EDInboxAlertCell::heightForData(path.row() < alerts.size() ? alerts.at(path.row()) : nullptr,
                                         table->bounds().size.width - 30);
}

std::optional<CGFloat> EDTeacherInboxAlertTableViewController::heightForHeaderInSection(const UITableViewPtr &table,
                                                                                       NSInteger) {
  return currentAlerts().isEmpty() ? table->bounds().size.height : 0;
}

UIViewPtr EDTeacherInboxAlertTableViewController::viewForHeaderInSection(const UITableViewPtr &, NSInteger) {
  return noAlertsView();
}

void EDTeacherInboxAlertTableViewController::didAcceptAlert(const std::shared_ptr<LMRAlert> &alert) {
  if (!alert) return;
  const auto present = [this](const UIViewControllerPtr &form) {
    const auto delegate = m_delegate.lock();
    if (!form || !delegate) return;
    auto navigation = std::make_shared<UINavigationController>(form);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    delegate->dismissTeacherMenuAndPresentViewController(navigation);
  };
  switch (alert->alertType()) {
  case kCopy: present(EDCourseNameAndTypeChooserViewController::makeWithAlert(alert)); break;
  case kTransferOffer: present(EDChooseInstructorViewController::makeWithAlert(alert)); break;
  // The service removes the alert from the session on success; a failure leaves it, silently.
  case kContributor: m_teacherService->acceptContributorRequest(alert, [](const auto &, const auto &) {}); break;
  case kCompleted:
  case kDeclined:
  case kFailed: m_teacherService->dismissAlert(alert, [](const auto &, const auto &) {}); break;
  default: break;
  }
}

void EDTeacherInboxAlertTableViewController::didDeclineAlert(const std::shared_ptr<LMRAlert> &alert) {
  if (alert) m_teacherService->declineAlert(alert, [](const auto &, const auto &) {});
}

// MARK: - Screen

std::shared_ptr<EDTeacherInboxViewController> EDTeacherInboxViewController::make() {
  auto inbox = std::make_shared<EDTeacherInboxViewController>();
  inbox->m_inboxTableVC = std::make_shared<EDTeacherInboxAlertTableViewController>();
  inbox->m_inboxTableVC->setDelegate(std::static_pointer_cast<EDTeacherInboxAlertTableViewControllerDelegate>(inbox));
  return inbox;
}

EDTeacherInboxViewController::~EDTeacherInboxViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

QString EDTeacherInboxViewController::inboxTitle() {
  const QString inbox = NSLocalizedString(QStringLiteral("Inbox"));
  const auto teacher = EDInbox_teacher();
  if (!teacher || !teacher->valueForKey(QStringLiteral("alerts")).isValid()) return inbox;
  return QStringLiteral("%1 (%2)").arg(inbox).arg(teacher->alerts().size());
}

void EDTeacherInboxViewController::dismissTeacherMenuAndPresentViewController(const UIViewControllerPtr &controller) {
  if (const auto delegate = m_delegate.lock()) delegate->dismissTeacherMenuAndPresentViewController(controller);
}

void EDTeacherInboxViewController::forcePopoverSize() {
  setPreferredContentSize(kInboxSize);
  if (const auto popover = m_popover.lock()) popover->setPopoverContentSize(CGSizeMake(320, 334));
}

void EDTeacherInboxViewController::teacherDidChange() {
  const std::weak_ptr<EDTeacherInboxViewController> weak =
      std::static_pointer_cast<EDTeacherInboxViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto me = weak.lock()) me->navigationItem()->setTitle(inboxTitle());
  });
}

void EDTeacherInboxViewController::loadView() {
  UIViewController::loadView();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const std::weak_ptr<EDTeacherInboxViewController> weak =
      std::static_pointer_cast<EDTeacherInboxViewController>(shared_from_this());
  LMRQXSession::registerForTeacherUpdateNotification(this, [weak](const NSNotification &) {
    if (const auto me = weak.lock()) me->teacherDidChange();
  });
  addChildViewController(m_inboxTableVC);
  const auto table = m_inboxTableVC->view();
  table->setFrame(view()->bounds());
  table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(table);
  m_inboxTableVC->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
}

void EDTeacherInboxViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  navigationItem()->setTitle(inboxTitle());
  if (const auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
  forcePopoverSize();
}
