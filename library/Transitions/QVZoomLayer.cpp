#include "Transitions/QVZoomLayer.h"

#include "QuartzCore/CATransform3D.h"

#include <algorithm>

QVZoomLayer::QVZoomLayer(const QVZoomLayer &layer)
    : CALayer(layer), m_front(layer.m_front), m_bookContent(layer.m_bookContent),
      m_insideViewBeginScaleFactor(layer.m_insideViewBeginScaleFactor), m_layersLoaded(layer.m_layersLoaded) {}

void QVZoomLayer::loadLayers() {
  m_layersLoaded = true;
  setAllowsGroupOpacity(false);
  m_front = CALayer::layer();
  m_front->setOpaque(true);
  m_front->setFrame(bounds());
  m_front->setAnchorPoint(CGPointMake(0.5, 0.5));
  m_front->setDoubleSided(false);
  m_front->setContentsGravity(kCAGravityResizeAspect);
}

void QVZoomLayer::setupLayers() {
  if (!m_layersLoaded) loadLayers();
  if (m_bookContent) addSublayer(m_bookContent);
  addSublayer(m_front);
  setAllowsGroupOpacity(false);
  setNeedsLayout();
}

CGFloat QVZoomLayer::contentScale() const {
  const CGImageRef picture = m_front ? m_front->contents() : CGImageRef();
  const CGFloat iw = CGFloat(CGImageGetWidth(picture)), ih = CGFloat(CGImageGetHeight(picture));
  const CGFloat w = bounds().size.width, h = bounds().size.height;
  if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return m_insideViewBeginScaleFactor;
  const CGFloat fill = std::max(w / iw, h / ih);
  return std::min(w / (iw * fill), h / (ih * fill)) * m_insideViewBeginScaleFactor;
}

void QVZoomLayer::layoutSublayers() {
  CALayer::layoutSublayers();
  if (!m_layersLoaded) return;
  const CGRect b = bounds();
  const CGPoint centre = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
  m_front->setBounds(b);
  m_front->setPosition(centre);
  if (!m_bookContent) return;
  const CGFloat s = contentScale();
  m_bookContent->setTransform(CATransform3DMakeScale(s, s, 1));
  m_bookContent->setPosition(centre);
  m_bookContent->setBounds(b);
}
