#include "Transitions/QVStoreFlipTransition.h"

#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/UIImage.h"

#include <cmath>

namespace {

const QString kTransform = QStringLiteral("transform");
const QString kZPosition = QStringLiteral("zPosition");

// Into the turn and out of it.
std::vector<CAMediaTimingFunctionPtr> easeInThenOut() {
  return {CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn),
          CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut)};
}

} // namespace

QVStoreFlipTransition::QVStoreFlipTransition() : QVViewControllerTransition(Animating{}) { setDuration(1.0); }

void QVStoreFlipTransition::copySettingsTo(QVTransition &copy) const {
  QVViewControllerTransition::copySettingsTo(copy);
  static_cast<QVStoreFlipTransition &>(copy).m_flipSide = m_flipSide;
}

CALayerPtr QVStoreFlipTransition::makeWall(CGFloat angle, CGFloat width, CGFloat height,
                                           const UIColorPtr &color) const {
  const CGFloat depth = 0.2 * width;
  CALayerPtr wall = CALayer::layer();
  wall->setBounds(CGRectMake(0, 0, depth, height));
  if (color) wall->setBackgroundColor(color->CGColor());
  wall->setAnchorPoint(CGPointMake(0.5, 0.5));
  wall->setPosition(CGPointMake(width / 2, height / 2));
  wall->setTransform(CATransform3DMakeRotation(angle, 0, 1, 0));
  wall->setZPosition(-depth / 2);
  wall->setAnchorPointZ(width / 2);
  return wall;
}

UIViewPtr QVStoreFlipTransition::makeFace(const UIViewPtr &content) const {
  if (useSnapshots()) return content;
  auto face = std::make_shared<UIView>(view()->bounds());
  face->setClipsToBounds(true);
  if (content) face->addSubview(content);
  return face;
}

void QVStoreFlipTransition::prepareTransition() {
  QVViewControllerTransition::prepareTransition();
  const CGFloat width = view()->frame().size.width;
  const CGFloat height = view()->frame().size.height;
  const UIImagePtr wood = UIImage::imageNamed(QStringLiteral("WoodTile~iphone.jpg"));
  const UIColorPtr wall = wood ? UIColor::colorWithPatternImage(wood) : nullptr;
  m_leftSide = makeWall(M_PI_2, width, height, wall);
  m_rightSide = makeWall(-M_PI_2, width, height, wall);
  view()->layer()->addSublayer(m_leftSide);
  view()->layer()->addSublayer(m_rightSide);

  m_fromViewContainer = makeFace(fromView());
  m_toViewContainer = makeFace(toView());
  const CGFloat z = -0.1 * width;
  // The faces lie in one plane and draw in their order: one-sided, each shows only while it faces
  // the viewer, so the back face never covers the front one, nor shows mirrored.
  for (const UIViewPtr &face : {m_fromViewContainer, m_toViewContainer})
    if (face) face->layer()->setDoubleSided(false);
  if (m_fromViewContainer) {
    m_fromViewContainer->layer()->setZPosition(z);
    m_fromViewContainer->layer()->setAnchorPointZ(z);
    view()->addSubview(m_fromViewContainer);
  }
  if (m_toViewContainer) {
    m_toViewContainer->layer()->setZPosition(z);
    m_toViewContainer->layer()->setAnchorPointZ(z);
    m_toViewContainer->layer()->setTransform(CATransform3DMakeRotation(-M_PI, 0, 1, 0));
    view()->addSubview(m_toViewContainer);
  }
  CATransform3D perspective = CATransform3DIdentity;
  perspective.m34 = -1.0 / 850;
  view()->layer()->setSublayerTransform(perspective);
}

void QVStoreFlipTransition::performTransition() {
  const CGFloat amount = m_flipSide == 1 ? M_PI : -M_PI;
  std::vector<CALayerPtr> layers;
  for (const UIViewPtr &face : {m_fromViewContainer, m_toViewContainer})
    if (face) layers.push_back(face->layer());
  layers.push_back(m_leftSide);
  layers.push_back(m_rightSide);
  for (const CALayerPtr &layer : layers)
    _rotateLayerByAmount(layer, amount);
  const CGFloat sink = -0.4 * view()->bounds().size.width;
  for (const CALayerPtr &layer : layers)
    _translateLayerByAmount(layer, sink);
}

void QVStoreFlipTransition::_rotateLayerByAmount(const CALayerPtr &layer, CGFloat amount) {
  const CATransform3D start = layer->transform();
  const CATransform3D end = CATransform3DRotate(start, amount, 0, 1, 0);
  layer->setTransform(end);
  auto animation = CAKeyframeAnimation::animationWithKeyPath(kTransform);
  animation->setValues({QVariant::fromValue(start),
                        QVariant::fromValue(CATransform3DRotate(start, amount / 2, 0, 1, 0)),
                        QVariant::fromValue(end)});
  animation->setKeyTimes({0, 0.5, 1});
  animation->setTimingFunctions(easeInThenOut());
  animation->setDuration(duration());
  animation->setFillMode(kCAFillModeBoth);
  animation->setRemovedOnCompletion(true);
  addCountedAnimation(layer, animation, kTransform);
}

void QVStoreFlipTransition::_translateLayerByAmount(const CALayerPtr &layer, CGFloat amount) {
  const CGFloat z = layer->zPosition();
  auto animation = CAKeyframeAnimation::animationWithKeyPath(kZPosition);
  animation->setValues({z, z + amount, z});
  animation->setKeyTimes({0, 0.5, 1});
  animation->setTimingFunctions(easeInThenOut());
  animation->setDuration(duration());
  addCountedAnimation(layer, animation, kZPosition);
}

void QVStoreFlipTransition::cleanupTransition() {
  for (const UIViewPtr &face : {m_fromViewContainer, m_toViewContainer})
    if (face) {
      face->layer()->setDoubleSided(true);
      face->removeFromSuperview();
    }
  QVViewControllerTransition::cleanupTransition();
  m_fromViewContainer.reset();
  m_toViewContainer.reset();
  m_leftSide.reset();
  m_rightSide.reset();
}
