#include "_UIPopover.h"

#include "UIBarButtonItem.h"
#include "UIGraphics.h"
#include "UIKeyboard.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIPopoverController.h"
#include "UITouch.h"
#include "UIWindow.h"
#include "_UIModalScope.h"

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace {

// Main thread only: the popovers on screen, oldest first.
std::vector<std::weak_ptr<_UIPopover>> &shownPopovers() {
  static std::vector<std::weak_ptr<_UIPopover>> list;
  return list;
}

void forget(const _UIPopover *popover) {
  std::erase_if(shownPopovers(), [popover](const std::weak_ptr<_UIPopover> &w) {
    const auto p = w.lock();
    return !p || p.get() == popover;
  });
}

bool isVertical(UIPopoverArrowDirection d) {
  return d == UIPopoverArrowDirectionUp || d == UIPopoverArrowDirectionDown;
}

} // namespace

// The layer.

UIViewPtr _UIPopoverDimmingView::hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) {
  UIViewPtr hit = UIView::hitTestWithEvent(point, event);
  if (hit.get() != this) return hit;
  const auto snapshot = passthroughViews;
  for (const auto &weak : snapshot) {
    const UIViewPtr view = weak.lock();
    if (!view || !view->window() || view->isHidden()) continue;
    const CGPoint inView = convertPointToView(point, view);
    if (!view->pointInsideWithEvent(inView, event)) continue;
    const UIViewPtr inner = view->hitTestWithEvent(inView, event);
    return inner ? inner : view;
  }
  return hit;
}

void _UIPopoverDimmingView::touchesBeganWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {}
void _UIPopoverDimmingView::touchesMovedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {}
void _UIPopoverDimmingView::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {}

void _UIPopoverDimmingView::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  // Only touches that began on the layer itself; those of the popover's views pass by on their
  // way up the responder chain.
  if (std::none_of(touches.begin(), touches.end(), [this](const auto &t) { return t->view().get() == this; })) return;
  // The hook may take the popover, and this view with it, down.
  const auto keep = shared_from_this();
  if (const auto hook = onTapOutside) hook();
}

bool _UIPopoverDimmingView::ownAccessibilityPerformEscape() {
  if (!onTapOutside) return false;
  const auto keep = shared_from_this();
  onTapOutside();
  return true;
}

// The standard background.

_UIPopoverStandardBackgroundView::_UIPopoverStandardBackgroundView(const CGRect &frame)
    : UIPopoverBackgroundView(frame) {}

void _UIPopoverStandardBackgroundView::setFillColor(const UIColorPtr &color) {
  // Set here, not in the constructor: the layer is made once the view is shared.
  setOpaque(false);
  setBackgroundColor(UIColor::clearColor());
  setContentMode(UIViewContentModeRedraw);
  m_fill = color;
  layer()->setShadowOpacity(color ? 0.25f : 0.f);
  layer()->setShadowRadius(10);
  layer()->setShadowOffset({0, 3});
  setNeedsDisplay();
}

void _UIPopoverStandardBackgroundView::setArrowOffset(CGFloat offset) {
  if (offset != arrowOffset()) setNeedsDisplay();
  UIPopoverBackgroundView::setArrowOffset(offset);
}

void _UIPopoverStandardBackgroundView::setArrowDirection(UIPopoverArrowDirection direction) {
  if (direction != arrowDirection()) setNeedsDisplay();
  UIPopoverBackgroundView::setArrowDirection(direction);
}

void _UIPopoverStandardBackgroundView::drawRect(const CGRect &) {
  if (!m_fill) return;
  const CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGRect b = bounds();
  const CGFloat a = arrowHeight(), half = arrowBase() / 2, r = kCornerRadius;
  CGRect body = b;
  const UIPopoverArrowDirection d = arrowDirection();
  switch (d) {
  case UIPopoverArrowDirectionUp: body.origin.y += a, body.size.height -= a; break;
  case UIPopoverArrowDirectionDown: body.size.height -= a; break;
  case UIPopoverArrowDirectionLeft: body.origin.x += a, body.size.width -= a; break;
  case UIPopoverArrowDirectionRight: body.size.width -= a; break;
  default: break;
  }
  CGContextSetFillColorWithColor(c, m_fill->CGColor());
  CGContextBeginPath(c);
  const CGFloat x0 = CGRectGetMinX(body), x1 = CGRectGetMaxX(body), y0 = CGRectGetMinY(body), y1 = CGRectGetMaxY(body);
  CGContextMoveToPoint(c, x0 + r, y0);
  CGContextAddArcToPoint(c, x1, y0, x1, y1, r);
  CGContextAddArcToPoint(c, x1, y1, x0, y1, r);
  CGContextAddArcToPoint(c, x0, y1, x0, y0, r);
  CGContextAddArcToPoint(c, x0, y0, x1, y0, r);
  CGContextClosePath(c);
  const CGFloat mx = CGRectGetMidX(b) + arrowOffset(), my = CGRectGetMidY(b) + arrowOffset();
  switch (d) {
  case UIPopoverArrowDirectionUp:
    CGContextMoveToPoint(c, mx - half, y0);
    CGContextAddLineToPoint(c, mx, CGRectGetMinY(b));
    CGContextAddLineToPoint(c, mx + half, y0);
    break;
  case UIPopoverArrowDirectionDown:
    CGContextMoveToPoint(c, mx - half, y1);
    CGContextAddLineToPoint(c, mx, CGRectGetMaxY(b));
    CGContextAddLineToPoint(c, mx + half, y1);
    break;
  case UIPopoverArrowDirectionLeft:
    CGContextMoveToPoint(c, x0, my - half);
    CGContextAddLineToPoint(c, CGRectGetMinX(b), my);
    CGContextAddLineToPoint(c, x0, my + half);
    break;
  case UIPopoverArrowDirectionRight:
    CGContextMoveToPoint(c, x1, my - half);
    CGContextAddLineToPoint(c, CGRectGetMaxX(b), my);
    CGContextAddLineToPoint(c, x1, my + half);
    break;
  default: break;
  }
  CGContextClosePath(c);
  CGContextFillPath(c);
}

// Placement.

_UIPopover::Placement _UIPopover::place(const CGRect &area, const CGRect &anchor, const CGSize &content,
                                        NSUInteger permitted, const Metrics &m) {
  if (!(permitted & UIPopoverArrowDirectionAny)) permitted = UIPopoverArrowDirectionAny;
  const CGFloat padW = m.insets.left + m.insets.right, padH = m.insets.top + m.insets.bottom, a = m.arrowHeight;
  struct Side {
    UIPopoverArrowDirection direction;
    CGSize room;  // for the whole popover
    CGSize extra; // what the frame and arrow add to the content
  };
  const Side sides[] = {
      {UIPopoverArrowDirectionUp, {area.size.width, CGRectGetMaxY(area) - CGRectGetMaxY(anchor)}, {padW, padH + a}},
      {UIPopoverArrowDirectionDown, {area.size.width, CGRectGetMinY(anchor) - CGRectGetMinY(area)}, {padW, padH + a}},
      {UIPopoverArrowDirectionLeft, {CGRectGetMaxX(area) - CGRectGetMaxX(anchor), area.size.height}, {padW + a, padH}},
      {UIPopoverArrowDirectionRight, {CGRectGetMinX(anchor) - CGRectGetMinX(area), area.size.height}, {padW + a, padH}},
  };
  const Side *chosen = nullptr;
  CGSize shown = content;
  for (const Side &s : sides)
    if ((permitted & s.direction) && content.width + s.extra.width <= s.room.width &&
        content.height + s.extra.height <= s.room.height) {
      chosen = &s;
      break;
    }
  if (!chosen) {
    CGFloat best = -1;
    for (const Side &s : sides) {
      if (!(permitted & s.direction)) continue;
      const CGSize fit{std::clamp(s.room.width - s.extra.width, CGFloat(0), content.width),
                       std::clamp(s.room.height - s.extra.height, CGFloat(0), content.height)};
      if (fit.width * fit.height > best) {
        best = fit.width * fit.height;
        chosen = &s;
        shown = fit;
      }
    }
  }

  Placement p;
  p.direction = chosen->direction;
  const CGSize size{shown.width + chosen->extra.width, shown.height + chosen->extra.height};
  // Along the arrow's edge: centred on the anchor, then kept inside the area.
  auto along = [](CGFloat centre, CGFloat length, CGFloat lo, CGFloat hi) {
    return std::max(lo, std::min(centre - length / 2, hi - length));
  };
  CGPoint origin;
  switch (p.direction) {
  case UIPopoverArrowDirectionUp:
  case UIPopoverArrowDirectionDown:
    origin.x = along(CGRectGetMidX(anchor), size.width, CGRectGetMinX(area), CGRectGetMaxX(area));
    origin.y = p.direction == UIPopoverArrowDirectionUp ? CGRectGetMaxY(anchor) : CGRectGetMinY(anchor) - size.height;
    break;
  default:
    origin.y = along(CGRectGetMidY(anchor), size.height, CGRectGetMinY(area), CGRectGetMaxY(area));
    origin.x = p.direction == UIPopoverArrowDirectionLeft ? CGRectGetMaxX(anchor) : CGRectGetMinX(anchor) - size.width;
    break;
  }
  p.frame = {{std::round(origin.x), std::round(origin.y)}, size};

  // The arrow points at the anchor's centre as far as its edge reaches.
  const bool vertical = isVertical(p.direction);
  const CGFloat edge = vertical ? size.width : size.height;
  const CGFloat limit = std::max(CGFloat(0), (edge - m.arrowBase) / 2 - m.arrowEndMargin);
  const CGFloat offset =
      vertical ? CGRectGetMidX(anchor) - CGRectGetMidX(p.frame) : CGRectGetMidY(anchor) - CGRectGetMidY(p.frame);
  p.arrowOffset = std::clamp(std::round(offset), -std::floor(limit), std::floor(limit));

  CGPoint inner{m.insets.left, m.insets.top};
  if (p.direction == UIPopoverArrowDirectionUp) inner.y += a;
  if (p.direction == UIPopoverArrowDirectionLeft) inner.x += a;
  p.contentFrame = {inner, shown};
  return p;
}

// The popover.

_UIPopover::_UIPopover() = default;

_UIPopover::~_UIPopover() {
  followPreferredSizeOf(nullptr);
  stopObserving();
  forget(this);
  if (m_dimming) takeDown();
}

void _UIPopover::setAnchor(const CGRect &rect, const UIViewPtr &view) {
  m_anchorRect = rect;
  m_anchorView = view;
  m_anchorItem.reset();
  m_anchoredToItem = false;
}

void _UIPopover::setAnchorItem(const std::shared_ptr<UIBarButtonItem> &item) {
  m_anchorItem = item;
  m_anchorView.reset();
  m_anchoredToItem = true;
}

void _UIPopover::setBackgroundViewClass(const UIPopoverBackgroundViewClass &cls) {
  // The same class again keeps the background view (and what a subclass holds in it).
  const bool same =
      bool(cls) == bool(m_class) &&
      (!cls || (cls.make.target_type() == m_class.make.target_type() && cls.arrowHeight == m_class.arrowHeight &&
                cls.arrowBase == m_class.arrowBase && cls.contentViewInsets == m_class.contentViewInsets &&
                cls.wantsDefaultContentAppearance == m_class.wantsDefaultContentAppearance));
  m_class = cls;
  if (!same) m_classChanged = true;
}

void _UIPopover::setBackgroundColor(const UIColorPtr &color) {
  m_color = color;
  applyBackgroundLook();
}

void _UIPopover::setBackgroundStyle(NSInteger style) {
  m_style = style;
  applyBackgroundLook();
}

void _UIPopover::setPassthroughViews(const std::vector<UIViewPtr> &views) {
  m_passthrough = views;
  if (!m_dimming) return;
  m_dimming->passthroughViews.assign(views.begin(), views.end());
}

void _UIPopover::setContentView(const UIViewPtr &view) {
  if (m_content == view) return;
  if (m_content && m_contentHost && m_content->superview() == m_contentHost) m_content->removeFromSuperview();
  m_content = view;
  if (!m_content || !m_contentHost) return;
  m_content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_content->setFrame(m_contentHost->bounds());
  m_contentHost->addSubview(m_content);
}

void _UIPopover::setContentSize(const CGSize &size, bool animated) {
  if (size == m_contentSize) return;
  m_contentSize = size;
  relayout(animated ? UIPopoverController::kResizeDuration : 0);
}

CGSize _UIPopover::preferredSizeOf(const std::shared_ptr<UIViewController> &controller) {
  if (!controller) return CGSizeZero;
  const CGSize own = controller->preferredContentSize();
  if (own.width > 0 && own.height > 0) return own;
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller);
  const UIViewControllerPtr top = navigation ? navigation->topViewController() : nullptr;
  if (!top) return own;
  CGSize size = top->preferredContentSize();
  if (size.width <= 0 || size.height <= 0) return own;
  if (!navigation->isNavigationBarHidden()) size.height += UINavigationBar::kDefaultHeight;
  return size;
}

void _UIPopover::followPreferredSizeOf(const std::shared_ptr<UIViewController> &controller,
                                       std::function<void(CGSize)> changed) {
  if (controller && controller == m_followed.lock()) return;
  for (const auto &[c, token] : m_sizeObservers)
    if (const auto live = c.lock()) live->removeContentSizeForViewInPopoverObserver(token);
  m_sizeObservers.clear();
  m_followed = controller;
  if (!controller) return;
  std::vector<UIViewControllerPtr> sources{controller};
  if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller))
    if (const UIViewControllerPtr top = navigation->topViewController()) sources.push_back(top);
  const std::weak_ptr<_UIPopover> weak = weak_from_this();
  for (const UIViewControllerPtr &source : sources) {
    const NSInteger token = source->addContentSizeForViewInPopoverObserver([weak, changed](CGSize) {
      const auto self = weak.lock();
      if (!self) return;
      const CGSize size = preferredSizeOf(self->m_followed.lock());
      if (size.width <= 0 || size.height <= 0) return;
      if (changed) changed(size);
      self->setContentSize(size, self->m_shown);
    });
    m_sizeObservers.emplace_back(source, token);
  }
}

_UIPopover::Metrics _UIPopover::metrics() const {
  if (!m_class) {
    using Standard = _UIPopoverStandardBackgroundView;
    return {Standard::arrowHeight(), Standard::arrowBase(), Standard::contentViewInsets(),
            Standard::wantsDefaultContentAppearance(), Standard::kCornerRadius};
  }
  return {m_class.arrowHeight ? m_class.arrowHeight() : 0, m_class.arrowBase ? m_class.arrowBase() : 0,
          m_class.contentViewInsets ? m_class.contentViewInsets() : UIEdgeInsetsZero,
          !m_class.wantsDefaultContentAppearance || m_class.wantsDefaultContentAppearance()};
}

void _UIPopover::makeViews() {
  if (!m_dimming) {
    m_dimming = std::make_shared<_UIPopoverDimmingView>();
    m_dimming->setBackgroundColor(UIColor::clearColor());
    m_dimming->passthroughViews.assign(m_passthrough.begin(), m_passthrough.end());
    const std::weak_ptr<_UIPopover> weak = weak_from_this();
    m_dimming->onTapOutside = [weak] {
      const auto self = weak.lock();
      if (!self || !self->m_shown) return;
      if (const auto hook = self->onTapOutside) hook();
    };
    m_popoverView = std::make_shared<UIView>();
    m_dimming->addSubview(m_popoverView);
    m_contentHost = std::make_shared<UIView>();
    m_contentHost->setClipsToBounds(true);
    m_popoverView->addSubview(m_contentHost);
    if (m_content) {
      const UIViewPtr content = std::exchange(m_content, nullptr);
      setContentView(content);
    }
  }
  if (m_classChanged || !m_background) {
    m_classChanged = false;
    if (m_background) m_background->removeFromSuperview();
    m_background = m_class ? m_class.make(m_popoverView->bounds())
                           : std::make_shared<_UIPopoverStandardBackgroundView>(m_popoverView->bounds());
    m_background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_popoverView->insertSubviewAtIndex(m_background, 0);
    const bool rounded = metrics().defaultContentAppearance;
    m_contentHost->layer()->setCornerRadius(rounded ? _UIPopoverStandardBackgroundView::kCornerRadius : 0);
    applyBackgroundLook();
  }
}

void _UIPopover::applyBackgroundLook() {
  const auto standard = std::dynamic_pointer_cast<_UIPopoverStandardBackgroundView>(m_background);
  if (!standard) return;
  UIColorPtr fill = m_color;
  if (!fill && m_style == UIPopoverBackgroundStyleCream) fill = UIColor::colorWithRed(0.97, 0.94, 0.86, 1);
  if (!fill && m_style != UIPopoverBackgroundStyleClear) fill = UIColor::whiteColor();
  standard->setFillColor(fill);
}

CGRect _UIPopover::area() const {
  const UIWindowPtr window = m_window.lock();
  CGRect b = m_dimming->bounds();
  const CGFloat margin = UIPopoverController::kScreenMargin;
  const CGFloat top = (window ? window->statusBarCover() : 0) + margin;
  CGRect area{{margin, top}, {b.size.width - 2 * margin, b.size.height - top - margin}};
  if (m_keyboard && window) {
    const CGRect keyboard = m_dimming->convertRectFromView(window->convertRectFromWindow(*m_keyboard, nullptr), window);
    if (CGRectIntersectsRect(keyboard, area))
      area.size.height = std::max(CGFloat(0), CGRectGetMinY(keyboard) - margin - area.origin.y);
  }
  return area;
}

CGRect _UIPopover::anchorInLayer() {
  const UIWindowPtr window = m_window.lock();
  CGRect r = CGRectNull;
  if (m_anchoredToItem) {
    const auto item = m_anchorItem.lock();
    const UIViewPtr view = item ? item->view() : nullptr;
    if (view && view->window() == window) r = item->frameInView(m_dimming);
  } else if (const UIViewPtr view = m_anchorView.lock(); view && window && view->window() == window) {
    r = view->convertRectToView(m_anchorRect, m_dimming);
  }
  if (!CGRectIsNull(r)) m_lastAnchor = r;
  return m_lastAnchor.value_or(CGRectNull);
}

bool _UIPopover::attach(const UIWindowPtr &window) {
  if (!window) {
    NSLog(QStringLiteral("Popovers cannot be presented from a view which does not have a window."));
    return false;
  }
  if (m_window.lock() != window) m_lastAnchor.reset();
  m_window = window;
  makeViews();
  window->addSubview(m_dimming);
  window->setInterfaceFrameOfView(m_dimming, window->interfaceBounds());
  if (CGRectIsNull(anchorInLayer())) {
    NSLog(QStringLiteral("Popovers cannot be presented from an anchor that is not on screen."));
    m_dimming->removeFromSuperview();
    return false;
  }
  m_keyboard.reset();
  if (UIKeyboard::isVisible()) m_keyboard = UIKeyboard::frame();
  m_shown = true;
  _UIModalScope::enter(m_dimming);
  m_popoverView->setAlpha(1);
  UIView::performWithoutAnimation([this] { relayout(); });
  startObserving();
  forget(this);
  shownPopovers().push_back(weak_from_this());
  return true;
}

void _UIPopover::takeDown() {
  m_dimming->removeFromSuperview();
  _UIModalScope::leave(m_dimming.get());
}

void _UIPopover::detach() {
  m_shown = false;
  stopObserving();
  forget(this);
  if (m_dimming) takeDown();
}

bool _UIPopover::show(const UIWindowPtr &window, bool animated) {
  if (m_shown && m_window.lock() == window && m_dimming->superview()) {
    // Shown already: it moves to the new anchor.
    if (CGRectIsNull(anchorInLayer())) return false;
    window->bringSubviewToFront(m_dimming);
    relayout(animated ? UIPopoverController::kResizeDuration : 0);
    return true;
  }
  if (!attach(window)) return false;
  if (animated) {
    const UIViewPtr view = m_popoverView;
    UIView::performWithoutAnimation([&] { view->setAlpha(0); });
    UIView::animateWithDuration(UIPopoverController::kFadeDuration, [&] { view->setAlpha(1); });
  }
  return true;
}

void _UIPopover::hide(bool animated, std::function<void()> done) {
  if (!m_shown) {
    if (done) done();
    return;
  }
  m_shown = false;
  stopObserving();
  forget(this);
  if (!animated || !m_dimming->window()) {
    takeDown();
    if (done) done();
    return;
  }
  const auto keep = shared_from_this();
  const UIViewPtr view = m_popoverView;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      UIPopoverController::kFadeDuration, 0, UIViewAnimationOptionBeginFromCurrentState, [&] { view->setAlpha(0); },
      [keep, done = std::move(done)](bool) {
        // Shown again meanwhile: it stays.
        if (!keep->m_shown) {
          keep->takeDown();
          keep->m_popoverView->setAlpha(1);
        }
        if (done) done();
      });
}

void _UIPopover::relayout(double duration) {
  if (!m_shown || !m_dimming) return;
  const CGRect anchor = anchorInLayer();
  if (CGRectIsNull(anchor)) return;
  m_placement = place(area(), anchor, m_contentSize, m_permitted, metrics());
  const Placement p = m_placement;
  m_background->setArrowDirection(p.direction);
  m_background->setArrowOffset(p.arrowOffset);
  const UIViewPtr popover = m_popoverView, host = m_contentHost, background = m_background, content = m_content;
  auto apply = [=] {
    popover->setFrame(p.frame);
    background->setFrame(popover->bounds());
    host->setFrame(p.contentFrame);
    if (content && content->superview() == host) content->setFrame(host->bounds());
  };
  if (duration > 0)
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        duration, 0, UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionCurveEaseInOut, apply, {});
  else
    apply();
}

void _UIPopover::keyboardWillMove(const QVariantMap &userInfo, bool showing) {
  m_keyboard.reset();
  if (showing) m_keyboard = userInfo.value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  relayout(userInfo.value(UIKeyboardAnimationDurationUserInfoKey).toDouble());
}

void _UIPopover::startObserving() {
  if (m_observing) return;
  m_observing = true;
  const std::weak_ptr<_UIPopover> weak = weak_from_this();
  const auto center = NSNotificationCenter::defaultCenter();
  for (const bool showing : {true, false})
    center->addObserver(
        this,
        [weak, showing](const NSNotification &n) {
          if (const auto self = weak.lock()) self->keyboardWillMove(n.userInfo(), showing);
        },
        showing ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification);
}

void _UIPopover::stopObserving() {
  if (!m_observing) return;
  m_observing = false;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void _UIPopover::interfaceDidTurn(const UIWindow &window) {
  const auto snapshot = shownPopovers();
  for (const auto &weak : snapshot) {
    const auto p = weak.lock();
    if (!p || !p->m_shown || p->m_window.lock().get() != &window) continue;
    if (!p->m_anchoredToItem && p->willReposition) {
      CGRect rect = p->m_anchorRect;
      UIViewPtr view = p->m_anchorView.lock();
      p->willReposition(&rect, &view);
      if (!p->m_shown) continue;
      p->m_anchorRect = rect;
      if (view) p->m_anchorView = view;
    }
    window.setInterfaceFrameOfView(p->m_dimming, window.interfaceBounds());
    p->relayout();
  }
}

std::shared_ptr<_UIPopover> _UIPopover::showingContent(const UIViewPtr &view) {
  if (!view) return nullptr;
  for (const auto &weak : shownPopovers())
    if (const auto p = weak.lock(); p && p->m_shown && p->m_content == view) return p;
  return nullptr;
}
