#include "AV/QVExternalVideoView.h"

#include "AV/QVVideoView.h"

QVExternalVideoView::~QVExternalVideoView() {
  if (m_videoLayer) m_videoLayer->removeFromSuperlayer();
}

void QVExternalVideoView::setVideoLayer(const AVPlayerLayerPtr &layer) {
  if (layer == m_videoLayer) return;
  if (m_videoLayer) m_videoLayer->removeFromSuperlayer();
  m_videoLayer = layer;
  if (m_videoLayer) this->layer()->addSublayer(m_videoLayer);
}

void QVExternalVideoView::layoutSublayersOfLayer(CALayer &layer) {
  UIView::layoutSublayersOfLayer(layer);
  QVVideoView_sizeVideoLayer(*this, layer, m_videoLayer);
}
