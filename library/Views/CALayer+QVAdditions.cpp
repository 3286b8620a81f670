#include "CALayer+QVAdditions.h"

namespace QV {

bool layerIsPaused(const CALayerPtr &layer) { return layer && layer->speed() == 0; }

void pauseLayer(const CALayerPtr &layer) {
  if (!layer || layerIsPaused(layer)) return;
  const double t = layer->convertTimeFromLayer(CACurrentMediaTime(), nullptr);
  layer->setSpeed(0);
  layer->setTimeOffset(t);
}

void resumeLayer(const CALayerPtr &layer) {
  if (!layer || !layerIsPaused(layer)) return;
  const double paused = layer->timeOffset();
  layer->setSpeed(1);
  layer->setTimeOffset(0);
  layer->setBeginTime(0);
  const double now = layer->convertTimeFromLayer(CACurrentMediaTime(), nullptr);
  layer->setBeginTime(now - paused);
}

CAAnimationPtr animationForKeyPath(const CALayerPtr &layer, const QString &keyPath) {
  if (!layer) return nullptr;
  for (const QString &key : layer->animationKeys()) {
    const auto property = std::dynamic_pointer_cast<CAPropertyAnimation>(layer->animationForKey(key));
    if (property && property->keyPath() == keyPath) return property;
  }
  return nullptr;
}

std::vector<CALayerPtr> allSublayers(const CALayerPtr &layer) {
  std::vector<CALayerPtr> all;
  all.reserve(100);
  addSublayersToArray(layer, all);
  return all;
}

void addSublayersToArray(const CALayerPtr &layer, std::vector<CALayerPtr> &array) {
  if (!layer) return;
  for (const CALayerPtr &sublayer : layer->sublayers()) {
    array.push_back(sublayer);
    addSublayersToArray(sublayer, array);
    if (const CALayerPtr mask = sublayer->mask()) {
      array.push_back(mask);
      addSublayersToArray(mask, array);
    }
  }
}

void encodeLayerTreeToFile(const CALayerPtr &layer, const QString &path) {
  (void)layer;
  (void)path;
}

} // namespace QV
