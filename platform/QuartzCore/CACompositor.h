#pragma once
// The compositor: paints a layer tree with QPainter, into an image (tests, screenshots), a window's
// backing store or a drawing context, all through one path.
//
// Points are scaled to pixels once, at the root. Each layer paints its shadow, background,
// contents (set or drawn), sublayers in (zPosition, index) order flattened into its plane, then its
// border. A 4×4 transform becomes a projective QTransform; where a layer crosses the eye plane
// (w ≤ 0), its quad is clipped to the visible side first. Masks and group opacity go through an
// offscreen picture; rounded clips are paths.

#include "CALayer.h"

#include <QImage>
#include <QRegion>
#include <QPainter>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class CACompositor {
public:
  // Paints `root` placed by its own geometry in a space of points; the painter's device is in
  // pixels, `scale` pixels a point.
  static void render(CALayer &root, QPainter &painter, CGFloat scale);
  // Where each layer of a painted frame lay, to find the pixels a later change touches.
  struct PaintedLayers;
  // What is known of the pixel rows of a frame as painted: where a row of one colour put them down.
  struct KnownRows;
  // What renderFrame painted last: each root (only told apart, never reached) and its generation.
  struct FrameCache {
    std::vector<std::pair<const CALayer *, std::uint64_t>> roots;
    QSize size;
    CGFloat scale = 0;
    std::shared_ptr<const PaintedLayers> layers; // none for a cache of no pixels
    // Which frame painted whole these pixels go back to: what is kept from painting them (a
    // backdrop's blur) is theirs.
    std::uint64_t lineage = 0;
    // Of the frame's pixels as this painting left them; of no use once anything else wrote them.
    std::shared_ptr<KnownRows> knownRows;
  };
  // Paints `root` into `frame` unless nothing in the tree changed or animates since the frame in
  // `cache` was painted; answers whether it painted. `frame` must hold that painted frame: only
  // the pixels changedRegion finds are painted again (cleared first).
  static bool renderFrame(CALayer &root, QImage &frame, CGFloat scale, FrameCache &cache);
  // The same for several roots painted in order, lowest first.
  static bool renderFrame(const std::vector<CALayerPtr> &roots, QImage &frame, CGFloat scale, FrameCache &cache);
  // Whether `roots` painted now would give the frame in `cache` again: nothing in them changed
  // or animates.
  static bool isFrameCurrent(const std::vector<CALayer *> &roots, QSize size, CGFloat scale, const FrameCache &cache);
  // The cache of a frame of `roots` as they are now.
  static FrameCache frameOf(const std::vector<CALayer *> &roots, QSize size, CGFloat scale);
  // The device pixels that may differ between the frame in `cache` and `roots` painted now: where
  // the layers that changed, moved, came, went or animate lay then and lie now, taking in all that
  // a backdrop there blurs (empty: nothing); nullopt when the cache is of other roots or pixels.
  static std::optional<QRect> changedArea(const std::vector<CALayer *> &roots, QSize size, CGFloat scale,
                                          const FrameCache &cache);
  // The same as a few rectangles: changes far apart are apart in it (changedArea is its bounds).
  static std::optional<QRegion> changedRegion(const std::vector<CALayer *> &roots, QSize size, CGFloat scale,
                                              const FrameCache &cache);
  // A transparent picture of `points` × `scale` pixels with `root` painted into it.
  static QImage renderImage(CALayer &root, CGSize points, CGFloat scale);
  // renderInContext: the layer and its sublayers in the context's user space, which is taken as
  // the layer's bounds space.
  static void renderInContext(CALayer &layer, const CGContextRef &context);

  // The layer's bounds, contents, sublayers and border in the painter's user space, taken as the
  // layer's bounds space; without its own opacity, shadow or placement.
  static void renderBody(CALayer &layer, QPainter &painter);

  // A 4×4 transform flattened to the plane, as QTransform writes it.
  static QTransform flattened(const CATransform3D &t);
  // Where contents of `size` (points) go in `bounds` by a contents gravity.
  static QRectF placedContents(const QString &gravity, const QRectF &bounds, QSizeF size);

  // Blurs a premultiplied picture in place (three box passes ≈ a Gaussian of the radius); beyond
  // its edges the picture is transparent, or with `clampEdges` its edge pixels go on. Large
  // pictures are blurred in bands on the global queue, at most `maxBands` (0: one a core, up to
  // 8); the pixels are the same for any number of bands.
  static void blur(QImage &image, CGFloat radius, bool clampEdges = false, int maxBands = 0);
  // The smallest rectangle of a premultiplied 32-bit picture holding every pixel that is not wholly
  // clear (empty when all are), kept by picture as painting finds it; on this thread.
  static QRect paintedExtents(const QImage &picture);
};
