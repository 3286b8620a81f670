#include "Controllers/Search/EDReportConcernViewController.h"

#include "Model/EDEnhancedCourse.h"
#include "Shell/Tables/EDDetailCell.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

#include <cmath>

namespace {

const QString kEDReportConcern_send = QStringLiteral("send");
const QString kEDReportConcern_cancel = QStringLiteral("cancel");
const QString kEDReportConcern_close = QStringLiteral("close");
const QString kEDSelectConcern_cellID = QStringLiteral("CELL");

QString EDReportConcern_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// The grey, white-shadowed labels of the header and the result page.
UILabelPtr makeEDReportConcernLabel(bool top) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(top ? UIFont::boldSystemFontOfSize(18) : UIFont::systemFontOfSize(14));
  label->setTextColor(UIColor::colorWithWhite(0.2, 1));
  label->setShadowColor(UIColor::whiteColor());
  label->setShadowOffset(CGSizeMake(0, 1));
  if (top) {
    label->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  } else {
    label->setNumberOfLines(0);
    label->setLineBreakMode(NSLineBreakByWordWrapping);
  }
  return label;
}

} // namespace

// The reasons.

EDSelectConcernViewController::EDSelectConcernViewController(UITableViewStyle style) : UITableViewController(style) {}

QString EDSelectConcernViewController::titleForConcern(int concern) {
  switch (concern) {
  case 1: return EDReportConcern_text("Offensive Content");
  case 2: return EDReportConcern_text("Difficulty viewing/playing material");
  case 3: return EDReportConcern_text("Difficulty downloading material");
  case 4: return EDReportConcern_text("Not marked \"Explicit\" & contains explicit material");
  case 5: return EDReportConcern_text("Incorrect Category");
  case 6: return EDReportConcern_text("Incorrect Language");
  case 7: return EDReportConcern_text("Out of Date");
  case 8: return EDReportConcern_text("Remove a Course");
  case 9: return EDReportConcern_text("Other");
  default: return {};
  }
}

void EDSelectConcernViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  setTitle(EDReportConcern_text("Select a Concern"));
}

NSInteger EDSelectConcernViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return kConcernCount;
}

UITableViewCellPtr EDSelectConcernViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                        const NSIndexPath &indexPath) {
  auto cell = tableView->dequeueReusableCellWithIdentifier(kEDSelectConcern_cellID);
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kEDSelectConcern_cellID);
  const int concern = int(indexPath.row()) + 1;
  const bool selected = concern == m_selectedConcern;
  cell->textLabel()->setText(titleForConcern(concern));
  cell->textLabel()->setTextColor(selected ? UIColor::colorWithRed(56 / 255.0, 84 / 255.0, 135 / 255.0, 1)
                                           : UIColor::blackColor());
  cell->setAccessoryType(selected ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
  return cell;
}

void EDSelectConcernViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) {
  tableView->deselectRowAtIndexPathAnimated(indexPath, true);
  m_selectedConcern = int(indexPath.row()) + 1;
  if (const auto d = delegate()) d->selectConcernControllerDidSelectConcern(this, m_selectedConcern);
}

// The result page.

EDReportConcernFinishViewController::EDReportConcernFinishViewController(int status) : m_status(status) {}

QString EDReportConcernFinishViewController::titleForStatus(int status) {
  switch (status) {
  case 0: return EDReportConcern_text("REPORT_FINISH_TITLE");
  case -1: return EDReportConcern_text("REACHABILITY_ERROR_TITLE");
  case -2: return EDReportConcern_text("REPORT_ERROR_TITLE");
  default: return {};
  }
}

QString EDReportConcernFinishViewController::bodyForStatus(int status) {
  switch (status) {
  case 0: return EDReportConcern_text("REPORT_FINISH_BODY");
  case -1: return EDReportConcern_text("REACHABILITY_ERROR_BODY");
  case -2: return EDReportConcern_text("REPORT_ERROR_BODY");
  default: return {};
  }
}

void EDReportConcernFinishViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setTitle(EDReportConcern_text("Report a Concern"));
  m_closeBarItem = std::make_shared<UIBarButtonItem>(EDReportConcern_text("Close"), UIBarButtonItemStyleBordered,
                                                     std::static_pointer_cast<UIActionTarget>(shared_from_this()),
                                                     kEDReportConcern_close);
  // Only a sent report ends the form here; otherwise Back leads to it.
  if (m_status == 0) navigationItem()->setLeftBarButtonItem(m_closeBarItem);
  view()->setBackgroundColor(UIColor::colorWithWhite(0.92, 1));
  m_topLabel = makeEDReportConcernLabel(true);
  m_topLabel->setAdjustsFontSizeToFitWidth(true);
  m_topLabel->setText(titleForStatus(m_status));
  m_bottomLabel = makeEDReportConcernLabel(false);
  m_bottomLabel->setText(bodyForStatus(m_status));
  view()->addSubview(m_topLabel);
  view()->addSubview(m_bottomLabel);
}

void EDReportConcernFinishViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect bounds = view()->bounds();
  CGRect rest = CGRectMake(bounds.origin.x + 20, bounds.origin.y + 16, bounds.size.width - 40, bounds.size.height - 32);
  const CGRect top = CGRectMake(rest.origin.x, rest.origin.y, rest.size.width, 25);
  rest.origin.y += 25;
  rest.size.height -= 25;
  const CGSize fit = m_bottomLabel->sizeThatFits(CGSizeMake(rest.size.width, CGFLOAT_MAX));
  const CGFloat guide = topLayoutGuide().length();
  m_topLabel->setFrame(CGRectOffset(top, 0, guide));
  m_bottomLabel->setFrame(CGRectOffset(CGRectMake(rest.origin.x, rest.origin.y, fit.width, fit.height), 0, guide));
}

void EDReportConcernFinishViewController::close() {
  const auto container = navigationController();
  (container ? std::static_pointer_cast<UIViewController>(container) : std::static_pointer_cast<UIViewController>(
                                                                           shared_from_this()))
      ->dismissViewControllerAnimatedCompletion(true);
}

bool EDReportConcernFinishViewController::performActionWithSenderForEvent(const QString &action,
                                                                          const std::shared_ptr<UIActionTarget> &sender,
                                                                          const std::shared_ptr<UIEvent> &event) {
  if (action == kEDReportConcern_close) {
    close();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

// The form.

EDReportConcernViewController::EDReportConcernViewController(const std::shared_ptr<EDEnhancedCourse> &course)
    : UITableViewController(UITableViewStyleGrouped), m_course(course) {}

EDReportConcernViewController::~EDReportConcernViewController() {
  if (m_request) m_request->setDelegate({});
}

std::shared_ptr<EDReportConcernViewController> EDReportConcernViewController::selfPtr() {
  return std::static_pointer_cast<EDReportConcernViewController>(shared_from_this());
}

QString EDReportConcernViewController::titleForRow(NSInteger row) {
  switch (row) {
  case 0: return EDReportConcern_text("This course:");
  case 1: return EDReportConcern_text("Email address:");
  case 2: return EDReportConcern_text("Comments:");
  default: return {};
  }
}

void EDReportConcernViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  setTitle(EDReportConcern_text("Report a Concern"));
  m_cancelBarItem = std::make_shared<UIBarButtonItem>(EDReportConcern_text("Cancel"), UIBarButtonItemStyleBordered, selfPtr(),
                                                      kEDReportConcern_cancel);
  m_sendBarItem =
      std::make_shared<UIBarButtonItem>(EDReportConcern_text("Send"), UIBarButtonItemStyleBordered, selfPtr(), kEDReportConcern_send);
  m_sendBarItem->setEnabled(false);
  navigationItem()->setLeftBarButtonItem(m_cancelBarItem);
  navigationItem()->setRightBarButtonItem(m_sendBarItem);
  const auto table = tableView();
  table->setTableHeaderView(titleView());
  table->registerClassForCellReuseIdentifier<EDDetailCell>(QStringLiteral("EDDetailCell"));
  table->registerClassForCellReuseIdentifier<EDTextFieldCell>(QStringLiteral("EDTextFieldCell"));
  table->registerClassForCellReuseIdentifier<EDTextViewCell>(QStringLiteral("EDTextViewCell"));
  validateData();
}

const UIViewPtr &EDReportConcernViewController::titleView() {
  if (m_titleView) return m_titleView;
  m_titleView = std::make_shared<UIView>(CGRectZero);
  m_titleView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_titleTopLabel = makeEDReportConcernLabel(true);
  m_titleTopLabel->setText(EDReportConcern_text("Report a Concern"));
  m_titleBottomLabel = makeEDReportConcernLabel(false);
  m_titleBottomLabel->setText(
      NSStringWithFormat(EDReportConcern_text("REPORT_FORMAT_STRING"), m_course ? m_course->longName() : QString()));
  m_titleView->addSubview(m_titleTopLabel);
  m_titleView->addSubview(m_titleBottomLabel);
  return m_titleView;
}

void EDReportConcernViewController::viewWillLayoutSubviews() {
  UITableViewController::viewWillLayoutSubviews();
  const CGFloat width = view()->bounds().size.width;
  if (std::fabs(width - m_lastLayoutWidth) < 0.001) return;
  m_lastLayoutWidth = width;
  const CGFloat inset = QVDeviceIsPhoneIdiom() ? 12 : 30;
  titleView();
  const CGFloat labelWidth = width - 2 * inset;
  const CGFloat topHeight = m_titleTopLabel->sizeThatFits(CGSizeMake(labelWidth, CGFLOAT_MAX)).height;
  m_titleTopLabel->setFrame(CGRectMake(inset, 20, labelWidth, topHeight));
  const CGSize bottom = m_titleBottomLabel->sizeThatFits(CGSizeMake(labelWidth, CGFLOAT_MAX));
  m_titleBottomLabel->setFrame(CGRectMake(inset, 20 + topHeight, bottom.width, bottom.height));
  m_titleView->setFrame(CGRectMake(0, 0, width, CGRectGetMaxY(m_titleBottomLabel->frame()) + 15));
  // Set again, so the table takes the new height.
  tableView()->setTableHeaderView(m_titleView);
}

void EDReportConcernViewController::viewWillDisappear(bool animated) {
  UITableViewController::viewWillDisappear(animated);
  if (const auto responder = m_activeResponder.lock()) responder->resignFirstResponder();
}

NSInteger EDReportConcernViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) { return 3; }

UITableViewCellPtr EDReportConcernViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                        const NSIndexPath &indexPath) {
  const NSInteger row = indexPath.row();
  if (row == 1) {
    const auto cell = std::static_pointer_cast<EDTextFieldCell>(
        tableView->dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("EDTextFieldCell"), indexPath));
    cell->titleLabel()->setText(titleForRow(row));
    cell->setPlaceholderText(EDReportConcern_text("name@example.com"));
    cell->setText(m_email);
    cell->textField()->setText(m_email);
    cell->textField()->setKeyboardType(UIKeyboardTypeEmailAddress);
    cell->textField()->setAutocorrectionType(UITextAutocorrectionTypeNo);
    cell->textField()->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    cell->setDelegate(std::weak_ptr<EDTextFieldCellDelegate>(selfPtr()));
    return cell;
  }
  if (row == 2) {
    const auto cell = std::static_pointer_cast<EDTextViewCell>(
        tableView->dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("EDTextViewCell"), indexPath));
    cell->titleLabel()->setText(titleForRow(row));
    cell->setPlaceholderText(EDReportConcern_text("Enter comments"));
    cell->setText(m_comment);
    cell->setDelegate(std::weak_ptr<EDTextViewCellDelegate>(selfPtr()));
    return cell;
  }
  const auto cell = std::static_pointer_cast<EDDetailCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("EDDetailCell"), indexPath));
  cell->titleLabel()->setText(titleForRow(0));
  cell->setPlaceholderText(EDReportConcern_text("Select a reason"));
  cell->setText(EDSelectConcernViewController::titleForConcern(m_selectedConcern));
  cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
  return cell;
}

std::optional<CGFloat> EDReportConcernViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                               const NSIndexPath &indexPath) {
  return indexPath.row() == 2 ? EDTextViewCell::kRowHeight : EDTitleCell::kRowHeight;
}

void EDReportConcernViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                            const NSIndexPath &indexPath) {
  tableView->deselectRowAtIndexPathAnimated(indexPath, true);
  const auto cell = tableView->cellForRowAtIndexPath(indexPath);
  if (indexPath.row() == 1) {
    if (const auto field = std::dynamic_pointer_cast<EDTextFieldCell>(cell)) field->textField()->becomeFirstResponder();
  } else if (indexPath.row() == 2) {
    if (const auto comments = std::dynamic_pointer_cast<EDTextViewCell>(cell))
      comments->textView()->becomeFirstResponder();
  } else if (indexPath.row() == 0) {
    const auto reasons = std::make_shared<EDSelectConcernViewController>(UITableViewStyleGrouped);
    reasons->setDelegate(std::weak_ptr<EDSelectConcernViewControllerDelegate>(selfPtr()));
    reasons->setSelectedConcern(m_selectedConcern);
    if (const auto container = navigationController()) container->pushViewControllerAnimated(reasons, true);
  }
}

void EDReportConcernViewController::selectConcernControllerDidSelectConcern(EDSelectConcernViewController *,
                                                                            int concern) {
  if (const auto container = navigationController()) container->popViewControllerAnimated(true);
  m_selectedConcern = concern;
  if (isViewLoaded())
    tableView()->reloadRowsAtIndexPathsWithRowAnimation({NSIndexPath::indexPathForRow(0, 0)},
                                                        UITableViewRowAnimationNone);
  validateData();
}

void EDReportConcernViewController::textFieldCellBecameActive(EDTextFieldCell *cell) {
  m_activeResponder = cell->textField();
}

void EDReportConcernViewController::textFieldCellChangedText(EDTextFieldCell *, const QString &text) {
  m_email = text;
  validateData();
}

void EDReportConcernViewController::textViewCellBecameActive(EDTextViewCell *cell) {
  m_activeResponder = cell->textView();
}

void EDReportConcernViewController::textViewCellChangedText(EDTextViewCell *, const QString &text) {
  m_comment = text;
  validateData();
}

void EDReportConcernViewController::setSending(bool sending) {
  m_sending = sending;
  validateData();
}

void EDReportConcernViewController::validateData() {
  if (m_sendBarItem) m_sendBarItem->setEnabled(!m_email.isEmpty() && m_selectedConcern != -1 && !m_sending);
}

QVariantMap EDReportConcernViewController::reportDictionary() const {
  QVariantMap report;
  const auto put = [&report](const char *key, const QString &value) {
    if (!value.isEmpty()) report.insert(QLatin1String(key), value);
  };
  if (m_course) {
    put("courseId", m_course->courseID());
    put("host", m_course->hostname());
  }
  report.insert(QStringLiteral("emailAddress"), m_email);
  report.insert(QStringLiteral("concernTypeId"), m_selectedConcern);
  report.insert(QStringLiteral("concernType"), EDSelectConcernViewController::titleForConcern(m_selectedConcern));
  report.insert(QStringLiteral("comments"), m_comment.isNull() ? QStringLiteral("") : m_comment);
  return report;
}

void EDReportConcernViewController::send() {
  m_request = EDCUPRequest::requestForReportConcernWithDictionary(reportDictionary());
  if (m_request) m_request->setDelegate(std::weak_ptr<EDCUPRequestDelegate>(selfPtr()));
  setSending(true);
  if (!m_request || !m_request->send()) {
    m_request.reset();
    setSending(false);
    pushFinishPage(-1);
  }
}

void EDReportConcernViewController::cancel() {
  const auto container = navigationController();
  (container ? std::static_pointer_cast<UIViewController>(container) : std::static_pointer_cast<UIViewController>(selfPtr()))
      ->dismissViewControllerAnimatedCompletion(true);
}

void EDReportConcernViewController::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &,
                                                      const NSErrorPtr &error) {
  // The answer comes on the store's thread; the form lives on the main one.
  const std::weak_ptr<EDReportConcernViewController> weak = selfPtr();
  const bool failed = error != nullptr;
  dispatch_async(dispatch_get_main_queue(), [weak, request, failed] {
    const auto self = weak.lock();
    if (!self || self->m_request != request) return;
    self->m_request.reset();
    self->finishWithError(failed);
  });
}

void EDReportConcernViewController::finishWithError(bool failed) {
  setSending(false);
  if (failed) {
    pushFinishPage(-2);
    return;
  }
  // Sent: the form cannot be reached again.
  if (const auto container = navigationController())
    container->setViewControllersAnimated({std::make_shared<EDReportConcernFinishViewController>(0)}, true);
}

void EDReportConcernViewController::pushFinishPage(int status) {
  if (const auto container = navigationController())
    container->pushViewControllerAnimated(std::make_shared<EDReportConcernFinishViewController>(status), true);
}

bool EDReportConcernViewController::performActionWithSenderForEvent(const QString &action,
                                                                    const std::shared_ptr<UIActionTarget> &sender,
                                                                    const std::shared_ptr<UIEvent> &event) {
  if (action == kEDReportConcern_send) {
    send();
    return true;
  }
  if (action == kEDReportConcern_cancel) {
    cancel();
    return true;
  }
  return UITableViewController::performActionWithSenderForEvent(action, sender, event);
}
