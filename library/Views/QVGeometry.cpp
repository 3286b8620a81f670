#include "QVGeometry.h"

#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

float roundToScale(float v, float s) { return s == 1.0f ? std::roundf(v) : std::roundf(v * s) / s; }

std::atomic<float> g_roundScale{-1.0f};

std::mutex g_alignedMutex;
bool g_alignedKnown = false;
float g_alignedScale = 1.0f;

float alignedScale(CGFloat requested) {
  const float s = float(requested);
  if (std::fabs(s) >= kEpsilon) return s;
  std::lock_guard lock(g_alignedMutex);
  if (!g_alignedKnown) {
    g_alignedScale = float(UIScreen::mainScreen()->scale());
    g_alignedKnown = true;
  }
  return g_alignedScale;
}

// Container origin plus half the free extent, in double, narrowed before rounding.
float centred(CGFloat origin, CGFloat containerExtent, CGFloat ownExtent) {
  return float(origin + (containerExtent - ownExtent) * 0.5);
}

} // namespace

CGRect QVRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) { return CGRectMake(x, y, width, height); }

CGRect QVRectCeil(CGRect r) {
  return CGRectMake(std::ceil(float(r.origin.x)), std::ceil(float(r.origin.y)), std::ceil(float(r.size.width)),
                    std::ceil(float(r.size.height)));
}

CGRect QVRectScale(CGRect r, CGFloat factor) {
  if (factor == 1) return r;
  const float f = float(factor);
  return CGRectMake(float(r.origin.x) * f, float(r.origin.y) * f, float(r.size.width) * f, float(r.size.height) * f);
}

CGRect QVRectCenteredInRect(CGRect r, CGRect c) {
  const float midX = float(c.origin.x) + float(c.size.width) * 0.5f;
  const float midY = float(c.origin.y) + float(c.size.height) * 0.5f;
  return CGRectMake(midX - float(r.size.width) / 2, midY - float(r.size.height) / 2, r.size.width, r.size.height);
}

CGPoint QVRectGetCeiledCenter(CGRect r) {
  return CGPointMake(std::ceil(float(r.origin.x + r.size.width * 0.5)),
                     std::ceil(float(r.origin.y + r.size.height * 0.5)));
}

CGRect QVRectCenteredInRectPixelAligned(CGRect r, CGRect c, CGFloat scale) {
  const float s = alignedScale(scale);
  return CGRectMake(roundToScale(centred(c.origin.x, c.size.width, r.size.width), s),
                    roundToScale(centred(c.origin.y, c.size.height, r.size.height), s), r.size.width, r.size.height);
}

CGRect QVRectCenteredHorizontallyInRect(CGRect r, CGRect c, CGFloat scale) {
  const float s = alignedScale(scale);
  return CGRectMake(roundToScale(centred(c.origin.x, c.size.width, r.size.width), s), r.origin.y, r.size.width,
                    r.size.height);
}

CGRect QVRectCenteredVerticallyInRect(CGRect r, CGRect c, CGFloat scale) {
  const float s = alignedScale(scale);
  return CGRectMake(r.origin.x, roundToScale(centred(c.origin.y, c.size.height, r.size.height), s), r.size.width,
                    r.size.height);
}

CGRect QVRectCenteredOnPoint(CGRect r, CGPoint p, CGFloat scale) {
  const float s = alignedScale(scale);
  return CGRectMake(roundToScale(float(p.x - r.size.width * 0.5), s), roundToScale(float(p.y - r.size.height * 0.5), s),
                    r.size.width, r.size.height);
}

CGRect QVRectAspectFitInRect(CGRect r, CGRect c) {
  const CGSize fitted = QVSizeAspectFit(r.size, c.size);
  const float W = float(c.size.width), H = float(c.size.height);
  const float w = float(fitted.width), h = float(fitted.height);
  const float x = W > w ? (W - w) * 0.5f : 0.0f;
  const float y = H > h ? (H - h) * 0.5f : 0.0f;
  return CGRectIntegral(CGRectMake(x, y, w, h));
}

CGRect QVRectWithX(CGRect r, CGFloat x) { return r.origin.x = x, r; }
CGRect QVRectWithY(CGRect r, CGFloat y) { return r.origin.y = y, r; }
CGRect QVRectWithWidth(CGRect r, CGFloat width) { return r.size.width = width, r; }
CGRect QVRectWithHeight(CGRect r, CGFloat height) { return r.size.height = height, r; }
CGRect QVRectWithOrigin(CGRect r, CGPoint origin) { return r.origin = origin, r; }
CGRect QVRectWithSize(CGRect r, CGSize size) { return r.size = size, r; }

CGPoint QVRectEdgePointAtAngle(CGRect r, CGFloat angle) {
  const float minX = float(r.origin.x), minY = float(r.origin.y);
  const float maxX = minX + float(r.size.width), maxY = minY + float(r.size.height);
  const float cx = minX + float(r.size.width) * 0.5f, cy = minY + float(r.size.height) * 0.5f;
  const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
  float ty = FLT_MAX, yEdge = 0, tx = FLT_MAX, xEdge = 0;
  if (s > 0.0001f) {
    ty = (maxY - cy) / s;
    yEdge = maxY;
  } else if (s < -0.0001f) {
    ty = (minY - cy) / s;
    yEdge = minY;
  }
  if (c > 0.0001f) {
    tx = (maxX - cx) / c;
    xEdge = maxX;
  } else if (c < -0.0001f) {
    tx = (minX - cx) / c;
    xEdge = minX;
  }
  if (tx < ty) return CGPointMake(xEdge, cy + s * tx);
  return CGPointMake(cx + c * ty, yEdge);
}

CGSize QVSizeScale(CGSize size, CGFloat factor) {
  return CGSizeMake(float(size.width) * float(factor), float(size.height) * float(factor));
}

CGPoint QVPointScale(CGPoint point, CGFloat factor) {
  return CGPointMake(float(point.x) * float(factor), float(point.y) * float(factor));
}

CGSize QVSizeRound(CGSize size) { return CGSizeMake(std::roundf(float(size.width)), std::roundf(float(size.height))); }
CGPoint QVSizeRound(CGPoint point) { return CGPointMake(std::roundf(float(point.x)), std::roundf(float(point.y))); }

CGSize QVSizeSwap(CGSize size) { return CGSizeMake(size.height, size.width); }

CGSize QVSizeMakeEven(CGSize size) {
  auto even = [](CGFloat v) {
    const float f = float(v);
    return (static_cast<long long>(f) % 2 != 0) ? f - 1.0f : f;
  };
  return CGSizeMake(even(size.width), even(size.height));
}

CGSize QVSizeCapIfLarger(CGSize size, CGSize limit) {
  return (size.width >= limit.width && size.height >= limit.height) ? limit : size;
}

float QVSizeAspectFitScale(CGSize size, CGSize bounds) {
  if (size == CGSizeZero) return 0;
  return std::min(float(bounds.width) / float(size.width), float(bounds.height) / float(size.height));
}

float QVSizeAspectFillScale(CGSize size, CGSize bounds) {
  if (size == CGSizeZero) return 0;
  return std::max(float(bounds.width) / float(size.width), float(bounds.height) / float(size.height));
}

CGSize QVSizeAspectFit(CGSize size, CGSize bounds) {
  const float f = QVSizeAspectFitScale(size, bounds);
  return CGSizeMake(float(size.width) * f, float(size.height) * f);
}

CGSize QVSizeAspectFill(CGSize size, CGSize bounds) {
  const float f = QVSizeAspectFillScale(size, bounds);
  return CGSizeMake(float(size.width) * f, float(size.height) * f);
}

CGFloat QVRoundToScreenPixel(CGFloat length) {
  float s = g_roundScale.load();
  if (s == -1.0f) {
    s = float(UIScreen::mainScreen()->scale());
    g_roundScale.store(s);
  }
  return roundToScale(float(length), s);
}

float QVDegreesToRadians(float degrees) { return float(double(degrees) * M_PI / 180.0); }

float QVRadiansToDegrees(float radians) { return float(double(radians * 180.0f) / M_PI); }

void QVGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
  UIGraphicsBeginImageContextWithOptions(size, opaque, scale);
}

void QVImageWriteToSavedPhotosAlbum(const UIImagePtr &image) { UIImageWriteToSavedPhotosAlbum(image); }

namespace QV::testing {

void resetGeometryScales() {
  g_roundScale = -1.0f;
  std::lock_guard lock(g_alignedMutex);
  g_alignedKnown = false;
  g_alignedScale = 1.0f;
}

} // namespace QV::testing
