#pragma once
// Every layer's pausing and resuming of its time, lookup of an animation by key path, and a flat
// list of its whole sublayer tree.

#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CALayer.h"

#include <vector>

namespace QV {

// Whether the layer's speed is 0.
bool layerIsPaused(const CALayerPtr &layer);
// Holds the layer's time where it is now; a paused layer stays as it is.
void pauseLayer(const CALayerPtr &layer);
// Lets a paused layer's time run again from the moment it was paused; a running one stays as it is.
void resumeLayer(const CALayerPtr &layer);
// The first attached property animation, in the order of the animation keys, of exactly that key
// path; null when none.
CAAnimationPtr animationForKeyPath(const CALayerPtr &layer, const QString &keyPath);
// Each sublayer in order, then its own sublayers, then its mask and the mask's sublayers; the
// layer itself and its own mask are not in the list.
std::vector<CALayerPtr> allSublayers(const CALayerPtr &layer);
void addSublayersToArray(const CALayerPtr &layer, std::vector<CALayerPtr> &array);
// Kept for callers of the debugging aid: it writes nothing.
void encodeLayerTreeToFile(const CALayerPtr &layer, const QString &path);

} // namespace QV
