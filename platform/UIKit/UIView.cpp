#include "UIView.h"

#include "UIKeyboard.h"

#include "UIGestureRecognizer.h"
#include "UIGraphics.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "_UIGraphicsLazyContext.h"

#include "QuartzCore/CACompositor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

// Members the overlays read by key.
NS_READABLE_KEYS(UIView, {"superview", [](const UIView &v) { return v.superview(); }},
                 {"subviews", [](const UIView &v) { return v.subviews(); }},
                 {"hidden", [](const UIView &v) { return v.isHidden(); }},
                 {"frame", [](const UIView &v) { return v.frame(); }},
                 {"bounds", [](const UIView &v) { return v.bounds(); }});

namespace {

// Splits `delta` over the flexible parts of one axis in proportion to their extents.
void distribute(CGFloat delta, bool flexLead, bool flexSize, bool flexTrail, CGFloat lead, CGFloat size, CGFloat trail,
                CGFloat &dLead, CGFloat &dSize) {
  dLead = dSize = 0;
  const int count = int(flexLead) + int(flexSize) + int(flexTrail);
  if (count == 0 || delta == 0) return;
  const CGFloat sum = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
  if (sum > 0) {
    if (flexLead) dLead = delta * lead / sum;
    if (flexSize) dSize = delta * size / sum;
  } else {
    if (flexLead) dLead = delta / count;
    if (flexSize) dSize = delta / count;
  }
}

// The bitmap is laid out by the layer's gravity; redraw mode draws anew instead of scaling.
const QString &gravityFor(UIViewContentMode mode) {
  static const QString gravities[] = {kCAGravityResize,     kCAGravityResizeAspect, kCAGravityResizeAspectFill,
                                      kCAGravityResize,     kCAGravityCenter,       kCAGravityTop,
                                      kCAGravityBottom,     kCAGravityLeft,         kCAGravityRight,
                                      kCAGravityTopLeft,    kCAGravityTopRight,     kCAGravityBottomLeft,
                                      kCAGravityBottomRight};
  return gravities[mode];
}

// Constraints held anywhere, and views waiting for updateConstraints: layout skips both steps
// while there are none.
std::size_t g_heldConstraints = 0;
std::size_t g_pendingConstraintUpdates = 0;

bool isBlank(const QImage &img) {
  for (int y = 0; y < img.height(); ++y) {
    const auto *row = reinterpret_cast<const quint32 *>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (row[x] != 0) return false;
  }
  return true;
}

} // namespace

namespace {
std::atomic<std::size_t> &liveViews() {
  static std::atomic<std::size_t> count{0};
  return count;
}
} // namespace

UIView::UIView(const CGRect &frame) : m_initialFrame(frame) { ++liveViews(); }

std::size_t UIView::liveInstances() { return liveViews(); }

QString UIView::recursiveDescription() const {
  QString out;
  describeInto(out, 0);
  return out;
}

void UIView::describeInto(QString &out, int depth) const {
  int status = 0;
  char *demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  const QString kind = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(*this).name());
  std::free(demangled);
  const CGRect f = frame();
  out += QString(depth * 3, u' ') + QStringLiteral("<%1: frame = (%2 %3; %4 %5)")
                                        .arg(kind)
                                        .arg(f.origin.x)
                                        .arg(f.origin.y)
                                        .arg(f.size.width)
                                        .arg(f.size.height);
  if (isHidden()) out += QStringLiteral("; hidden = YES");
  if (alpha() < 1) out += QStringLiteral("; alpha = %1").arg(alpha());
  if (m_tag != 0) out += QStringLiteral("; tag = %1").arg(m_tag);
  if (!m_userInteractionEnabled) out += QStringLiteral("; userInteractionEnabled = NO");
  out += QStringLiteral(">\n");
  for (const UIViewPtr &v : *subviewSnapshot())
    v->describeInto(out, depth + 1);
}

UIView::~UIView() {
  --liveViews();
  g_heldConstraints -= m_constraints.size();
  if (m_needsUpdateConstraints) --g_pendingConstraintUpdates;
  for (const UIViewPtr &v : *m_subviews)
    v->m_superview.reset();
}

const CALayerPtr &UIView::makeLayerOnce() const {
  if (!m_layer) {
    m_layer = makeLayer();
    // Placed before the view answers its actions: a layer made inside a block does not animate in.
    m_layer->setFrame(m_initialFrame);
    if (m_contentMode != UIViewContentModeScaleToFill) m_layer->setContentsGravity(gravityFor(m_contentMode));
    m_layer->setDelegate(std::static_pointer_cast<UIView>(self()->shared_from_this()));
    // A view draws once when first shown, if its class draws at all.
    m_layer->setNeedsDisplay();
  }
  return m_layer;
}

CGRect UIView::frame() const { return layer()->frame(); }
void UIView::setFrame(const CGRect &frame) {
  const CGSize old = bounds().size;
  if (CGAffineTransformIsIdentity(transform())) {
    layer()->setFrame(frame);
  } else {
    const CGRect f = CGRectStandardize(frame);
    layer()->setPosition({CGRectGetMidX(f), CGRectGetMidY(f)});
    layer()->setBounds({bounds().origin, f.size});
  }
  boundsSizeChanged(old);
}
CGRect UIView::bounds() const { return layer()->bounds(); }
void UIView::setBounds(const CGRect &b) {
  const CGSize old = bounds().size;
  layer()->setBounds(b);
  boundsSizeChanged(old);
}
CGPoint UIView::center() const { return layer()->position(); }
void UIView::setCenter(const CGPoint &c) { layer()->setPosition(c); }
CGAffineTransform UIView::transform() const { return layer()->affineTransform(); }
void UIView::setTransform(const CGAffineTransform &t) { layer()->setAffineTransform(t); }

void UIView::boundsSizeChanged(const CGSize &old) {
  const CGSize now = bounds().size;
  if (old == now) return;
  // Other modes keep the bitmap and let the gravity scale or place it.
  if (m_contentMode == UIViewContentModeRedraw) setNeedsDisplay();
  setNeedsLayout();
  if (!m_autoresizesSubviews) return;
  const auto subs = subviewSnapshot();
  for (const UIViewPtr &v : *subs)
    v->resizeWithOldSuperviewSize(old);
}

void UIView::resizeWithOldSuperviewSize(const CGSize &oldSize) {
  const UIViewPtr parent = superview();
  if (!parent || m_autoresizingMask == UIViewAutoresizingNone) return;
  const CGSize now = parent->bounds().size;
  const CGRect f = frame();
  const NSUInteger m = m_autoresizingMask;
  CGFloat dx, dw, dy, dh;
  distribute(now.width - oldSize.width, m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
             m & UIViewAutoresizingFlexibleRightMargin, f.origin.x, f.size.width,
             oldSize.width - f.origin.x - f.size.width, dx, dw);
  distribute(now.height - oldSize.height, m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
             m & UIViewAutoresizingFlexibleBottomMargin, f.origin.y, f.size.height,
             oldSize.height - f.origin.y - f.size.height, dy, dh);
  setFrame({{f.origin.x + dx, f.origin.y + dy}, {f.size.width + dw, f.size.height + dh}});
}

CGFloat UIView::alpha() const { return layer()->opacity(); }
void UIView::setAlpha(CGFloat alpha) { layer()->setOpacity(float(std::clamp(alpha, 0.0, 1.0))); }
bool UIView::isHidden() const { return layer()->isHidden(); }
void UIView::setHidden(bool hidden) {
  if (hidden == isHidden()) return;
  layer()->setHidden(hidden);
  didChangeHidden();
}
bool UIView::isOpaque() const { return layer()->isOpaque(); }
void UIView::setOpaque(bool opaque) { layer()->setOpaque(opaque); }
bool UIView::clipsToBounds() const { return layer()->masksToBounds(); }
void UIView::setClipsToBounds(bool clips) { layer()->setMasksToBounds(clips); }
void UIView::setBackgroundColor(const UIColorPtr &color) {
  m_backgroundColor = color;
  layer()->setBackgroundColor(color ? color->CGColor() : nullptr);
}

UIColorPtr UIView::tintColor() const {
  for (const UIView *v = this; v; v = v->m_superview.lock().get())
    if (v->m_tintColor) return v->m_tintColor;
  static const UIColorPtr systemBlue = UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
  return systemBlue;
}
void UIView::setTintColor(const UIColorPtr &color) {
  m_tintColor = color;
  tintChanged();
}
void UIView::tintChanged() {
  tintColorDidChange();
  const auto subs = subviewSnapshot();
  for (const UIViewPtr &v : *subs)
    if (!v->m_tintColor) v->tintChanged();
}

void UIView::setContentMode(UIViewContentMode mode) {
  if (mode < UIViewContentModeScaleToFill || mode > UIViewContentModeBottomRight) return;
  m_contentMode = mode;
  // Before the layer exists (a subclass's constructor) the layer takes the mode when it is made.
  if (m_layer) m_layer->setContentsGravity(gravityFor(mode));
}

UIViewPtr UIView::viewWithTag(NSInteger tag) const {
  if (m_tag == tag) return std::static_pointer_cast<UIView>(self()->shared_from_this());
  for (const UIViewPtr &v : *m_subviews)
    if (UIViewPtr found = v->viewWithTag(tag)) return found;
  return nullptr;
}

std::shared_ptr<UIWindow> UIView::window() const {
  for (UIView *v = self(); v; v = v->m_superview.lock().get())
    if (auto *w = dynamic_cast<UIWindow *>(v)) return std::static_pointer_cast<UIWindow>(w->shared_from_this());
  return nullptr;
}

void UIView::moveToWindow(const std::shared_ptr<UIWindow> &from, const std::shared_ptr<UIWindow> &to, bool will) {
  if (from == to) return;
  // A controller's root view tells its controller before the tree hears a will and after it has
  // heard a did: appearance follows the window.
  const auto controller = controllerOfRootView();
  if (will) {
    if (controller) controller->rootViewWillMoveToWindow(to);
    willMoveToWindow(to);
  } else {
    didMoveToWindow();
  }
  const auto subs = subviewSnapshot();
  for (const UIViewPtr &v : *subs)
    v->moveToWindow(from, to, will);
  if (!will && controller) controller->rootViewDidMoveToWindow(to);
}

std::shared_ptr<UIViewController> UIView::controllerOfRootView() const {
  if (m_viewDelegate.expired()) return nullptr;
  return std::dynamic_pointer_cast<UIViewController>(m_viewDelegate.lock());
}

void UIView::placeLayer(const UIViewPtr &view, std::size_t index) {
  // View layers keep the order of their views; other sublayers stay where they are.
  const std::vector<UIViewPtr> &subs = *m_subviews;
  if (index + 1 < subs.size())
    layer()->insertSublayerBelow(view->layer(), subs[index + 1]->layer());
  else if (index > 0)
    layer()->insertSublayerAbove(view->layer(), subs[index - 1]->layer());
  else
    layer()->addSublayer(view->layer());
}

void UIView::insertAt(const UIViewPtr &view, std::size_t index) {
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  const UIViewPtr keep = view;
  const UIViewPtr self = std::static_pointer_cast<UIView>(shared_from_this());
  if (view->superview() == self) {
    // Reordering among siblings: no moves reported.
    std::vector<UIViewPtr> &subs = editSubviews();
    const auto it = std::find(subs.begin(), subs.end(), view);
    const auto old = std::size_t(it - subs.begin());
    subs.erase(it);
    if (old < index) --index;
    index = std::min(index, subs.size());
    subs.insert(subs.begin() + std::ptrdiff_t(index), view);
    placeLayer(view, index);
    return;
  }
  const std::shared_ptr<UIWindow> oldWindow = view->window(), newWindow = window();
  view->resignFirstResponderLeaving(oldWindow, newWindow);
  if (oldWindow && oldWindow != newWindow) oldWindow->cancelTouchesOfView(*view);
  view->willMoveToSuperview(self);
  view->moveToWindow(oldWindow, newWindow, true);
  if (const UIViewPtr old = view->superview()) {
    old->willRemoveSubview(view);
    std::vector<UIViewPtr> &siblings = old->editSubviews();
    siblings.erase(std::find(siblings.begin(), siblings.end(), view));
  }
  std::vector<UIViewPtr> &subs = editSubviews();
  index = std::min(index, subs.size());
  subs.insert(subs.begin() + std::ptrdiff_t(index), view);
  view->m_superview = self;
  placeLayer(view, index);
  view->moveToWindow(oldWindow, newWindow, false);
  view->didMoveToSuperview();
  didAddSubview(view);
  if (!view->m_tintColor) view->tintChanged();
}

void UIView::addSubview(const UIViewPtr &view) { insertAt(view, m_subviews->size()); }
void UIView::insertSubviewAtIndex(const UIViewPtr &view, NSInteger index) {
  insertAt(view, std::size_t(std::max<NSInteger>(0, index)));
}
void UIView::insertSubviewAboveSubview(const UIViewPtr &view, const UIViewPtr &sibling) {
  const std::vector<UIViewPtr> &subs = *m_subviews;
  const auto it = std::find(subs.begin(), subs.end(), sibling);
  insertAt(view, it == subs.end() ? subs.size() : std::size_t(it - subs.begin()) + 1);
}
void UIView::insertSubviewBelowSubview(const UIViewPtr &view, const UIViewPtr &sibling) {
  const std::vector<UIViewPtr> &subs = *m_subviews;
  const auto it = std::find(subs.begin(), subs.end(), sibling);
  insertAt(view, it == subs.end() ? subs.size() : std::size_t(it - subs.begin()));
}
void UIView::bringSubviewToFront(const UIViewPtr &view) {
  if (view && view->superview().get() == this) insertAt(view, m_subviews->size());
}
void UIView::sendSubviewToBack(const UIViewPtr &view) {
  if (view && view->superview().get() == this) insertAt(view, 0);
}
void UIView::exchangeSubviewAtIndexWithSubviewAtIndex(NSInteger i1, NSInteger i2) {
  const auto n = NSInteger(m_subviews->size());
  if (i1 < 0 || i2 < 0 || i1 >= n || i2 >= n || i1 == i2) return;
  std::vector<UIViewPtr> &subs = editSubviews();
  std::swap(subs[std::size_t(i1)], subs[std::size_t(i2)]);
  placeLayer(subs[std::size_t(i1)], std::size_t(i1));
  placeLayer(subs[std::size_t(i2)], std::size_t(i2));
}

void UIView::removeFromSuperview() {
  const UIViewPtr parent = superview();
  if (!parent) return;
  const UIViewPtr keep = std::static_pointer_cast<UIView>(shared_from_this());
  const std::shared_ptr<UIWindow> oldWindow = window();
  resignFirstResponderLeaving(oldWindow, nullptr);
  if (oldWindow) oldWindow->cancelTouchesOfView(*this);
  parent->willRemoveSubview(keep);
  // Its animations end here, finished NO.
  layer()->removeAllAnimations();
  willMoveToSuperview(nullptr);
  moveToWindow(oldWindow, nullptr, true);
  std::vector<UIViewPtr> &siblings = parent->editSubviews();
  siblings.erase(std::find(siblings.begin(), siblings.end(), keep));
  m_superview.reset();
  layer()->removeFromSuperlayer();
  moveToWindow(oldWindow, nullptr, false);
  didMoveToSuperview();
}

std::vector<UIViewPtr> &UIView::editSubviews() {
  if (m_subviews.use_count() > 1) m_subviews = std::make_shared<std::vector<UIViewPtr>>(*m_subviews);
  return *m_subviews;
}

bool UIView::isDescendantOfView(const UIView *view) const {
  for (const UIView *v = this; v; v = v->m_superview.lock().get())
    if (v == view) return true;
  return false;
}

void UIView::setNeedsLayout() { layer()->setNeedsLayout(); }
void UIView::layoutIfNeeded() { layer()->layoutIfNeeded(); }
void UIView::layoutSublayersOfLayer(CALayer &) {
  if (g_pendingConstraintUpdates > 0) updateConstraintsIfNeeded();
  const auto controller = controllerOfRootView();
  if (controller) controller->rootViewWillLayoutSubviews();
  if (g_heldConstraints > 0) NSLayoutSolveConstraints(*this);
  layoutSubviews();
  if (controller) controller->rootViewDidLayoutSubviews();
}

// Constraints.

void UIView::addConstraint(const NSLayoutConstraintPtr &constraint) {
  if (!constraint || std::find(m_constraints.begin(), m_constraints.end(), constraint) != m_constraints.end()) return;
  constraint->setHolder(std::static_pointer_cast<UIView>(shared_from_this()));
  m_constraints.push_back(constraint);
  ++g_heldConstraints;
  setNeedsLayout();
}
void UIView::addConstraints(const std::vector<NSLayoutConstraintPtr> &constraints) {
  for (const NSLayoutConstraintPtr &c : constraints)
    addConstraint(c);
}
void UIView::removeConstraint(const NSLayoutConstraintPtr &constraint) {
  const auto it = std::find(m_constraints.begin(), m_constraints.end(), constraint);
  if (it == m_constraints.end()) return;
  (*it)->setHolder({});
  m_constraints.erase(it);
  --g_heldConstraints;
  setNeedsLayout();
}
void UIView::removeConstraints(const std::vector<NSLayoutConstraintPtr> &constraints) {
  // A copy: the list may be this view's own.
  const std::vector<NSLayoutConstraintPtr> snapshot = constraints;
  for (const NSLayoutConstraintPtr &c : snapshot)
    removeConstraint(c);
}
void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
  if (translates == m_translatesAutoresizingMask) return;
  m_translatesAutoresizingMask = translates;
  if (const UIViewPtr s = superview()) s->setNeedsLayout();
}
void UIView::setNeedsUpdateConstraints() {
  if (!m_needsUpdateConstraints) ++g_pendingConstraintUpdates;
  m_needsUpdateConstraints = true;
  setNeedsLayout();
  // The pass that asks starts at the top, where layout starts.
  for (UIViewPtr s = superview(); s; s = s->superview())
    s->setNeedsLayout();
}
void UIView::updateConstraintsIfNeeded() {
  const auto subs = subviewSnapshot();
  for (const UIViewPtr &v : *subs)
    v->updateConstraintsIfNeeded();
  if (!m_needsUpdateConstraints) return;
  m_needsUpdateConstraints = false;
  --g_pendingConstraintUpdates;
  updateConstraints();
}
void UIView::invalidateIntrinsicContentSize() {
  if (const UIViewPtr s = superview()) s->setNeedsLayout();
}

CGSize UIView::sizeThatFits(const CGSize &) const { return bounds().size; }
void UIView::sizeToFit() {
  const CGRect b = bounds();
  const CGSize fit = sizeThatFits(b.size);
  const CGRect f = frame();
  setFrame({f.origin, fit});
}

void UIView::setNeedsDisplay() {
  m_drawsNothing = false;
  layer()->setNeedsDisplay();
}
void UIView::setNeedsDisplayInRect(const CGRect &rect) {
  m_drawsNothing = false;
  layer()->setNeedsDisplayInRect(rect);
}
void UIView::drawRect(const CGRect &) { m_baseDrawRectCalled = true; }

void UIView::displayLayer(CALayer &l, bool *handled) {
  *handled = true;
  if (m_drawsNothing) return;
  const CGRect b = l.bounds();
  if (b.size.width <= 0 || b.size.height <= 0) return;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  // Only a part marked: the rest of the picture is kept, that part drawn again over it (when the
  // picture kept is of this very size and scale).
  const CGImageRef kept = l.contents();
  std::optional<CGRect> part = l.needsDisplayRect();
  if (part && kept && l.contentsScale() == scale &&
      kept->qImage().width() == int(std::ceil(b.size.width * scale - 1e-9)) &&
      kept->qImage().height() == int(std::ceil(b.size.height * scale - 1e-9)))
    part = CGRectIntersection(CGRectIntegral(*part), b);
  else
    part.reset();
  if (part && CGRectIsEmpty(*part)) return;
  UIGraphicsBeginImageContextWithOptions(b.size, isOpaque(), scale);
  // Drawing goes over the old picture, drawn only once something draws: a class that draws
  // nothing keeps its contents as they are (an image view's picture, with its own gravity).
  const bool underlay = (part || !m_clearsContextBeforeDrawing) && kept;
  if (underlay) _UIGraphicsSetCurrentContextUnderlay(kept, CGRectMake(0, 0, b.size.width, b.size.height));
  _UIGraphicsTranslateCurrentContext(-b.origin.x, -b.origin.y);
  m_baseDrawRectCalled = false;
  if (part) {
    const CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSaveGState(c);
    if (m_clearsContextBeforeDrawing) CGContextClearRect(c, *part);
    CGContextClipToRect(c, *part);
    drawRect(*part);
    CGContextRestoreGState(c);
  } else {
    drawRect(b);
  }
  if (_UIGraphicsCurrentImageContextIsUntouched()) {
    if (m_baseDrawRectCalled) {
      // This class does not draw: no bitmap now or until marked again.
      UIGraphicsEndImageContext();
      m_drawsNothing = true;
      return;
    }
    if (!underlay && !isOpaque()) {
      // Its drawing drew nothing this time (a translucent bar without artwork): the picture would
      // be transparent all through, not worth a bitmap to fill, keep and put down.
      UIGraphicsEndImageContext();
      l.setContents(nullptr);
      return;
    }
  }
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  if (!image) return; // too large for a bitmap: logged where it began
  if (m_baseDrawRectCalled && isBlank(image->CGImage()->qImage())) {
    // This class does not draw: no bitmap now or until marked again.
    m_drawsNothing = true;
    return;
  }
  l.setContentsScale(scale);
  l.setContents(image->CGImage());
}

CGPoint UIView::convertPointToView(CGPoint p, const UIViewPtr &view) const {
  const std::shared_ptr<UIWindow> w = view ? nullptr : window();
  const CALayer *target = view ? view->layer().get() : (w ? w->layer().get() : nullptr);
  return layer()->convertPointToLayer(p, target);
}
CGPoint UIView::convertPointFromView(CGPoint p, const UIViewPtr &view) const {
  const std::shared_ptr<UIWindow> w = view ? nullptr : window();
  const CALayer *source = view ? view->layer().get() : (w ? w->layer().get() : nullptr);
  return layer()->convertPointFromLayer(p, source);
}
CGRect UIView::convertRectToView(const CGRect &r, const UIViewPtr &view) const {
  const std::shared_ptr<UIWindow> w = view ? nullptr : window();
  const CALayer *target = view ? view->layer().get() : (w ? w->layer().get() : nullptr);
  return layer()->convertRectToLayer(r, target);
}
CGRect UIView::convertRectFromView(const CGRect &r, const UIViewPtr &view) const {
  const std::shared_ptr<UIWindow> w = view ? nullptr : window();
  const CALayer *source = view ? view->layer().get() : (w ? w->layer().get() : nullptr);
  return layer()->convertRectFromLayer(r, source);
}

UIViewPtr UIView::hitTestWithEvent(CGPoint p, const std::shared_ptr<UIEvent> &event) {
  if (isHidden() || !m_userInteractionEnabled || alpha() < 0.01) return nullptr;
  if (!pointInsideWithEvent(p, event)) return nullptr;
  const auto subs = subviewSnapshot();
  // A subview's layer is a sublayer of this view's: one step converts the point. Without a flip
  // or sublayer transform here, the step needs nothing of this layer.
  const CALayerState &mine = layer()->modelState();
  const CALayerState *parent =
      mine.geometryFlipped || !CATransform3DIsIdentity(mine.sublayerTransform) ? &mine : nullptr;
  for (auto it = subs->rbegin(); it != subs->rend(); ++it) {
    const UIViewPtr &v = *it;
    const CGPoint local = CALayer::pointFromSuperlayer(v->layer()->modelState(), parent, p);
    if (UIViewPtr hit = v->hitTestWithEvent(local, event)) return hit;
  }
  return std::static_pointer_cast<UIView>(shared_from_this());
}

bool UIView::pointInsideWithEvent(CGPoint p, const std::shared_ptr<UIEvent> &) const {
  return CGRectContainsPoint(bounds(), p);
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  if (!recognizer) return;
  if (const UIViewPtr old = recognizer->view()) {
    if (old.get() == this) return;
    old->removeGestureRecognizer(recognizer);
  }
  m_gestureRecognizers.push_back(recognizer);
  recognizer->attachToView(std::static_pointer_cast<UIView>(shared_from_this()));
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer> &recognizer) {
  const auto it = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
  if (it == m_gestureRecognizers.end()) return;
  const std::shared_ptr<UIGestureRecognizer> keep = recognizer;
  m_gestureRecognizers.erase(it);
  keep->detachFromView();
}

bool UIView::gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer> &) { return true; }

bool UIView::becomeFirstResponder() { return window() && UIResponder::becomeFirstResponder(); }

void UIView::resignFirstResponderLeaving(const std::shared_ptr<UIWindow> &oldWindow,
                                         const std::shared_ptr<UIWindow> &newWindow) {
  if (!oldWindow || oldWindow == newWindow) return;
  const UIKeyboard::LeavingWindow leaving(*this);
  const UIResponderPtr first = currentFirstResponder();
  const auto *view = dynamic_cast<const UIView *>(first.get());
  if (!view || !view->isDescendantOfView(this)) return;
  // Off screen it cannot keep the keyboard, whatever it answers.
  if (!first->resignFirstResponder()) forgetFirstResponder(first.get());
}

bool UIView::endEditing(bool force) {
  const UIResponderPtr first = currentFirstResponder();
  const auto *view = dynamic_cast<const UIView *>(first.get());
  if (!view || !view->isDescendantOfView(this)) return true;
  if (first->resignFirstResponder()) return true;
  if (!force) return false;
  forgetFirstResponder(first.get());
  return true;
}

UIResponderPtr UIView::nextResponder() const {
  if (UIResponderPtr controller = m_viewDelegate.lock()) return controller;
  return superview();
}

void UIView::renderInContext(const CGContextRef &context) const {
  layer()->layoutIfNeeded();
  CACompositor::renderInContext(*layer(), context);
}

bool UIView::drawViewHierarchyInRectAfterScreenUpdates(const CGRect &rect, bool) const {
  const CGContextRef c = UIGraphicsGetCurrentContext();
  const CGRect b = bounds();
  if (!c || b.size.width <= 0 || b.size.height <= 0) return false;
  // Pending layout and drawing happen before the picture whatever the flag says: nothing is on
  // screen apart from what the compositor paints from the same state.
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, rect.origin.x, rect.origin.y);
  CGContextScaleCTM(c, rect.size.width / b.size.width, rect.size.height / b.size.height);
  CGContextTranslateCTM(c, -b.origin.x, -b.origin.y);
  renderInContext(c);
  CGContextRestoreGState(c);
  return true;
}

UIViewPtr UIView::snapshotViewAfterScreenUpdates(bool afterUpdates) const {
  const CGSize size = bounds().size;
  auto snapshot = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
  if (size.width <= 0 || size.height <= 0) return snapshot;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  (void)drawViewHierarchyInRectAfterScreenUpdates(CGRectMake(0, 0, size.width, size.height), afterUpdates);
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  snapshot->layer()->setContentsScale(scale);
  snapshot->layer()->setContents(image->CGImage());
  return snapshot;
}

CGRect UIView::ownAccessibilityFrame() const {
  if (const auto &frame = accessibilitySettings().frame) return *frame;
  return UIAccessibilityConvertFrameToScreenCoordinates(bounds(), *this);
}

UIAccessibilityPtr UIView::ownAccessibilityContainer() const {
  if (accessibilitySettings().container) return UIAccessibility::ownAccessibilityContainer();
  return superview();
}

std::vector<UIViewPtr> UIView::own_accessibleSubviews() const {
  std::vector<UIViewPtr> visible;
  for (const UIViewPtr &view : *subviewSnapshot())
    if (!view->isHidden() && view->alpha() >= 0.01) visible.push_back(view);
  return visible;
}

bool UIView::ownAccessibilityScrollToVisible() {
  const CGRect frame = accessibilityFrame();
  const UIViewPtr me = std::static_pointer_cast<UIView>(weak_from_this().lock());
  for (UIViewPtr v = superview(); v; v = v->superview())
    if (v->_accessibilityScrollToFrameForView(frame, me)) return true;
  return false;
}
