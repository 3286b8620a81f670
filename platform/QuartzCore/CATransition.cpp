#include "CATransition.h"

#include "CACompositor.h"

#include <cmath>

void CATransition::captureBefore(CALayer &layer) {
  const CALayerState &s = layer.renderState();
  m_beforeBounds = s.bounds;
  const CGFloat scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
  const int w = int(std::lround(s.bounds.size.width * scale)), h = int(std::lround(s.bounds.size.height * scale));
  if (w <= 0 || h <= 0) {
    m_before = QImage();
    return;
  }
  m_before = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  m_before.fill(Qt::transparent);
  QPainter painter(&m_before);
  painter.scale(scale, scale);
  painter.translate(-s.bounds.origin.x, -s.bounds.origin.y);
  CACompositor::renderBody(layer, painter);
}
