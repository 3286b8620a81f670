#include "ViewControllers/QVPopupController.h"

#include "Foundation/NSException.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIColor.h"

namespace {
const QString kInvalidArgument = QStringLiteral("InvalidArgumentException");
} // namespace

NS_READABLE_KEYS(QVPopupController, {"_mask", [](const QVPopupController &c) { return c.mask(); }});

QVPopupController::QVPopupController() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("init"), [] {});
}

QVPopupController::~QVPopupController() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("dealloc"), [] {});
  m_delegate.reset();
  dropMask();
  if (m_popup && m_popup->isViewLoaded()) m_popup->view()->removeFromSuperview();
}

void QVPopupController::dropMask() {
  if (m_mask) m_mask->removeFromSuperview();
  m_mask.reset();
}

void QVPopupController::presentPopupViewControllerParentDimmedViewAnimated(const UIViewControllerPtr &popup,
                                                                           const UIViewControllerPtr &parent,
                                                                           const UIViewPtr &dimmedView, bool animated) {
  NSOverlayDispatch<void(UIViewControllerPtr, UIViewControllerPtr, UIViewPtr, bool)>(
      *this, NS_SELECTOR("presentPopupViewController:parent:dimmedView:animated:"),
      [this](UIViewControllerPtr p, UIViewControllerPtr parentController, UIViewPtr dimmed, bool a) {
        ownPresentPopup(p, parentController, dimmed, a);
      },
      popup, parent, dimmedView, animated);
}

void QVPopupController::ownPresentPopup(const UIViewControllerPtr &popup, const UIViewControllerPtr &parent,
                                        const UIViewPtr &dimmedView, bool animated) {
  if (!popup) NSException::raise(kInvalidArgument, QStringLiteral("popup must not be nil"));
  if (!parent) NSException::raise(kInvalidArgument, QStringLiteral("parent must not be nil"));
  const UIViewControllerPtr outgoing = m_popup;
  if (dimmedView != m_dimmedView) {
    dropMask();
    m_dimmedView = dimmedView;
  }
  if (!m_mask && m_dimmedView) {
    NSAssert(!outgoing, "Should only not have a mask if already have popup.");
    auto mask = UIButton::buttonWithType(UIButtonTypeCustom);
    mask->setFrame(m_dimmedView->bounds());
    mask->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    mask->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
    mask->addTargetActionForControlEvents(shared_from_this(), QStringLiteral("onMaskTap:"),
                                          &QVPopupController::onMaskTap, UIControlEventTouchUpInside);
    m_dimmedView->addSubview(mask);
    m_mask = mask;
    if (animated) {
      mask->setAlpha(0);
      UIView::animateWithDuration(m_animationDuration, [mask] { mask->setAlpha(1); });
    } else {
      mask->setAlpha(1);
    }
  }

  const UIViewPtr incomingView = popup->view();
  const UIViewPtr parentView = parent->view();
  const auto removeOutgoing = [outgoing] {
    if (!outgoing) return;
    outgoing->view()->removeFromSuperview();
    outgoing->endAppearanceTransition();
  };
  if (!animated) {
    popup->beginAppearanceTransitionAnimated(true, false);
    parentView->addSubview(incomingView);
    popup->endAppearanceTransition();
    if (outgoing) outgoing->beginAppearanceTransitionAnimated(false, false);
    removeOutgoing();
  } else {
    popup->beginAppearanceTransitionAnimated(true, true);
    parentView->addSubview(incomingView);
    if (outgoing) outgoing->beginAppearanceTransitionAnimated(false, true);
    const auto weakSelf = weak_from_this();
    if (m_transitionStyle == TransitionStyleCrossFade) {
      incomingView->setCenter(parentView->center());
      incomingView->setAlpha(0);
      UIView::animateWithDurationDelayOptionsAnimationsCompletion(
          m_animationDuration, 0, 0, [incomingView] { incomingView->setAlpha(1); },
          [popup, removeOutgoing](bool) {
            popup->endAppearanceTransition();
            removeOutgoing();
          });
    } else if (m_transitionStyle == TransitionStyleDelegate) {
      const UIViewPtr outgoingView = outgoing ? outgoing->view() : nullptr;
      UIView::animateWithDurationDelayOptionsAnimationsCompletion(
          m_animationDuration, 0, 0,
          [weakSelf, incomingView, outgoingView] {
            const auto self = weakSelf.lock();
            const auto delegate = self ? self->delegate() : nullptr;
            if (!delegate) return;
            if (outgoingView)
              delegate->animatePresentDismiss(*self, incomingView, outgoingView);
            else
              delegate->animatePresent(*self, incomingView);
          },
          [popup, removeOutgoing](bool) {
            popup->endAppearanceTransition();
            removeOutgoing();
          });
    } else {
      popup->endAppearanceTransition();
      removeOutgoing();
    }
  }
  m_popup = popup;
  m_parent = parent;
}

void QVPopupController::dismissPopupViewControllerAnimated(bool animated, std::function<void()> completionHandler) {
  NSOverlayDispatch<void(bool)>(
      *this, NS_SELECTOR("dismissPopupViewControllerAnimated:"),
      [this, completionHandler](bool a) { ownDismissPopup(a, completionHandler); }, animated);
}

void QVPopupController::ownDismissPopup(bool animated, std::function<void()> completionHandler) {
  if (!m_popup || !m_parent) return;
  const UIViewControllerPtr popup = m_popup;
  const auto delegate = this->delegate();
  if (delegate) delegate->popupControllerWillDismissPopup(*this);
  popup->beginAppearanceTransitionAnimated(false, animated);

  // The presenter may be gone when the fade ends; the pop-up and the handler are held here. The
  // appearance calls go by hand (begin/end), so the window does not send them a second time.
  const auto weakSelf = weak_from_this();
  const auto finish = [weakSelf, popup, completionHandler] {
    popup->view()->removeFromSuperview();
    popup->endAppearanceTransition();
    if (const auto self = weakSelf.lock())
      if (const auto delegate = self->delegate()) delegate->popupControllerDidDismissPopup(*self);
    if (completionHandler) completionHandler();
  };
  const UIViewPtr view = popup->view();
  if (animated && m_transitionStyle == TransitionStyleCrossFade) {
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        m_animationDuration, 0, 0, [view] { view->setAlpha(0); }, [finish](bool) { finish(); });
  } else if (animated && m_transitionStyle == TransitionStyleDelegate) {
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        m_animationDuration, 0, 0,
        [weakSelf, view] {
          const auto self = weakSelf.lock();
          if (const auto delegate = self ? self->delegate() : nullptr) delegate->animateDismiss(*self, view);
        },
        [finish](bool) { finish(); });
  } else {
    finish();
  }
  // At once, not after the animation.
  dropMask();
  m_popup.reset();
  m_parent.reset();
  m_dimmedView.reset();
}

void QVPopupController::onMaskTap() { dismissPopupViewControllerAnimated(true); }
