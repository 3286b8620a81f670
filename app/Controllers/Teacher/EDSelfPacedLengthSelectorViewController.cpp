#include "Controllers/Teacher/EDSelfPacedLengthSelectorViewController.h"

#include "Controllers/Teacher/EDTeacherPushedScreen.h"
#include "Library/EDUtil.h"

#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationController.h"

#include <cmath>

namespace {
const QString kEDLengthBack = QStringLiteral("backTapped:");
constexpr CGFloat kEDLengthWheelWidth = 235;
} // namespace

void EDSelfPacedLengthSelectorViewController::setSelectedLength(int weeks) {
  m_selectedLength = weeks;
  if (weeks != 0 && m_picker) m_picker->selectRowInComponentAnimated(weeks - 1, 0, true);
}

const UILabelPtr &EDSelfPacedLengthSelectorViewController::suggestedDurationLabel() {
  if (!m_suggestedDurationLabel)
    m_suggestedDurationLabel =
        EDTeacherPushedScreen::captionWithTitle(NSLocalizedString(QStringLiteral("SUGGESTED DURATION")));
  return m_suggestedDurationLabel;
}

const UIScrollViewPtr &EDSelfPacedLengthSelectorViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>(view()->frame());
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  return m_scrollView;
}

void EDSelfPacedLengthSelectorViewController::loadView() {
  UIViewController::loadView();
  m_contentBuilt = false;
  EDTeacherPushedScreen::prepareView(*this);
}

void EDSelfPacedLengthSelectorViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  EDTeacherPushedScreen::setTitleAndBackItem(std::static_pointer_cast<UIViewController>(shared_from_this()),
                                             NSLocalizedString(QStringLiteral("Self-Paced")), kEDLengthBack);
  if (!m_contentBuilt) {
    buildContent();
    m_contentBuilt = true;
  }
  if (m_courseSettings) {
    setAutomaticallyAdjustsScrollViewInsets(true);
    setEdgesForExtendedLayout(UIRectEdgeAll);
  }
}

void EDSelfPacedLengthSelectorViewController::buildContent() {
  const CGFloat width = view()->bounds().size.width - 64;
  const auto caption = suggestedDurationLabel();
  const CGSize fits = caption->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  caption->setFrame(CGRectMake(32, 32, fits.width, fits.height));
  view()->addSubview(scrollView());
  scrollView()->addSubview(caption);

  m_pickerHolder = std::make_shared<UIView>(CGRectMake(32, CGRectGetMaxY(caption->frame()) + 5, width, 208));
  m_pickerHolder->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_pickerHolder->setBackgroundColor(UIColor::whiteColor());
  m_pickerHolder->layer()->setCornerRadius(6);
  m_pickerHolder->setClipsToBounds(true);
  scrollView()->addSubview(m_pickerHolder);

  m_picker = std::make_shared<UIPickerView>(
      CGRectMake(std::round((width - kEDLengthWheelWidth) / 2), 0, kEDLengthWheelWidth, 208));
  const auto me = std::static_pointer_cast<EDSelfPacedLengthSelectorViewController>(shared_from_this());
  m_picker->setDataSource(std::static_pointer_cast<UIPickerViewDataSource>(me));
  m_picker->setDelegate(std::static_pointer_cast<UIPickerViewDelegate>(me));
  m_picker->setBackgroundColor(UIColor::whiteColor());
  m_pickerHolder->addSubview(m_picker);
  if (m_selectedLength > 0) m_picker->selectRowInComponentAnimated(m_selectedLength - 1, 0, true);
}

void EDSelfPacedLengthSelectorViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  if (!m_courseSettings || !m_contentBuilt || !m_picker) return;
  CGRect frame = m_picker->frame();
  frame.origin.x = std::round((m_pickerHolder->bounds().size.width - frame.size.width) / 2);
  m_picker->setFrame(frame);
}

void EDSelfPacedLengthSelectorViewController::backTapped() {
  if (m_picker) m_selectedLength = int(m_picker->selectedRowInComponent(0)) + 1;
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool EDSelfPacedLengthSelectorViewController::performActionWithSenderForEvent(const QString &action,
                                                                              const UIActionTargetPtr &sender,
                                                                              const std::shared_ptr<UIEvent> &event) {
  if (action == kEDLengthBack) {
    backTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

NSInteger EDSelfPacedLengthSelectorViewController::numberOfComponentsInPickerView(const UIPickerViewPtr &) { return 1; }

NSInteger EDSelfPacedLengthSelectorViewController::numberOfRowsInComponent(const UIPickerViewPtr &, NSInteger) {
  return kWeekRows;
}

QString EDSelfPacedLengthSelectorViewController::titleForRowForComponent(const UIPickerViewPtr &, NSInteger row,
                                                                         NSInteger) {
  return EDUtil::localizedWeekString(row + 1);
}

void EDSelfPacedLengthSelectorViewController::didSelectRowInComponent(const UIPickerViewPtr &, NSInteger row,
                                                                      NSInteger) {
  m_selectedLength = int(row) + 1;
}
