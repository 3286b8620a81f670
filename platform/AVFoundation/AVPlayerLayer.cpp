#include "AVFoundation/AVPlayerLayer.h"

#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CATransaction.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// The cue in white with a dark outline, centred over the lower part of the picture.
QImage AVPlayerLayer_withSubtitle(const QImage &frame, const QString &text) {
  QImage image = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font;
  font.setPixelSize(std::max(10, image.height() / 16));
  font.setBold(true);
  const QFontMetricsF metrics(font);
  const QStringList lines = text.split(QLatin1Char('\n'));
  const qreal lineHeight = metrics.lineSpacing();
  qreal y = image.height() - image.height() / 14.0 - lineHeight * (lines.size() - 1);
  QPainterPath path;
  for (const QString &line : lines) {
    const qreal width = metrics.horizontalAdvance(line);
    path.addText((image.width() - width) / 2, y, font, line);
    y += lineHeight;
  }
  painter.setPen(
      QPen(QColor(0, 0, 0, 220), std::max(2.0, font.pixelSize() / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  painter.fillPath(path, Qt::white);
  return image;
}
} // namespace

AVPlayerLayerPtr AVPlayerLayer::playerLayerWithPlayer(const AVPlayerPtr &player) {
  auto layer = std::make_shared<AVPlayerLayer>();
  layer->setPlayer(player);
  return layer;
}

AVPlayerLayer::AVPlayerLayer() { setContentsGravity(kCAGravityResizeAspect); }

AVPlayerLayer::~AVPlayerLayer() {
  stopObserving();
  if (m_link) m_link->invalidate();
}

void AVPlayerLayer::stopObserving() {
  if (const auto item = m_observedItem.lock()) item->removeObserver(m_itemToken);
  m_observedItem.reset();
  m_itemToken = 0;
  if (m_player && m_playerToken) m_player->removeObserver(m_playerToken);
  m_playerToken = 0;
}

void AVPlayerLayer::observeItem() {
  if (const auto item = m_observedItem.lock()) item->removeObserver(m_itemToken);
  m_itemToken = 0;
  const auto item = m_player ? m_player->currentItem() : nullptr;
  m_observedItem = item;
  if (!item) return;
  // A picture shows as it comes, not at the next frame: the first one is on screen sooner.
  const std::weak_ptr<CALayer> weak = weak_from_this();
  m_itemToken = item->addObserverForKeyPath(QStringLiteral("currentFrame"), 0, [weak](const QString &, const auto &) {
    if (const auto self = std::static_pointer_cast<AVPlayerLayer>(weak.lock())) self->updateFrame();
  });
}

void AVPlayerLayer::setPlayer(const AVPlayerPtr &player) {
  if (player == m_player) return;
  stopObserving();
  m_player = player;
  m_frameKey = 0;
  m_subtitle.clear();
  showPicture(nullptr);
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
  const std::weak_ptr<CALayer> weak = weak_from_this();
  m_playerToken = m_player->addObserverForKeyPath(QStringLiteral("currentItem"), NSKeyValueObservingOptionInitial,
                                                  [weak](const QString &, const auto &) {
    if (const auto self = std::static_pointer_cast<AVPlayerLayer>(weak.lock())) {
      self->observeItem();
      self->updateFrame();
    }
  });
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
    if (contents()) showPicture(nullptr);
    m_frameKey = 0;
    m_subtitle.clear();
    return;
  }
  const QString subtitle = item->subtitleText().trimmed();
  // An unchanged picture leaves the layer (and the next frame's compositing) alone.
  if (frame.cacheKey() == m_frameKey && subtitle == m_subtitle && contents()) return;
  m_frameKey = frame.cacheKey();
  m_subtitle = subtitle;
  showPicture(std::make_shared<CGImage>(subtitle.isEmpty() ? frame : AVPlayerLayer_withSubtitle(frame, subtitle)));
}

void AVPlayerLayer::showPicture(const CGImageRef &picture) {
  // Each picture replaces the last at once: an implicit animation of the contents would keep the
  // frame loop repainting every frame and hold the pictures it runs between.
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  setContents(picture);
  CATransaction::commit();
}
