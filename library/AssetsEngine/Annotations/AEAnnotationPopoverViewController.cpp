#include "AEAnnotationPopoverViewController.h"

#include "Foundation/NSException.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/NSOperation.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UITouch.h"

#include <algorithm>

namespace {

// Under the lower bound: the lower bound; else over the upper bound: the upper bound.
CGFloat clampTo(CGFloat value, CGFloat lower, CGFloat upper) {
  if (value < lower) return lower;
  if (value > upper) return upper;
  return value;
}

} // namespace

AEAnnotationPopoverViewController::AEAnnotationPopoverViewController() = default;

AEAnnotationPopoverViewController::~AEAnnotationPopoverViewController() {
  endIgnoringInteraction();
  if (m_hideObserver) NSNotificationCenter::defaultCenter()->removeObserver(m_hideObserver);
  releaseOutlets();
}

AEAnnotationPopoverViewControllerPtr AEAnnotationPopoverViewController::self() {
  return std::static_pointer_cast<AEAnnotationPopoverViewController>(shared_from_this());
}

void AEAnnotationPopoverViewController::beginIgnoringInteraction() {
  if (m_ignoringInteraction) return;
  m_ignoringInteraction = true;
  UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
}

void AEAnnotationPopoverViewController::endIgnoringInteraction() {
  if (!m_ignoringInteraction) return;
  m_ignoringInteraction = false;
  if (const auto application = UIApplication::sharedApplication()) application->endIgnoringInteractionEvents();
}

// Keyed reads and call sites for code that knows the popover only by name (accessibility).
NS_READABLE_KEYS(AEAnnotationPopoverViewController,
                 {"annotation", [](const AEAnnotationPopoverViewController &c) { return c.annotation(); }});

void AEAnnotationPopoverViewController::viewDidLoad() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("viewDidLoad"), [this] { ownViewDidLoad(); });
}

void AEAnnotationPopoverViewController::ownViewDidLoad() { view()->setUserInteractionEnabled(true); }

void AEAnnotationPopoverViewController::presentFromRect(const CGRect &rect, const UIViewPtr &host) {
  NSOverlayDispatch<void(CGRect, UIViewPtr)>(
      *this, NS_SELECTOR("presentFromRect:view:"), [this](CGRect r, UIViewPtr v) { ownPresentFromRect(r, v); }, rect,
      host);
}

void AEAnnotationPopoverViewController::didShow() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("didShow"), [this] { ownDidShow(); });
}

void AEAnnotationPopoverViewController::willHide() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("willHide"), [this] { ownWillHide(); });
}

void AEAnnotationPopoverViewController::didHide() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("didHide"), [this] { ownDidHide(); });
}

void AEAnnotationPopoverViewController::releaseOutlets() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("releaseOutlets"), [this] { ownReleaseOutlets(); });
}

CGRect AEAnnotationPopoverViewController::p_containerFrameForView(const UIViewPtr &view) {
  if (!view) return CGRectZero;
  const CGRect f = view->frame();
  return CGRectMake(f.origin.x + 20, f.origin.y + 50, f.size.width - 40, f.size.height - 70);
}

NSInteger AEAnnotationPopoverViewController::willPresentInPosition(const CGRect &rect, const UIViewPtr &host) const {
  const CGRect c = p_containerFrameForView(host);
  const CGFloat ph = const_cast<AEAnnotationPopoverViewController *>(this)->view()->bounds().size.height;
  return CGRectGetMinY(rect) < CGRectGetMinY(c) + ph + 2 && canPresentInPosition(1) ? 1 : 0;
}

void AEAnnotationPopoverViewController::ownPresentFromRect(const CGRect &rect, const UIViewPtr &host) {
  NSAssert(!m_hideGesture, "Adding gesture to popover that already has a hide gesture");
  const UIViewPtr &v = view();
  m_presentationView = host;
  v->setAlpha(0);
  const CGFloat pw = v->bounds().size.width, ph = v->bounds().size.height;
  const CGRect c = p_containerFrameForView(host);
  CGFloat y;
  if (CGRectGetMinY(rect) < CGRectGetMinY(c) + ph + 2 && canPresentInPosition(1)) {
    setPosition(1);
    y = clampTo(CGRectGetMaxY(rect), CGRectGetMinY(c) + 2, CGRectGetMaxY(c) - ph - 2);
  } else {
    setPosition(0);
    y = clampTo(CGRectGetMinY(rect), CGRectGetMinY(c) + ph + 2, CGRectGetMaxY(c) - 2);
  }
  const CGFloat x = clampTo(CGRectGetMidX(rect), CGRectGetMinX(c) + pw / 2 + 2, CGRectGetMaxX(c) - pw / 2 - 2);
  m_presentationRect = CGRectMake(x - 1, y - 1, 2, 2);
  v->layer()->setAnchorPoint(m_position == 1 ? CGPointMake(0.5, 0) : CGPointMake(0.5, 1));
  v->setCenter(CGPointMake(x, y));
  v->setFrame(CGRectIntegral(v->frame()));
  if (host) host->addSubview(v);

  m_hold = self();
  beginIgnoringInteraction();
  willShow();
  const quint64 generation = ++m_generation;
  const std::weak_ptr<AEAnnotationPopoverViewController> weak = m_hold;
  UIView::animateWithDuration(
      kFadeInDuration, [v] { v->setAlpha(1); },
      [weak, generation](bool) {
        const auto popover = weak.lock();
        if (!popover || popover->m_generation != generation) return;
        popover->endIgnoringInteraction();
        popover->didShow();
      });
}

void AEAnnotationPopoverViewController::hide() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("hide"), [this] { ownHide(); });
}

void AEAnnotationPopoverViewController::ownHide() {
  if (!m_hideGesture) return;
  willHide();
  // The fade-in may still have the application ignoring: the fade-out takes that over.
  endIgnoringInteraction();
  beginIgnoringInteraction();
  const UIViewPtr &v = view();
  const quint64 generation = ++m_generation;
  const std::weak_ptr<AEAnnotationPopoverViewController> weak = self();
  UIView::animateWithDuration(
      kFadeOutDuration, [v] { v->setAlpha(0); },
      [weak, generation](bool) {
        const auto popover = weak.lock();
        if (!popover || popover->m_generation != generation) return;
        popover->endIgnoringInteraction();
        popover->view()->removeFromSuperview();
        popover->m_hold.reset();
      });
  didHide();
}

void AEAnnotationPopoverViewController::willShow() {
  if (const auto d = delegate()) d->willShowAnnotationEditor(self());
}

void AEAnnotationPopoverViewController::ownDidShow() {
  const UIViewPtr &v = view();
  m_hideGesture = AETouchOutsideViewGestureRecognizer::make(self(), QStringLiteral("hide"), v);
  if (const UIViewPtr superview = v->superview()) superview->addGestureRecognizer(m_hideGesture);
  const std::weak_ptr<AEAnnotationPopoverViewController> weak = self();
  m_hideObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      AEAnnotationPopoverShouldHideNotification, {}, NSOperationQueue::mainQueue(), [weak](const NSNotification &) {
        if (const auto popover = weak.lock()) popover->hide();
      });
  if (const auto d = delegate()) d->didShowAnnotationEditor(self());
}

void AEAnnotationPopoverViewController::ownWillHide() {
  if (m_hideGesture) {
    if (const UIViewPtr attached = m_hideGesture->view()) attached->removeGestureRecognizer(m_hideGesture);
    m_hideGesture.reset();
  }
  if (m_hideObserver) {
    NSNotificationCenter::defaultCenter()->removeObserver(m_hideObserver);
    m_hideObserver.reset();
  }
  if (const auto d = delegate()) d->willHideAnnotationEditor(self());
}

void AEAnnotationPopoverViewController::ownDidHide() {
  const auto keep = self(); // alive while this event is handled
  if (const auto d = delegate()) d->didHideAnnotationEditor(keep);
  m_presentationRect = CGRectNull;
  m_presentationView.reset();
}

bool AEAnnotationPopoverViewController::gestureRecognizerShouldBegin(const UIGestureRecognizerPtr &recognizer) {
  if (!recognizer || !isViewLoaded()) return true;
  return !CGRectContainsPoint(view()->bounds(), recognizer->locationInView(view()));
}

bool AEAnnotationPopoverViewController::performActionWithSenderForEvent(const QString &action,
                                                                        const UIActionTargetPtr &sender,
                                                                        const std::shared_ptr<UIEvent> &event) {
  if (action == QStringLiteral("hide")) {
    hide();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}
