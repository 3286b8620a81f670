#include "Transitions/QVFlipViewTransition.h"

#include "QuartzCore/CAAnimationGroup.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UIAccessibility.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITouch.h"

#include <cmath>

namespace {

constexpr CGFloat kDegree = M_PI / 180;
// Steps of each quarter turn: the platform blends two matrices element by element, which would
// shrink the face rather than turn it.
constexpr int kTurnSteps = 12;

CATransform3D perspective(bool mirrored) {
  CATransform3D t = CATransform3DIdentity;
  t.m34 = QVFlipViewTransition::kPerspective;
  return mirrored ? CATransform3DScale(t, -1, 1, 1) : t;
}

CATransform3D turned(bool mirrored, CGFloat degrees) {
  return CATransform3DRotate(perspective(mirrored), degrees * kDegree, 0, 1, 0);
}

CAMediaTimingFunctionPtr curve(const QString &name) { return CAMediaTimingFunction::functionWithName(name); }

CABasicAnimationPtr basic(const QString &keyPath, const QVariant &from, const QVariant &to, double duration,
                          const QString &timing) {
  auto a = CABasicAnimation::animationWithKeyPath(keyPath);
  if (from.isValid()) a->setFromValue(from);
  a->setToValue(to);
  a->setDuration(duration);
  a->setTimingFunction(curve(timing));
  return a;
}

// One half of the turn of the face, from one angle to another about the vertical axis.
CAAnimationPtr quarterTurn(bool mirrored, CGFloat fromDegrees, CGFloat toDegrees, double begin, double duration) {
  auto a = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("sublayerTransform"));
  QVariantList values;
  for (int i = 0; i <= kTurnSteps; ++i)
    values << QVariant::fromValue(turned(mirrored, fromDegrees + (toDegrees - fromDegrees) * i / kTurnSteps));
  a->setValues(values);
  a->setBeginTime(begin);
  a->setDuration(duration);
  // The first half holds its end until the second takes over, so no frame shows the flat model.
  if (begin == 0) a->setFillMode(kCAFillModeForwards);
  return a;
}

QVariant rectPath(const CGRect &rect) { return QVariant::fromValue(CGPathCreateWithRect(rect, nullptr)); }
QVariant sizeBounds(CGSize size) { return QVariant::fromValue(CGRect{{0, 0}, size}); }
QVariant point(CGPoint p) { return QVariant::fromValue(p); }

CGPoint centerOf(const CGRect &r) { return {CGRectGetMidX(r), CGRectGetMidY(r)}; }

} // namespace

std::shared_ptr<_QVFlipViewAnimationDelegate>
_QVFlipViewAnimationDelegate::delegateWithTag(int tag, const QVFlipViewTransitionPtr &flipView) {
  auto relay = std::make_shared<_QVFlipViewAnimationDelegate>();
  relay->m_tag = tag;
  relay->m_flipView = flipView;
  return relay;
}

void _QVFlipViewAnimationDelegate::animationDidStop(const CAAnimationPtr &animation, bool finished) {
  (void)animation, (void)finished;
  const QVFlipViewTransitionPtr view = flipView();
  if (!view) return;
  switch (m_tag) {
  case OpenFirstHalf: view->startOpenSecondHalf(); break;
  case Opened: view->endOpenTransition(); break;
  case CloseFirstHalf: view->startCloseSecondHalf(); break;
  case Closed: view->endCloseTransition(); break;
  default: break;
  }
}

// Reading "flipClosed" closes the flip: escape reaches the step by name.
NS_READABLE_KEYS(QVFlipViewTransition, {"flipClosed", [](const QVFlipViewTransition &t) {
                                          const_cast<QVFlipViewTransition &>(t).flipClosed();
                                          return QVariant();
                                        }});

QVFlipViewTransition::QVFlipViewTransition(const CGRect &frame) : UIControl(frame), m_fromFrame(frame) {
  setAccessibilityTraits(UIAccessibilityTraitNotEnabled);
}

void QVFlipViewTransition::setToFrame(const CGRect &frame) {
  m_toFrame = frame;
  if (m_rootView) m_rootView->setFrame(frame);
  // The end view lives inside the root view, at its origin.
  if (m_endViewController) m_endViewController->view()->setFrame({{0, 0}, frame.size});
}

void QVFlipViewTransition::setStartView(const UIViewPtr &view) {
  m_startView = view;
  if (!view) return;
  view->setHidden(false);
  view->setAlpha(1);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view->setFrame(bounds());
}

void QVFlipViewTransition::setEndView(const UIViewPtr &view) {
  m_endView = view;
  if (!view) return;
  view->setHidden(true);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view->setUserInteractionEnabled(true);
  view->setFrame(bounds());
}

void QVFlipViewTransition::setEndViewController(const UIViewControllerPtr &controller) {
  m_endViewController = controller;
  if (!controller) {
    setEndView(nullptr);
    return;
  }
  // Sized before it is pictured, so the picture that lands is the view that replaces it.
  controller->view()->setFrame({{0, 0}, m_toFrame.size});
  auto picture = std::make_shared<UIImageView>(imageFromViewController(controller));
  picture->setContentMode(UIViewContentModeScaleToFill);
  setEndView(picture);
}

UIImagePtr QVFlipViewTransition::imageFromViewController(const UIViewControllerPtr &controller) const {
  if (!controller) return nullptr;
  const UIViewPtr &view = controller->view();
  const CGSize size = view->bounds().size;
  if (size.width <= 0 || size.height <= 0) return nullptr;
  view->layoutIfNeeded();
  UIGraphicsBeginImageContextWithOptions(size, false, 1);
  view->renderInContext(UIGraphicsGetCurrentContext());
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

UIImagePtr QVFlipViewTransition::startImage() const {
  const auto imageView = std::dynamic_pointer_cast<UIImageView>(m_startView);
  return imageView ? imageView->image() : nullptr;
}

UIImagePtr QVFlipViewTransition::endImage() const {
  const auto imageView = std::dynamic_pointer_cast<UIImageView>(m_endView);
  return imageView ? imageView->image() : nullptr;
}

void QVFlipViewTransition::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (m_endViewController && m_endViewController->isViewLoaded() && !touches.empty())
    if (const UIViewPtr touched = touches.front()->view())
      if (touched->isDescendantOfView(m_endViewController->view().get())) return;
  UIControl::touchesBeganWithEvent(touches, event);
}

void QVFlipViewTransition::addRelayed(const CALayerPtr &layer, const CAAnimationPtr &animation, const QString &key,
                                      int tag) {
  animation->setDelegate(_QVFlipViewAnimationDelegate::delegateWithTag(tag, self()));
  layer->addAnimationForKey(animation, key);
}

void QVFlipViewTransition::listenForTouchDown(bool listen) {
  if (listen)
    addTargetActionForControlEvents(self(), QStringLiteral("flipClosed"), &QVFlipViewTransition::flipClosed,
                                    UIControlEventTouchDown);
  else
    removeTargetActionForControlEvents(self(), QStringLiteral("flipClosed"), UIControlEventTouchDown);
}

void QVFlipViewTransition::showOnFace(const UIImagePtr &image) {
  if (m_faceLayer) m_faceLayer->setContents(image ? image->CGImage() : nullptr);
}

void QVFlipViewTransition::animateFaceToSize(CGSize size) {
  if (!m_faceLayer) return;
  const double t = m_transitionDuration;
  const CGRect from = m_faceLayer->bounds();
  m_faceLayer->setBounds({{0, 0}, size});
  m_faceLayer->setPosition({size.width / 2, size.height / 2});
  m_faceLayer->addAnimationForKey(
      basic(QStringLiteral("bounds"), sizeBounds(from.size), sizeBounds(size), t, kCAMediaTimingFunctionEaseInEaseOut),
      QStringLiteral("bounds"));
  m_faceLayer->addAnimationForKey(basic(QStringLiteral("position"), point(centerOf(from)),
                                        point({size.width / 2, size.height / 2}), t,
                                        kCAMediaTimingFunctionEaseInEaseOut),
                                  QStringLiteral("position"));
}

void QVFlipViewTransition::flipOpen() {
  const double t = m_transitionDuration;
  const CGRect f = m_fromFrame, g = m_toFrame;
  const CGSize m{(f.size.width + g.size.width) / 2, (f.size.height + g.size.height) / 2};

  if (const UIViewPtr parent = superview()) setFrame(parent->bounds());
  CATransaction::begin();
  CATransaction::setDisableActions(true);

  setBackgroundColor(UIColor::clearColor());
  if (m_backgroundViewColor) {
    const UIColorPtr color = m_backgroundViewColor;
    std::weak_ptr<QVFlipViewTransition> weak = self();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(t, 0, UIViewAnimationOptionCurveEaseInOut,
                                                                [weak, color] {
                                                                  if (const auto view = weak.lock())
                                                                    view->setBackgroundColor(color);
                                                                },
                                                                {});
  }

  if (m_rootView) m_rootView->removeFromSuperview();
  m_rootView = std::make_shared<_QVFlipRootView>(f);
  m_rootView->setClipsToBounds(false);
  m_rootView->setOpaque(false);
  addSubview(m_rootView);
  listenForTouchDown(true);

  const CALayerPtr &root = m_rootView->layer();
  m_faceLayer = CALayer::layer();
  m_faceLayer->setContentsGravity(kCAGravityResizeAspect);
  m_faceLayer->setFrame({{0, 0}, f.size});
  showOnFace(startImage());
  root->addSublayer(m_faceLayer);

  root->setPosition(centerOf(g));
  root->addAnimationForKey(
      basic(QStringLiteral("position"), point(centerOf(f)), point(centerOf(g)), t, kCAMediaTimingFunctionEaseInEaseOut),
      QStringLiteral("position"));

  if (!m_noShadow) {
    const CALayerPtr &shadow = layer();
    shadow->setShadowOffset(kShadowOffset);
    shadow->setShadowRadius(kShadowRadius);
    shadow->setShadowOpacity(float(kShadowOpacity));
    shadow->addAnimationForKey(
        basic(QStringLiteral("shadowOpacity"), 0.0, kShadowOpacity, 2 * t, kCAMediaTimingFunctionEaseInEaseOut),
        QStringLiteral("shadowOpacity"));
    shadow->setShadowPath(CGPathCreateWithRect(g, nullptr));
    shadow->addAnimationForKey(
        basic(QStringLiteral("shadowPath"), rectPath(f), rectPath(g), t, kCAMediaTimingFunctionEaseInEaseOut),
        QStringLiteral("shadowPath"));
  }

  root->setBounds({{0, 0}, m});
  addRelayed(root,
             basic(QStringLiteral("bounds"), sizeBounds(f.size), sizeBounds(m), t / 2, kCAMediaTimingFunctionEaseIn),
             QStringLiteral("bounds"), _QVFlipViewAnimationDelegate::OpenFirstHalf);

  animateFaceToSize(g.size);

  // The second half is mirrored in x, so the face seen from behind reads the right way round.
  root->setSublayerTransform(turned(true, 180));
  auto turn = CAAnimationGroup::animation();
  turn->setAnimations({quarterTurn(false, 0, -90, 0, t / 2), quarterTurn(true, 90, 180, t / 2, t / 2)});
  turn->setDuration(t);
  turn->setTimingFunction(curve(kCAMediaTimingFunctionEaseInEaseOut));
  root->addAnimationForKey(turn, QStringLiteral("flipTransition"));

  CATransaction::commit();
}

void QVFlipViewTransition::startOpenSecondHalf() {
  if (!m_rootView) return;
  const double t = m_transitionDuration;
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  showOnFace(endImage());
  const CALayerPtr &root = m_rootView->layer();
  const QVariant present = root->presentationLayer()->valueForKey(QStringLiteral("bounds"));
  root->setBounds({{0, 0}, m_toFrame.size});
  addRelayed(root,
             basic(QStringLiteral("bounds"), present, sizeBounds(m_toFrame.size), t / 2, kCAMediaTimingFunctionEaseOut),
             QStringLiteral("bounds"), _QVFlipViewAnimationDelegate::Opened);
  CATransaction::commit();
  if (const auto d = delegate()) d->flipViewOpenTransitionMidpoint(self());
}

void QVFlipViewTransition::endOpenTransition() {
  if (m_rootView && m_endViewController) {
    const UIViewPtr &live = m_endViewController->view();
    live->setFrame(m_rootView->bounds());
    m_rootView->addSubview(live);
  }
  if (const auto d = delegate()) d->flipViewOpenTransitionFinished(self());
}

void QVFlipViewTransition::flipClosed() {
  if (!m_rootView) return;
  const double t = m_transitionDuration;
  const CGRect f = m_fromFrame, g = m_toFrame;
  const CGSize m{(f.size.width + g.size.width) / 2, (f.size.height + g.size.height) / 2};

  listenForTouchDown(false);
  UIImagePtr snapshot;
  if (m_endViewController) {
    m_endViewController->view()->removeFromSuperview();
    snapshot = imageFromViewController(m_endViewController);
  }
  if (m_backgroundViewColor) {
    std::weak_ptr<QVFlipViewTransition> weak = self();
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(t, 0, UIViewAnimationOptionCurveEaseInOut,
                                                                [weak] {
                                                                  if (const auto view = weak.lock())
                                                                    view->setBackgroundColor(UIColor::clearColor());
                                                                },
                                                                {});
  }

  CATransaction::begin();
  CATransaction::setDisableActions(true);
  showOnFace(snapshot);
  const CALayerPtr &root = m_rootView->layer();
  root->setPosition(centerOf(f));
  root->addAnimationForKey(
      basic(QStringLiteral("position"), point(centerOf(g)), point(centerOf(f)), t, kCAMediaTimingFunctionEaseInEaseOut),
      QStringLiteral("position"));

  if (!m_noShadow) {
    const CALayerPtr &shadow = layer();
    const double present = shadow->presentationLayer()->shadowOpacity();
    shadow->setShadowOpacity(0);
    shadow->addAnimationForKey(
        basic(QStringLiteral("shadowOpacity"), present, 0.0, t / 2, kCAMediaTimingFunctionEaseInEaseOut),
        QStringLiteral("shadowOpacity"));
    shadow->setShadowPath(CGPathCreateWithRect(f, nullptr));
    shadow->addAnimationForKey(
        basic(QStringLiteral("shadowPath"), rectPath(g), rectPath(f), t, kCAMediaTimingFunctionEaseInEaseOut),
        QStringLiteral("shadowPathClose"));
  }

  root->setBounds({{0, 0}, m});
  addRelayed(root,
             basic(QStringLiteral("bounds"), sizeBounds(g.size), sizeBounds(m), t / 2, kCAMediaTimingFunctionEaseIn),
             QStringLiteral("bounds"), _QVFlipViewAnimationDelegate::CloseFirstHalf);
  animateFaceToSize(f.size);

  root->setSublayerTransform(turned(false, 0));
  auto turn = CAAnimationGroup::animation();
  turn->setAnimations({quarterTurn(true, 180, 90, 0, t / 2), quarterTurn(false, -90, 0, t / 2, t / 2)});
  turn->setDuration(t);
  turn->setTimingFunction(curve(kCAMediaTimingFunctionEaseInEaseOut));
  addRelayed(root, turn, QStringLiteral("flipTransition"), _QVFlipViewAnimationDelegate::Closed);

  CATransaction::commit();
}

void QVFlipViewTransition::startCloseSecondHalf() {
  if (!m_rootView) return;
  const double t = m_transitionDuration;
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  const CALayerPtr &root = m_rootView->layer();
  const QVariant present = root->presentationLayer()->valueForKey(QStringLiteral("bounds"));
  root->setBounds({{0, 0}, m_fromFrame.size});
  root->addAnimationForKey(
      basic(QStringLiteral("bounds"), present, sizeBounds(m_fromFrame.size), t / 2, kCAMediaTimingFunctionEaseOut),
      QStringLiteral("bounds"));
  showOnFace(startImage());
  CATransaction::commit();
  if (const auto d = delegate()) d->flipViewClosedTransitionMidpoint(self());
}

void QVFlipViewTransition::endCloseTransition() {
  if (const auto d = delegate()) d->flipViewClosedTransitionFinished(self());
}

void QVFlipViewTransition::updateCenterPoint(CGPoint center) {
  if (m_rootView) m_rootView->setCenter(center);
  updateShadowPath();
}

void QVFlipViewTransition::updateShadowPath() {
  if (m_noShadow || !m_rootView) return;
  const CALayerPtr &shadow = layer();
  shadow->setShadowPath(CGPathCreateWithRect(m_rootView->frame(), nullptr));
  shadow->setShadowOffset(kShadowOffset);
  shadow->setShadowRadius(kShadowRadius);
}
