#include "Controllers/Teacher/EDInSessionDateChooserView.h"

#include "Controllers/Teacher/EDTeacherPushedScreen.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"

namespace {
constexpr CGFloat kEDDateChooserSide = 32;
constexpr CGFloat kEDDateChooserRowHeight = 44;
constexpr CGFloat kEDDateChooserPickerHeight = 227;
constexpr NSTimeInterval kEDDateChooserOneDay = 86400;

QString EDDateChooser_text(const NSDate &date) {
  return EDThemeNotebook::sharedTheme()->courseShortDateFormatter()->stringFromDate(date);
}
} // namespace

EDInSessionDateChooserViewPtr EDInSessionDateChooserView::make(const CGRect &frame) {
  auto view = std::make_shared<EDInSessionDateChooserView>(frame);
  view->build();
  return view;
}

EDInSessionDateChooserView::EDInSessionDateChooserView(const CGRect &frame)
    : UIView(frame), m_startDate(NSDate::date()), m_endDate(m_startDate) {}

void EDInSessionDateChooserView::build() {
  for (const UIViewPtr &child :
       {UIViewPtr(inSessionDatesLabel()), UIViewPtr(startDateCellButton()), UIViewPtr(endDateCellButton())})
    addSubview(child);
  startDatePicker();
  endDatePicker();
  addSubview(m_startDatePickerBackground);
  addSubview(m_endDatePickerBackground);
}

void EDInSessionDateChooserView::setStartDate(const std::optional<NSDate> &date) {
  m_startDate = date.value_or(NSDate::date());
  if (m_startDatePicker) m_startDatePicker->setDateAnimated(m_startDate, true);
  updateRowTexts();
}

void EDInSessionDateChooserView::setEndDate(const std::optional<NSDate> &date) {
  if (m_suggestedDuration > 0) {
    m_endDate = QV::dateWithDeltaWeeks(m_startDate, m_suggestedDuration);
    m_suggestedDuration = -1;
  } else {
    m_endDate = date.value_or(NSDate::date());
  }
  if (m_endDatePicker) m_endDatePicker->setDateAnimated(m_endDate, true);
  updateRowTexts();
}

const UILabelPtr &EDInSessionDateChooserView::inSessionDatesLabel() {
  if (!m_inSessionDatesLabel)
    m_inSessionDatesLabel =
        EDTeacherPushedScreen::captionWithTitle(NSLocalizedString(QStringLiteral("IN-SESSION DATES")));
  return m_inSessionDatesLabel;
}

EDCellButtonPtr EDInSessionDateChooserView::makeRow(const QString &title, bool bottomBorderShown) {
  const auto theme = EDThemeNotebook::sharedTheme();
  auto row = EDCellButton::buttonWithTitle(title, EDCellButtonTypePlain);
  row->setIsShowCarrot(true);
  row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  row->setIsTopBorderHidden(true);
  row->setIsBottomBorderHidden(!bottomBorderShown);
  row->setBorderColor(theme->teacherDividerLineColor());
  row->setRightTitleTextColor(UIColor::blackColor());
  row->setTitleLabelWidth(240);
  row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  row->addTargetActionForControlEvents(std::static_pointer_cast<EDInSessionDateChooserView>(shared_from_this()),
                                       QStringLiteral("buttonSelected:"), &EDInSessionDateChooserView::buttonSelected,
                                       UIControlEventTouchUpInside);
  return row;
}

const EDCellButtonPtr &EDInSessionDateChooserView::startDateCellButton() {
  if (!m_startDateCellButton) {
    m_startDateCellButton = makeRow(NSLocalizedString(QStringLiteral("Start Date")), true);
    m_startDateCellButton->setRightTitleText(EDDateChooser_text(m_startDate));
  }
  return m_startDateCellButton;
}

const EDCellButtonPtr &EDInSessionDateChooserView::endDateCellButton() {
  if (!m_endDateCellButton) {
    m_endDateCellButton = makeRow(NSLocalizedString(QStringLiteral("End Date")), false);
    m_endDateCellButton->setRightTitleText(EDDateChooser_text(m_endDate));
  }
  return m_endDateCellButton;
}

UIDatePickerPtr EDInSessionDateChooserView::makePicker(const NSDate &date, const QString &action,
                                                       void (EDInSessionDateChooserView::*picked)(), UIViewPtr &box) {
  auto picker = std::make_shared<UIDatePicker>();
  picker->setDatePickerMode(UIDatePickerModeDate);
  picker->setDateAnimated(date, true);
  picker->addTargetActionForControlEvents(std::static_pointer_cast<EDInSessionDateChooserView>(shared_from_this()),
                                          action, picked, UIControlEventValueChanged);
  box = std::make_shared<UIView>();
  box->setBackgroundColor(UIColor::whiteColor());
  box->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  box->setClipsToBounds(true);
  box->addSubview(picker);
  return picker;
}

const UIDatePickerPtr &EDInSessionDateChooserView::startDatePicker() {
  if (!m_startDatePicker)
    m_startDatePicker = makePicker(m_startDate, QStringLiteral("startDatePicked:"),
                                   &EDInSessionDateChooserView::startDatePicked, m_startDatePickerBackground);
  return m_startDatePicker;
}

const UIDatePickerPtr &EDInSessionDateChooserView::endDatePicker() {
  if (!m_endDatePicker)
    m_endDatePicker = makePicker(m_endDate, QStringLiteral("endDatePicked:"),
                                 &EDInSessionDateChooserView::endDatePicked, m_endDatePickerBackground);
  return m_endDatePicker;
}

void EDInSessionDateChooserView::updateRowTexts() {
  if (m_startDateCellButton) m_startDateCellButton->setRightTitleText(EDDateChooser_text(m_startDate));
  if (m_endDateCellButton) m_endDateCellButton->setRightTitleText(EDDateChooser_text(m_endDate));
}

void EDInSessionDateChooserView::buttonSelected(const EDCellButtonPtr &row) {
  if (row && row == m_endDateCellButton) {
    m_presentEndPicker = !m_presentEndPicker;
    m_presentStartPicker = false;
  } else if (row && row == m_startDateCellButton) {
    m_presentStartPicker = !m_presentStartPicker;
    m_presentEndPicker = false;
  } else {
    return;
  }
  const std::weak_ptr<EDInSessionDateChooserView> weak =
      std::static_pointer_cast<EDInSessionDateChooserView>(shared_from_this());
  UIView::animateWithDuration(0.2, [weak] {
    if (const auto me = weak.lock()) me->layoutRows();
  });
  layoutIfNeeded();
  setNeedsLayout();
}

void EDInSessionDateChooserView::startDatePicked() {
  const NSDate picked = m_startDatePicker->date();
  if (!(m_endDate > picked)) {
    m_endDate = picked.dateByAddingTimeInterval(kEDDateChooserOneDay);
    m_endDatePicker->setDateAnimated(m_endDate, true);
  }
  m_startDate = picked;
  updateRowTexts();
}

void EDInSessionDateChooserView::endDatePicked() {
  if (!(m_endDatePicker->date() > m_startDate))
    m_endDatePicker->setDateAnimated(m_startDate.dateByAddingTimeInterval(kEDDateChooserOneDay), true);
  m_endDate = m_endDatePicker->date();
  updateRowTexts();
}

void EDInSessionDateChooserView::layoutSubviews() {
  UIView::layoutSubviews();
  layoutRows();
}

void EDInSessionDateChooserView::layoutRows() {
  const auto theme = EDThemeNotebook::sharedTheme();
  const CGFloat width = bounds().size.width - 2 * kEDDateChooserSide;
  const auto caption = inSessionDatesLabel();
  const CGSize fits = caption->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  caption->setFrame(CGRectMake(kEDDateChooserSide, 32, width, fits.height));

  const auto start = startDateCellButton();
  start->setFrame(CGRectMake(kEDDateChooserSide, CGRectGetMaxY(caption->frame()) + 5, width, kEDDateChooserRowHeight));
  ED::setTopCornerRadius(start, 6);
  start->setRightTitleTextColor(m_presentStartPicker ? theme->keyColor() : UIColor::blackColor());

  m_startDatePickerBackground->setFrame(CGRectMake(kEDDateChooserSide, CGRectGetMaxY(start->frame()), width,
                                                   m_presentStartPicker ? kEDDateChooserPickerHeight : 0));
  m_startDatePicker->setFrame(CGRectMake(0, 0, width, kEDDateChooserPickerHeight));

  const auto end = endDateCellButton();
  const CGFloat endTop =
      m_presentStartPicker ? CGRectGetMaxY(m_startDatePickerBackground->frame()) : CGRectGetMaxY(start->frame());
  end->setFrame(CGRectMake(kEDDateChooserSide, endTop, width, kEDDateChooserRowHeight));
  end->setIsTopBorderHidden(!m_presentStartPicker);
  end->setRightTitleTextColor(m_presentEndPicker ? theme->keyColor() : UIColor::blackColor());
  if (m_presentEndPicker)
    end->layer()->setMask(nullptr);
  else
    ED::setBottomCornerRadius(end, 6);

  m_endDatePickerBackground->setFrame(CGRectMake(kEDDateChooserSide, CGRectGetMaxY(end->frame()), width,
                                                 m_presentEndPicker ? kEDDateChooserPickerHeight : 0));
  m_endDatePicker->setFrame(CGRectMake(0, 0, width, kEDDateChooserPickerHeight));
  if (m_presentEndPicker) ED::setBottomCornerRadius(m_endDatePickerBackground, 6);

  m_startDatePicker->setHidden(pickersAreClosed());
  m_endDatePicker->setHidden(pickersAreClosed() || m_presentStartPicker);
}
