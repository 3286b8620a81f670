#pragma once
// The flat cover of the zoom transition: the cover picture shown whole (aspect-fit) over the
// content, which starts scaled to fit inside the picture.

#include "QuartzCore/CALayer.h"

class QVZoomLayer;
using QVZoomLayerPtr = std::shared_ptr<QVZoomLayer>;

class QVZoomLayer : public CALayer {
public:
  QVZoomLayer() = default;
  // The presentation copy: the settings, with the two layers shared.
  explicit QVZoomLayer(const QVZoomLayer &layer);
  static QVZoomLayerPtr layer() { return std::make_shared<QVZoomLayer>(); }
  CALayerPtr makePresentationCopy() const override { return std::make_shared<QVZoomLayer>(*this); }

  const CALayerPtr &front() const { return m_front; }
  void setFront(const CALayerPtr &front) { m_front = front; }
  const CALayerPtr &bookContent() const { return m_bookContent; }
  void setBookContent(const CALayerPtr &content) { m_bookContent = content; }
  // Extra factor on the content's starting scale.
  float insideViewBeginScaleFactor() const { return m_insideViewBeginScaleFactor; }
  void setInsideViewBeginScaleFactor(float factor) { m_insideViewBeginScaleFactor = factor; }
  bool layersLoaded() const { return m_layersLoaded; }

  void loadLayers();
  void setupLayers();
  void layoutSublayers() override;
  // The content's starting scale for the bounds and the front picture; the factor alone without a
  // picture.
  CGFloat contentScale() const;

private:
  CALayerPtr m_front;
  CALayerPtr m_bookContent;
  float m_insideViewBeginScaleFactor = 1;
  bool m_layersLoaded = false;
};
