#pragma once
// A layer that shows what lies below it blurred, under its own background colour as a tint. The
// compositor blurs what the frame shows beneath the layer's bounds, whatever it paints into: in a
// group's offscreen picture (a mask, group opacity, a blend) that is the frame below with the
// group so far put down on it; a rasterised superlayer is painted afresh each frame.

#include "CALayer.h"

class CABackdropLayer;
using CABackdropLayerPtr = std::shared_ptr<CABackdropLayer>;

class CABackdropLayer : public CALayer {
public:
  CABackdropLayer() = default;
  static CABackdropLayerPtr layer() { return std::make_shared<CABackdropLayer>(); }

  // Points; 0 shows what is below unblurred.
  CGFloat blurRadius() const { return m_blurRadius; }
  void setBlurRadius(CGFloat radius);

  explicit CABackdropLayer(const CABackdropLayer &layer) : CALayer(layer), m_blurRadius(layer.m_blurRadius) {}
  CALayerPtr makePresentationCopy() const override { return std::make_shared<CABackdropLayer>(*this); }

  // The compositor's last blur: while what lies below reads the same, its picture is kept.
  struct BlurCache {
    BlurCache() = default;
    BlurCache(const BlurCache &) = default;
    BlurCache &operator=(const BlurCache &) = default;
    // Its full-size pictures go back to the compositor for the next backdrop of their size.
    ~BlurCache();
    QImage below; // the pixels read, at full size: compared before any work is done on them
    QImage output;
    int factor = 1;
    // The output tinted and scaled back to full size, as last put down, and the tint it holds.
    QImage shown;
    std::optional<QRgba64> shownTint;
    CGFloat radius = -1;
    bool clampEdges = false;
    // The frame painted whole whose pixels were read (0: other pixels, or none kept).
    std::uint64_t lineage = 0;
  };
  BlurCache &blurCache() const { return m_blurCache; }

private:
  CGFloat m_blurRadius = 20;
  mutable BlurCache m_blurCache;
};
