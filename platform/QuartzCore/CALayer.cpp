#include "CALayer.h"

#include "CAAnimation.h"
#include "CABasicAnimation.h"
#include "CACompositor.h"
#include "CAFrameLoop.h"
#include "CATransaction.h"
#include "CATransition.h"

#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <cmath>
#include <cstdint>

#include <execinfo.h>

namespace {

bool finite(const CGRect &r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}
bool finite(const CGPoint &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

namespace {
std::atomic<std::size_t> &liveLayers() {
  static std::atomic<std::size_t> count{0};
  return count;
}
} // namespace

namespace {
std::uint64_t CALayer_nextOwnChange() {
  static std::atomic<std::uint64_t> stamps{0};
  return ++stamps;
}
} // namespace

namespace {
std::atomic<std::size_t> &animatingLayers() {
  static std::atomic<std::size_t> count{0};
  return count;
}
} // namespace

CALayer::CALayer() : m_ownChange(CALayer_nextOwnChange()) { ++liveLayers(); }

std::size_t CALayer::liveInstances() { return liveLayers(); }

std::size_t platform::layersWithRunningAnimations() { return animatingLayers(); }

CALayer::~CALayer() {
  --liveLayers();
  if (!m_animations.empty()) {
    --animatingLayers();
    platform::stopFrameLoopIfIdle();
  }
  // The sublayers may outlive this layer (held elsewhere); they lose their superlayer.
  for (const CALayerPtr &l : m_sublayers)
    l->m_superlayer.reset();
}

CALayer::CALayer(const CALayer &layer)
    : enable_shared_from_this(), m_state(layer.m_state), m_beginTime(layer.m_beginTime), m_speed(layer.m_speed),
      m_timeOffset(layer.m_timeOffset), m_duration(layer.m_duration), m_repeatCount(layer.m_repeatCount),
      m_opaque(layer.m_opaque), m_allowsGroupOpacity(layer.m_allowsGroupOpacity),
      m_shouldRasterize(layer.m_shouldRasterize), m_rasterizationScale(layer.m_rasterizationScale),
      m_contentsScale(layer.m_contentsScale), m_contentsGravity(layer.m_contentsGravity),
      m_compositingFilter(layer.m_compositingFilter), m_name(layer.m_name), m_values(layer.m_values),
      m_ownChange(CALayer_nextOwnChange()) {
  ++liveLayers();
}

namespace {
std::atomic<bool> raisesOffMainThread{false};

void checkMainThread(const CALayer &layer, const QString &what) {
  if (NSThread::isMainThread()) return;
  const QString reason =
      QStringLiteral("A %1 was changed off the main thread: %2")
          .arg(!layer.delegate().expired() ? QStringLiteral("view's layer") : QStringLiteral("layer"), what);
  if (raisesOffMainThread) NSException::raise(NSInternalInconsistencyException, reason);
  // Once per call site and kind of change: a caller in a loop would flood the log, but each place
  // that makes the mistake is worth a line. The return addresses stand for the call site.
  void *frames[16];
  const int depth = backtrace(frames, 16);
  std::size_t site = qHash(what);
  for (int i = 0; i < depth; ++i)
    site = site * 31 + reinterpret_cast<std::uintptr_t>(frames[i]);
  static QMutex mutex;
  static QSet<std::size_t> logged;
  QMutexLocker lock(&mutex);
  if (!logged.contains(site)) {
    logged.insert(site);
    qCritical().noquote() << "QuartzCore:" << reason;
  }
}
} // namespace

void CALayer::setRaisesOffMainThread(bool raises) { raisesOffMainThread = raises; }

void CALayer::changed(const QString &key) {
  if (!m_isPresentation) checkMainThread(*this, key);
  // Where the layer sits and how it blends is not part of its own picture; it is its superlayer's.
  static const QSet<QString> placement = {QStringLiteral("position"),    QStringLiteral("zPosition"),
                                          QStringLiteral("anchorPoint"), QStringLiteral("anchorPointZ"),
                                          QStringLiteral("transform"),   QStringLiteral("opacity"),
                                          QStringLiteral("hidden"),      QStringLiteral("compositingFilter")};
  ++m_generation;
  // Being marked for layout shows nothing by itself: what the layout moves changes then. Sublayers
  // that come, go or change places are told apart by the compositor itself.
  const bool shows = key != QLatin1String("needsLayout");
  if (shows && !placement.contains(key)) ++m_contentGeneration;
  if (shows && key != QLatin1String("sublayers")) m_ownChange = CALayer_nextOwnChange();
  for (CALayer *l = changeParent(); l; l = l->changeParent()) {
    ++l->m_generation;
    if (shows) ++l->m_contentGeneration;
  }
}

CALayer *CALayer::changeParent() const {
  // A mask has no superlayer, but its changes change the picture of the layer it masks.
  if (const CALayerPtr p = m_superlayer.lock()) return p.get();
  return m_isMask ? m_maskOwner.lock().get() : nullptr;
}

void CALayer::timingChanged() {
  if (!m_isPresentation) checkMainThread(*this, QStringLiteral("animations"));
  // Not a change of any value, but of what is on screen from now on, for the layer and so for
  // the pictures of its superlayers.
  ++m_generation;
  m_ownChange = CALayer_nextOwnChange();
  for (CALayer *l = changeParent(); l; l = l->changeParent()) {
    ++l->m_generation;
    ++l->m_contentGeneration;
  }
}

template <typename T> void CALayer::assign(T &field, const T &value, const char *key) {
  if (field == value) return;
  const QString k = QString::fromLatin1(key);
  CAActionPtr action;
  if (!m_isPresentation) {
    action = actionForKey(k);
    if (action) m_actionOldValue = valueForKey(k);
  }
  field = value;
  changed(k);
  if (action) {
    action->runActionForKey(k, *this);
    m_actionOldValue = QVariant();
  }
}

void CALayer::setBounds(const CGRect &bounds) {
  if (!finite(bounds)) {
    NSLog(QStringLiteral("CALayer bounds contains NaN: [%@ %@; %@ %@]"), bounds.origin.x, bounds.origin.y,
          bounds.size.width, bounds.size.height);
    return;
  }
  const bool resized = bounds.size != m_state.bounds.size;
  assign(m_state.bounds, bounds, "bounds");
  if (resized && m_needsDisplayOnBoundsChange) setNeedsDisplay();
  if (resized) setNeedsLayout();
}
void CALayer::setPosition(const CGPoint &position) {
  if (!finite(position)) {
    NSLog(QStringLiteral("CALayer position contains NaN: [%@ %@]"), position.x, position.y);
    return;
  }
  assign(m_state.position, position, "position");
}
void CALayer::setZPosition(CGFloat z) { assign(m_state.zPosition, z, "zPosition"); }
void CALayer::setAnchorPoint(const CGPoint &anchor) { assign(m_state.anchorPoint, anchor, "anchorPoint"); }
void CALayer::setAnchorPointZ(CGFloat z) { assign(m_state.anchorPointZ, z, "anchorPointZ"); }
void CALayer::setTransform(const CATransform3D &t) { assign(m_state.transform, t, "transform"); }
void CALayer::setSublayerTransform(const CATransform3D &t) {
  assign(m_state.sublayerTransform, t, "sublayerTransform");
}
void CALayer::setGeometryFlipped(bool flipped) {
  if (m_state.geometryFlipped == flipped) return;
  m_state.geometryFlipped = flipped;
  changed(QStringLiteral("geometryFlipped"));
}
void CALayer::setHidden(bool hidden) { assign(m_state.hidden, hidden, "hidden"); }
void CALayer::setOpacity(float opacity) { assign(m_state.opacity, double(opacity), "opacity"); }

// How the layer is composited changes what shows, so kept pictures and frame damage must hear of it;
// none of these animate.
template <typename T> static bool CALayer_replace(T &field, const T &value) {
  if (field == value) return false;
  field = value;
  return true;
}
void CALayer::setAllowsGroupOpacity(bool allows) {
  if (CALayer_replace(m_allowsGroupOpacity, allows)) changed(QStringLiteral("allowsGroupOpacity"));
}
void CALayer::setCompositingFilter(const QString &filter) {
  if (CALayer_replace(m_compositingFilter, filter)) changed(QStringLiteral("compositingFilter"));
}
void CALayer::setShouldRasterize(bool rasterize) {
  if (CALayer_replace(m_shouldRasterize, rasterize)) changed(QStringLiteral("shouldRasterize"));
}
void CALayer::setRasterizationScale(CGFloat scale) {
  if (CALayer_replace(m_rasterizationScale, scale)) changed(QStringLiteral("rasterizationScale"));
}
void CALayer::setMasksToBounds(bool masks) { assign(m_state.masksToBounds, masks, "masksToBounds"); }
void CALayer::setDoubleSided(bool doubleSided) { assign(m_state.doubleSided, doubleSided, "doubleSided"); }
void CALayer::setCornerRadius(CGFloat radius) { assign(m_state.cornerRadius, radius, "cornerRadius"); }
void CALayer::setBorderWidth(CGFloat width) { assign(m_state.borderWidth, width, "borderWidth"); }
void CALayer::setBorderColor(const CGColorRef &color) {
  if (!CGColorEqualToColor(color, m_state.borderColor)) assign(m_state.borderColor, color, "borderColor");
}
void CALayer::setBackgroundColor(const CGColorRef &color) {
  if (!CGColorEqualToColor(color, m_state.backgroundColor)) assign(m_state.backgroundColor, color, "backgroundColor");
}
void CALayer::setShadowColor(const CGColorRef &color) {
  if (!CGColorEqualToColor(color, m_state.shadowColor)) assign(m_state.shadowColor, color, "shadowColor");
}
void CALayer::setShadowOpacity(float opacity) { assign(m_state.shadowOpacity, double(opacity), "shadowOpacity"); }
void CALayer::setShadowOffset(const CGSize &offset) { assign(m_state.shadowOffset, offset, "shadowOffset"); }
void CALayer::setShadowRadius(CGFloat radius) { assign(m_state.shadowRadius, radius, "shadowRadius"); }
void CALayer::setShadowPath(const CGPathRef &path) { assign(m_state.shadowPath, path, "shadowPath"); }
void CALayer::setContents(const CGImageRef &contents) {
  m_drawnContents = false;
  assign(m_state.contents, contents, "contents");
}
CGImageRef CALayer::takeSoleContents() {
  if (!m_state.contents || m_state.contents.use_count() != 1 || !m_state.contents->qImage().isDetached()) return nullptr;
  return std::move(m_state.contents);
}
void CALayer::setContentsRect(const CGRect &rect) { assign(m_state.contentsRect, rect, "contentsRect"); }
void CALayer::setContentsScale(CGFloat scale) {
  if (scale <= 0 || scale == m_contentsScale) return;
  m_contentsScale = scale;
  if (m_drawnContents) setNeedsDisplay();
  changed(QStringLiteral("contentsScale"));
}
void CALayer::setContentsGravity(const QString &gravity) {
  if (gravity == m_contentsGravity) return;
  m_contentsGravity = gravity;
  changed(QStringLiteral("contentsGravity"));
}

void CALayer::setMask(const CALayerPtr &mask) {
  if (mask == m_mask) return;
  if (m_mask) {
    m_mask->m_isMask = false;
    m_mask->m_maskOwner.reset();
  }
  if (mask) {
    mask->removeFromSuperlayer();
    mask->m_isMask = true;
    mask->m_maskOwner = weak_from_this();
  }
  m_mask = mask;
  changed(QStringLiteral("mask"));
}

CGRect CALayer::frame() const {
  const CGSize s = m_state.bounds.size;
  const CGRect local{{-m_state.anchorPoint.x * s.width, -m_state.anchorPoint.y * s.height}, s};
  CGRect r = local;
  if (!CATransform3DIsIdentity(m_state.transform)) {
    const CATransform3D t = CATransform3DSnapQuarterTurns(m_state.transform);
    if (CATransform3DIsAffine(t)) {
      r = CGRectApplyAffineTransform(local, CATransform3DGetAffineTransform(t));
    } else {
      // Project the corners (no perspective of the superlayer).
      CGFloat minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
      const CGPoint corners[4] = {{CGRectGetMinX(local), CGRectGetMinY(local)},
                                  {CGRectGetMaxX(local), CGRectGetMinY(local)},
                                  {CGRectGetMinX(local), CGRectGetMaxY(local)},
                                  {CGRectGetMaxX(local), CGRectGetMaxY(local)}};
      for (const CGPoint &c : corners) {
        const CAPoint3D q = CATransform3DApply(t, c.x, c.y, -m_state.anchorPointZ);
        const CGFloat w = q.w != 0 ? q.w : 1;
        minX = std::min(minX, q.x / w);
        maxX = std::max(maxX, q.x / w);
        minY = std::min(minY, q.y / w);
        maxY = std::max(maxY, q.y / w);
      }
      r = {{minX, minY}, {maxX - minX, maxY - minY}};
    }
  }
  return CGRectOffset(r, m_state.position.x, m_state.position.y);
}

void CALayer::setFrame(const CGRect &frame) {
  if (!finite(frame)) {
    NSLog(QStringLiteral("CALayer frame contains NaN: [%@ %@; %@ %@]"), frame.origin.x, frame.origin.y,
          frame.size.width, frame.size.height);
    return;
  }
  const CGRect f = CGRectStandardize(frame);
  setPosition({f.origin.x + m_state.anchorPoint.x * f.size.width, f.origin.y + m_state.anchorPoint.y * f.size.height});
  setBounds({m_state.bounds.origin, f.size});
}

void CALayer::setNeedsDisplay() {
  m_needsDisplay = true;
  m_needsDisplayRect.reset();
  changed(QStringLiteral("needsDisplay"));
}
void CALayer::setNeedsDisplayInRect(const CGRect &rect) {
  if (m_needsDisplay && !m_needsDisplayRect) return; // the whole is stale already
  const CGRect part = CGRectStandardize(rect);
  if (part.size.width <= 0 || part.size.height <= 0) return;
  m_needsDisplayRect = m_needsDisplayRect ? CGRectUnion(*m_needsDisplayRect, part) : part;
  m_needsDisplay = true;
  changed(QStringLiteral("needsDisplay"));
}

void CALayer::displayIfNeeded() {
  if (!m_needsDisplay) return;
  m_needsDisplay = false;
  display();
  m_needsDisplayRect.reset();
}

void CALayer::display() {
  if (const auto d = m_delegate.lock()) {
    bool handled = false;
    d->displayLayer(*this, &handled);
    if (handled) return;
  }
  const CGSize size = m_state.bounds.size;
  const auto w = size_t(std::ceil(size.width * m_contentsScale - 1e-9));
  const auto h = size_t(std::ceil(size.height * m_contentsScale - 1e-9));
  if (w == 0 || h == 0) {
    m_state.contents.reset();
    return;
  }
  const CGContextRef ctx = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!ctx) return;
  // Bounds space with the origin at the top-left corner unless the layer's geometry is flipped.
  const CGFloat s = m_contentsScale;
  ctx->setBaseCTM(
      m_state.geometryFlipped
          ? CGAffineTransformMake(s, 0, 0, s, -m_state.bounds.origin.x * s, -m_state.bounds.origin.y * s)
          : CGAffineTransformMake(s, 0, 0, -s, -m_state.bounds.origin.x * s, CGFloat(h) + m_state.bounds.origin.y * s));
  m_baseDrawOnly = false;
  drawInContext(ctx);
  if (m_baseDrawOnly) return; // nothing draws here: the contents stay what they were
  m_state.contents = CGBitmapContextCreateImage(ctx);
  m_drawnContents = true;
  changed(QStringLiteral("contents"));
}

void CALayer::drawInContext(const CGContextRef &context) {
  if (const auto d = m_delegate.lock()) {
    d->drawLayerInContext(*this, context);
    return;
  }
  m_baseDrawOnly = true;
}

void CALayer::setNeedsLayout() {
  m_needsLayout = true;
  changed(QStringLiteral("needsLayout"));
}

void CALayer::layoutIfNeeded() {
  // Marking a layer for layout is a change here and above: a tree unchanged since a pass that left
  // nothing to lay out has nothing to lay out now.
  if (m_generation == m_laidOutGeneration) return;
  // Layout may dirty itself again; a few passes settle ordinary cases, more is a loop.
  constexpr int kMaxPasses = 8;
  int pass = 0;
  while (m_needsLayout) {
    if (++pass > kMaxPasses) {
      NSLog(QStringLiteral("Layout of %@ did not settle after %@ passes"),
            m_name.isEmpty() ? QStringLiteral("a layer") : m_name, kMaxPasses);
      m_needsLayout = false;
      break;
    }
    m_needsLayout = false;
    layoutSublayers();
  }
  // Over a snapshot: layout may move or remove sublayers.
  const std::uint64_t settled = m_generation;
  const std::vector<CALayerPtr> subs = m_sublayers;
  for (const CALayerPtr &l : subs)
    if (l->superlayer().get() == this) l->layoutIfNeeded();
  // Only when laying out the sublayers marked nothing again (one may mark another already passed).
  if (!m_needsLayout && m_generation == settled) m_laidOutGeneration = settled;
}

void CALayer::layoutSublayers() {
  if (const auto d = m_delegate.lock()) d->layoutSublayersOfLayer(*this);
}

void CALayer::detach() {
  const CALayerPtr parent = m_superlayer.lock();
  if (!parent) return;
  auto &v = parent->m_sublayers;
  const auto it = std::find_if(v.begin(), v.end(), [this](const CALayerPtr &l) { return l.get() == this; });
  m_superlayer.reset();
  if (it != v.end()) {
    const CALayerPtr keep = *it; // the erase must not end this layer's life mid-call
    v.erase(it);
    parent->changed(QStringLiteral("sublayers"));
  }
}

void CALayer::insertAt(const CALayerPtr &layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  if (isDescendantOfLayer(layer.get())) {
    NSLog(QStringLiteral("CALayer: a layer cannot become a sublayer of its own descendant"));
    return;
  }
  const CALayerPtr keep = layer;
  if (layer->m_isMask) return;
  if (layer->superlayer().get() == this) {
    const auto it = std::find(m_sublayers.begin(), m_sublayers.end(), layer);
    const auto old = std::size_t(it - m_sublayers.begin());
    m_sublayers.erase(it);
    if (old < index) --index;
  } else {
    layer->detach();
  }
  index = std::min(index, m_sublayers.size());
  m_sublayers.insert(m_sublayers.begin() + std::ptrdiff_t(index), layer);
  layer->m_superlayer = weak_from_this();
  changed(QStringLiteral("sublayers"));
}

void CALayer::setSublayers(const std::vector<CALayerPtr> &sublayers) {
  const std::vector<CALayerPtr> old = m_sublayers;
  for (const CALayerPtr &l : old)
    l->removeFromSuperlayer();
  for (const CALayerPtr &l : sublayers)
    addSublayer(l);
}
void CALayer::addSublayer(const CALayerPtr &layer) { insertAt(layer, m_sublayers.size()); }
void CALayer::insertSublayerAtIndex(const CALayerPtr &layer, unsigned index) { insertAt(layer, index); }
void CALayer::insertSublayerBelow(const CALayerPtr &layer, const CALayerPtr &sibling) {
  const auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
  insertAt(layer, it == m_sublayers.end() ? 0 : std::size_t(it - m_sublayers.begin()));
}
void CALayer::insertSublayerAbove(const CALayerPtr &layer, const CALayerPtr &sibling) {
  const auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
  insertAt(layer, it == m_sublayers.end() ? m_sublayers.size() : std::size_t(it - m_sublayers.begin()) + 1);
}
void CALayer::replaceSublayerWith(const CALayerPtr &oldLayer, const CALayerPtr &newLayer) {
  const auto it = std::find(m_sublayers.begin(), m_sublayers.end(), oldLayer);
  if (it == m_sublayers.end() || oldLayer == newLayer) return;
  const auto index = std::size_t(it - m_sublayers.begin());
  oldLayer->removeFromSuperlayer();
  if (newLayer) insertAt(newLayer, index);
}
void CALayer::removeFromSuperlayer() { detach(); }

bool CALayer::isDescendantOfLayer(const CALayer *ancestor) const {
  for (const CALayer *l = this; l; l = l->m_superlayer.lock().get())
    if (l == ancestor) return true;
  return false;
}

CATransform3D CALayer::transformToSuperlayer() const {
  const CALayerPtr p = superlayer();
  return localTransform(m_state, p ? &p->m_state : nullptr);
}

CATransform3D CALayer::localTransform(const CALayerState &s, const CALayerState *parent) {
  const CGPoint a{s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
                  s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
  const bool ownOnly = !parent || (!parent->geometryFlipped && CATransform3DIsIdentity(parent->sublayerTransform));
  if (ownOnly && CATransform3DIsIdentity(s.transform)) {
    // Most layers of a frame: a translation, the very numbers the products below come to.
    CATransform3D m = CATransform3DIdentity;
    m.m41 = s.position.x - a.x;
    m.m42 = s.position.y - a.y;
    m.m43 = s.zPosition - s.anchorPointZ;
    return m;
  }
  CATransform3D m = CATransform3DMakeTranslation(-a.x, -a.y, -s.anchorPointZ);
  if (!CATransform3DIsIdentity(s.transform)) m = CATransform3DConcat(m, CATransform3DSnapQuarterTurns(s.transform));
  // The pivot (anchor point and anchorPointZ) sits at the position and zPosition.
  m = CATransform3DConcat(m, CATransform3DMakeTranslation(s.position.x, s.position.y, s.zPosition));
  if (parent && parent->geometryFlipped) {
    // y measured up from the bottom of the superlayer's bounds.
    CATransform3D flip = CATransform3DMakeScale(1, -1, 1);
    flip.m42 = 2 * parent->bounds.origin.y + parent->bounds.size.height;
    m = CATransform3DConcat(m, flip);
  }
  if (parent && !CATransform3DIsIdentity(parent->sublayerTransform)) {
    const CALayerState &ps = *parent;
    const CGPoint pa{ps.bounds.origin.x + ps.anchorPoint.x * ps.bounds.size.width,
                     ps.bounds.origin.y + ps.anchorPoint.y * ps.bounds.size.height};
    m = CATransform3DConcat(m, CATransform3DMakeTranslation(-pa.x, -pa.y, 0));
    m = CATransform3DConcat(m, ps.sublayerTransform);
    m = CATransform3DConcat(m, CATransform3DMakeTranslation(pa.x, pa.y, 0));
  }
  return m;
}

namespace {
// Flattening into the superlayer's plane drops z after each step, as the compositor does.
CATransform3D flatten(const CATransform3D &t) {
  CATransform3D f = t;
  f.m13 = f.m23 = f.m33 = f.m43 = 0;
  f.m31 = f.m32 = f.m34 = 0;
  f.m33 = 1;
  return f;
}
CGPoint applyPoint(const CATransform3D &t, CGPoint p) {
  const CAPoint3D q = CATransform3DApply(t, p.x, p.y, 0);
  const CGFloat w = q.w != 0 ? q.w : 1;
  return {q.x / w, q.y / w};
}
} // namespace

CATransform3D CALayer::transformToRoot() const {
  CATransform3D m = CATransform3DIdentity;
  for (const CALayer *l = this; l && l->superlayer(); l = l->superlayer().get())
    m = CATransform3DConcat(m, flatten(l->transformToSuperlayer()));
  return m;
}

namespace {
// Kept out of line: the plane step stays small without the 4×4 work's stack.
[[gnu::noinline]] CGPoint projectiveStep(const CALayerState &s, const CALayerState *parent, CGPoint p) {
  return applyPoint(CATransform3DInvert(flatten(CALayer::localTransform(s, parent))), p);
}
} // namespace

CGPoint CALayer::pointFromSuperlayer(const CALayerState &s, const CALayerState *parent, CGPoint p) {
  if ((!parent || (!parent->geometryFlipped && CATransform3DIsIdentity(parent->sublayerTransform))) &&
      CATransform3DIsAffine(s.transform)) {
    const CATransform3D t = CATransform3DSnapQuarterTurns(s.transform);
    // A plane step: undo the position, the 2D transform and the anchor, no 4×4 inverse. A
    // transform flattened to a line has none: left to the general step.
    const CGFloat det = t.m11 * t.m22 - t.m12 * t.m21;
    if (std::fabs(det) >= 1e-12) {
      CGFloat x = p.x - s.position.x - t.m41, y = p.y - s.position.y - t.m42;
      if (t.m11 != 1 || t.m12 != 0 || t.m21 != 0 || t.m22 != 1) {
        const CGFloat ix = (x * t.m22 - y * t.m21) / det;
        y = (y * t.m11 - x * t.m12) / det;
        x = ix;
      }
      return {x + s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
              y + s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
    }
  }
  return projectiveStep(s, parent, p);
}

CGPoint CALayer::convertPointFromSuperlayer(CGPoint p) const {
  const CALayerPtr parent = superlayer();
  return pointFromSuperlayer(m_state, parent ? &parent->m_state : nullptr, p);
}

CGPoint CALayer::convertPointFromLayer(CGPoint p, const CALayer *layer) const {
  if (layer == this) return p;
  if (layer && layer == m_superlayer.lock().get()) return convertPointFromSuperlayer(p);
  const CATransform3D from = layer ? layer->transformToRoot() : CATransform3DIdentity;
  return applyPoint(CATransform3DConcat(from, CATransform3DInvert(transformToRoot())), p);
}
CGPoint CALayer::convertPointToLayer(CGPoint p, const CALayer *layer) const {
  const CATransform3D to = layer ? layer->transformToRoot() : CATransform3DIdentity;
  return applyPoint(CATransform3DConcat(transformToRoot(), CATransform3DInvert(to)), p);
}

namespace {
CGRect applyRect(const CATransform3D &t, const CGRect &r) {
  if (CGRectIsNull(r)) return CGRectNull;
  const CGRect s = CGRectStandardize(r);
  const CGPoint c[4] = {applyPoint(t, s.origin), applyPoint(t, {CGRectGetMaxX(s), s.origin.y}),
                        applyPoint(t, {s.origin.x, CGRectGetMaxY(s)}),
                        applyPoint(t, {CGRectGetMaxX(s), CGRectGetMaxY(s)})};
  CGFloat minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
  for (const CGPoint &q : c) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  return {{minX, minY}, {maxX - minX, maxY - minY}};
}
} // namespace

CGRect CALayer::convertRectFromLayer(const CGRect &r, const CALayer *layer) const {
  const CATransform3D from = layer ? layer->transformToRoot() : CATransform3DIdentity;
  return applyRect(CATransform3DConcat(from, CATransform3DInvert(transformToRoot())), r);
}
CGRect CALayer::convertRectToLayer(const CGRect &r, const CALayer *layer) const {
  const CATransform3D to = layer ? layer->transformToRoot() : CATransform3DIdentity;
  return applyRect(CATransform3DConcat(transformToRoot(), CATransform3DInvert(to)), r);
}

bool CALayer::containsPoint(CGPoint p) const { return CGRectContainsPoint(m_state.bounds, p); }

CALayerPtr CALayer::hitTest(CGPoint p) {
  if (m_state.hidden || m_state.opacity <= 0) return nullptr;
  const CGPoint local = convertPointFromSuperlayer(p);
  const bool inside = containsPoint(local);
  if (m_state.masksToBounds && !inside) return nullptr;
  for (auto it = m_sublayers.rbegin(); it != m_sublayers.rend(); ++it)
    if (CALayerPtr hit = (*it)->hitTest(local)) return hit;
  return inside ? shared_from_this() : nullptr;
}

namespace {

bool isLayerAnimatableKey(const QString &key) {
  static const QStringList keys = {QStringLiteral("bounds"),
                                   QStringLiteral("position"),
                                   QStringLiteral("zPosition"),
                                   QStringLiteral("anchorPoint"),
                                   QStringLiteral("anchorPointZ"),
                                   QStringLiteral("transform"),
                                   QStringLiteral("sublayerTransform"),
                                   QStringLiteral("hidden"),
                                   QStringLiteral("opacity"),
                                   QStringLiteral("cornerRadius"),
                                   QStringLiteral("borderWidth"),
                                   QStringLiteral("borderColor"),
                                   QStringLiteral("backgroundColor"),
                                   QStringLiteral("contents"),
                                   QStringLiteral("contentsRect"),
                                   QStringLiteral("shadowColor"),
                                   QStringLiteral("shadowOpacity"),
                                   QStringLiteral("shadowOffset"),
                                   QStringLiteral("shadowRadius"),
                                   QStringLiteral("shadowPath"),
                                   QStringLiteral("masksToBounds"),
                                   QStringLiteral("doubleSided")};
  return keys.contains(key);
}

void deliverStop(const CAAnimationPtr &animation, bool finished) {
  if (const auto d = animation->delegate()) d->animationDidStop(animation, finished);
}

} // namespace

bool CALayer::hasDefaultAction(const QString &key) const { return isLayerAnimatableKey(key); }

bool CALayer::interpolatesKey(const QString &key) const {
  static const QSet<QString> discrete = {QStringLiteral("hidden"), QStringLiteral("contents"),
                                         QStringLiteral("masksToBounds"), QStringLiteral("doubleSided")};
  return hasDefaultAction(key) && !discrete.contains(key);
}

CAActionPtr CALayer::actionForKey(const QString &key) {
  if (const auto d = m_delegate.lock())
    if (std::optional<CAActionPtr> answer = d->actionForLayerForKey(*this, key)) return *answer;
  if (!m_committed || CATransaction::disableActions() || !hasDefaultAction(key)) return nullptr;
  auto a = CABasicAnimation::animationWithKeyPath(key);
  a->setDuration(CATransaction::animationDuration());
  a->setTimingFunction(CATransaction::animationTimingFunction());
  return a;
}

void CALayer::addAnimationForKey(const CAAnimationPtr &animation, const QString &key) {
  if (!animation) return;
  const CAAnimationPtr copy = animation->copy();
  const double now = localTimeFromMedia(CACurrentMediaTime());
  if (copy->beginTime() == 0) copy->setBeginTime(now);
  const double scale = platform::animationDurationScale();
  const bool instant = scale <= 0;
  if (scale != 1) {
    // Through the animation's own speed, so that groups and repeats scale as one; a delay too.
    copy->setSpeed(float(copy->speed() / (instant ? 1e-9 : scale)));
    copy->setBeginTime(instant ? now - 1e-3 : now + (copy->beginTime() - now) * scale);
  }
  // The look the transition leaves, as it is before the change that follows.
  if (auto *transition = dynamic_cast<CATransition *>(copy.get())) transition->captureBefore(*this);
  if (!key.isEmpty()) removeAnimationForKey(key);
  if (m_animations.empty()) ++animatingLayers();
  m_animations.push_back({key, copy, false, false, CATransaction::noteAnimationAdded()});
  timingChanged();
  platform::watchAnimatedLayer(shared_from_this());
  // Instant: over by the next turn, without waiting for a frame.
  if (instant)
    NSRunLoop::mainRunLoop()->post([weak = weak_from_this()] {
      if (const CALayerPtr l = weak.lock()) l->advanceAnimations(CACurrentMediaTime());
    });
}

CAAnimationPtr CALayer::animationForKey(const QString &key) const {
  for (const Running &r : m_animations)
    if (r.key == key) return r.animation;
  return nullptr;
}

void CALayer::removeAnimationForKey(const QString &key) {
  const auto it =
      std::find_if(m_animations.begin(), m_animations.end(), [&](const Running &r) { return r.key == key; });
  if (it == m_animations.end()) return;
  Running gone = std::move(*it);
  m_animations.erase(it);
  if (m_animations.empty()) --animatingLayers();
  timingChanged();
  if (gone.stopped) return;
  // The stop arrives on a later turn, never inside the call that removed it.
  platform::queueStop([gone = std::move(gone)] {
    deliverStop(gone.animation, false);
    if (gone.transactionDone) gone.transactionDone();
  });
}

void CALayer::removeAllAnimations() {
  const QStringList keys = animationKeys();
  for (const QString &k : keys)
    removeAnimationForKey(k);
  if (!m_animations.empty()) --animatingLayers();
  m_animations.clear();
}

QStringList CALayer::animationKeys() const {
  QStringList keys;
  for (const Running &r : m_animations)
    keys << r.key;
  return keys;
}

CALayerPtr CALayer::presentationLayer() const {
  const double now = CACurrentMediaTime();
  if (m_presentation && m_presentationTime == now && m_presentationGeneration == m_generation) return m_presentation;
  CALayerPtr p = makePresentationCopy();
  p->m_isPresentation = true;
  p->m_model = std::const_pointer_cast<CALayer>(weak_from_this().lock());
  const double local = localTimeFromMedia(now);
  for (const Running &r : m_animations)
    if (const std::optional<double> progress = r.animation->progressAt(local - r.animation->beginTime()))
      r.animation->applyTo(*p, *progress);
  m_presentation = p;
  m_presentationTime = now;
  m_presentationGeneration = m_generation;
  return p;
}

CALayerPtr CALayer::modelLayer() const {
  if (m_isPresentation) return m_model.lock();
  return std::const_pointer_cast<CALayer>(weak_from_this().lock());
}

std::pair<const CATransition *, double> CALayer::activeTransition() const {
  if (m_animations.empty()) return {nullptr, 0};
  const double local = localTimeFromMedia(CACurrentMediaTime());
  for (const Running &r : m_animations)
    if (const auto *t = dynamic_cast<const CATransition *>(r.animation.get()))
      if (const std::optional<double> progress = t->progressAt(local - t->beginTime())) return {t, *progress};
  return {nullptr, 0};
}

const CALayerState &CALayer::renderState() const {
  if (m_animations.empty()) return m_state;
  return presentationLayer()->m_state;
}

void CALayer::advanceAnimations(double now) {
  const CALayerPtr keep = shared_from_this();
  // Over a snapshot: a delegate may add or remove animations of this layer.
  const std::vector<Running> snapshot = m_animations;
  const double layerNow = localTimeFromMedia(now);
  for (const Running &r : snapshot) {
    const auto live = [&] {
      return std::find_if(m_animations.begin(), m_animations.end(),
                          [&](const Running &x) { return x.animation == r.animation; });
    };
    auto it = live();
    if (it == m_animations.end()) continue;
    const double local = layerNow - r.animation->beginTime();
    if (!it->started && local >= 0) {
      it->started = true;
      if (const auto d = r.animation->delegate()) d->animationDidStart(r.animation);
      it = live();
      if (it == m_animations.end()) continue;
    }
    const double end = r.animation->activeDuration() / std::max(1e-9, double(std::fabs(r.animation->speed())));
    if (it->stopped || local < end) continue;
    const std::function<void()> done = it->transactionDone;
    if (r.animation->isRemovedOnCompletion()) {
      m_animations.erase(it);
      if (m_animations.empty()) --animatingLayers();
    } else
      it->stopped = true;
    timingChanged();
    deliverStop(r.animation, true);
    if (done) done();
  }
}

void CALayer::setBeginTime(double t) {
  m_beginTime = t;
  timingChanged();
}
void CALayer::setSpeed(float speed) {
  m_speed = speed;
  timingChanged();
}
void CALayer::setTimeOffset(double t) {
  m_timeOffset = t;
  timingChanged();
}

void CALayer::setDuration(double d) {
  m_duration = std::isfinite(d) && d > 0 ? d : 0;
  timingChanged();
}
void CALayer::setRepeatCount(float count) {
  m_repeatCount = std::isnan(count) || count < 0 ? 0 : count;
  timingChanged();
}

double CALayer::localTimeFromMedia(double t) const {
  // A mask runs on the time of the layer it masks.
  if (const CALayer *parent = changeParent()) t = parent->localTimeFromMedia(t);
  const double active = (t - m_beginTime) * m_speed;
  if (m_duration <= 0 || active < 0) return active + m_timeOffset;
  // Within the repeats the time wraps round its cycle; past them it holds the last moment.
  const double repeats = m_repeatCount > 0 ? double(m_repeatCount) : 1.0;
  const double span = m_duration * repeats;
  const bool over = std::isfinite(span) && active >= span;
  double cycle = std::fmod((over ? span : active) + m_timeOffset, m_duration);
  if (cycle < 0) cycle += m_duration;
  return over && cycle == 0 ? m_duration : cycle;
}

double CALayer::mediaTimeFromLocal(double t) const {
  // A stopped layer's every moment is its begin time in the superlayer's time. A repeating
  // layer's time maps back into its first cycle.
  t = m_speed == 0 ? m_beginTime : (t - m_timeOffset) / m_speed + m_beginTime;
  if (const CALayer *parent = changeParent()) return parent->mediaTimeFromLocal(t);
  return t;
}

double CALayer::convertTimeFromLayer(double t, const CALayer *layer) const {
  return localTimeFromMedia(layer ? layer->mediaTimeFromLocal(t) : t);
}

double CALayer::convertTimeToLayer(double t, const CALayer *layer) const {
  const double media = mediaTimeFromLocal(t);
  return layer ? layer->localTimeFromMedia(media) : media;
}

// Kinds of layers set their own properties through assign.
template void CALayer::assign<CGPathRef>(CGPathRef &, const CGPathRef &, const char *);
template void CALayer::assign<CGColorRef>(CGColorRef &, const CGColorRef &, const char *);
template void CALayer::assign<CGFloat>(CGFloat &, const CGFloat &, const char *);
template void CALayer::assign<CGPoint>(CGPoint &, const CGPoint &, const char *);
template void CALayer::assign<std::vector<CGColorRef>>(std::vector<CGColorRef> &, const std::vector<CGColorRef> &,
                                                       const char *);
template void CALayer::assign<std::vector<double>>(std::vector<double> &, const std::vector<double> &, const char *);
