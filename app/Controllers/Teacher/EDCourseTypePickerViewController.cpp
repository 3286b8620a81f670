#include "Controllers/Teacher/EDCourseTypePickerViewController.h"

#include "Controllers/Teacher/EDTeacherPushedScreen.h"
#include "Library/EDUtil.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <cmath>

namespace {
const QString kEDTypePickerBack = QStringLiteral("didTapBack:");
} // namespace

EDCourseTypePickerViewController::EDCourseTypePickerViewController(int duration, const std::optional<NSDate> &startDate,
                                                                   const std::optional<NSDate> &endDate)
    : m_duration(duration), m_startDate(startDate), m_endDate(endDate) {}

void EDCourseTypePickerViewController::setDuration(int weeks) {
  m_duration = weeks;
  pickerView()->setSelfPacedLength(weeks);
}

void EDCourseTypePickerViewController::setStartDate(const std::optional<NSDate> &date) {
  m_startDate = date;
  pickerView()->setStartDate(date);
}

void EDCourseTypePickerViewController::setEndDate(const std::optional<NSDate> &date) {
  m_endDate = date;
  pickerView()->setEndDate(date);
}

void EDCourseTypePickerViewController::selectSelfPaced() {
  const auto view = pickerView();
  view->setSelfPacedLength(m_duration);
  view->inSessionButton()->setIsChecked(false);
  view->selfPacedButton()->setIsChecked(true);
  view->setStartDate(std::nullopt);
  view->setEndDate(std::nullopt);
}

void EDCourseTypePickerViewController::selectInSession() {
  const auto view = pickerView();
  view->setSelfPacedLength(0);
  view->inSessionButton()->setIsChecked(true);
  view->selfPacedButton()->setIsChecked(false);
  view->setStartDate(m_startDate);
  view->setEndDate(m_endDate);
}

void EDCourseTypePickerViewController::setSelfPaceWithDuration(int weeks) {
  setDuration(weeks);
  selectSelfPaced();
}

void EDCourseTypePickerViewController::setInSessionWithStartDate(const std::optional<NSDate> &startDate,
                                                                 const std::optional<NSDate> &endDate) {
  setStartDate(startDate);
  setEndDate(endDate);
  selectInSession();
}

// Nothing is checked before the rows are made: asking makes neither them nor the screen's view.
bool EDCourseTypePickerViewController::isSelfPaced() {
  return m_pickerView && m_pickerView->selfPacedButton()->isChecked();
}
bool EDCourseTypePickerViewController::isInSession() {
  return m_pickerView && m_pickerView->inSessionButton()->isChecked();
}

QString EDCourseTypePickerViewController::singleLinePickerDescription() {
  if (isSelfPaced())
    return NSStringWithFormat(NSLocalizedString(QStringLiteral("Self-Paced, %@")),
                              EDUtil::localizedWeekString(m_duration));
  return NSStringWithFormat(
      NSLocalizedString(QStringLiteral("In-Session, %@")),
      EDUtil::localizedSessionDateString(m_startDate.value_or(NSDate()), m_endDate.value_or(NSDate())));
}

void EDCourseTypePickerViewController::setIsFormEntryEnabled(bool enabled) {
  pickerView()->selfPacedButton()->setEnabled(enabled);
  pickerView()->inSessionButton()->setEnabled(enabled);
}

const std::shared_ptr<EDSelfPacedLengthSelectorViewController> &
EDCourseTypePickerViewController::selfPacedLengthSelectorVC() {
  if (!m_selfPacedLengthSelectorVC) {
    m_selfPacedLengthSelectorVC = std::make_shared<EDSelfPacedLengthSelectorViewController>();
    m_selfPacedLengthSelectorVC->setSelectedLength(m_duration);
  }
  return m_selfPacedLengthSelectorVC;
}

const std::shared_ptr<EDInSessionDateChooserViewController> &
EDCourseTypePickerViewController::inSessionLengthSelectorVC() {
  if (!m_inSessionLengthSelectorVC)
    m_inSessionLengthSelectorVC =
        std::make_shared<EDInSessionDateChooserViewController>(m_startDate, m_endDate, m_duration);
  return m_inSessionLengthSelectorVC;
}

const EDCourseTypePickerViewPtr &EDCourseTypePickerViewController::pickerView() {
  if (!m_pickerView) {
    m_pickerView = EDCourseTypePickerView::make(CGRectZero);
    m_pickerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const auto me = std::static_pointer_cast<EDCourseTypePickerViewController>(shared_from_this());
    m_pickerView->selfPacedButton()->addTargetActionForControlEvents(me, QStringLiteral("selfPacedTapped:"),
                                                                     &EDCourseTypePickerViewController::selfPacedTapped,
                                                                     UIControlEventTouchUpInside);
    m_pickerView->inSessionButton()->addTargetActionForControlEvents(me, QStringLiteral("inSessionTapped:"),
                                                                     &EDCourseTypePickerViewController::inSessionTapped,
                                                                     UIControlEventTouchUpInside);
    scrollView()->addSubview(m_pickerView);
  }
  return m_pickerView;
}

const UIScrollViewPtr &EDCourseTypePickerViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>(view()->frame());
    view()->addSubview(m_scrollView);
  }
  return m_scrollView;
}

void EDCourseTypePickerViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  EDTeacherPushedScreen::prepareView(*this);
  const auto me = std::static_pointer_cast<UIViewController>(shared_from_this());
  EDTeacherPushedScreen::setTitleAndBackItem(me, m_courseSettings ? navigationItem()->title() : m_navigationTitle,
                                             kEDTypePickerBack);
  if (m_courseSettings) {
    setAutomaticallyAdjustsScrollViewInsets(true);
    setEdgesForExtendedLayout(UIRectEdgeAll);
  }
}

void EDCourseTypePickerViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect frame = view()->frame();
  scrollView()->setFrame(CGRectMake(0, 0, std::round(frame.size.width), std::round(frame.size.height)));
  const CGRect bounds = view()->bounds();
  pickerView()->setFrame(CGRectMake(0, 0, std::round(bounds.size.width), std::round(bounds.size.height)));
}

void EDCourseTypePickerViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const auto dates = inSessionLengthSelectorVC();
  if (dates->startDate()) setStartDate(dates->startDate());
  if (dates->endDate()) setEndDate(dates->endDate());
  const auto length = selfPacedLengthSelectorVC();
  if (length->selectedLength() > 0) setDuration(length->selectedLength());
  if (!m_courseSettings) return;
  const auto listener = delegate();
  if (isInSession()) {
    pickerView()->hideButton(0);
    if (listener && (dates->startDate() || dates->endDate()) && m_startDate && m_endDate)
      listener->didUpdateCourseTypeInSession(*m_startDate, *m_endDate);
  } else {
    pickerView()->hideButton(1);
    if (listener && length->selectedLength() >= 1) listener->didUpdateCourseTypeSelfPaced(m_duration);
  }
}

void EDCourseTypePickerViewController::didTapBack() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void EDCourseTypePickerViewController::selfPacedTapped() {
  const auto length = selfPacedLengthSelectorVC();
  length->setIsCouseSettings(m_courseSettings);
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(length, true);
}

void EDCourseTypePickerViewController::inSessionTapped() {
  const auto dates = inSessionLengthSelectorVC();
  dates->setIsCouseSettings(true);
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(dates, true);
}

bool EDCourseTypePickerViewController::performActionWithSenderForEvent(const QString &action,
                                                                       const UIActionTargetPtr &sender,
                                                                       const std::shared_ptr<UIEvent> &event) {
  if (action == kEDTypePickerBack) {
    didTapBack();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}
