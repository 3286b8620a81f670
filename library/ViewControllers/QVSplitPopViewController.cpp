#include "ViewControllers/QVSplitPopViewController.h"

#include "Device/QVDevice.h"
#include "ViewControllers/UIPopoverController+SPI_UIPopoverController.h"

#include "Foundation/NSException.h"
#include "UIKit/UIControl.h"

namespace {
const QString kClickAction = QStringLiteral("onPopoverButtonClick:");
} // namespace

QVSplitPopViewController::QVSplitPopViewController(Token token, const QString &nibName,
                                                   const std::shared_ptr<NSBundle> &bundle)
    : QVSplitViewController(token, nibName, bundle) {
  m_style = 1;
}

QVSplitPopViewController::~QVSplitPopViewController() {
  m_delegate.reset();
  if (m_popover) m_popover->setDelegate({});
  m_popover.reset();
}

QVSplitPopViewControllerPtr QVSplitPopViewController::self() {
  return std::static_pointer_cast<QVSplitPopViewController>(shared_from_this());
}

void QVSplitPopViewController::releaseViews() {
  dropBarButtonItem();
  QVSplitViewController::releaseViews();
}

void QVSplitPopViewController::dropBarButtonItem() {
  if (const auto control = m_sourceControl.lock())
    control->removeTargetActionForControlEvents(UIActionTargetPtr(self()), kClickAction, UIControlEventTouchUpInside);
  m_sourceControl.reset();
  m_barButtonPopSource.reset();
}

void QVSplitPopViewController::viewWillAppear(bool animated) {
  QVSplitViewController::viewWillAppear(animated);
  const auto delegate = this->delegate();
  NSAssert(delegate != nullptr, "%@ needs delegate set", QStringLiteral("QVSplitPopViewController"));
  setupModeForOrientation(delegate->currentInterfaceOrientation());
}

void QVSplitPopViewController::willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                 double duration) {
  QVSplitViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  setupModeForOrientation(orientation);
}

void QVSplitPopViewController::viewDidLayoutSubviews() {
  QVSplitViewController::viewDidLayoutSubviews();
  setupModeForOrientation(interfaceOrientation());
}

void QVSplitPopViewController::setEditingAnimated(bool editing, bool animated) {
  QVSplitViewController::setEditingAnimated(editing, animated);
  if (m_popoverMode && m_popover)
    if (const UIViewControllerPtr content = m_popover->contentViewController())
      content->setEditingAnimated(editing, animated);
}

void QVSplitPopViewController::setupModeForOrientation(UIInterfaceOrientation orientation) {
  if (UIInterfaceOrientationIsLandscape(orientation))
    setupSplitMode();
  else
    setupPopoverMode();
}

void QVSplitPopViewController::setupPopoverMode() {
  if (m_popoverMode) return;
  m_popoverMode = true;
  dropBarButtonItem();
  if (m_popover) m_popover->setDelegate({});
  m_popover.reset();

  const auto me = self();
  if (const auto delegate = this->delegate()) m_barButtonPopSource = delegate->addBarButtonItemForPopover(me);
  if (m_barButtonPopSource) {
    if (const auto control = std::dynamic_pointer_cast<UIControl>(m_barButtonPopSource->customView())) {
      control->addTargetActionForControlEvents(UIActionTargetPtr(me), kClickAction, UIControlEventTouchUpInside);
      m_sourceControl = control;
    } else {
      m_barButtonPopSource->setTarget(me);
      m_barButtonPopSource->setAction(kClickAction);
    }
  }

  if (QVDeviceIsPadIdiom()) {
    const UIViewControllerPtr left = leftViewController();
    if (left && left->parentViewController().get() == this) {
      left->willMoveToParentViewController(nullptr);
      left->removeFromParentViewController();
    }
    m_popover = std::make_shared<UIPopoverController>(left);
    m_popover->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me));
    if (m_popoverBackgroundViewClass) m_popover->setPopoverBackgroundViewClass(m_popoverBackgroundViewClass);
    if (m_style == 1) QV::spi_setPopoverBackgroundStyleClear(*m_popover);
    setLeftViewController(nullptr);
  }
  // A zero size means none was set: the popover then follows its content's preferred size.
  if (m_popover && m_popoverContentSize.width > 0 && m_popoverContentSize.height > 0)
    m_popover->setPopoverContentSize(m_popoverContentSize);
  if (const auto delegate = this->delegate()) delegate->didSwitchToPopover(me, true);
}

void QVSplitPopViewController::setupSplitMode() {
  if (!m_popoverMode) return;
  const auto me = self();
  if (m_popover) setLeftViewController(m_popover->contentViewController());
  m_popoverMode = false;
  if (const auto delegate = this->delegate())
    delegate->removeBarButtonItemForPopoverBarButtonItem(me, m_barButtonPopSource);
  dropBarButtonItem();
  if (m_popover) {
    m_popover->setDelegate({});
    m_popover->dismissPopoverAnimated(false);
  }
  m_popover.reset();
  if (const auto delegate = this->delegate()) delegate->didSwitchToPopover(me, false);
}

void QVSplitPopViewController::onPopoverButtonClick(const UIActionTargetPtr &sender) {
  UIBarButtonItemPtr item = std::dynamic_pointer_cast<UIBarButtonItem>(sender);
  if (!item) item = m_barButtonPopSource;
  if (!item || !m_popover) return;
  m_popover->presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, UIPopoverArrowDirectionAny, true);
  m_popover->setPassthroughViews({});
  if (const auto delegate = this->delegate()) delegate->showingPopover(self(), true);
}

void QVSplitPopViewController::dismissPopoverAnimated(bool animated) {
  if (m_popover) m_popover->dismissPopoverAnimated(animated);
}

bool QVSplitPopViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                               const std::shared_ptr<UIEvent> &event) {
  if (action == kClickAction) {
    onPopoverButtonClick(sender);
    return true;
  }
  return QVSplitViewController::performActionWithSenderForEvent(action, sender, event);
}

void QVSplitPopViewController::popoverControllerDidDismissPopover(const UIPopoverControllerPtr &popoverController) {
  (void)popoverController;
  if (const auto delegate = this->delegate()) delegate->showingPopover(self(), false);
}
