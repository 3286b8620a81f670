#include "AVFoundation/AVPlayerLayer.h"

#include "CoreGraphics/CGImage.h"

AVPlayerLayerPtr AVPlayerLayer::playerLayerWithPlayer(const AVPlayerPtr &player) {
  auto layer = std::make_shared<AVPlayerLayer>();
  layer->setPlayer(player);
  return layer;
}

AVPlayerLayer::AVPlayerLayer() { setContentsGravity(kCAGravityResizeAspect); }

AVPlayerLayer::~AVPlayerLayer() {
  if (m_link) m_link->invalidate();
}

void AVPlayerLayer::setPlayer(const AVPlayerPtr &player) {
  if (player == m_player) return;
  m_player = player;
  m_frameKey = 0;
  setContents(nullptr);
  if (!m_player) {
    if (m_link) m_link->invalidate();
    m_link.reset();
    return;
  }
  if (!m_link) {
    const std::weak_ptr<CALayer> weak = weak_from_this();
    m_link = CADisplayLink::displayLinkWithTargetSelector([weak](const CADisplayLinkPtr &) {
      if (const auto self = std::static_pointer_cast<AVPlayerLayer>(weak.lock())) self->updateFrame();
    });
    m_link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
  }
  updateFrame();
}

void AVPlayerLayer::setVideoGravity(const QString &gravity) {
  QString contentsGravity;
  if (gravity == AVLayerVideoGravityResizeAspect)
    contentsGravity = kCAGravityResizeAspect;
  else if (gravity == AVLayerVideoGravityResizeAspectFill)
    contentsGravity = kCAGravityResizeAspectFill;
  else if (gravity == AVLayerVideoGravityResize)
    contentsGravity = kCAGravityResize;
  else
    return;
  m_videoGravity = gravity;
  setContentsGravity(contentsGravity);
}

void AVPlayerLayer::updateFrame() {
  const auto item = m_player ? m_player->currentItem() : nullptr;
  const QImage frame = item ? item->currentFrame() : QImage();
  if (frame.isNull()) {
    if (contents()) setContents(nullptr);
    m_frameKey = 0;
    return;
  }
  // An unchanged picture leaves the layer (and the next frame's compositing) alone.
  if (frame.cacheKey() == m_frameKey && contents()) return;
  m_frameKey = frame.cacheKey();
  setContents(std::make_shared<CGImage>(frame));
}
