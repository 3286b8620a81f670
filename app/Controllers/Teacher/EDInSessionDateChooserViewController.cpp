#include "Controllers/Teacher/EDInSessionDateChooserViewController.h"

#include "Controllers/Teacher/EDTeacherPushedScreen.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UINavigationController.h"

namespace {
const QString kEDDateChooserBack = QStringLiteral("backTapped:");
} // namespace

EDInSessionDateChooserViewController::EDInSessionDateChooserViewController(const std::optional<NSDate> &startDate,
                                                                           const std::optional<NSDate> &endDate,
                                                                           int suggestedDuration)
    : m_suggestedDuration(suggestedDuration != 0 ? suggestedDuration : 4),
      m_dateChooserView(EDInSessionDateChooserView::make(CGRectZero)) {
  m_dateChooserView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  // Dates handed in are kept; the suggestion only makes an end date that is missing.
  m_dateChooserView->setSuggestedDuration(endDate ? 0 : m_suggestedDuration);
  m_dateChooserView->setStartDate(startDate);
  m_dateChooserView->setEndDate(endDate);
}

const UIScrollViewPtr &EDInSessionDateChooserViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>(view()->frame());
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  return m_scrollView;
}

void EDInSessionDateChooserViewController::loadView() {
  UIViewController::loadView();
  m_contentBuilt = false;
  EDTeacherPushedScreen::prepareView(*this);
}

void EDInSessionDateChooserViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  EDTeacherPushedScreen::setTitleAndBackItem(std::static_pointer_cast<UIViewController>(shared_from_this()),
                                             NSLocalizedString(QStringLiteral("In-Session")), kEDDateChooserBack);
  if (!m_contentBuilt) {
    const CGRect bounds = view()->bounds();
    m_dateChooserView->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    scrollView()->addSubview(m_dateChooserView);
    view()->addSubview(scrollView());
    m_contentBuilt = true;
  }
  if (m_courseSettings) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(UIRectEdgeAll);
  }
}

void EDInSessionDateChooserViewController::backTapped() {
  m_startDate = m_dateChooserView->startDate();
  m_endDate = m_dateChooserView->endDate();
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool EDInSessionDateChooserViewController::performActionWithSenderForEvent(const QString &action,
                                                                           const UIActionTargetPtr &sender,
                                                                           const std::shared_ptr<UIEvent> &event) {
  if (action == kEDDateChooserBack) {
    backTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}
