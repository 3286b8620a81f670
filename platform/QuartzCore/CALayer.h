#pragma once
// Layers: a tree of rectangles with geometry, look and contents that the compositor paints.
//
// A layer's bounds space maps into its superlayer's: the anchor point (a unit point of the bounds,
// plus anchorPointZ) sits at `position` (plus zPosition), turned by `transform` about it; the
// superlayer's sublayerTransform applies about the superlayer's anchor point. Sublayers draw in
// (zPosition, index) order, flattened into their parent's plane.

#include "CATransform3D.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"

#include <QHash>
#include <QImage>
#include <QMetaType>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CALayer;
class CAAnimation;
class CATransition;
using CALayerPtr = std::shared_ptr<CALayer>;
using CAAnimationPtr = std::shared_ptr<CAAnimation>;

inline const QString kCAGravityResize = QStringLiteral("resize");
// compositingFilter names: how the layer's picture blends with what lies below it.
inline const QString kCAFilterMultiplyBlendMode = QStringLiteral("multiplyBlendMode");
inline const QString kCAFilterScreenBlendMode = QStringLiteral("screenBlendMode");
inline const QString kCAGravityResizeAspect = QStringLiteral("resizeAspect");
inline const QString kCAGravityResizeAspectFill = QStringLiteral("resizeAspectFill");
inline const QString kCAGravityCenter = QStringLiteral("center");
inline const QString kCAGravityTop = QStringLiteral("top");
inline const QString kCAGravityBottom = QStringLiteral("bottom");
inline const QString kCAGravityLeft = QStringLiteral("left");
inline const QString kCAGravityRight = QStringLiteral("right");
inline const QString kCAGravityTopLeft = QStringLiteral("topLeft");
inline const QString kCAGravityTopRight = QStringLiteral("topRight");
inline const QString kCAGravityBottomLeft = QStringLiteral("bottomLeft");
inline const QString kCAGravityBottomRight = QStringLiteral("bottomRight");

// What a layer's actions come from: an action, the null action (no animation), or no answer (the
// layer's own default). Delegates are held weakly.
class CAAction {
public:
  virtual ~CAAction() = default;
  virtual void runActionForKey(const QString &key, CALayer &layer) = 0;
};
using CAActionPtr = std::shared_ptr<CAAction>;

class CALayerDelegate {
public:
  virtual ~CALayerDelegate() = default;
  virtual void drawLayerInContext(CALayer &layer, const CGContextRef &context) {
    (void)layer;
    (void)context;
  }
  virtual void layoutSublayersOfLayer(CALayer &layer) { (void)layer; }
  virtual void displayLayer(CALayer &layer, bool *handled) {
    (void)layer;
    *handled = false;
  }
  // No value: no answer (the layer looks further). A value holding null: no action.
  virtual std::optional<CAActionPtr> actionForLayerForKey(CALayer &layer, const QString &key) {
    (void)layer;
    (void)key;
    return std::nullopt;
  }
};

// The values an animation can move, kept together so the presentation copy is one assignment.
struct CALayerState {
  CGRect bounds;
  CGPoint position;
  CGFloat zPosition = 0;
  CGPoint anchorPoint{0.5, 0.5};
  CGFloat anchorPointZ = 0;
  CATransform3D transform;
  CATransform3D sublayerTransform;
  bool hidden = false;
  double opacity = 1;
  bool masksToBounds = false;
  bool doubleSided = true;
  CGFloat cornerRadius = 0;
  CGFloat borderWidth = 0;
  CGColorRef borderColor; // null: opaque black
  CGColorRef backgroundColor;
  CGImageRef contents;
  CGRect contentsRect{{0, 0}, {1, 1}};
  CGColorRef shadowColor; // null: opaque black
  double shadowOpacity = 0;
  CGSize shadowOffset{0, -3};
  CGFloat shadowRadius = 3;
  CGPathRef shadowPath;
  bool geometryFlipped = false; // not animated; here because it places the sublayers
};

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
  CALayer();
  // initWithLayer: the model's values for a presentation copy, without its tree or animations. A
  // kind of layer copies (or shares) its own fields in its own such constructor and makes itself
  // in makePresentationCopy.
  explicit CALayer(const CALayer &layer);
  CALayer &operator=(const CALayer &) = delete;
  virtual ~CALayer();
  static CALayerPtr layer() { return std::make_shared<CALayer>(); }
  // The copy for the presentation tree.
  virtual CALayerPtr makePresentationCopy() const { return std::make_shared<CALayer>(*this); }

  // Geometry.
  CGRect bounds() const { return m_state.bounds; }
  void setBounds(const CGRect &bounds);
  CGPoint position() const { return m_state.position; }
  void setPosition(const CGPoint &position);
  CGFloat zPosition() const { return m_state.zPosition; }
  void setZPosition(CGFloat z);
  CGPoint anchorPoint() const { return m_state.anchorPoint; }
  void setAnchorPoint(const CGPoint &anchor);
  CGFloat anchorPointZ() const { return m_state.anchorPointZ; }
  void setAnchorPointZ(CGFloat z);
  CATransform3D transform() const { return m_state.transform; }
  void setTransform(const CATransform3D &t);
  CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(m_state.transform); }
  void setAffineTransform(const CGAffineTransform &t) { setTransform(CATransform3DMakeAffineTransform(t)); }
  CATransform3D sublayerTransform() const { return m_state.sublayerTransform; }
  void setSublayerTransform(const CATransform3D &t);
  // The bounding box in the superlayer of the transformed bounds. Setting it with a non-identity
  // transform sets the box as if the transform were identity.
  CGRect frame() const;
  void setFrame(const CGRect &frame);
  // Sublayers are placed in a y-up space of the bounds (the origin at the bottom-left); contents
  // images still show upright.
  bool isGeometryFlipped() const { return m_state.geometryFlipped; }
  void setGeometryFlipped(bool flipped);

  // Look.
  bool isHidden() const { return m_state.hidden; }
  void setHidden(bool hidden);
  float opacity() const { return float(m_state.opacity); }
  void setOpacity(float opacity);
  bool masksToBounds() const { return m_state.masksToBounds; }
  void setMasksToBounds(bool masks);
  bool isDoubleSided() const { return m_state.doubleSided; }
  void setDoubleSided(bool doubleSided);
  CGFloat cornerRadius() const { return m_state.cornerRadius; }
  void setCornerRadius(CGFloat radius);
  CGFloat borderWidth() const { return m_state.borderWidth; }
  void setBorderWidth(CGFloat width);
  CGColorRef borderColor() const { return m_state.borderColor; }
  void setBorderColor(const CGColorRef &color);
  CGColorRef backgroundColor() const { return m_state.backgroundColor; }
  void setBackgroundColor(const CGColorRef &color);
  bool isOpaque() const { return m_opaque; }
  void setOpaque(bool opaque) { m_opaque = opaque; }
  CGColorRef shadowColor() const { return m_state.shadowColor; }
  void setShadowColor(const CGColorRef &color);
  float shadowOpacity() const { return float(m_state.shadowOpacity); }
  void setShadowOpacity(float opacity);
  CGSize shadowOffset() const { return m_state.shadowOffset; }
  void setShadowOffset(const CGSize &offset);
  CGFloat shadowRadius() const { return m_state.shadowRadius; }
  void setShadowRadius(CGFloat radius);
  CGPathRef shadowPath() const { return m_state.shadowPath; }
  void setShadowPath(const CGPathRef &path);
  // Its alpha limits this layer's picture (sublayers included); the mask has no superlayer.
  CALayerPtr mask() const { return m_mask; }
  void setMask(const CALayerPtr &mask);
  // Sublayers composite into one picture before the layer's opacity applies.
  bool allowsGroupOpacity() const { return m_allowsGroupOpacity; }
  void setAllowsGroupOpacity(bool allows);
  // Empty: source over. Other names blend the layer's picture (sublayers included) with what is
  // below; an unknown name composites as source over.
  QString compositingFilter() const { return m_compositingFilter; }
  void setCompositingFilter(const QString &filter);
  bool shouldRasterize() const { return m_shouldRasterize; }
  void setShouldRasterize(bool rasterize);
  CGFloat rasterizationScale() const { return m_rasterizationScale; }
  void setRasterizationScale(CGFloat scale);
  QString name() const { return m_name; }
  void setName(const QString &name) { m_name = name; }

  // Contents.
  CGImageRef contents() const { return m_state.contents; }
  void setContents(const CGImageRef &contents);
  // The contents handed over to be drawn again in the same memory, when this layer holds the only
  // reference to them and nothing else shares their pixels: no one sees them change. The layer then
  // shows none, unannounced, until contents are set (at once, by the caller). Null otherwise.
  CGImageRef takeSoleContents();
  CGRect contentsRect() const { return m_state.contentsRect; }
  void setContentsRect(const CGRect &rect);
  CGFloat contentsScale() const { return m_contentsScale; }
  void setContentsScale(CGFloat scale);
  QString contentsGravity() const { return m_contentsGravity; }
  void setContentsGravity(const QString &gravity);
  bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
  void setNeedsDisplayOnBoundsChange(bool needs) { m_needsDisplayOnBoundsChange = needs; }

  // Drawing: marks the contents stale; the next display calls the delegate's displayLayer or
  // draws through drawInContext into a bitmap of the bounds at contentsScale, as the contents.
  void setNeedsDisplay();
  // Marks only a part stale (in bounds space); parts marked before the next display add up, and
  // any whole mark makes the whole stale.
  void setNeedsDisplayInRect(const CGRect &rect);
  bool needsDisplay() const { return m_needsDisplay; }
  // The stale part while only parts were marked; none when the whole is.
  const std::optional<CGRect> &needsDisplayRect() const { return m_needsDisplayRect; }
  void displayIfNeeded();
  virtual void display();
  // The default asks the delegate; without one nothing is drawn and the contents stay.
  virtual void drawInContext(const CGContextRef &context);

  // What a kind of layer paints of its own over its contents (a gradient, a shape), in its
  // bounds space on the compositor's painter; nothing by default.
  virtual void paintOwnContent(QPainter &painter) const { (void)painter; }

  // Layout.
  void setNeedsLayout();
  bool needsLayout() const { return m_needsLayout; }
  void layoutIfNeeded();
  // The default asks the delegate.
  virtual void layoutSublayers();

  // Tree. Sublayers are held strongly, the superlayer weakly.
  const std::vector<CALayerPtr> &sublayers() const { return m_sublayers; }
  void setSublayers(const std::vector<CALayerPtr> &sublayers);
  CALayerPtr superlayer() const { return m_superlayer.lock(); }
  void addSublayer(const CALayerPtr &layer);
  void insertSublayerAtIndex(const CALayerPtr &layer, unsigned index);
  void insertSublayerBelow(const CALayerPtr &layer, const CALayerPtr &sibling);
  void insertSublayerAbove(const CALayerPtr &layer, const CALayerPtr &sibling);
  void replaceSublayerWith(const CALayerPtr &oldLayer, const CALayerPtr &newLayer);
  void removeFromSuperlayer();
  bool isDescendantOfLayer(const CALayer *ancestor) const;

  std::weak_ptr<CALayerDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::weak_ptr<CALayerDelegate> &delegate) { m_delegate = delegate; }

  // Point and rectangle conversion between the bounds spaces of two layers of one tree (null: the
  // root's space), through every transform on the way.
  CGPoint convertPointFromLayer(CGPoint p, const CALayer *layer) const;
  CGPoint convertPointToLayer(CGPoint p, const CALayer *layer) const;
  CGRect convertRectFromLayer(const CGRect &r, const CALayer *layer) const;
  // One step of a conversion: a point of the superlayer's space (the root's own placement space
  // for a root) in this layer's; what hit testing walks down with.
  CGPoint convertPointFromSuperlayer(CGPoint p) const;
  CGRect convertRectToLayer(const CGRect &r, const CALayer *layer) const;
  // The map from this layer's bounds space to its superlayer's (superlayer's sublayerTransform
  // included), and to the root's.
  CATransform3D transformToSuperlayer() const;
  CATransform3D transformToRoot() const;
  // The innermost visible layer containing the point (in the superlayer's space), last sublayer first.
  CALayerPtr hitTest(CGPoint p);
  virtual bool containsPoint(CGPoint p) const;

  // Key-value storage: known keys read and set the properties (CGRect, CGPoint, CGSize,
  // CATransform3D, CGColorRef, doubles and bools in QVariants); other keys are kept as given.
  // A kind of layer adds its own keys.
  virtual QVariant valueForKey(const QString &key) const;
  virtual void setValueForKey(const QVariant &value, const QString &key);
  QVariant valueForKeyPath(const QString &keyPath) const;
  void setValueForKeyPath(const QVariant &value, const QString &keyPath);

  // The values as they are on screen now (the model's when nothing animates).
  const CALayerState &modelState() const { return m_state; }

  // Media timing: this layer's time runs from its superlayer's (a mask's from the layer it masks;
  // the media time at the root) as (t − beginTime) × speed + timeOffset, down the tree; its
  // animations are timed in it, so a speed of 0 holds them and every sublayer's.
  double beginTime() const { return m_beginTime; }
  void setBeginTime(double t);
  float speed() const { return m_speed; }
  void setSpeed(float speed);
  double timeOffset() const { return m_timeOffset; }
  void setTimeOffset(double t);
  // The layer's time runs through cycles of `duration` seconds, `repeatCount` of them (0: one;
  // HUGE_VALF or FLT_MAX: for ever), then holds the end; a duration of 0 leaves it unbounded.
  double duration() const { return m_duration; }
  void setDuration(double d);
  float repeatCount() const { return m_repeatCount; }
  void setRepeatCount(float count);
  // `t` in the time of `layer` (null: media time) as this layer's time, and back.
  double convertTimeFromLayer(double t, const CALayer *layer) const;
  double convertTimeToLayer(double t, const CALayer *layer) const;

  // Animations. Adding copies the animation (a new begin time of 0 becomes now) and replaces one
  // of the same key, which stops with finished NO; unknown key paths are accepted and move nothing.
  virtual void addAnimationForKey(const CAAnimationPtr &animation, const QString &key);
  CAAnimationPtr animationForKey(const QString &key) const;
  void removeAnimationForKey(const QString &key);
  void removeAllAnimations();
  QStringList animationKeys() const;
  // A copy with the values on screen now: the model's, moved by the running animations.
  CALayerPtr presentationLayer() const;
  // The layer a presentation copy shows; a model layer answers itself.
  CALayerPtr modelLayer() const;
  // What the compositor paints: the model's values or, while animating, the presentation's.
  const CALayerState &renderState() const;
  // The action for a change of `key`: the delegate's answer, else (once the layer has been on
  // screen, and unless the transaction disables actions) a basic animation of the transaction's
  // duration. Null: none.
  virtual CAActionPtr actionForKey(const QString &key);
  // While an action runs: the value before the change.
  QVariant actionOldValue() const { return m_actionOldValue; }
  // The map from a layer's bounds space into its superlayer's, from their values.
  static CATransform3D localTransform(const CALayerState &layer, const CALayerState *superlayer);
  // convertPointFromSuperlayer from the values, for a walk that knows the superlayer.
  static CGPoint pointFromSuperlayer(const CALayerState &layer, const CALayerState *superlayer, CGPoint p);

  // Platform layer: the frame loop's step; ends what is due and tells delegates.
  void advanceAnimations(double now);
  bool hasRunningAnimations() const { return !m_animations.empty(); }
  // The running transition with an effect now and its progress 0...1; null when none.
  std::pair<const CATransition *, double> activeTransition() const;
  void markCommitted() { m_committed = true; }

  // Changes since the compositor last looked (for caching and "nothing dirty" frames).
  std::uint64_t generation() const { return m_generation; }
  // Changes of what the layer's own picture shows (its sublayers' included), not of its placement.
  std::uint64_t contentGeneration() const { return m_contentGeneration; }
  // Changes of the layer's own values (its placement included), not of its sublayers or what lies
  // in them: a stamp no other layer shares, a new one with each change.
  std::uint64_t ownChange() const { return m_ownChange; }

  // Test seam: layers alive now (presentation copies included).
  static std::size_t liveInstances();
  // Layers, and the views over them, belong to the main thread: a change made on another thread
  // is logged once per call site and kind of change, or raises NSInternalInconsistencyException
  // when raising is on (tests).
  static void setRaisesOffMainThread(bool raises);

  // The compositor's picture of a rasterised layer and what it was painted from.
  struct RasterCache {
    QImage image;
    std::uint64_t generation = 0;
    std::size_t key = 0;
    QRect pixels;
    // Or, for an opaque picture that is mostly one colour, no image: the colour, each row's span
    // [first, past last) of other pixels, and those pixels one span after another.
    quint32 colour = 0;
    std::vector<std::pair<int, int>> spans;
    std::vector<quint32> spanPixels;
    bool kept() const { return !image.isNull() || !spans.empty(); }
  };
  RasterCache &rasterCache() const { return m_rasterCache; }
  // The compositor's blurred shadow and everything it was made from.
  struct ShadowCache {
    QImage image;
    std::uint64_t generation = 0;
    std::size_t key = 0;
    QPainterPath path;
    QColor color;
    QTransform toDevice;
    QRect region;
  };
  ShadowCache &shadowCache() const { return m_shadowCache; }
  // Which picture the compositor last painted as the layer's contents (its cache key; 0: none yet).
  qint64 &paintedContents() const { return m_paintedContents; }

  // Whether a change of `key` has an implicit animation that moves through the values between the
  // old and the new; the discrete keys (hidden, contents, masksToBounds, doubleSided) only switch.
  bool interpolatesKey(const QString &key) const;

protected:
  void changed(const QString &key);
  // Sets a property through its action (the implicit animation of `key`), if any.
  template <typename T> void assign(T &field, const T &value, const char *key);
  // Keys whose changes animate by default on a standalone layer on screen.
  virtual bool hasDefaultAction(const QString &key) const;
  CALayerState m_state;

private:
  friend class CACompositor;
  void detach();
  // An animation or the layer's time changed: a new generation here and above.
  void timingChanged();
  // Where a change shows next: the superlayer, or for a mask the layer it masks.
  CALayer *changeParent() const;
  void insertAt(const CALayerPtr &layer, std::size_t index);

  std::vector<CALayerPtr> m_sublayers;
  std::weak_ptr<CALayer> m_superlayer;
  std::weak_ptr<CALayerDelegate> m_delegate;
  CALayerPtr m_mask;
  bool m_isMask = false;
  std::weak_ptr<CALayer> m_maskOwner;
  double localTimeFromMedia(double t) const;
  double mediaTimeFromLocal(double t) const;
  double m_beginTime = 0;
  float m_speed = 1;
  double m_timeOffset = 0;
  double m_duration = 0;
  float m_repeatCount = 0;
  bool m_opaque = false;
  bool m_allowsGroupOpacity = true;
  bool m_shouldRasterize = false;
  CGFloat m_rasterizationScale = 1;
  CGFloat m_contentsScale = 1;
  QString m_contentsGravity = kCAGravityResize;
  QString m_compositingFilter;
  bool m_needsDisplayOnBoundsChange = false;
  bool m_needsDisplay = false;
  std::optional<CGRect> m_needsDisplayRect;
  bool m_needsLayout = false;
  bool m_drawnContents = false; // contents came from display, not from setContents
  bool m_baseDrawOnly = false;  // the last drawInContext drew nothing of its own
  QString m_name;
  QHash<QString, QVariant> m_values;
  struct Running {
    QString key;
    CAAnimationPtr animation;
    bool started = false;
    bool stopped = false;
    std::function<void()> transactionDone;
  };
  std::vector<Running> m_animations;
  bool m_isPresentation = false;
  std::weak_ptr<CALayer> m_model; // a presentation copy's model layer
  bool m_committed = false;
  QVariant m_actionOldValue;
  mutable CALayerPtr m_presentation;
  mutable double m_presentationTime = -1;
  mutable std::uint64_t m_presentationGeneration = 0;
  std::uint64_t m_generation = 0;
  std::uint64_t m_contentGeneration = 0;
  std::uint64_t m_laidOutGeneration = ~std::uint64_t(0); // the generation a whole layout pass left
  std::uint64_t m_ownChange;
  mutable RasterCache m_rasterCache;
  mutable ShadowCache m_shadowCache;
  mutable qint64 m_paintedContents = 0;
};

Q_DECLARE_METATYPE(CGRect)
Q_DECLARE_METATYPE(CGPoint)
Q_DECLARE_METATYPE(CGSize)
Q_DECLARE_METATYPE(CGColorRef)
Q_DECLARE_METATYPE(CGImageRef)
Q_DECLARE_METATYPE(CGPathRef)
