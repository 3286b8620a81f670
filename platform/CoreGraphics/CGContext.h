#pragma once
// Drawing contexts over a bitmap (QImage drawn with QPainter).
//
// User space is the platform's: y grows upwards from the bottom-left corner of a bitmap context, and
// the current transformation matrix (CTM) maps user space onto it. Paths are kept in that default
// space as they are built (their points pass through the CTM of the moment), as the platform does.
// Clipping, blend mode, alpha, shadow and interpolation quality belong to the graphics state that
// save/restore stack.

#include "CGAffineTransform.h"
#include "CGColor.h"
#include "CGGeometry.h"
#include "CGGradient.h"
#include "CGImage.h"
#include "CGPath.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum CGPathDrawingMode : int { kCGPathFill, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };
enum CGLineCap : int { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin : int { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };
enum CGInterpolationQuality : int {
  kCGInterpolationDefault = 0,
  kCGInterpolationNone = 1,
  kCGInterpolationLow = 2,
  kCGInterpolationHigh = 3,
  kCGInterpolationMedium = 4,
};
enum CGBlendMode : int {
  kCGBlendModeNormal,
  kCGBlendModeMultiply,
  kCGBlendModeScreen,
  kCGBlendModeOverlay,
  kCGBlendModeDarken,
  kCGBlendModeLighten,
  kCGBlendModeColorDodge,
  kCGBlendModeColorBurn,
  kCGBlendModeSoftLight,
  kCGBlendModeHardLight,
  kCGBlendModeDifference,
  kCGBlendModeExclusion,
  kCGBlendModeHue,
  kCGBlendModeSaturation,
  kCGBlendModeColor,
  kCGBlendModeLuminosity,
  kCGBlendModeClear,
  kCGBlendModeCopy,
  kCGBlendModeSourceIn,
  kCGBlendModeSourceOut,
  kCGBlendModeSourceAtop,
  kCGBlendModeDestinationOver,
  kCGBlendModeDestinationIn,
  kCGBlendModeDestinationOut,
  kCGBlendModeDestinationAtop,
  kCGBlendModeXOR,
  kCGBlendModePlusDarker,
  kCGBlendModePlusLighter,
};

class CGContext {
public:
  // Draws into `bitmap` (which may sit over memory of the caller's). `layout` is what the bitmap
  // functions report.
  CGContext(QImage bitmap, const CGPixelLayout &layout);

  struct Shadow {
    CGSize offset;
    CGFloat blur = 0;
    QColor color;
  };
  struct GState {
    CGAffineTransform ctm;
    QColor fill = Qt::black;
    QColor stroke = Qt::black;
    CGColorRef fillColor, strokeColor;
    CGFloat lineWidth = 1;
    CGLineCap lineCap = kCGLineCapButt;
    CGLineJoin lineJoin = kCGLineJoinMiter;
    CGFloat miterLimit = 10;
    CGFloat dashPhase = 0;
    std::vector<CGFloat> dashLengths;
    CGFloat alpha = 1;
    CGBlendMode blendMode = kCGBlendModeNormal;
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    bool antialias = true;
    std::optional<Shadow> shadow;
    std::optional<QPainterPath> clip;       // device pixels, y down
    std::shared_ptr<const QImage> clipMask; // device-sized alpha, when clipped to a mask
  };

  QImage &bitmap() { return m_bitmap; }
  const QImage &bitmap() const { return m_bitmap; }
  // Someone may write the pixels through a pointer (the caller's memory, or one handed out): an image
  // made of the context then needs its own copy rather than sharing the pixels until the next draw.
  void exposePixels() { m_pixelsExposed = true; }
  bool pixelsExposed() const { return m_pixelsExposed; }
  const CGPixelLayout &layout() const { return m_layout; }
  GState &state() { return m_states.back(); }
  const GState &state() const { return m_states.back(); }
  void save() { m_states.push_back(m_states.back()); }
  // Restoring more often than saving leaves the first state in place.
  void restore();

  // The current path, in default user space.
  CGPath &path() { return m_path; }

  // The transform from user space to the bitmap's pixels (y down).
  QTransform userToDevice() const;
  // Runs `paint` with a painter set up for user space and the graphics state: clip, mask, alpha,
  // blend mode, shadow, antialiasing and interpolation. Drawing code of other kits goes through it.
  void draw(const std::function<void(QPainter &)> &paint);
  // Fills the current path (default space) and, when asked, strokes it; then clears the path.
  void drawPath(CGPathDrawingMode mode);
  void clipToPath(const QPainterPath &devicePath);
  void clipToMask(const CGRect &rect, const CGImageRef &mask);
  void clearRect(const CGRect &rect);
  // Draws the image with its top row at the rectangle's maximum y, as the platform does.
  void drawImage(const CGRect &rect, const CGImageRef &image);
  void drawLinearGradient(const CGGradientRef &g, CGPoint start, CGPoint end, CGGradientDrawingOptions options);
  void drawRadialGradient(const CGGradientRef &g, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter,
                          CGFloat endRadius, CGGradientDrawingOptions options);
  // What the default user space was at creation (shadows are measured in it).
  void setBaseCTM(const CGAffineTransform &t);

private:
  QTransform defaultToDevice() const;
  void setUpPainter(QPainter &p, bool withBlend) const;
  QPen pen() const;
  QRectF userBounds() const;

  QImage m_bitmap;

  bool m_pixelsExposed = false;
  CGPixelLayout m_layout;
  std::vector<GState> m_states;
  CGPath m_path;
  CGAffineTransform m_baseCTM;
};

using CGContextRef = std::shared_ptr<CGContext>;

// Bitmap contexts. `data` may be null (the context keeps its own zeroed pixels) or memory of the
// caller's of at least bytesPerRow x height bytes, kept by the caller while the context lives.
// bytesPerRow 0 picks the natural one. Null for a layout drawing does not support.
CGContextRef CGBitmapContextCreate(void *data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                                   const CGColorSpaceRef &space, CGBitmapInfo bitmapInfo);
void *CGBitmapContextGetData(const CGContextRef &c);
size_t CGBitmapContextGetWidth(const CGContextRef &c);
size_t CGBitmapContextGetHeight(const CGContextRef &c);
size_t CGBitmapContextGetBytesPerRow(const CGContextRef &c);
size_t CGBitmapContextGetBitsPerComponent(const CGContextRef &c);
size_t CGBitmapContextGetBitsPerPixel(const CGContextRef &c);
CGBitmapInfo CGBitmapContextGetBitmapInfo(const CGContextRef &c);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef &c);
CGColorSpaceRef CGBitmapContextGetColorSpace(const CGContextRef &c);
// A copy of the pixels as they are now.
CGImageRef CGBitmapContextCreateImage(const CGContextRef &c);

// Graphics state.
void CGContextSaveGState(const CGContextRef &c);
void CGContextRestoreGState(const CGContextRef &c);
CGAffineTransform CGContextGetCTM(const CGContextRef &c);
void CGContextConcatCTM(const CGContextRef &c, const CGAffineTransform &t);
void CGContextTranslateCTM(const CGContextRef &c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(const CGContextRef &c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(const CGContextRef &c, CGFloat angle);
void CGContextSetFillColorWithColor(const CGContextRef &c, const CGColorRef &color);
void CGContextSetStrokeColorWithColor(const CGContextRef &c, const CGColorRef &color);
void CGContextSetRGBFillColor(const CGContextRef &c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(const CGContextRef &c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(const CGContextRef &c, CGFloat gray, CGFloat a);
void CGContextSetGrayStrokeColor(const CGContextRef &c, CGFloat gray, CGFloat a);
void CGContextSetLineWidth(const CGContextRef &c, CGFloat width);
void CGContextSetLineCap(const CGContextRef &c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef &c, CGLineJoin join);
void CGContextSetMiterLimit(const CGContextRef &c, CGFloat limit);
void CGContextSetLineDash(const CGContextRef &c, CGFloat phase, const CGFloat *lengths, size_t count);
void CGContextSetAlpha(const CGContextRef &c, CGFloat alpha);
void CGContextSetBlendMode(const CGContextRef &c, CGBlendMode mode);
void CGContextSetInterpolationQuality(const CGContextRef &c, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef &c);
void CGContextSetShouldAntialias(const CGContextRef &c, bool antialias);
// Offset and blur in default user space; a null colour turns the shadow off.
void CGContextSetShadowWithColor(const CGContextRef &c, CGSize offset, CGFloat blur, const CGColorRef &color);
// Black at one third alpha.
void CGContextSetShadow(const CGContextRef &c, CGSize offset, CGFloat blur);

// The current path.
void CGContextBeginPath(const CGContextRef &c);
void CGContextMoveToPoint(const CGContextRef &c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef &c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef &c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef &c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextAddArc(const CGContextRef &c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise);
void CGContextAddArcToPoint(const CGContextRef &c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextAddRect(const CGContextRef &c, const CGRect &rect);
void CGContextAddEllipseInRect(const CGContextRef &c, const CGRect &rect);
void CGContextAddPath(const CGContextRef &c, const CGPathRef &path);
void CGContextClosePath(const CGContextRef &c);
bool CGContextIsPathEmpty(const CGContextRef &c);
CGRect CGContextGetPathBoundingBox(const CGContextRef &c);

// Painting.
void CGContextDrawPath(const CGContextRef &c, CGPathDrawingMode mode);
void CGContextFillPath(const CGContextRef &c);
void CGContextEOFillPath(const CGContextRef &c);
void CGContextStrokePath(const CGContextRef &c);
void CGContextFillRect(const CGContextRef &c, const CGRect &rect);
void CGContextStrokeRect(const CGContextRef &c, const CGRect &rect);
void CGContextStrokeRectWithWidth(const CGContextRef &c, const CGRect &rect, CGFloat width);
// Makes the rectangle transparent (black where the bitmap has no alpha), whatever the blend mode.
void CGContextClearRect(const CGContextRef &c, const CGRect &rect);
void CGContextFillEllipseInRect(const CGContextRef &c, const CGRect &rect);
void CGContextStrokeEllipseInRect(const CGContextRef &c, const CGRect &rect);
void CGContextDrawImage(const CGContextRef &c, const CGRect &rect, const CGImageRef &image);
void CGContextDrawLinearGradient(const CGContextRef &c, const CGGradientRef &gradient, CGPoint startPoint,
                                 CGPoint endPoint, CGGradientDrawingOptions options);
void CGContextDrawRadialGradient(const CGContextRef &c, const CGGradientRef &gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options);

// Clipping: intersects the clip of the current state.
void CGContextClip(const CGContextRef &c);
void CGContextEOClip(const CGContextRef &c);
void CGContextClipToRect(const CGContextRef &c, const CGRect &rect);
// Where the mask is an image with alpha, its alpha is the coverage; otherwise its grey level is
// (white shows, black hides). The mask is laid into the rectangle as an image is drawn.
void CGContextClipToMask(const CGContextRef &c, const CGRect &rect, const CGImageRef &mask);
CGRect CGContextGetClipBoundingBox(const CGContextRef &c);
