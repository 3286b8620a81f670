#pragma once
// The media engine's player, as far as the annotation thumbnails use it: a still frame of the
// current asset. The engine registers how players are made; until it does, none is made (logged
// once) and callers go without one.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"

#include <functional>
#include <memory>

class QVAVPlayer;
using QVAVPlayerPtr = std::shared_ptr<QVAVPlayer>;

class QVAVPlayer {
public:
  virtual ~QVAVPlayer() = default;

  // Nil until the media engine has registered its maker.
  static QVAVPlayerPtr create();
  static void setCreationHook(std::function<QVAVPlayerPtr()> make);

  // The frame at `seconds`, at most `maxSize` times `scale` (below 1: the screen's scale); nil on
  // failure (logged by the engine).
  virtual UIImagePtr stillFrameAt(double seconds, CGSize maxSize, CGFloat scale) = 0;
};
