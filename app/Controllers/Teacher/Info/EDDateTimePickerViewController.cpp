#include "Controllers/Teacher/Info/EDDateTimePickerViewController.h"

#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>

namespace {
const QString kDateTimePickerDone = QStringLiteral("doneButtonTapped:");
const QString kDateTimePickerCancel = QStringLiteral("cancelButtonTapped:");
const QString kDateTimePickerDelete = QStringLiteral("deleteButtonTapped:");
const QString kDateTimePickerDateChanged = QStringLiteral("dateChanged:");

enum StartEndRow : NSInteger { kStartRow = 0, kStartWheelRow = 1, kEndRow = 2, kEndWheelRow = 3 };
} // namespace

EDDateTimePickerViewController::EDDateTimePickerViewController(int mode)
    : UITableViewController(UITableViewStyleGrouped), m_mode(mode) {}

void EDDateTimePickerViewController::reloadIfLoaded() {
  if (isViewLoaded()) tableView()->reloadData();
}

void EDDateTimePickerViewController::setShowDeleteButton(bool show) {
  m_showDeleteButton = show;
  reloadIfLoaded();
}

void EDDateTimePickerViewController::setDate(const std::optional<NSDate> &date) {
  m_date = date;
  if (m_mode != ModeDate || !date || !isViewLoaded()) return;
  const auto cell = std::dynamic_pointer_cast<EDDateTimePickerTableViewCell>(
      tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  if (cell) cell->datePicker()->setDate(*date);
}

void EDDateTimePickerViewController::setStartTime(double seconds) {
  m_startTime = seconds;
  reloadIfLoaded();
}

void EDDateTimePickerViewController::setEndTime(double seconds) {
  m_endTime = seconds;
  reloadIfLoaded();
}

void EDDateTimePickerViewController::setMaxEndTime(double seconds) {
  m_maxEndTime = seconds;
  reloadIfLoaded();
}

UIPopoverControllerPtr EDDateTimePickerViewController::popover() {
  if (UIPopoverControllerPtr made = m_popover.lock()) return made;
  const auto navigation = std::make_shared<UINavigationController>(self());
  navigation->view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->assignmentMaterialDrilldownBackgroundColor());
  auto made = std::make_shared<UIPopoverController>(navigation);
  made->setBackgroundColor(UIColor::whiteColor());
  m_popover = made;
  return made;
}

void EDDateTimePickerViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  const UITableViewPtr table = tableView();
  table->setBounces(false);
  table->setAlwaysBounceVertical(false);
  table->setAllowsSelection(true);
  table->setSeparatorInset(UIEdgeInsetsZero);
  table->setBackgroundColor(LMR::colorWithHexString(QStringLiteral("#EFEFF4")));
  table->registerClassForCellReuseIdentifier<EDDateTimePickerTableViewCell>(kCellIdentifier);

  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(self());
  navigationItem()->setLeftBarButtonItem(
      theme->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Cancel")), me, kDateTimePickerCancel));
  const auto done = theme->doneButtonItemWithTitle(NSLocalizedString(QStringLiteral("Done")), me, kDateTimePickerDone);
  done->setTitleTextAttributesForState({{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(17))}},
                                       UIControlStateNormal);
  navigationItem()->setRightBarButtonItem(done);
  table->reloadData();
}

void EDDateTimePickerViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  m_shownPopover = m_popover.lock();
  tableView()->layoutIfNeeded();
  const CGFloat height = std::min(kMaxHeight, tableView()->contentSize().height);
  const CGSize target{kWidth, height};
  if (preferredContentSize() == target && view()->bounds().size == target) return;
  // Through a different size, so the popover takes the new one even when it was already equal.
  setPreferredContentSize({target.width - 1, target.height - 1});
  setPreferredContentSize(target);
}

void EDDateTimePickerViewController::viewDidDisappear(bool animated) {
  UITableViewController::viewDidDisappear(animated);
  m_shownPopover.reset();
}

bool EDDateTimePickerViewController::performActionWithSenderForEvent(const QString &action,
                                                                     const UIActionTargetPtr &sender,
                                                                     const std::shared_ptr<UIEvent> &event) {
  if (action == kDateTimePickerDone) {
    doneButtonTapped();
    return true;
  }
  if (action == kDateTimePickerCancel) {
    cancelButtonTapped();
    return true;
  }
  return UITableViewController::performActionWithSenderForEvent(action, sender, event);
}

NSInteger EDDateTimePickerViewController::numberOfSectionsInTableView(const UITableViewPtr &) {
  return m_showDeleteButton ? 2 : 1;
}

NSInteger EDDateTimePickerViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger section) {
  if (section == 1) return m_mode == ModeDate || m_mode == ModeStartEnd ? 1 : 0;
  switch (m_mode) {
  case ModeDate: return 1;
  case ModeStartEnd: return 4;
  default: return 0;
  }
}

UITableViewCellPtr EDDateTimePickerViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                         const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDDateTimePickerTableViewCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath));
  configureCellAtIndexPath(cell, indexPath);
  return cell;
}

std::optional<CGFloat> EDDateTimePickerViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                               const NSIndexPath &indexPath) {
  using Cell = EDDateTimePickerTableViewCell;
  if (indexPath.section() == 1) return Cell::heightForMode(Cell::ModeButton);
  if (m_mode == ModeDate) return Cell::heightForMode(Cell::ModeDatePicker);
  switch (indexPath.row()) {
  case kStartWheelRow: return (m_visibleElements & StartWheel) ? Cell::heightForMode(Cell::ModeTimePicker) : 0;
  case kEndWheelRow: return (m_visibleElements & EndWheel) ? Cell::heightForMode(Cell::ModeTimePicker) : 0;
  default: return Cell::heightForMode(Cell::ModeLabel);
  }
}

void EDDateTimePickerViewController::willDisplayCellForRowAtIndexPath(const UITableViewPtr &,
                                                                      const UITableViewCellPtr &cell,
                                                                      const NSIndexPath &) {
  cell->contentView()->setBackgroundColor(UIColor::whiteColor());
}

void EDDateTimePickerViewController::configureCellAtIndexPath(const EDDateTimePickerTableViewCellPtr &cell,
                                                              const NSIndexPath &indexPath) {
  if (indexPath.section() == 1) {
    configureAsButton(cell, NSStringWithFormat(NSLocalizedString(QStringLiteral("Remove %@")), title()));
    return;
  }
  if (m_mode == ModeDate) {
    configureAsDatePicker(cell, m_date);
    return;
  }
  switch (indexPath.row()) {
  case kStartRow:
    configureAsLabel(cell, NSLocalizedString(QStringLiteral("Start")), LMR::stringFromTimeInterval(m_startTime),
                     m_visibleElements & StartWheel);
    break;
  case kStartWheelRow: configureAsTimePicker(cell, m_startTime, m_endTime); break;
  case kEndRow:
    configureAsLabel(cell, NSLocalizedString(QStringLiteral("End")), LMR::stringFromTimeInterval(m_endTime),
                     m_visibleElements & EndWheel);
    break;
  case kEndWheelRow: configureAsTimePicker(cell, m_endTime, m_maxEndTime); break;
  default: break;
  }
}

void EDDateTimePickerViewController::configureAsDatePicker(const EDDateTimePickerTableViewCellPtr &cell,
                                                           const std::optional<NSDate> &date) {
  cell->setMode(EDDateTimePickerTableViewCell::ModeDatePicker);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  const UIDatePickerPtr &picker = cell->datePicker();
  if (date) picker->setDate(*date);
  picker->removeTargetActionForControlEvents(nullptr, QString(), UIControlEventValueChanged);
  picker->addTargetActionForControlEvents(self(), kDateTimePickerDateChanged,
                                          &EDDateTimePickerViewController::dateChanged, UIControlEventValueChanged);
}

void EDDateTimePickerViewController::configureAsTimePicker(const EDDateTimePickerTableViewCellPtr &cell,
                                                           double timeInterval, double maxTimeInterval) {
  cell->setMode(EDDateTimePickerTableViewCell::ModeTimePicker);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  cell->setDelegate(std::static_pointer_cast<EDDateTimePickerTableViewCellDelegate>(self()));
  cell->setMaxTimeInterval(maxTimeInterval);
  cell->setTimeInterval(timeInterval);
}

void EDDateTimePickerViewController::configureAsLabel(const EDDateTimePickerTableViewCellPtr &cell,
                                                      const QString &name, const QString &value, bool highlighted) {
  cell->setMode(EDDateTimePickerTableViewCell::ModeLabel);
  cell->setSelectionStyle(UITableViewCellSelectionStyleDefault);
  cell->titleLabel()->setText(name);
  cell->detailLabel()->setText(value);
  cell->detailLabel()->setTextColor(highlighted ? view()->tintColor() : UIColor::blackColor());
  // The labels' widths follow their texts.
  cell->setNeedsLayout();
}

void EDDateTimePickerViewController::configureAsButton(const EDDateTimePickerTableViewCellPtr &cell,
                                                       const QString &name) {
  cell->setMode(EDDateTimePickerTableViewCell::ModeButton);
  const UIButtonPtr &button = cell->button();
  button->setTitleForState(name, UIControlStateNormal);
  button->removeTargetActionForControlEvents(nullptr, QString(), UIControlEventTouchUpInside);
  button->addTargetActionForControlEvents(self(), kDateTimePickerDelete,
                                          &EDDateTimePickerViewController::deleteButtonTapped,
                                          UIControlEventTouchUpInside);
}

void EDDateTimePickerViewController::reconfigureCells() {
  const UITableViewPtr table = tableView();
  for (NSInteger row = 0; row <= kEndWheelRow; ++row) {
    const NSIndexPath path = NSIndexPath::indexPathForRow(row, 0);
    if (const auto cell = std::dynamic_pointer_cast<EDDateTimePickerTableViewCell>(table->cellForRowAtIndexPath(path)))
      configureCellAtIndexPath(cell, path);
  }
}

void EDDateTimePickerViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                             const NSIndexPath &indexPath) {
  if (m_mode != ModeStartEnd || indexPath.section() != 0) return;
  if (indexPath.row() != kStartRow && indexPath.row() != kEndRow) return;
  tableView->beginUpdates();
  m_visibleElements = indexPath.row() == kStartRow ? StartWheel : EndWheel;
  reconfigureCells();
  tableView->endUpdates();
  tableView->deselectRowAtIndexPathAnimated(indexPath, true);
}

void EDDateTimePickerViewController::dateTimePickerTableViewCellDidUpdateTimeInterval(
    const EDDateTimePickerTableViewCellPtr &cell, double timeInterval) {
  const auto path = tableView()->indexPathForCell(cell);
  if (!path) return;
  if (path->row() == kStartWheelRow) {
    m_startTime = timeInterval;
  } else if (path->row() == kEndWheelRow) {
    m_endTime = timeInterval;
    if (m_startTime > m_endTime) m_startTime = m_endTime;
  }
  reconfigureCells();
}

void EDDateTimePickerViewController::dateChanged() {
  if (const auto cell = std::dynamic_pointer_cast<EDDateTimePickerTableViewCell>(
          tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))))
    m_date = cell->datePicker()->date();
}

void EDDateTimePickerViewController::dismiss() {
  if (const auto shown = m_popover.lock()) shown->dismissPopoverAnimated(true);
}

void EDDateTimePickerViewController::doneButtonTapped() {
  const auto keep = self();
  if (const auto d = delegate()) {
    if (m_mode == ModeDate)
      d->dateTimePickerViewControllerDidSelectDate(keep, m_date);
    else if (m_mode == ModeStartEnd)
      d->dateTimePickerViewControllerDidSelectStartTimeEndTime(keep, m_startTime, m_endTime);
  }
  dismiss();
}

void EDDateTimePickerViewController::cancelButtonTapped() { dismiss(); }

void EDDateTimePickerViewController::deleteButtonTapped() {
  const auto keep = self();
  if (const auto d = delegate()) {
    if (m_mode == ModeDate)
      d->dateTimePickerViewControllerDidSelectDate(keep, std::nullopt);
    else if (m_mode == ModeStartEnd)
      d->dateTimePickerViewControllerDidSelectStartTimeEndTime(keep, -1, -1);
  }
  dismiss();
}
