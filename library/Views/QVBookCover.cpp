#include "Views/QVBookCover.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGPath.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransform3D.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kOpeningProgress = QStringLiteral("openingProgress");

CGColorRef spineBrown() { return CGColorCreateGenericRGB(90 / 255.0, 57 / 255.0, 26 / 255.0, 1); }

CGRect insideFrame(const CGRect &c, const UIEdgeInsets &inside, const UIEdgeInsets &content) {
  return UIEdgeInsetsInsetRect(c, UIEdgeInsets{inside.top, inside.left, inside.bottom, content.right});
}

bool isOpeningProgressAnimation(const CAAnimationPtr &animation) {
  const auto property = std::dynamic_pointer_cast<CAPropertyAnimation>(animation);
  return property && property->keyPath() == kOpeningProgress;
}

} // namespace

QVBookCover::QVBookCover() : m_endOpeningAngle(float(-M_PI_2)) {}

QVBookCover::QVBookCover(const QVBookCover &cover)
    : CALayer(cover), m_openingProgress(cover.m_openingProgress), m_endOpeningAngle(cover.m_endOpeningAngle),
      m_openingAngle(cover.m_openingAngle), m_front(cover.m_front), m_inside(cover.m_inside), m_side(cover.m_side),
      m_bookContent(cover.m_bookContent), m_coverShadow(cover.m_coverShadow), m_contentMask(cover.m_contentMask),
      m_contentInset(cover.m_contentInset), m_insideCoverInsets(cover.m_insideCoverInsets),
      m_layersLoaded(cover.m_layersLoaded) {}

void QVBookCover::setOpeningProgress(float progress) {
  if (progress == m_openingProgress) return;
  m_openingProgress = progress;
  updateLayers();
}

void QVBookCover::loadLayers() {
  const CGRect c = contentFrame();

  m_coverShadow = CAGradientLayer::layer();
  m_coverShadow->setStartPoint(CGPointMake(0, 0.5));
  m_coverShadow->setEndPoint(CGPointMake(1, 0.5));
  m_coverShadow->setColors({CGColorCreateGenericRGB(0, 0, 0, 1), CGColorCreateGenericRGB(0, 0, 0, 0)});
  m_coverShadow->setLocations({0.3, 0.8});
  m_coverShadow->setAnchorPoint(CGPointMake(0, 0));
  m_coverShadow->setTransform(CATransform3DMakeScale(0.3, 1, 1));

  m_front = CALayer::layer();
  m_front->setOpaque(true);
  m_front->setFrame(c);
  m_front->setAnchorPoint(CGPointMake(0, 0.5)); // the spine edge
  m_front->setDoubleSided(false);
  m_front->setShouldRasterize(true);

  m_side = CALayer::layer();
  m_side->setOpaque(true);
  m_side->setFrame(CGRectMake(CGRectGetMinX(c), 0, c.size.width * 0.005, m_front->bounds().size.height));
  m_side->setBackgroundColor(spineBrown());
  m_side->setAnchorPoint(CGPointMake(1, 0.5));
  m_side->setTransform(CATransform3DMakeRotation(-M_PI_2, 0, 1, 0));

  m_bookContent = CALayer::layer();
  m_bookContent->setShouldRasterize(true);

  m_inside = CALayer::layer();
  m_inside->setOpaque(true);
  m_inside->setFrame(insideFrame(c, m_insideCoverInsets, m_contentInset));
  m_inside->setBackgroundColor(CGColorCreateGenericRGB(1, 1, 1, 1));
  m_inside->setZPosition(-0.001);

  CATransform3D perspective = CATransform3DIdentity;
  perspective.m34 = c.size.width > 0 ? -1 / (3 * c.size.width) : 0;
  setSublayerTransform(perspective);
  m_layersLoaded = true;
}

void QVBookCover::setupLayers() {
  if (!m_layersLoaded) loadLayers();
  // The content shows only inside its inset rectangle, and the mask's path animation has a
  // target.
  m_contentMask = CAShapeLayer::layer();
  m_contentMask->setPath(CGPathCreateWithRect(UIEdgeInsetsInsetRect(contentFrame(), m_contentInset), nullptr));
  m_bookContent->setMask(m_contentMask);
  for (const CALayerPtr &layer : {m_bookContent, CALayerPtr(m_coverShadow), m_inside, m_side, m_front})
    addSublayer(layer);
  updateLayers();
  setNeedsLayout();
}

void QVBookCover::layoutSublayers() {
  CALayer::layoutSublayers();
  if (!m_layersLoaded) return;
  const CGRect c = contentFrame();
  m_front->setPosition(CGPointMake(CGRectGetMinX(c), CGRectGetMidY(c)));
  m_side->setFrame(CGRectMake(CGRectGetMinX(c), 0, c.size.width * 0.005, m_front->bounds().size.height));
  m_side->setPosition(CGPointMake(CGRectGetMinX(c), c.size.height * 0.5));
  m_side->setAnchorPointZ(c.size.width - m_contentInset.right);
  m_coverShadow->setBounds(c);
  m_bookContent->setPosition(CGPointMake(CGRectGetMidX(c), CGRectGetMidY(c)));
  m_bookContent->setBounds(c);
  const CGRect r = insideFrame(c, m_insideCoverInsets, m_contentInset);
  if (r.size.width > 0) m_inside->setAnchorPoint(CGPointMake(-m_insideCoverInsets.left / r.size.width, 0.5));
  m_inside->setFrame(r);
}

void QVBookCover::updateLayers() {
  m_openingAngle = m_openingProgress * m_endOpeningAngle;
  if (!m_layersLoaded) return;
  const CATransform3D cover = frontAndInsideTransform().value<CATransform3D>();
  m_front->setTransform(cover);
  m_inside->setTransform(cover);
  m_side->setTransform(sideTransform().value<CATransform3D>());
  m_coverShadow->setOpacity(clampedShadowOpacity().toFloat());
  m_coverShadow->setPosition(coverShadowPosition().value<CGPoint>());
}

QVariant QVBookCover::frontAndInsideTransform() const {
  return QVariant::fromValue(CATransform3DMakeRotation(m_openingAngle, 0, 1, 0));
}

QVariant QVBookCover::sideTransform() const {
  return QVariant::fromValue(CATransform3DMakeRotation(m_openingAngle - M_PI_2, 0, 1, 0));
}

QVariant QVBookCover::coverShadowOpacity() const {
  const double t = m_openingAngle / -M_PI_2;
  return 0.3 + 1.75 * t - 2.5 * t * t + 0.15 * t * t * t;
}

QVariant QVBookCover::clampedShadowOpacity() const { return std::clamp(coverShadowOpacity().toDouble(), 0.0, 1.0); }

QVariant QVBookCover::coverShadowPosition() const {
  const double t = m_openingAngle / -M_PI_2;
  const double g = std::min(1.0301 / (1 + std::exp(12.5 - 18 * t)), 1.0);
  const double k = g < 0 ? 1 : 1 - g;
  const CGRect c = contentFrame();
  return QVariant::fromValue(CGPointMake(CGRectGetMinX(c) + c.size.width * 0.7 * k, 0));
}

CGMutablePathRef QVBookCover::newBookContentsMask() const {
  const CGMutablePathRef path = CGPathCreateMutable();
  // Past a quarter turn the cover hides nothing the mask would need to cut.
  CGPathAddRect(path, nullptr,
                std::fabs(m_openingAngle) > M_PI_4 ? CGRectMake(0, 0, 1024, 1024)
                                                   : UIEdgeInsetsInsetRect(contentFrame(), m_contentInset));
  return path;
}

void QVBookCover::addAnimationForKey(const CAAnimationPtr &animation, const QString &key) {
  if (const auto group = std::dynamic_pointer_cast<CAAnimationGroup>(animation)) {
    const CAPropertyAnimationPtr progress = extractOpeningProgressAnimationFromAnimationGroup(group);
    if (!group->animations().empty()) CALayer::addAnimationForKey(group, key);
    if (progress) {
      m_openingProgressAnimation = progress;
      addSublayerAnimations();
    }
    return;
  }
  if (isOpeningProgressAnimation(animation)) {
    m_openingProgressAnimation = std::static_pointer_cast<CAPropertyAnimation>(animation);
    addSublayerAnimations();
    return;
  }
  CALayer::addAnimationForKey(animation, key);
}

CAPropertyAnimationPtr
QVBookCover::extractOpeningProgressAnimationFromAnimationGroup(const CAAnimationGroupPtr &group) {
  CAPropertyAnimationPtr found;
  for (const CAAnimationPtr &member : group->animations()) {
    if (!isOpeningProgressAnimation(member)) continue;
    member->setDuration(group->duration());
    member->setDelegate(group->delegate());
    member->setRemovedOnCompletion(group->isRemovedOnCompletion());
    member->setFillMode(group->fillMode());
    member->setAutoreverses(group->autoreverses());
    member->setRepeatCount(group->repeatCount());
    member->setTimeOffset(group->timeOffset());
    found = std::static_pointer_cast<CAPropertyAnimation>(member);
  }
  return found;
}

void QVBookCover::addSublayerAnimations() {
  if (!m_layersLoaded || !m_openingProgressAnimation) return;
  if (m_contentMask)
    m_contentMask->addAnimationForKey(
        sublayerAnimationForKeyPath(QStringLiteral("path"),
                                    [this] { return QVariant::fromValue(CGPathRef(newBookContentsMask())); }),
        QStringLiteral("path"));
  m_coverShadow->addAnimationForKey(sublayerAnimationWithValueSeletor(&QVBookCover::clampedShadowOpacity, "opacity"),
                                    QStringLiteral("opacity"));
  m_coverShadow->addAnimationForKey(sublayerAnimationWithValueSeletor(&QVBookCover::coverShadowPosition, "position"),
                                    QStringLiteral("position"));
  m_inside->addAnimationForKey(sublayerAnimationWithValueSeletor(&QVBookCover::frontAndInsideTransform, "transform"),
                               QStringLiteral("transform"));
  m_side->addAnimationForKey(sublayerAnimationWithValueSeletor(&QVBookCover::sideTransform, "transform"),
                             QStringLiteral("transform"));
  m_front->addAnimationForKey(sublayerAnimationWithValueSeletor(&QVBookCover::frontAndInsideTransform, "transform"),
                              QStringLiteral("transform"));
}

CAPropertyAnimationPtr QVBookCover::sublayerAnimationWithValueSeletor(ValueSelector selector, const QString &keyPath) {
  return sublayerAnimationForKeyPath(keyPath, [this, selector] { return (this->*selector)(); });
}

CAPropertyAnimationPtr QVBookCover::sublayerAnimationForKeyPath(const QString &keyPath,
                                                                const std::function<QVariant()> &value) {
  const auto copy = std::static_pointer_cast<CAPropertyAnimation>(m_openingProgressAnimation->copy());
  copy->setKeyPath(keyPath);
  const auto mapped = [&](const QVariant &progress) {
    m_openingAngle = m_endOpeningAngle * progress.toFloat();
    return value();
  };
  if (const auto basic = std::dynamic_pointer_cast<CABasicAnimation>(copy)) {
    if (basic->fromValue().isValid()) basic->setFromValue(mapped(basic->fromValue()));
    if (basic->byValue().isValid()) basic->setByValue(mapped(basic->byValue()));
    if (basic->toValue().isValid()) basic->setToValue(mapped(basic->toValue()));
  } else if (const auto keyframe = std::dynamic_pointer_cast<CAKeyframeAnimation>(copy)) {
    QVariantList values;
    for (const QVariant &progress : keyframe->values())
      values << mapped(progress);
    keyframe->setValues(values);
  }
  return copy;
}
