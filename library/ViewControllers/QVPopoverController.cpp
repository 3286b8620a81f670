#include "ViewControllers/QVPopoverController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "ViewControllers/QVViewController.h"
#include "ViewControllers/UIPopoverController+SPI_UIPopoverController.h"

#include "Device/QVDevice.h"
#include "Device/UIApplication+QVAdditions.h"
#include "Logging/QVLogger.h"
#include "Themes/QVTheme.h"
#include "Themes/QVThemePage.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKeyboard.h"

#include <algorithm>
#include <cmath>

namespace {

QVPopoverControllerPtr &currentPopoverSlot() {
  static QVPopoverControllerPtr current;
  return current;
}

std::optional<bool> &legalPlatformAnswer() {
  static std::optional<bool> answer;
  return answer;
}

double keyboardDuration(const NSNotification &notification) {
  return notification.userInfo().value(UIKeyboardAnimationDurationUserInfoKey).toDouble();
}

} // namespace

void QV::testing::resetPopoverPlatformAnswer() { legalPlatformAnswer().reset(); }

NS_READABLE_KEYS(QVPopoverController, {"_qvPopoverView", [](const QVPopoverController &c) { return c.popoverView(); }},
                 {"_qvBackgroundButton", [](const QVPopoverController &c) { return c.backgroundButton(); }});

QVPopoverController::QVPopoverController(const UIViewControllerPtr &contentViewController)
    : UIPopoverController(contentViewController) {
  setContentViewController(contentViewController);
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this, [this](const NSNotification &n) { keyboardWillShow(n); }, UIKeyboardWillShowNotification);
  center->addObserver(
      this, [this](const NSNotification &n) { keyboardDidHide(n); }, UIKeyboardDidHideNotification);
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("initWithContentViewController:"), [] {});
}

QVPopoverController::~QVPopoverController() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("dealloc"), [] {});
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  stopObservingContent();
  m_qvContentViewController.reset();
  m_qvPopoverView.reset();
  if (m_qvBackgroundButton)
    m_qvBackgroundButton->removeTargetActionForControlEvents(nullptr, {}, UIControlEventAllEvents);
  m_qvBackgroundButton.reset();
  m_theme.reset();
}

void QVPopoverController::stopObservingContent() {
  if (!m_qvContentViewController) return;
  m_qvContentViewController->removeContentSizeForViewInPopoverObserver(m_contentSizeToken);
  if (const auto kit = std::dynamic_pointer_cast<QVViewController>(m_qvContentViewController))
    kit->removeThemeObserver(m_themeToken);
  m_contentSizeToken = m_themeToken = 0;
}

void QVPopoverController::setContentViewController(const UIViewControllerPtr &controller) {
  if (controller == m_qvContentViewController) return;
  stopObservingContent();
  m_qvContentViewController = controller;
  if (controller) {
    // Observers are removed before this controller goes, so they may hold it plainly.
    m_observedContentSize = controller->contentSizeForViewInPopover();
    m_contentSizeToken =
        controller->addContentSizeForViewInPopoverObserver([this](CGSize size) { contentSizeDidChange(size); });
    if (const auto kit = std::dynamic_pointer_cast<QVViewController>(controller)) {
      m_themeToken = kit->addThemeObserver([this](const std::shared_ptr<QVTheme> &) { contentThemeDidChange(); });
      if (kit->theme()) m_theme = kit->theme();
    }
    UIPopoverController::setContentViewController(controller);
  }
}

void QVPopoverController::contentSizeDidChange(CGSize size) {
  const CGSize old = m_observedContentSize;
  m_observedContentSize = size;
  // The platform popover on a tablet follows the size itself.
  if (!m_isCustomPopover && QVDeviceIsPadIdiom()) return;
  if (size.width != old.width || size.height != old.height)
    setPopoverContentSizeAnimated(size, backgroundButtonIsShown());
}

void QVPopoverController::contentThemeDidChange() {
  const auto kit = std::dynamic_pointer_cast<QVViewController>(m_qvContentViewController);
  if (!kit) return;
  m_theme = kit->theme();
  if (m_theme) m_theme->stylizePopover(m_qvPopoverView);
  if (m_qvPopoverView) m_qvPopoverView->setNeedsLayout();
}

bool QVPopoverController::isPageTheme() const { return bool(std::dynamic_pointer_cast<QVThemePage>(m_theme)); }

bool QVPopoverController::isLegalUIKitPopoverPlatformForBundleIdentifier(const QString &bundleIdentifier) {
  if (QVDeviceIsPadIdiom()) return true;
  return bundleIdentifier.compare(QStringLiteral("com.zelvar.Paginet"), Qt::CaseInsensitive) == 0 ||
         bundleIdentifier.compare(QStringLiteral("com.zelvar.Lumora"), Qt::CaseInsensitive) == 0;
}

bool QVPopoverController::isLegalUIKitPopoverPlatform() {
  std::optional<bool> &answer = legalPlatformAnswer();
  if (!answer) answer = isLegalUIKitPopoverPlatformForBundleIdentifier(NSBundle::mainBundle()->bundleIdentifier());
  return *answer;
}

bool QVPopoverController::isLegalUIKitPopover() const {
  return isLegalUIKitPopoverPlatform() && (!m_theme || isPageTheme());
}

QVPopoverControllerPtr QVPopoverController::currentPopover() { return currentPopoverSlot(); }

void QVPopoverController::setCurrentPopover(const QVPopoverControllerPtr &popover) { currentPopoverSlot() = popover; }

void QVPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const CGRect &rect,
                                                                                       const UIViewPtr &view,
                                                                                       NSUInteger arrowDirections,
                                                                                       bool animated) {
  NSOverlayDispatch<void(CGRect, UIViewPtr, NSUInteger, bool)>(
      *this, NS_SELECTOR("presentPopoverFromRect:inView:permittedArrowDirections:animated:"),
      [this](CGRect r, UIViewPtr v, NSUInteger d, bool a) { ownPresentFromRect(r, v, d, a); }, rect, view,
      arrowDirections, animated);
}

void QVPopoverController::ownPresentFromRect(const CGRect &rect, const UIViewPtr &view, NSUInteger arrowDirections,
                                             bool animated) {
  if (isLegalUIKitPopover() && !m_isCustomPopover) {
    if (isPageTheme()) QV::spi_setPopoverBackgroundStyleCream(*this);
    UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view, arrowDirections,
                                                                                      animated);
    return;
  }
  const UIViewPtr superview = view ? view->superview() : nullptr;
  if (!superview) {
    QVLog(QStringLiteral("can't present a popover from a view outside a view hierarchy"));
    return;
  }
  m_isCustomPopover = true;
  const auto self = std::static_pointer_cast<QVPopoverController>(shared_from_this());
  if (const QVPopoverControllerPtr current = currentPopover(); current && current != self)
    current->dismissPopoverAnimated(true);
  ensureViews();
  if (m_theme) m_theme->stylizePopover(m_qvPopoverView);
  m_qvBackgroundButton->setFrame(superview->bounds());
  m_qvBackgroundButton->setAlpha(0);
  m_qvFromRect = view->convertRectToView(rect, superview);
  _layoutContent();
  superview->addSubview(m_qvBackgroundButton);
  m_qvBackgroundButton->setAlpha(1);
  setCurrentPopover(self);
}

void QVPopoverController::presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(
    const std::shared_ptr<UIBarButtonItem> &item, NSUInteger arrowDirections, bool animated) {
  NSOverlayDispatch<void(std::shared_ptr<UIBarButtonItem>, NSUInteger, bool)>(
      *this, NS_SELECTOR("presentPopoverFromBarButtonItem:permittedArrowDirections:animated:"),
      [this](std::shared_ptr<UIBarButtonItem> i, NSUInteger d, bool a) { ownPresentFromBarButtonItem(i, d, a); }, item,
      arrowDirections, animated);
}

void QVPopoverController::ownPresentFromBarButtonItem(const std::shared_ptr<UIBarButtonItem> &item,
                                                      NSUInteger arrowDirections, bool animated) {
  if (!isLegalUIKitPopover()) {
    QVLog(QStringLiteral("can't present from bar button item unless legal UIKit popover"));
    return;
  }
  if (isPageTheme()) QV::spi_setPopoverBackgroundStyleCream(*this);
  UIPopoverController::presentPopoverFromBarButtonItemPermittedArrowDirectionsAnimated(item, arrowDirections, animated);
}

void QVPopoverController::ensureViews() {
  if (!m_qvBackgroundButton) loadView();
}

void QVPopoverController::loadView() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("loadView"), [this] { ownLoadView(); });
}

void QVPopoverController::ownLoadView() {
  auto button = std::make_shared<QVPopoverControllerBackgroundButton>();
  button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  button->setBackgroundColor(UIColor::clearColor());
  // Views handed over before the first custom presentation count too.
  button->setPassthroughViews(passthroughViews());
  const auto self = std::static_pointer_cast<QVPopoverController>(shared_from_this());
  button->addTargetActionForControlEvents(self, QStringLiteral("onBackgroundTouch:"),
                                          &QVPopoverController::onBackgroundTouch, UIControlEventTouchUpInside);
  auto chrome = std::make_shared<QVPopoverView>(CGRectZero);
  chrome->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  button->addSubview(chrome);
  m_qvBackgroundButton = button;
  m_qvPopoverView = chrome;
}

void QVPopoverController::_layoutContent() {
  if (!m_qvBackgroundButton) return;
  _setPositionAndDirectionForContentSize(popoverContentSize());
  m_qvPopoverView->setContentView(m_qvContentViewController ? m_qvContentViewController->view() : nullptr);
}

void QVPopoverController::_setPositionAndDirectionForContentSize(CGSize size) {
  if (!m_qvBackgroundButton) return;
  const CGRect buttonBounds = m_qvBackgroundButton->bounds();
  const CGFloat W = buttonBounds.size.width, H = buttonBounds.size.height;
  const CGFloat p = m_qvPopoverView->internalPadding(), b = m_qvPopoverView->borderWidth();
  const CGFloat s = m_qvPopoverView->screenPadding(), a = QVPopoverView::arrowHeight();
  const CGFloat t = QV::statusBarHeight(UIApplication::sharedApplication());
  const CGFloat y0 = std::round(CGRectGetMinY(m_qvFromRect)), y1 = std::round(CGRectGetMaxY(m_qvFromRect));
  const CGFloat mx = CGRectGetMidX(m_qvFromRect);
  const CGFloat w = size.width, h = size.height;

  const CGFloat E = 2 * (p + b) + a;
  const CGFloat above = y0 - s - E - t, below = H - y1 - s - E;
  const CGFloat cw = std::min(w + 2 * (p + b), W - 2 * s);
  CGFloat ch = h + E, y = 0;
  NSUInteger direction;
  if (std::min(h, above) > std::min(h, below)) {
    direction = UIPopoverArrowDirectionDown;
    y = y0 - h - E;
    if (y < t + s) {
      ch -= (t + s) - y;
      y = t + s;
    }
  } else {
    direction = UIPopoverArrowDirectionUp;
    y = y1;
    ch = std::min(ch, H - y1 - s);
  }
  CGFloat x = mx - std::round(cw / 2);
  x = std::min(x, W - cw - s);
  x = std::max(x, s);
  m_qvPopoverView->setArrowDirection(direction);
  m_qvPopoverView->setFrame(CGRectIntegral(CGRectMake(std::ceil(x), std::ceil(y), cw, ch)));
  m_qvPopoverView->setArrowX(std::round(mx - x));
}

void QVPopoverController::onBackgroundTouch() { dismissPopoverAnimated(true); }

void QVPopoverController::dismissPopoverAnimated(bool animated) {
  NSOverlayDispatch<void(bool)>(
      *this, NS_SELECTOR("dismissPopoverAnimated:"), [this](bool a) { ownDismissPopoverAnimated(a); }, animated);
}

void QVPopoverController::ownDismissPopoverAnimated(bool animated) {
  if (!m_isCustomPopover) {
    UIPopoverController::dismissPopoverAnimated(animated);
    return;
  }
  const auto self = std::static_pointer_cast<QVPopoverController>(shared_from_this());
  if (backgroundButtonIsShown()) {
    if (animated) {
      UIView::beginAnimations(QStringLiteral("showIPhonePopover"), nullptr);
      UIView::setAnimationBeginsFromCurrentState(true);
      UIView::setAnimationDelegate(self);
      // The selector holds the controller until the fade is over.
      UIView::setAnimationDidStopSelector([self](const QString &animationID, bool finished, void *context) {
        self->iPhonePopoverAnimationDidDisappear(animationID, finished, context);
      });
      m_qvBackgroundButton->setAlpha(0);
      UIView::commitAnimations();
    } else {
      iPhonePopoverAnimationDidDisappear(QString(), true, nullptr);
    }
  }
  if (currentPopover() == self) setCurrentPopover(nullptr);
}

void QVPopoverController::iPhonePopoverAnimationDidDisappear(const QString &, bool, void *) {
  if (m_qvBackgroundButton) m_qvBackgroundButton->removeFromSuperview();
  if (const auto delegate = this->delegate()) delegate->popoverControllerDidDismissPopover(shared_from_this());
}

void QVPopoverController::setPopoverContentSizeAnimated(const CGSize &size, bool animated) {
  UIPopoverController::setPopoverContentSizeAnimated(size, animated);
  if (!m_isCustomPopover) return;
  if (animated) {
    UIView::beginAnimations(QStringLiteral("resizePopover"), nullptr);
    _layoutContent();
    UIView::commitAnimations();
  } else {
    _layoutContent();
  }
}

void QVPopoverController::setPassthroughViews(const std::vector<UIViewPtr> &views) {
  if (m_qvBackgroundButton) m_qvBackgroundButton->setPassthroughViews(views);
  UIPopoverController::setPassthroughViews(views);
}

void QVPopoverController::setInternalPadding(CGFloat padding) {
  ensureViews();
  m_qvPopoverView->setInternalPadding(padding);
}

void QVPopoverController::setArrowHiddenAnimated(bool hidden, bool animated) {
  if (m_qvPopoverView) m_qvPopoverView->setArrowHiddenAnimated(hidden, animated);
}

void QVPopoverController::keyboardWillShow(const NSNotification &notification) {
  if (!backgroundButtonIsShown()) return;
  const double duration = keyboardDuration(notification);
  const CGRect keyboard = m_qvBackgroundButton->convertRectFromView(
      notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>(), nullptr);
  const bool animate = currentPopover().get() == this;
  if (animate) {
    UIView::beginAnimations(QStringLiteral("resizePopover"), nullptr);
    UIView::setAnimationDuration(duration);
  }
  CGRect frame = m_qvBackgroundButton->frame();
  const CGRect covered = CGRectIntersection(frame, keyboard);
  if (!CGRectIsNull(covered)) frame.size.height -= covered.size.height;
  m_qvBackgroundButton->setFrame(frame);
  _layoutContent();
  if (animate) UIView::commitAnimations();
}

void QVPopoverController::keyboardDidHide(const NSNotification &notification) {
  if (!backgroundButtonIsShown()) return;
  UIView::beginAnimations(QStringLiteral("resizePopover"), nullptr);
  UIView::setAnimationDuration(keyboardDuration(notification));
  m_qvBackgroundButton->setFrame(m_qvBackgroundButton->superview()->bounds());
  _layoutContent();
  UIView::commitAnimations();
}
