#include "CGContext.h"

#include <QDebug>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

QTransform toQ(const CGAffineTransform &t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

// 72 dots per inch, so that a point size is a size in user-space units.
constexpr int kDotsPerMeter72 = 2835;

void logOnce(std::once_flag &flag, const char *what) {
  std::call_once(flag, [what] { qWarning("CoreGraphics: %s", what); });
}

QPainter::CompositionMode compositionFor(CGBlendMode mode) {
  switch (mode) {
  case kCGBlendModeNormal: return QPainter::CompositionMode_SourceOver;
  case kCGBlendModeMultiply: return QPainter::CompositionMode_Multiply;
  case kCGBlendModeScreen: return QPainter::CompositionMode_Screen;
  case kCGBlendModeOverlay: return QPainter::CompositionMode_Overlay;
  case kCGBlendModeDarken: return QPainter::CompositionMode_Darken;
  case kCGBlendModeLighten: return QPainter::CompositionMode_Lighten;
  case kCGBlendModeColorDodge: return QPainter::CompositionMode_ColorDodge;
  case kCGBlendModeColorBurn: return QPainter::CompositionMode_ColorBurn;
  case kCGBlendModeSoftLight: return QPainter::CompositionMode_SoftLight;
  case kCGBlendModeHardLight: return QPainter::CompositionMode_HardLight;
  case kCGBlendModeDifference: return QPainter::CompositionMode_Difference;
  case kCGBlendModeExclusion: return QPainter::CompositionMode_Exclusion;
  case kCGBlendModeClear: return QPainter::CompositionMode_Clear;
  case kCGBlendModeCopy: return QPainter::CompositionMode_Source;
  case kCGBlendModeSourceIn: return QPainter::CompositionMode_SourceIn;
  case kCGBlendModeSourceOut: return QPainter::CompositionMode_SourceOut;
  case kCGBlendModeSourceAtop: return QPainter::CompositionMode_SourceAtop;
  case kCGBlendModeDestinationOver: return QPainter::CompositionMode_DestinationOver;
  case kCGBlendModeDestinationIn: return QPainter::CompositionMode_DestinationIn;
  case kCGBlendModeDestinationOut: return QPainter::CompositionMode_DestinationOut;
  case kCGBlendModeDestinationAtop: return QPainter::CompositionMode_DestinationAtop;
  case kCGBlendModeXOR: return QPainter::CompositionMode_Xor;
  case kCGBlendModePlusLighter: return QPainter::CompositionMode_Plus;
  case kCGBlendModeHue:
  case kCGBlendModeSaturation:
  case kCGBlendModeColor:
  case kCGBlendModeLuminosity:
  case kCGBlendModePlusDarker: {
    static std::once_flag once;
    logOnce(once, "hue, saturation, colour, luminosity and plus-darker blend modes draw as normal");
    return QPainter::CompositionMode_SourceOver;
  }
  }
  return QPainter::CompositionMode_SourceOver;
}

// Three box passes approximate a Gaussian of about `radius` pixels.
void blurAlpha(std::vector<float> &a, int w, int h, int radius) {
  if (radius <= 0) return;
  std::vector<float> tmp(a.size());
  auto pass = [&](bool horizontal) {
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    for (int l = 0; l < lines; ++l) {
      auto at = [&](int i) -> float & { return horizontal ? a[size_t(l) * w + i] : a[size_t(i) * w + l]; };
      auto out = [&](int i) -> float & { return horizontal ? tmp[size_t(l) * w + i] : tmp[size_t(i) * w + l]; };
      float sum = 0;
      for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < length) ? at(i) : 0;
      for (int i = 0; i < length; ++i) {
        out(i) = sum / float(2 * radius + 1);
        const int add = i + radius + 1, drop = i - radius;
        if (add < length) sum += at(add);
        if (drop >= 0) sum -= at(drop);
      }
    }
    a.swap(tmp);
  };
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
}

QImage shadowOf(const QImage &layer, const QColor &color, CGFloat blurPixels) {
  const int w = layer.width(), h = layer.height();
  std::vector<float> alpha(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
    for (int x = 0; x < w; ++x)
      alpha[size_t(y) * w + x] = float(qAlpha(line[x]));
  }
  blurAlpha(alpha, w, h, int(std::lround(blurPixels / 2)));
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const QRgb c = color.rgba();
  for (int y = 0; y < h; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float cover = alpha[size_t(y) * w + x] / 255.0f * float(qAlpha(c)) / 255.0f;
      line[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), int(std::lround(cover * 255.0f))));
    }
  }
  return out;
}

// Maps the image's pixels (top row first) onto `rect` with its top row at the rectangle's maximum y.
QTransform imageToUser(const CGRect &rect, int w, int h) {
  const CGRect r = CGRectStandardize(rect);
  return QTransform(r.size.width / w, 0, 0, -r.size.height / h, r.origin.x, r.origin.y + r.size.height);
}

// The coverage a mask image gives: its alpha, or its grey level when it has none.
QImage coverageOf(const QImage &mask) {
  if (mask.hasAlphaChannel()) return mask;
  const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
  QImage alpha(grey.size(), QImage::Format_Alpha8);
  for (int y = 0; y < grey.height(); ++y)
    memcpy(alpha.scanLine(y), grey.constScanLine(y), size_t(grey.width()));
  return alpha;
}

} // namespace

CGContext::CGContext(QImage bitmap, const CGPixelLayout &layout) : m_bitmap(std::move(bitmap)), m_layout(layout) {
  m_bitmap.setDotsPerMeterX(kDotsPerMeter72);
  m_bitmap.setDotsPerMeterY(kDotsPerMeter72);
  m_states.emplace_back();
}

void CGContext::restore() {
  if (m_states.size() > 1) m_states.pop_back();
}

void CGContext::setBaseCTM(const CGAffineTransform &t) {
  m_baseCTM = t;
  state().ctm = t;
}

QTransform CGContext::defaultToDevice() const { return QTransform(1, 0, 0, -1, 0, m_bitmap.height()); }

QTransform CGContext::userToDevice() const { return toQ(state().ctm) * defaultToDevice(); }

QRectF CGContext::userBounds() const {
  bool invertible = false;
  const QTransform inv = userToDevice().inverted(&invertible);
  if (!invertible) return {};
  return inv.mapRect(QRectF(0, 0, m_bitmap.width(), m_bitmap.height()));
}

void CGContext::setUpPainter(QPainter &p, bool withBlend) const {
  const GState &g = state();
  p.setRenderHint(QPainter::Antialiasing, g.antialias);
  p.setRenderHint(QPainter::TextAntialiasing, g.antialias);
  p.setRenderHint(QPainter::SmoothPixmapTransform, g.interpolation != kCGInterpolationNone);
  if (g.clip) p.setClipPath(*g.clip);
  if (withBlend) {
    p.setCompositionMode(compositionFor(g.blendMode));
    p.setOpacity(g.alpha);
  }
}

void CGContext::draw(const std::function<void(QPainter &)> &paint) {
  const GState &g = state();
  const bool shadow = g.shadow && g.shadow->color.alpha() > 0;
  if (!shadow && !g.clipMask) {
    QPainter p(&m_bitmap);
    setUpPainter(p, true);
    p.setTransform(userToDevice());
    paint(p);
    return;
  }
  // Shadows and masks work on the drawing as a whole: draw it alone, then composite.
  QImage layer(m_bitmap.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, g.antialias);
    p.setRenderHint(QPainter::TextAntialiasing, g.antialias);
    p.setRenderHint(QPainter::SmoothPixmapTransform, g.interpolation != kCGInterpolationNone);
    p.setTransform(userToDevice());
    paint(p);
  }
  if (shadow) {
    const CGSize off = CGSizeApplyAffineTransform(g.shadow->offset, m_baseCTM);
    const CGFloat scale = std::sqrt(std::fabs(m_baseCTM.a * m_baseCTM.d - m_baseCTM.b * m_baseCTM.c));
    QImage combined = shadowOf(layer, g.shadow->color, g.shadow->blur * scale);
    {
      QImage moved(combined.size(), QImage::Format_ARGB32_Premultiplied);
      moved.fill(Qt::transparent);
      QPainter p(&moved);
      p.drawImage(QPointF(off.width, -off.height), combined);
      p.drawImage(0, 0, layer);
      combined = moved;
    }
    layer = combined;
  }
  if (g.clipMask) {
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, *g.clipMask);
  }
  QPainter p(&m_bitmap);
  setUpPainter(p, true);
  p.drawImage(0, 0, layer);
}

QPen CGContext::pen() const {
  const GState &g = state();
  QPen pen(QBrush(g.stroke), g.lineWidth);
  pen.setCapStyle(g.lineCap == kCGLineCapRound    ? Qt::RoundCap
                  : g.lineCap == kCGLineCapSquare ? Qt::SquareCap
                                                  : Qt::FlatCap);
  pen.setJoinStyle(g.lineJoin == kCGLineJoinRound   ? Qt::RoundJoin
                   : g.lineJoin == kCGLineJoinBevel ? Qt::BevelJoin
                                                    : Qt::SvgMiterJoin);
  // Qt measures the miter from the join point, in pen widths.
  pen.setMiterLimit(g.miterLimit / 2);
  if (!g.dashLengths.empty()) {
    const CGFloat unit = g.lineWidth > 0 ? g.lineWidth : 1;
    QList<qreal> pattern;
    for (CGFloat l : g.dashLengths)
      pattern.append(std::max(l, CGFloat(0)) / unit);
    if (pattern.size() % 2) pattern += pattern;
    pen.setDashPattern(pattern);
    pen.setDashOffset(g.dashPhase / unit);
  }
  return pen;
}

namespace {

// Whether every pixel of the texture is opaque: over anything it then paints the same.
bool isOpaque(const QImage &texture) {
  if (!texture.hasAlphaChannel()) return true;
  const QImage pixels = texture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto *row = reinterpret_cast<const quint32 *>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}

// A rectangle's corners, when the path is one (axis-aligned); else null.
std::optional<QRectF> rectangleOf(const QPainterPath &path) {
  if (path.elementCount() < 4 || path.elementCount() > 5) return std::nullopt;
  const QRectF box = path.boundingRect();
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isCurveTo() || (e.x != box.left() && e.x != box.right()) || (e.y != box.top() && e.y != box.bottom()))
      return std::nullopt;
  }
  return box;
}

// Fills a rectangle of the path with a pattern that repeats row for row; false where it cannot.
bool fillRepeatingRows(CGContext &c, const QPainterPath &path, const QBrush &brush, const QTransform &toDevice) {
  // An opaque pattern scaled by a power of two from whole pixels repeats exactly every tile's
  // height in pixels: its rows are painted once, then copied down. Anything else is left to Qt.
  const CGContext::GState &g = c.state();
  QImage &bitmap = c.bitmap();
  if (g.clip || g.clipMask || (g.shadow && g.shadow->color.alpha() > 0) || g.alpha < 1 ||
      g.blendMode != kCGBlendModeNormal || bitmap.depth() != 32)
    return false;
  const std::optional<QRectF> rect = rectangleOf(path);
  if (!rect) return false;
  const QRectF device = toDevice.mapRect(*rect) & QRectF(bitmap.rect());
  if (device.isEmpty() || device != QRectF(device.toRect())) return false;
  const QTransform tile = brush.transform() * toDevice;
  const qreal scale = tile.m22();
  if (tile.type() > QTransform::TxScale || tile.m11() != scale || scale < 1 || scale > 16 ||
      (int(scale) & (int(scale) - 1)) != 0 || double(int(scale)) != scale || tile.dx() != std::floor(tile.dx()) ||
      tile.dy() != std::floor(tile.dy()))
    return false;
  const QImage texture = brush.textureImage();
  const int period = texture.height() * int(scale);
  const QRect pixels = device.toRect();
  if (texture.isNull() || pixels.height() <= 2 * period || !isOpaque(texture)) return false;
  QPainterPath band;
  band.addRect(toDevice.inverted().mapRect(QRectF(pixels.left(), pixels.top(), pixels.width(), period)));
  c.draw([&](QPainter &p) {
    p.setTransform(toDevice);
    p.fillPath(band, brush);
  });
  const auto bytes = std::size_t(pixels.width()) * 4;
  for (int y = pixels.top() + period; y <= pixels.bottom(); ++y)
    std::memcpy(bitmap.scanLine(y) + std::size_t(pixels.left()) * 4,
                bitmap.constScanLine(y - period) + std::size_t(pixels.left()) * 4, bytes);
  return true;
}

} // namespace

void CGContext::drawPath(CGPathDrawingMode mode) {
  QPainterPath path = m_path.qPath();
  m_path.clear();
  if (path.elementCount() == 0) return;
  const bool fill = mode != kCGPathStroke;
  const bool stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
  path.setFillRule(mode == kCGPathEOFill || mode == kCGPathEOFillStroke ? Qt::OddEvenFill : Qt::WindingFill);
  bool invertible = false;
  const QTransform toUser = toQ(state().ctm).inverted(&invertible);
  const QTransform toDevice = defaultToDevice();
  const CGColorRef &fillColor = state().fillColor;
  // A pattern tiles upright from the top-left of the bitmap, at the context's scale.
  QBrush fillBrush(state().fill);
  if (fillColor && fillColor->patternImage()) {
    fillBrush = fillColor->brush(std::sqrt(std::fabs(m_baseCTM.a * m_baseCTM.d - m_baseCTM.b * m_baseCTM.c)));
    // The painter's transform below flips the brush too: undone here.
    fillBrush.setTransform(fillBrush.transform() * toDevice.inverted());
  }
  if (fill && !stroke && fillColor && fillColor->patternImage() && fillRepeatingRows(*this, path, fillBrush, toDevice))
    return;
  const QPen strokePen = pen();
  draw([&](QPainter &p) {
    if (fill) {
      const QTransform user = p.transform();
      p.setTransform(toDevice);
      p.fillPath(path, fillBrush);
      p.setTransform(user);
    }
    // Line widths and dashes are measured in the user space of the moment.
    if (stroke && invertible) p.strokePath(toUser.map(path), strokePen);
  });
}


void CGContext::clipToPath(const QPainterPath &devicePath) {
  GState &g = state();
  g.clip = g.clip ? g.clip->intersected(devicePath) : devicePath;
}

void CGContext::clipToMask(const CGRect &rect, const CGImageRef &mask) {
  if (!mask || CGRectIsEmpty(rect)) return;
  auto coverage = std::make_shared<QImage>(m_bitmap.size(), QImage::Format_Alpha8);
  coverage->fill(0);
  {
    QPainter p(coverage.get());
    p.setRenderHint(QPainter::SmoothPixmapTransform, state().interpolation != kCGInterpolationNone);
    p.setTransform(imageToUser(rect, mask->qImage().width(), mask->qImage().height()) * userToDevice());
    p.drawImage(QPointF(0, 0), coverageOf(mask->qImage()));
  }
  GState &g = state();
  if (g.clipMask) {
    QPainter p(coverage.get());
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, *g.clipMask);
  }
  g.clipMask = std::move(coverage);
}

void CGContext::clearRect(const CGRect &rect) {
  if (CGRectIsNull(rect)) return;
  QPainter p(&m_bitmap);
  setUpPainter(p, false);
  p.setTransform(userToDevice());
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  const CGRect r = CGRectStandardize(rect);
  p.fillRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), Qt::transparent);
}

void CGContext::drawImage(const CGRect &rect, const CGImageRef &image) {
  if (!image || image->qImage().isNull() || CGRectIsEmpty(rect)) return;
  const QTransform place = imageToUser(rect, image->qImage().width(), image->qImage().height());
  const bool smooth = state().interpolation != kCGInterpolationNone && image->shouldInterpolate();
  draw([&](QPainter &p) {
    p.setTransform(place * p.transform());
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(QPointF(0, 0), image->qImage());
  });
}

void CGContext::drawLinearGradient(const CGGradientRef &g, CGPoint start, CGPoint end,
                                   CGGradientDrawingOptions options) {
  if (!g) return;
  const QRectF bounds = userBounds();
  const QPointF s(start.x, start.y), e(end.x, end.y);
  const QPointF d = e - s;
  const qreal len = std::hypot(d.x(), d.y());
  if (len == 0 || bounds.isEmpty()) return;
  const QPointF u = d / len, n(-u.y(), u.x());
  const QPointF toCentre = bounds.center() - s;
  const qreal reach = 2 * (std::hypot(bounds.width(), bounds.height()) + std::hypot(toCentre.x(), toCentre.y()) + len);
  const qreal t0 = (options & kCGGradientDrawsBeforeStartLocation) ? -reach : 0;
  const qreal t1 = (options & kCGGradientDrawsAfterEndLocation) ? len + reach : len;
  const QPolygonF band{s + u * t0 + n * reach, s + u * t1 + n * reach, s + u * t1 - n * reach, s + u * t0 - n * reach};
  QLinearGradient brush(s, e);
  brush.setStops(g->stops());
  draw([&](QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPolygon(band);
  });
}

void CGContext::drawRadialGradient(const CGGradientRef &g, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter,
                                   CGFloat endRadius, CGGradientDrawingOptions options) {
  if (!g || startRadius < 0 || endRadius < 0) return;
  const QPointF s(startCenter.x, startCenter.y), e(endCenter.x, endCenter.y);
  QPainterPath region;
  if (options & kCGGradientDrawsAfterEndLocation) {
    region.addRect(userBounds());
  } else {
    region.addEllipse(e, endRadius, endRadius);
    QPainterPath startCircle;
    startCircle.addEllipse(s, startRadius, startRadius);
    region = region.united(startCircle);
  }
  if (!(options & kCGGradientDrawsBeforeStartLocation) && startRadius > 0) {
    QPainterPath startCircle;
    startCircle.addEllipse(s, startRadius, startRadius);
    region = region.subtracted(startCircle);
  }
  QRadialGradient brush(e, endRadius, s, startRadius);
  brush.setStops(g->stops());
  draw([&](QPainter &p) { p.fillPath(region, brush); });
}

// ---- Bitmap contexts

CGContextRef CGBitmapContextCreate(void *data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                                   const CGColorSpaceRef &space, CGBitmapInfo bitmapInfo) {
  CGPixelLayout layout;
  layout.bitsPerComponent = bitsPerComponent;
  layout.model = CGColorSpaceGetModel(space);
  layout.bitmapInfo = bitmapInfo;
  const auto alpha = CGImageAlphaInfo(bitmapInfo & kCGBitmapAlphaInfoMask);
  if (alpha == kCGImageAlphaOnly)
    layout.bitsPerPixel = bitsPerComponent;
  else if (layout.model == kCGColorSpaceModelMonochrome)
    layout.bitsPerPixel = bitsPerComponent;
  else
    layout.bitsPerPixel = bitsPerComponent == 5 ? 16 : bitsPerComponent * 4;
  const auto format = CGPixelLayoutQImageFormat(layout);
  if (!format || width == 0 || height == 0 || width > 32767 || height > 32767) {
    qWarning("CGBitmapContextCreate: unsupported parameters: %zu x %zu, %zu bits per component, bitmap info %#x", width,
             height, bitsPerComponent, bitmapInfo);
    return nullptr;
  }
  const size_t minRow = (width * layout.bitsPerPixel + 7) / 8;
  if (bytesPerRow != 0 && bytesPerRow < minRow) {
    qWarning("CGBitmapContextCreate: %zu bytes per row is less than %zu", bytesPerRow, minRow);
    return nullptr;
  }
  QImage image;
  if (data) {
    image = QImage(static_cast<uchar *>(data), int(width), int(height), qsizetype(bytesPerRow ? bytesPerRow : minRow),
                   *format);
  } else {
    // Zeroed by calloc: fresh pages come zeroed, so a large canvas with alpha is not written once only to clear it.
    const size_t row = bytesPerRow ? bytesPerRow : (width * layout.bitsPerPixel + 31) / 32 * 4;
    void *bytes = std::calloc(row * height, 1);
    if (!bytes) return nullptr;
    image = QImage(
        static_cast<uchar *>(bytes), int(width), int(height), qsizetype(row), *format, [](void *p) { std::free(p); },
        bytes);
    // Without alpha the unused byte is still 0xff: these start as opaque black.
    if (*format == QImage::Format_RGB32 || *format == QImage::Format_RGBX8888) image.fill(0);
  }
  if (image.isNull()) return nullptr;
  auto context = std::make_shared<CGContext>(std::move(image), layout);
  if (data) context->exposePixels();
  return context;
}

void *CGBitmapContextGetData(const CGContextRef &c) {
  if (!c) return nullptr;
  c->exposePixels();
  return c->bitmap().bits();
}
size_t CGBitmapContextGetWidth(const CGContextRef &c) { return c ? size_t(c->bitmap().width()) : 0; }
size_t CGBitmapContextGetHeight(const CGContextRef &c) { return c ? size_t(c->bitmap().height()) : 0; }
size_t CGBitmapContextGetBytesPerRow(const CGContextRef &c) { return c ? size_t(c->bitmap().bytesPerLine()) : 0; }
size_t CGBitmapContextGetBitsPerComponent(const CGContextRef &c) { return c ? c->layout().bitsPerComponent : 0; }
size_t CGBitmapContextGetBitsPerPixel(const CGContextRef &c) { return c ? c->layout().bitsPerPixel : 0; }
CGBitmapInfo CGBitmapContextGetBitmapInfo(const CGContextRef &c) { return c ? c->layout().bitmapInfo : 0; }
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef &c) {
  return CGImageAlphaInfo(CGBitmapContextGetBitmapInfo(c) & kCGBitmapAlphaInfoMask);
}
CGColorSpaceRef CGBitmapContextGetColorSpace(const CGContextRef &c) {
  return c ? CGColorSpaceForModel(c->layout().model) : nullptr;
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef &c) {
  if (!c) return nullptr;
  // Otherwise the pixels are shared: every later draw begins a painter, which copies them first.
  return std::make_shared<CGImage>(c->pixelsExposed() ? c->bitmap().copy() : c->bitmap());
}

// ---- Graphics state

void CGContextSaveGState(const CGContextRef &c) {
  if (c) c->save();
}
void CGContextRestoreGState(const CGContextRef &c) {
  if (c) c->restore();
}
CGAffineTransform CGContextGetCTM(const CGContextRef &c) { return c ? c->state().ctm : CGAffineTransformIdentity; }
void CGContextConcatCTM(const CGContextRef &c, const CGAffineTransform &t) {
  if (c) c->state().ctm = CGAffineTransformConcat(t, c->state().ctm);
}
void CGContextTranslateCTM(const CGContextRef &c, CGFloat tx, CGFloat ty) {
  CGContextConcatCTM(c, CGAffineTransformMakeTranslation(tx, ty));
}
void CGContextScaleCTM(const CGContextRef &c, CGFloat sx, CGFloat sy) {
  CGContextConcatCTM(c, CGAffineTransformMakeScale(sx, sy));
}
void CGContextRotateCTM(const CGContextRef &c, CGFloat angle) {
  CGContextConcatCTM(c, CGAffineTransformMakeRotation(angle));
}

void CGContextSetFillColorWithColor(const CGContextRef &c, const CGColorRef &color) {
  if (!c || !color) return;
  c->state().fillColor = color;
  c->state().fill = color->toQColor();
}
void CGContextSetStrokeColorWithColor(const CGContextRef &c, const CGColorRef &color) {
  if (!c || !color) return;
  c->state().strokeColor = color;
  c->state().stroke = color->toQColor();
}
void CGContextSetRGBFillColor(const CGContextRef &c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGContextSetFillColorWithColor(c, CGColorCreateGenericRGB(r, g, b, a));
}
void CGContextSetRGBStrokeColor(const CGContextRef &c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGContextSetStrokeColorWithColor(c, CGColorCreateGenericRGB(r, g, b, a));
}
void CGContextSetGrayFillColor(const CGContextRef &c, CGFloat gray, CGFloat a) {
  CGContextSetFillColorWithColor(c, CGColorCreateGenericGray(gray, a));
}
void CGContextSetGrayStrokeColor(const CGContextRef &c, CGFloat gray, CGFloat a) {
  CGContextSetStrokeColorWithColor(c, CGColorCreateGenericGray(gray, a));
}
void CGContextSetLineWidth(const CGContextRef &c, CGFloat width) {
  if (c && width >= 0) c->state().lineWidth = width;
}
void CGContextSetLineCap(const CGContextRef &c, CGLineCap cap) {
  if (c) c->state().lineCap = cap;
}
void CGContextSetLineJoin(const CGContextRef &c, CGLineJoin join) {
  if (c) c->state().lineJoin = join;
}
void CGContextSetMiterLimit(const CGContextRef &c, CGFloat limit) {
  if (c) c->state().miterLimit = limit;
}
void CGContextSetLineDash(const CGContextRef &c, CGFloat phase, const CGFloat *lengths, size_t count) {
  if (!c) return;
  c->state().dashPhase = phase;
  c->state().dashLengths = lengths ? std::vector<CGFloat>(lengths, lengths + count) : std::vector<CGFloat>{};
}
void CGContextSetAlpha(const CGContextRef &c, CGFloat alpha) {
  if (c) c->state().alpha = std::clamp(alpha, CGFloat(0), CGFloat(1));
}
void CGContextSetBlendMode(const CGContextRef &c, CGBlendMode mode) {
  if (c) c->state().blendMode = mode;
}
void CGContextSetInterpolationQuality(const CGContextRef &c, CGInterpolationQuality quality) {
  if (c) c->state().interpolation = quality;
}
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef &c) {
  return c ? c->state().interpolation : kCGInterpolationDefault;
}
void CGContextSetShouldAntialias(const CGContextRef &c, bool antialias) {
  if (c) c->state().antialias = antialias;
}
void CGContextSetShadowWithColor(const CGContextRef &c, CGSize offset, CGFloat blur, const CGColorRef &color) {
  if (!c) return;
  if (!color)
    c->state().shadow.reset();
  else
    c->state().shadow = CGContext::Shadow{offset, std::max(blur, CGFloat(0)), color->toQColor()};
}
void CGContextSetShadow(const CGContextRef &c, CGSize offset, CGFloat blur) {
  CGContextSetShadowWithColor(c, offset, blur, CGColorCreateGenericGray(0, 1.0 / 3.0));
}

// ---- The current path

namespace {

const CGAffineTransform *ctmOf(const CGContextRef &c) { return &c->state().ctm; }

} // namespace

void CGContextBeginPath(const CGContextRef &c) {
  if (c) c->path().clear();
}
void CGContextMoveToPoint(const CGContextRef &c, CGFloat x, CGFloat y) {
  if (c) c->path().moveTo(ctmOf(c), {x, y});
}
void CGContextAddLineToPoint(const CGContextRef &c, CGFloat x, CGFloat y) {
  if (c) c->path().lineTo(ctmOf(c), {x, y});
}
void CGContextAddCurveToPoint(const CGContextRef &c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
  if (c) c->path().curveTo(ctmOf(c), {cp1x, cp1y}, {cp2x, cp2y}, {x, y});
}
void CGContextAddQuadCurveToPoint(const CGContextRef &c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
  if (c) c->path().quadTo(ctmOf(c), {cpx, cpy}, {x, y});
}
void CGContextAddArc(const CGContextRef &c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
  if (c) c->path().addArc(ctmOf(c), {x, y}, radius, startAngle, endAngle, clockwise != 0);
}
void CGContextAddArcToPoint(const CGContextRef &c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
  if (c) c->path().addArcToPoint(ctmOf(c), {x1, y1}, {x2, y2}, radius);
}
void CGContextAddRect(const CGContextRef &c, const CGRect &rect) {
  if (c) c->path().addRect(ctmOf(c), rect);
}
void CGContextAddEllipseInRect(const CGContextRef &c, const CGRect &rect) {
  if (c) c->path().addEllipse(ctmOf(c), rect);
}
void CGContextAddPath(const CGContextRef &c, const CGPathRef &path) {
  if (c && path) c->path().addPath(ctmOf(c), path->qPath());
}
void CGContextClosePath(const CGContextRef &c) {
  if (c) c->path().close();
}
bool CGContextIsPathEmpty(const CGContextRef &c) { return !c || c->path().isEmpty(); }
CGRect CGContextGetPathBoundingBox(const CGContextRef &c) {
  if (CGContextIsPathEmpty(c)) return CGRectNull;
  const QRectF r = c->path().qPath().boundingRect();
  return CGRectApplyAffineTransform(CGRectMake(r.x(), r.y(), r.width(), r.height()),
                                    CGAffineTransformInvert(c->state().ctm));
}

// ---- Painting

void CGContextDrawPath(const CGContextRef &c, CGPathDrawingMode mode) {
  if (c) c->drawPath(mode);
}
void CGContextFillPath(const CGContextRef &c) { CGContextDrawPath(c, kCGPathFill); }
void CGContextEOFillPath(const CGContextRef &c) { CGContextDrawPath(c, kCGPathEOFill); }
void CGContextStrokePath(const CGContextRef &c) { CGContextDrawPath(c, kCGPathStroke); }

void CGContextFillRect(const CGContextRef &c, const CGRect &rect) {
  if (!c || CGRectIsNull(rect)) return;
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  CGContextFillPath(c);
}
void CGContextStrokeRect(const CGContextRef &c, const CGRect &rect) {
  if (!c || CGRectIsNull(rect)) return;
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  CGContextStrokePath(c);
}
void CGContextStrokeRectWithWidth(const CGContextRef &c, const CGRect &rect, CGFloat width) {
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetLineWidth(c, width);
  CGContextStrokeRect(c, rect);
  CGContextRestoreGState(c);
}
void CGContextClearRect(const CGContextRef &c, const CGRect &rect) {
  if (c) c->clearRect(rect);
}
void CGContextFillEllipseInRect(const CGContextRef &c, const CGRect &rect) {
  if (!c) return;
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, rect);
  CGContextFillPath(c);
}
void CGContextStrokeEllipseInRect(const CGContextRef &c, const CGRect &rect) {
  if (!c) return;
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, rect);
  CGContextStrokePath(c);
}
void CGContextDrawImage(const CGContextRef &c, const CGRect &rect, const CGImageRef &image) {
  if (c) c->drawImage(rect, image);
}
void CGContextDrawLinearGradient(const CGContextRef &c, const CGGradientRef &gradient, CGPoint startPoint,
                                 CGPoint endPoint, CGGradientDrawingOptions options) {
  if (c) c->drawLinearGradient(gradient, startPoint, endPoint, options);
}
void CGContextDrawRadialGradient(const CGContextRef &c, const CGGradientRef &gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options) {
  if (c) c->drawRadialGradient(gradient, startCenter, startRadius, endCenter, endRadius, options);
}

// ---- Clipping

namespace {

void clipToCurrentPath(const CGContextRef &c, Qt::FillRule rule) {
  if (!c) return;
  QPainterPath path = c->path().qPath();
  c->path().clear();
  path.setFillRule(rule);
  c->clipToPath(QTransform(1, 0, 0, -1, 0, c->bitmap().height()).map(path));
}

} // namespace

void CGContextClip(const CGContextRef &c) { clipToCurrentPath(c, Qt::WindingFill); }
void CGContextEOClip(const CGContextRef &c) { clipToCurrentPath(c, Qt::OddEvenFill); }

void CGContextClipToRect(const CGContextRef &c, const CGRect &rect) {
  if (!c) return;
  QPainterPath path;
  if (!CGRectIsNull(rect)) {
    const CGRect r = CGRectStandardize(rect);
    path.addRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
  }
  c->clipToPath(c->userToDevice().map(path));
}

void CGContextClipToMask(const CGContextRef &c, const CGRect &rect, const CGImageRef &mask) {
  if (c) c->clipToMask(rect, mask);
}

CGRect CGContextGetClipBoundingBox(const CGContextRef &c) {
  if (!c) return CGRectNull;
  QRectF device(0, 0, c->bitmap().width(), c->bitmap().height());
  if (c->state().clip) device = device.intersected(c->state().clip->boundingRect());
  bool invertible = false;
  const QTransform inv = c->userToDevice().inverted(&invertible);
  if (!invertible) return CGRectNull;
  if (device.isEmpty()) return CGRectZero;
  const QRectF r = inv.mapRect(device);
  return CGRectMake(r.x(), r.y(), r.width(), r.height());
}
