#include "Views/QVSpirals.h"

#include "Foundation/NSException.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/UIColor.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

class QVSpirals::LayerActions : public CALayerDelegate {
public:
  std::optional<CAActionPtr> actionForLayerForKey(CALayer &layer, const QString &key) override {
    (void)layer;
    if (key == u"hidden" || key == u"bounds" || key == u"position") return CAActionPtr();
    return std::nullopt;
  }
};

namespace {

CGColorRef patternOf(const UIImagePtr &image) {
  const UIColorPtr color = image ? UIColor::colorWithPatternImage(image) : nullptr;
  return color ? color->CGColor() : CGColorRef();
}

CGSize sizeOf(const UIImagePtr &image) { return image ? image->size() : CGSizeZero; }

} // namespace

CGSize QVSpirals::baseSizeFromSizesLeftSpiralRightSpiralBackSpiralHolesShadow(CGSize left, CGSize right, CGSize back,
                                                                              CGSize holes, CGSize shadow) {
  (void)shadow;
  return CGSizeMake(std::max({left.width, right.width, back.width, holes.width}),
                    std::max({left.height, right.height, back.height, holes.height}));
}

QVSpirals::QVSpirals(const CGColorRef &left, const CGColorRef &right, const CGColorRef &back, const CGColorRef &holes,
                     const CGColorRef &shadow, CGSize baseSize)
    : m_actions(std::make_shared<LayerActions>()), m_spiralBaseSize(baseSize) {
  m_leftSpiral = makeLayer(left, CGPointMake(0, 0.5));
  m_rightSpiral = makeLayer(right, CGPointMake(1, 0.5));
  m_backSpiral = makeLayer(back, CGPointMake(0, 0.5));
  m_holes = makeLayer(holes, CGPointMake(0.5, 0.5));
  m_shadow = makeLayer(shadow, CGPointMake(0.5, 0.5));
  m_leftSpiral->setMask(CAShapeLayer::layer());
  m_rightSpiral->setMask(CAShapeLayer::layer());
  m_backSpiral->setTransform(CATransform3DMakeScale(1, -1, 1));
  updateTransforms();
}

QVSpirals::QVSpirals(const UIImagePtr &left, const UIImagePtr &right, const UIImagePtr &back, const UIImagePtr &holes,
                     const UIImagePtr &shadow)
    : QVSpirals(patternOf(left), left == right ? patternOf(left) : patternOf(right), patternOf(back), patternOf(holes),
                patternOf(shadow),
                baseSizeFromSizesLeftSpiralRightSpiralBackSpiralHolesShadow(sizeOf(left), sizeOf(right), sizeOf(back),
                                                                            sizeOf(holes), sizeOf(shadow))) {
  if (left == right) m_rightSpiral->setBackgroundColor(m_leftSpiral->backgroundColor());
}

// One picture for both halves, so that they share its colour.
std::array<UIImagePtr, 5> QVSpirals::defaultPictures() {
  const UIImagePtr spiral = UIImage::imageNamed(QStringLiteral("binderSpirals.png"));
  return {spiral, spiral, UIImage::imageNamed(QStringLiteral("binderSpiralsBack.png")),
          UIImage::imageNamed(QStringLiteral("binderSpiralsHoles.png")),
          UIImage::imageNamed(QStringLiteral("binderSpiralsShadow.png"))};
}

QVSpirals::QVSpirals(const std::array<UIImagePtr, 5> &p) : QVSpirals(p[0], p[1], p[2], p[3], p[4]) {}

QVSpirals::QVSpirals() : QVSpirals(defaultPictures()) {}

QVSpirals::~QVSpirals() {
  for (const CALayerPtr &layer : {m_leftSpiral, m_rightSpiral, m_backSpiral, m_holes, m_shadow}) {
    if (!layer) continue;
    layer->setDelegate({});
    layer->removeFromSuperlayer();
  }
}

CALayerPtr QVSpirals::makeLayer(const CGColorRef &background, CGPoint anchor) const {
  CALayerPtr layer = CALayer::layer();
  layer->setBounds(CGRectMake(0, 0, m_spiralBaseSize.width, m_spiralBaseSize.height));
  layer->setAnchorPoint(anchor);
  layer->setDelegate(m_actions);
  layer->setBackgroundColor(background);
  return layer;
}

void QVSpirals::addSpiralsToLayer(const CALayerPtr &layer) {
  for (const CALayerPtr &spiral : {m_holes, m_shadow, m_backSpiral, m_leftSpiral, m_rightSpiral})
    layer->addSublayer(spiral);
}

CGRect QVSpirals::setLayersFrame(const CGRect &r) {
  if (CGRectEqualToRect(r, m_layersFrame)) return m_layersFrame;
  const CGFloat h = m_spiralBaseSize.height;
  const CGFloat height = h > 0 ? h * std::floor(r.size.height / h) : 0;
  CGRect frame = CGRectMake(r.origin.x, r.origin.y, 0, 0);
  for (const CALayerPtr &layer : {m_leftSpiral, m_rightSpiral, m_backSpiral, m_holes, m_shadow}) {
    const CGRect f = CGRectMake(r.origin.x, r.origin.y, layer->bounds().size.width, height);
    layer->setFrame(f);
    frame = CGRectUnion(frame, f);
  }
  m_layersFrame = frame;
  refreshSpirals();
  return m_layersFrame;
}

float QVSpirals::rotationAngle() const {
  const float angle = std::atan(m_holesDistanceFromBorder / float(m_layersFrame.size.width / 2));
  return std::isnan(angle) ? 0 : angle;
}

float QVSpirals::maskWidth() const {
  const double d = m_holesDistanceFromBorder, half = m_layersFrame.size.width / 2;
  return float(std::ceil(std::sqrt(d * d + half * half)));
}

CATransform3D QVSpirals::spiralsDefaultTransform() const { return CATransform3DMakeScale(1, -1, 1); }

CATransform3D QVSpirals::leftSpiralsTransform() const {
  return CATransform3DRotate(spiralsDefaultTransform(), rotationAngle(), 0, -1, 0);
}

CATransform3D QVSpirals::rightSpiralsTransform() const {
  return CATransform3DRotate(spiralsDefaultTransform(), rotationAngle(), 0, 1, 0);
}

CATransform3D QVSpirals::backSpiralsTransform() const { return rightSpiralsTransform(); }

CGPathRef QVSpirals::newLeftSpiralsMaskPath() const {
  CGRect r = m_leftSpiral->bounds();
  if (m_useMasks) r.size.width = maskWidth();
  return CGPathCreateWithRect(r, nullptr);
}

CGPathRef QVSpirals::newRightSpiralsMaskPath() const {
  CGRect r = m_rightSpiral->bounds();
  if (m_useMasks) {
    const CGFloat width = maskWidth();
    r.origin.x = CGRectGetMaxX(r) - width;
    r.size.width = width;
  }
  return CGPathCreateWithRect(r, nullptr);
}

void QVSpirals::updateTransforms() {
  m_leftSpiral->setTransform(leftSpiralsTransform());
  m_rightSpiral->setTransform(rightSpiralsTransform());
  m_backSpiral->setTransform(backSpiralsTransform());
}

void QVSpirals::updateMasks() {
  const auto className = [](const CALayerPtr &layer) {
    if (!layer) return QStringLiteral("(null)");
    const CALayer &object = *layer;
    return QString::fromUtf8(typeid(object).name());
  };
  const auto left = std::dynamic_pointer_cast<CAShapeLayer>(m_leftSpiral->mask());
  NSAssert(left != nullptr, "Unexpected leftSpiral.mask class: %@", className(m_leftSpiral->mask()));
  const auto right = std::dynamic_pointer_cast<CAShapeLayer>(m_rightSpiral->mask());
  NSAssert(right != nullptr, "Unexpected rightSpiral.mask class: %@", className(m_rightSpiral->mask()));
  // Each mask covers its spiral's bounds, so the path is in the spiral's own space.
  left->setFrame(m_leftSpiral->bounds());
  left->setPath(newLeftSpiralsMaskPath());
  right->setFrame(m_rightSpiral->bounds());
  right->setPath(newRightSpiralsMaskPath());
}

void QVSpirals::refreshSpirals() {
  for (const CALayerPtr &layer : {m_leftSpiral, m_rightSpiral}) {
    layer->removeAllAnimations();
    if (const CALayerPtr mask = layer->mask()) mask->removeAllAnimations();
  }
  updateTransforms();
  updateMasks();
}

void QVSpirals::setHolesDistanceFromBorder(float distance) {
  if (distance == m_holesDistanceFromBorder) return;
  m_holesDistanceFromBorder = distance;
  if (m_changingHolesDistanceUpdatesLayers) refreshSpirals();
}

void QVSpirals::setUseMasks(bool use) {
  if (use == m_useMasks) return;
  m_useMasks = use;
  updateMasks();
}

const UIViewPtr &QVSpirals::view() {
  if (!m_view) {
    CGRect frame = CGRectZero;
    for (const CALayerPtr &layer : {m_leftSpiral, m_rightSpiral, m_backSpiral, m_holes, m_shadow})
      frame = CGRectUnion(frame, layer->bounds());
    m_view = std::make_shared<UIView>(frame);
    addSpiralsToLayer(m_view->layer());
  }
  return m_view;
}

void QVSpirals::restoreSpiralsToView() {
  const UIViewPtr &v = view();
  CGRect r = v->frame();
  r.origin = CGPointZero;
  setLayersFrame(r);
  addSpiralsToLayer(v->layer());
}
