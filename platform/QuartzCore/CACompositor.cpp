#include "CACompositor.h"

#include "CABackdropLayer.h"
#include "CATransition.h"

#include "Foundation/NSLog.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

constexpr qreal kEyeEpsilon = 1e-3;

QRectF toQ(const CGRect &r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

QPainterPath roundedPath(const QRectF &r, CGFloat radius) {
  QPainterPath path;
  const qreal rr = std::min<qreal>(radius, std::min(r.width(), r.height()) / 2);
  if (rr > 0)
    path.addRoundedRect(r, rr, rr);
  else
    path.addRect(r);
  return path;
}

QColor qColor(const CGColorRef &c, QColor fallback) { return c ? c->toQColor() : fallback; }

// The layer's quad on the visible side of the eye plane (w ≥ ε), in the layer's own space: w is
// linear in x and y there, so clipping the rectangle against it is one half-plane cut.
struct EyeClip {
  bool allBehind = false;
  bool crosses = false;
  QPolygonF visible;
};
EyeClip eyeClip(const QRectF &r, const QTransform &t) {
  EyeClip e;
  if (!t.isAffine()) {
    const auto w = [&](const QPointF &p) { return p.x() * t.m13() + p.y() * t.m23() + t.m33(); };
    const QPointF c[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    int behind = 0;
    for (const QPointF &p : c)
      behind += w(p) < kEyeEpsilon ? 1 : 0;
    if (behind == 4)
      e.allBehind = true;
    else if (behind > 0) {
      e.crosses = true;
      for (int i = 0; i < 4; ++i) {
        const QPointF a = c[i], b = c[(i + 1) % 4];
        const qreal wa = w(a), wb = w(b);
        if (wa >= kEyeEpsilon) e.visible << a;
        if ((wa >= kEyeEpsilon) != (wb >= kEyeEpsilon)) {
          const qreal f = (kEyeEpsilon - wa) / (wb - wa);
          e.visible << a + (b - a) * f;
        }
      }
    }
  }
  return e;
}

// Paints in the layer's space from here on, cut to the visible side of the eye plane.
void enterLayerSpace(QPainter &p, const QTransform &toDevice, const EyeClip &eye) {
  p.setTransform(toDevice);
  if (!eye.crosses) return;
  QPainterPath clip;
  clip.addPolygon(eye.visible);
  clip.closeSubpath();
  p.setClipPath(clip, Qt::IntersectClip);
}

QRect deviceRect(const QPainter &p) {
  const QPaintDevice *d = p.device();
  return {0, 0, d->width(), d->height()};
}

// The device pixels a rectangle of the layer covers, within the device.
QRect regionOf(const QRectF &local, const QTransform &t, const QRect &device) {
  if (!t.isAffine()) return device;
  return t.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1) & device;
}

qreal linearScale(const QTransform &t) { return std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21())); }

QRectF gravityRect(const QString &gravity, const QRectF &bounds, QSizeF image) {
  if (gravity == kCAGravityResize || image.isEmpty()) return bounds;
  if (gravity == kCAGravityResizeAspect || gravity == kCAGravityResizeAspectFill) {
    const qreal sx = bounds.width() / image.width(), sy = bounds.height() / image.height();
    const qreal s = gravity == kCAGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    image *= s;
    return {bounds.center().x() - image.width() / 2, bounds.center().y() - image.height() / 2, image.width(),
            image.height()};
  }
  qreal x = bounds.center().x() - image.width() / 2, y = bounds.center().y() - image.height() / 2;
  if (gravity.contains(u"left", Qt::CaseInsensitive)) x = bounds.left();
  if (gravity.contains(u"right", Qt::CaseInsensitive)) x = bounds.right() - image.width();
  // Layers are y-down here: "top" is the small y.
  if (gravity.startsWith(u"top")) y = bounds.top();
  if (gravity.startsWith(u"bottom")) y = bounds.bottom() - image.height();
  return {QPointF(x, y), image};
}

QPainter::CompositionMode compositionMode(const QString &filter) {
  if (filter == kCAFilterMultiplyBlendMode) return QPainter::CompositionMode_Multiply;
  if (filter == kCAFilterScreenBlendMode) return QPainter::CompositionMode_Screen;
  return QPainter::CompositionMode_SourceOver;
}

// Where a layer and everything under it can paint, in its own space (shadows included); none
// when a 3D placement on the way makes it unbounded in the plane.
std::optional<QRectF> paintedArea(const CALayer &layer, const CALayerState &s) {
  QRectF area = toQ(s.bounds);
  if (s.shadowOpacity > 0) {
    const qreal pad = s.shadowRadius * 2 + 1;
    area |= area.translated(s.shadowOffset.width, s.shadowOffset.height).adjusted(-pad, -pad, pad, pad);
  }
  if (s.masksToBounds) return toQ(s.bounds);
  for (const CALayerPtr &l : layer.sublayers()) {
    const CALayerState &child = l->renderState();
    const QTransform t = CACompositor::flattened(CALayer::localTransform(child, &s));
    if (!t.isAffine()) return std::nullopt;
    const std::optional<QRectF> below = paintedArea(*l, child);
    if (!below) return std::nullopt;
    area |= t.mapRect(*below);
  }
  return area;
}

class Painter {
public:
  void paintTree(CALayer &layer, const QTransform &toDevice, QPainter &p);
  void paintBody(CALayer &layer, const QTransform &toDevice, QPainter &p);

private:
  void paintShadow(CALayer &layer, const QTransform &toDevice, QPainter &p);
  // The body with its sublayers, cut by the mask, into a transparent picture.
  void paintOffscreen(CALayer &layer, const QTransform &toImage, QImage &off, QPainter::RenderHints hints);
  // A transition's picture from before, faded out, mixed with the layer's picture now, faded in.
  void dissolve(const CATransition &transition, double fade, const QTransform &toImage, QImage &off,
                QPainter::RenderHints hints);
  // A rasterised layer: its cached picture, painted again only when something in it changed.
  void paintRasterized(CALayer &layer, const QTransform &toDevice, QPainter &p);

  // What is painted below a backdrop layer, blurred, inside its shape.
  void paintBackdrop(const CABackdropLayer &layer, const QPainterPath &shape, const QTransform &toDevice, QPainter &p);

  // Under an odd number of geometry-flipped superlayers: contents images turn back upright.
  bool m_flipped = false;
};

bool animatesBelow(const CALayer &layer) {
  for (const CALayerPtr &l : layer.sublayers())
    if (l->hasRunningAnimations() || animatesBelow(*l)) return true;
  return false;
}

// What of a layer's own values shows inside its rasterised picture (the rest, such as its
// transform and opacity, is applied to the picture).
std::size_t rasterKey(const CALayerState &s) {
  const auto mix = [](std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); };
  std::size_t h = 0;
  for (const double v :
       {s.bounds.origin.x, s.bounds.origin.y, s.bounds.size.width, s.bounds.size.height, s.cornerRadius, s.borderWidth,
        s.contentsRect.origin.x, s.contentsRect.origin.y, s.contentsRect.size.width, s.contentsRect.size.height})
    h = mix(h, std::hash<double>()(v));
  for (const void *ptr : {static_cast<const void *>(s.backgroundColor.get()),
                          static_cast<const void *>(s.borderColor.get()), static_cast<const void *>(s.contents.get())})
    h = mix(h, std::hash<const void *>()(ptr));
  return mix(h, s.masksToBounds ? 1 : 0);
}

void Painter::paintTree(CALayer &layer, const QTransform &toDevice, QPainter &p) {
  layer.displayIfNeeded();
  layer.markCommitted();
  const CALayerState s = layer.renderState();
  if (s.hidden || s.opacity < 0.001) return;
  if (!s.doubleSided && toDevice.determinant() < 0) return; // seen from behind
  const QRectF bounds = toQ(s.bounds);
  if (eyeClip(bounds, toDevice).allBehind && layer.sublayers().empty()) return;

  if (s.shadowOpacity > 0) paintShadow(layer, toDevice, p);

  const auto [transition, fade] = layer.activeTransition();
  if (layer.shouldRasterize() && !transition) {
    paintRasterized(layer, toDevice, p);
    return;
  }
  const QPainter::CompositionMode mode = compositionMode(layer.compositingFilter());
  // A blend applies to the layer's whole picture, never to its parts against each other.
  const bool group = transition || layer.mask() || mode != QPainter::CompositionMode_SourceOver ||
                     (s.opacity < 1 && layer.allowsGroupOpacity() && !layer.sublayers().empty());
  if (!group) {
    p.save();
    p.setOpacity(p.opacity() * s.opacity);
    paintBody(layer, toDevice, p);
    p.restore();
    return;
  }
  const QRect device = deviceRect(p);
  QRect region = device;
  if (const CALayerPtr mask = layer.mask())
    region = regionOf(bounds | toQ(mask->frame()), toDevice, device);
  else if (s.masksToBounds)
    region = regionOf(bounds, toDevice, device);
  else if (const std::optional<QRectF> area = paintedArea(layer, s))
    region = regionOf(*area, toDevice, device);
  if (region.isEmpty()) return;
  QImage off(region.size(), QImage::Format_ARGB32_Premultiplied);
  const QTransform toImage = toDevice * QTransform::fromTranslate(-region.x(), -region.y());
  paintOffscreen(layer, toImage, off, p.renderHints());
  if (transition) dissolve(*transition, fade, toImage, off, p.renderHints());
  p.save();
  p.resetTransform();
  p.setOpacity(p.opacity() * s.opacity);
  p.setCompositionMode(mode);
  p.drawImage(region.topLeft(), off);
  p.restore();
}

void Painter::paintOffscreen(CALayer &layer, const QTransform &toImage, QImage &off, QPainter::RenderHints hints) {
  off.fill(Qt::transparent);
  QPainter op(&off);
  op.setRenderHints(hints);
  paintBody(layer, toImage, op);
  const CALayerPtr mask = layer.mask();
  if (!mask) return;
  QImage m(off.size(), QImage::Format_ARGB32_Premultiplied);
  m.fill(Qt::transparent);
  {
    QPainter mp(&m);
    mp.setRenderHints(hints);
    paintTree(*mask, CACompositor::flattened(CALayer::localTransform(mask->renderState(), nullptr)) * toImage, mp);
  }
  op.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  op.resetTransform();
  op.drawImage(0, 0, m);
}

void Painter::dissolve(const CATransition &transition, double fade, const QTransform &toImage, QImage &off,
                       QPainter::RenderHints hints) {
  QImage was(off.size(), QImage::Format_ARGB32_Premultiplied);
  was.fill(Qt::transparent);
  if (!transition.before().isNull()) {
    QPainter wp(&was);
    wp.setRenderHints(hints);
    wp.setTransform(toImage);
    wp.drawImage(toQ(transition.beforeBounds()), transition.before());
  }
  // Each channel between the two, premultiplied: two opaque pictures stay opaque all the way.
  const int f = std::clamp(int(std::lround(fade * 256)), 0, 256);
  for (int y = 0; y < off.height(); ++y) {
    auto *now = reinterpret_cast<quint32 *>(off.scanLine(y));
    const auto *old = reinterpret_cast<const quint32 *>(was.constScanLine(y));
    for (int x = 0; x < off.width(); ++x) {
      quint32 v = 0;
      for (int c = 0; c < 32; c += 8) {
        const int a = int((old[x] >> c) & 0xff), b = int((now[x] >> c) & 0xff);
        v |= quint32((a * (256 - f) + b * f + 128) >> 8) << c;
      }
      now[x] = v;
    }
  }
}

void Painter::paintRasterized(CALayer &layer, const QTransform &toDevice, QPainter &p) {
  const CALayerState s = layer.renderState();
  // The picture covers the bounds and the frames of the sublayers, in the layer's own space.
  QRectF area = toQ(s.bounds);
  if (!s.masksToBounds && !layer.mask())
    for (const CALayerPtr &l : layer.sublayers())
      area |=
          CACompositor::flattened(CALayer::localTransform(l->renderState(), &s)).mapRect(toQ(l->renderState().bounds));
  const CGFloat scale = layer.rasterizationScale() > 0 ? layer.rasterizationScale() : 1;
  const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect();
  if (pixels.isEmpty()) return;
  CALayer::RasterCache &cache = layer.rasterCache();
  const std::size_t key = rasterKey(s);
  // Animations below change the picture without changing the layer: no cache while they run.
  if (cache.image.isNull() || cache.generation != layer.contentGeneration() || cache.key != key ||
      cache.pixels != pixels || animatesBelow(layer)) {
    cache.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    paintOffscreen(layer, QTransform::fromScale(scale, scale) * QTransform::fromTranslate(-pixels.x(), -pixels.y()),
                   cache.image, p.renderHints());
    cache.generation = layer.contentGeneration();
    cache.key = key;
    cache.pixels = pixels;
  }
  const EyeClip eye = eyeClip(area, toDevice);
  if (eye.allBehind) return;
  p.save();
  enterLayerSpace(p, toDevice, eye);
  p.setOpacity(p.opacity() * s.opacity);
  p.setCompositionMode(compositionMode(layer.compositingFilter()));
  p.drawImage(QRectF(QPointF(pixels.topLeft()) / scale, QSizeF(pixels.size()) / scale), cache.image);
  p.restore();
}

void Painter::paintBody(CALayer &layer, const QTransform &toDevice, QPainter &p) {
  const CALayerState s = layer.renderState();
  const QRectF bounds = toQ(s.bounds);
  const EyeClip eye = eyeClip(bounds, toDevice);
  p.save();
  enterLayerSpace(p, toDevice, eye);
  const QPainterPath shape = roundedPath(bounds, s.cornerRadius);
  const bool rounded = s.cornerRadius > 0;
  if (!eye.allBehind) {
    if (const auto *backdrop = dynamic_cast<const CABackdropLayer *>(&layer))
      paintBackdrop(*backdrop, shape, toDevice, p);
    if (s.backgroundColor && s.backgroundColor->patternImage()) {
      // Tiles from the bounds space's origin, so a scrolled layer's pattern moves with its content.
      p.fillPath(shape, s.backgroundColor->brush(1));
    } else if (s.backgroundColor && s.backgroundColor->alpha() > 0) {
      if (rounded)
        p.fillPath(shape, s.backgroundColor->toQColor());
      else
        p.fillRect(bounds, s.backgroundColor->toQColor());
    }
    if (s.contents) {
      const QImage &img = s.contents->qImage();
      const CGRect cr = s.contentsRect;
      const QRectF source(cr.origin.x * img.width(), cr.origin.y * img.height(), cr.size.width * img.width(),
                          cr.size.height * img.height());
      const CGFloat cs = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
      const QRectF dest = gravityRect(layer.contentsGravity(), bounds, source.size() / cs);
      p.save();
      if (s.masksToBounds) p.setClipPath(shape, Qt::IntersectClip);
      p.setRenderHint(QPainter::SmoothPixmapTransform, s.contents->shouldInterpolate());
      if (m_flipped) p.setTransform(QTransform(1, 0, 0, -1, 0, dest.top() + dest.bottom()) * p.transform());
      p.drawImage(dest, img, source);
      p.restore();
    }
    p.save();
    if (s.masksToBounds) p.setClipPath(shape, Qt::IntersectClip);
    // A kind's own values (a path, gradient colours) may be animating too.
    (layer.hasRunningAnimations() ? static_cast<const CALayer &>(*layer.presentationLayer()) : layer)
        .paintOwnContent(p);
    p.restore();
  }
  if (!layer.sublayers().empty()) {
    p.save();
    if (s.masksToBounds) p.setClipPath(shape, Qt::IntersectClip);
    // Over a snapshot, in (zPosition, index) order; equal z keeps the index order.
    const std::vector<CALayerPtr> subs = layer.sublayers();
    std::vector<std::size_t> order(subs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return subs[a]->renderState().zPosition < subs[b]->renderState().zPosition;
    });
    const bool flippedHere = m_flipped;
    m_flipped = m_flipped != s.geometryFlipped;
    for (std::size_t i : order) {
      const CALayerState child = subs[i]->renderState();
      paintTree(*subs[i], CACompositor::flattened(CALayer::localTransform(child, &s)) * toDevice, p);
    }
    m_flipped = flippedHere;
    p.restore();
  }
  if (s.borderWidth > 0 && !eye.allBehind) {
    p.setTransform(toDevice);
    const qreal bw = std::min<qreal>(s.borderWidth, std::min(bounds.width(), bounds.height()) / 2);
    QPainterPath ring = shape;
    ring.addPath(roundedPath(bounds.adjusted(bw, bw, -bw, -bw), std::max<qreal>(0, s.cornerRadius - bw)));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, qColor(s.borderColor, Qt::black));
  }
  p.restore();
}

void Painter::paintBackdrop(const CABackdropLayer &layer, const QPainterPath &shape, const QTransform &toDevice,
                            QPainter &p) {
  auto *device = dynamic_cast<QImage *>(p.device());
  if (!device) {
    static bool told = false;
    if (!told) NSLog(QStringLiteral("CABackdropLayer: partly built: no blur outside a picture, only the tint"));
    told = true;
    return;
  }
  const qreal radius = layer.blurRadius() * linearScale(toDevice);
  // Pixels around the shape blur into its edge too.
  const int pad = int(std::ceil(radius * 2));
  const QRect region =
      regionOf(shape.boundingRect(), toDevice, deviceRect(p)).adjusted(-pad, -pad, pad, pad) & deviceRect(p);
  if (region.isEmpty()) return;
  QImage below = device->copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  CACompositor::blur(below, radius, true);
  p.save();
  p.setClipPath(shape, Qt::IntersectClip);
  p.resetTransform();
  // Replaces what is below instead of covering it: a see-through tint shows the blur only.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(region.topLeft(), below);
  p.restore();
}

void Painter::paintShadow(CALayer &layer, const QTransform &toDevice, QPainter &p) {
  const CALayerState s = layer.renderState();
  QColor color = qColor(s.shadowColor, Qt::black);
  color.setAlphaF(float(color.alphaF() * std::clamp(s.shadowOpacity, 0.0, 1.0)));
  const qreal blurPixels = s.shadowRadius * linearScale(toDevice);
  const QRectF shape = s.shadowPath ? s.shadowPath->qPath().boundingRect() : toQ(s.bounds);
  const qreal pad = s.shadowRadius * 2 + 1;
  const QTransform offset = QTransform::fromTranslate(s.shadowOffset.width, s.shadowOffset.height);
  const QRect region = regionOf(shape.adjusted(-pad, -pad, pad, pad), offset * toDevice, deviceRect(p));
  if (region.isEmpty()) return;
  QImage shadow(region.size(), QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  {
    QPainter sp(&shadow);
    sp.setRenderHints(p.renderHints());
    const QTransform shifted = offset * toDevice * QTransform::fromTranslate(-region.x(), -region.y());
    if (s.shadowPath) {
      sp.setTransform(shifted);
      sp.fillPath(s.shadowPath->qPath(), color);
    } else {
      // The shadow of what the layer shows: its picture's alpha in the shadow's colour.
      paintBody(layer, shifted, sp);
      sp.resetTransform();
      sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      sp.fillRect(shadow.rect(), color);
    }
  }
  CACompositor::blur(shadow, blurPixels);
  p.save();
  p.resetTransform();
  p.setOpacity(p.opacity() * s.opacity);
  p.drawImage(region.topLeft(), shadow);
  p.restore();
}

// One box pass along rows or down columns: each pixel becomes the rounded mean of the 2r + 1
// pixels around it, channel by channel. `clamp`: beyond the picture's edge its edge pixels go
// on (a backdrop at the screen's edge); else it is transparent there (a shadow fades out).
// Columns are summed side by side, a row at a time, to read memory in order.
void boxPass(QImage &img, int radius, bool horizontal, bool clamp) {
  const int w = img.width(), h = img.height();
  const int len = horizontal ? w : h, across = horizontal ? h : w;
  const qsizetype stride = img.bytesPerLine() / 4;
  quint32 *const bits = reinterpret_cast<quint32 *>(img.bits());
  const std::uint64_t size = std::uint64_t(2 * radius + 1);
  // (sum + size / 2) / size without a division: exact for sums below 2^40 / size.
  const std::uint64_t inverse = ((std::uint64_t(1) << 40) + size - 1) / size;
  const auto mean = [&](std::uint32_t sum) {
    return quint32((std::uint64_t(sum + std::uint32_t(size / 2)) * inverse) >> 40);
  };
  // Sums of each channel for each line across, in four lanes.
  std::vector<std::uint32_t> sums(std::size_t(across) * 4);
  // pixel(i, k): the k-th line's pixel at position i along it.
  const auto pixel = [&](int i, int k) -> quint32 & {
    return horizontal ? bits[qsizetype(k) * stride + i] : bits[qsizetype(i) * stride + k];
  };
  // The line as it was, for the sums: rows are copied one at a time, columns a window at a time.
  std::vector<quint32> original(std::size_t(len) * std::size_t(horizontal ? 1 : across));
  const auto source = [&](int i, int k) -> quint32 {
    if (clamp) i = std::clamp(i, 0, len - 1);
    if (i < 0 || i >= len) return 0;
    return horizontal ? original[std::size_t(i)] : original[std::size_t(i) * std::size_t(across) + std::size_t(k)];
  };
  const auto add = [&](std::uint32_t *sum, quint32 v) {
    sum[0] += v & 0xff;
    sum[1] += (v >> 8) & 0xff;
    sum[2] += (v >> 16) & 0xff;
    sum[3] += v >> 24;
  };
  const auto remove = [&](std::uint32_t *sum, quint32 v) {
    sum[0] -= v & 0xff;
    sum[1] -= (v >> 8) & 0xff;
    sum[2] -= (v >> 16) & 0xff;
    sum[3] -= v >> 24;
  };
  const auto pack = [&](const std::uint32_t *sum) {
    return mean(sum[0]) | mean(sum[1]) << 8 | mean(sum[2]) << 16 | mean(sum[3]) << 24;
  };
  if (horizontal) {
    for (int k = 0; k < across; ++k) {
      std::copy(&pixel(0, k), &pixel(0, k) + len, original.begin());
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (int i = -radius; i <= radius; ++i)
        add(sum, source(i, k));
      for (int i = 0; i < len; ++i) {
        pixel(i, k) = pack(sum);
        remove(sum, source(i - radius, k));
        add(sum, source(i + radius + 1, k));
      }
    }
    return;
  }
  for (int i = 0; i < len; ++i)
    std::copy(&pixel(i, 0), &pixel(i, 0) + across, original.begin() + std::ptrdiff_t(i) * across);
  for (int i = -radius; i <= radius; ++i)
    for (int k = 0; k < across; ++k)
      add(&sums[std::size_t(k) * 4], source(i, k));
  for (int i = 0; i < len; ++i) {
    quint32 *row = &pixel(i, 0);
    for (int k = 0; k < across; ++k) {
      std::uint32_t *sum = &sums[std::size_t(k) * 4];
      row[k] = pack(sum);
      remove(sum, source(i - radius, k));
      add(sum, source(i + radius + 1, k));
    }
  }
}

// Each factor × factor block's mean (premultiplied channels); blocks cut by the edge average
// what they hold.
QImage shrink(const QImage &image, int factor) {
  const int w = (image.width() + factor - 1) / factor, h = (image.height() + factor - 1) / factor;
  QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint32_t> sums(std::size_t(w) * 4), counts(std::size_t(w), 0);
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    for (int sy = y * factor; sy < std::min(image.height(), (y + 1) * factor); ++sy) {
      const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(sy));
      for (int x = 0, sx = 0; x < w; ++x) {
        std::uint32_t *sum = &sums[std::size_t(x) * 4];
        const int end = std::min(image.width(), sx + factor);
        counts[std::size_t(x)] += std::uint32_t(end - sx);
        for (; sx < end; ++sx) {
          const quint32 v = row[sx];
          sum[0] += v & 0xff;
          sum[1] += (v >> 8) & 0xff;
          sum[2] += (v >> 16) & 0xff;
          sum[3] += v >> 24;
        }
      }
    }
    auto *out = reinterpret_cast<quint32 *>(small.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t n = counts[std::size_t(x)];
      quint32 v = 0;
      for (int c = 0; c < 4; ++c)
        v |= quint32((sums[std::size_t(x) * 4 + std::size_t(c)] + n / 2) / n) << (8 * c);
      out[x] = v;
    }
  }
  return small;
}

} // namespace

QTransform CACompositor::flattened(const CATransform3D &t) {
  return QTransform(t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44);
}

void CACompositor::blur(QImage &image, CGFloat radius, bool clampEdges) {
  if (radius < 0.5 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A wide blur keeps no detail finer than an eighth of its radius: it runs on a picture that
  // much smaller and is scaled back.
  int factor = 1;
  while (factor < 8 && radius >= 16.0 * factor)
    factor *= 2;
  if (factor > 1) {
    QImage small = shrink(image, factor);
    blur(small, radius / factor, clampEdges);
    QImage back(image.size(), QImage::Format_ARGB32_Premultiplied);
    back.fill(Qt::transparent);
    QPainter p(&back);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(0, 0, small.width() * factor, small.height() * factor), small);
    p.end();
    image = back;
    return;
  }
  // Three box passes of this width give a Gaussian of sigma = radius / 2.
  const double sigma = radius / 2;
  const int box = std::max(1, int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2)));
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(image, box, true, clampEdges);
    boxPass(image, box, false, clampEdges);
  }
}

void CACompositor::render(CALayer &root, QPainter &painter, CGFloat scale) {
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QTransform toDevice =
      flattened(CALayer::localTransform(root.renderState(), nullptr)) * QTransform::fromScale(scale, scale);
  Painter().paintTree(root, toDevice * painter.transform(), painter);
  painter.restore();
}

void CACompositor::renderBody(CALayer &layer, QPainter &painter) {
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  Painter().paintBody(layer, painter.transform(), painter);
  painter.restore();
}

bool CACompositor::renderFrame(CALayer &root, QImage &frame, CGFloat scale, FrameCache &cache) {
  if (cache.root == &root && cache.generation == root.generation() && cache.size == frame.size() &&
      cache.scale == scale && !root.hasRunningAnimations() && !animatesBelow(root))
    return false;
  frame.fill(Qt::transparent);
  {
    QPainter painter(&frame);
    render(root, painter, scale);
  }
  // After painting: drawing layers on the way counts as part of this frame.
  cache = {&root, root.generation(), frame.size(), scale};
  return true;
}

QImage CACompositor::renderImage(CALayer &root, CGSize points, CGFloat scale) {
  QImage image(int(std::lround(points.width * scale)), int(std::lround(points.height * scale)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  render(root, painter, scale);
  return image;
}

void CACompositor::renderInContext(CALayer &layer, const CGContextRef &context) {
  if (!context) return;
  context->draw([&](QPainter &painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    Painter().paintTree(layer, painter.transform(), painter);
  });
}
