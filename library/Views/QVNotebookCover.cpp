#include "Views/QVNotebookCover.h"

#include "QuartzCore/CATransform3D.h"

#include <algorithm>
#include <cmath>

QVNotebookCover::QVNotebookCover() {
  setEndOpeningAngle(-5.340708f);
  setInsideCoverInsets(UIEdgeInsets{0, 8, 0, 0});
}

QVNotebookCover::QVNotebookCover(const QVNotebookCover &cover)
    : QVBookCover(cover), m_spirals(cover.m_spirals), m_frontHoles(cover.m_frontHoles),
      m_insideCoverHoles(cover.m_insideCoverHoles) {}

void QVNotebookCover::loadLayers() {
  QVBookCover::loadLayers();
  m_frontHoles = CALayer::layer();
  m_insideCoverHoles = CALayer::layer();
}

void QVNotebookCover::setupLayers() {
  QVBookCover::setupLayers();
  if (!m_spirals) return;
  const CGColorRef pattern = m_spirals->holes()->backgroundColor();
  m_frontHoles->setBackgroundColor(pattern);
  m_insideCoverHoles->setBackgroundColor(pattern);
  inside()->addSublayer(m_insideCoverHoles);
  front()->addSublayer(m_frontHoles);
  m_spirals->addSpiralsToLayer(std::static_pointer_cast<CALayer>(shared_from_this()));
}

void QVNotebookCover::layoutSublayers() {
  QVBookCover::layoutSublayers();
  if (!m_spirals || !m_frontHoles) return;
  m_frontHoles->setFrame(m_spirals->layersFrame());
  m_insideCoverHoles->setFrame(m_spirals->layersFrame());
}

void QVNotebookCover::updateLayers() {
  QVBookCover::updateLayers();
  if (m_spirals) m_spirals->setChangingHolesDistanceUpdatesLayers(true);
}

void QVNotebookCover::addSublayerAnimations() {
  QVBookCover::addSublayerAnimations();
  if (!layersLoaded() || !openingProgressAnimation() || !m_spirals) return;
  // The spirals are not refreshed (and their animations dropped) while the cover animates.
  m_spirals->setChangingHolesDistanceUpdatesLayers(false);
  auto content = sublayerAnimationForKeyPath(QStringLiteral("transform"), [this] { return bookContentTransform(); });
  content->setRemovedOnCompletion(true);
  bookContent()->addAnimationForKey(content, QStringLiteral("transform"));
  for (const CALayerPtr &layer : {m_spirals->leftSpiral(), m_spirals->rightSpiral(), m_spirals->backSpiral(),
                                  m_spirals->shadow(), m_spirals->holes(), inside()}) {
    auto hidden = sublayerAnimationForKeyPath(QStringLiteral("hidden"), [this] { return spiralsHidden(); });
    hidden->setRemovedOnCompletion(true);
    layer->addAnimationForKey(hidden, QStringLiteral("hidden"));
  }
}

QVariant QVNotebookCover::bookContentTransform() const {
  const double s = std::min(1.0, 0.99 + 0.1 * openingAngle() / -M_PI_2);
  return QVariant::fromValue(CATransform3DMakeScale(s, s, 1));
}

QVariant QVNotebookCover::spiralsHidden() const { return std::fabs(openingAngle()) <= M_PI_4; }

float QVNotebookCover::spiralsHolesDistance() const {
  return std::clamp(float(18 * (1 + 0.9 * (M_PI + openingAngle()))), 0.0f, 18.0f);
}

void QVNotebookCover::moveSpiralsHoles() const {
  if (m_spirals) m_spirals->setHolesDistanceFromBorder(spiralsHolesDistance());
}

QVariant QVNotebookCover::leftSpiralsTransform() const {
  moveSpiralsHoles();
  return m_spirals ? QVariant::fromValue(m_spirals->leftSpiralsTransform()) : QVariant();
}

QVariant QVNotebookCover::rightSpiralsTransform() const {
  moveSpiralsHoles();
  return m_spirals ? QVariant::fromValue(m_spirals->rightSpiralsTransform()) : QVariant();
}

CGPathRef QVNotebookCover::newLeftSpiralsMaskPath() const {
  moveSpiralsHoles();
  return m_spirals ? m_spirals->newLeftSpiralsMaskPath() : CGPathRef();
}

CGPathRef QVNotebookCover::newRightSpiralsMaskPath() const {
  moveSpiralsHoles();
  return m_spirals ? m_spirals->newRightSpiralsMaskPath() : CGPathRef();
}
