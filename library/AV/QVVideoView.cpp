#include "AV/QVVideoView.h"

#include "AV/QVAVPlayer.h"
#include "CoreGraphics/CGImage.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr CGFloat kQVVideoView_tvWidth = 200;
constexpr CGFloat kQVVideoView_tvHeight = 150;

UIImagePtr QVVideoView_image(CGSize points, const std::function<void(QPainter &)> &draw) {
  const CGFloat scale = UIScreen::mainScreen()->scale();
  QImage image(int(points.width * scale), int(points.height * scale), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
  }
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(image), scale, UIImageOrientationUp);
}

} // namespace

void QVVideoView_sizeVideoLayer(UIView &view, CALayer &layer, const AVPlayerLayerPtr &videoLayer) {
  if (&layer != view.layer().get() || !videoLayer) return;
  if (CGRectIsEmpty(videoLayer->bounds())) {
    // The first sizing: not animated from zero.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    videoLayer->setFrame(view.bounds());
    CATransaction::commit();
  } else {
    videoLayer->setFrame(view.bounds());
  }
}

UIImagePtr QVVideoView::noContentBackgroundImage() {
  static const UIImagePtr image = QVVideoView_image({8, 1024}, [](QPainter &p) {
    QLinearGradient gradient(0, 0, 0, 1024);
    gradient.setColorAt(0, QColor(58, 60, 66));
    gradient.setColorAt(0.55, QColor(30, 31, 35));
    gradient.setColorAt(1, QColor(12, 12, 14));
    p.fillRect(QRectF(0, 0, 8, 1024), gradient);
  });
  return image;
}

UIImagePtr QVVideoView::noContentTVImage() {
  static const UIImagePtr image = QVVideoView_image({kQVVideoView_tvWidth, kQVVideoView_tvHeight}, [](QPainter &p) {
    // Cabinet, screen with a soft sheen, neck and foot.
    const QRectF cabinet(14, 6, 172, 112);
    p.setPen(QPen(QColor(255, 255, 255, 110), 3));
    p.setBrush(QColor(20, 21, 24));
    p.drawRoundedRect(cabinet, 10, 10);
    const QRectF screen = cabinet.adjusted(10, 10, -10, -10);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(92, 96, 108));
    glass.setColorAt(0.5, QColor(46, 48, 56));
    glass.setColorAt(1, QColor(30, 31, 36));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRoundedRect(screen, 4, 4);
    QPainterPath sheen;
    sheen.moveTo(screen.topLeft());
    sheen.lineTo(screen.left() + screen.width() * 0.55, screen.top());
    sheen.lineTo(screen.left(), screen.top() + screen.height() * 0.7);
    sheen.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawPath(sheen);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawRect(QRectF(92, 118, 16, 14));
    p.drawRoundedRect(QRectF(58, 132, 84, 7), 3.5, 3.5);
  });
  return image;
}

QVVideoView::QVVideoView(const CGRect &frame) : UIView(frame) {}

QVVideoView::~QVVideoView() {
  if (m_videoLayer) m_videoLayer->removeFromSuperlayer();
  m_relaycastActive = false;
  m_relaycastRouteName.clear();
}

void QVVideoView::setVideoLayer(const AVPlayerLayerPtr &layer) {
  if (layer == m_videoLayer) return;
  if (m_videoLayer) m_videoLayer->removeFromSuperlayer();
  m_videoLayer = layer;
  if (m_videoLayer) {
    this->layer()->addSublayer(m_videoLayer);
    setNeedsLayout();
  }
}

void QVVideoView::setRelaycastActive(bool active) {
  if (active == m_relaycastActive) return;
  m_relaycastActive = active;
  updateRelaycastNoContentView();
}

bool QVVideoView::smallRelaycastBackground() const {
  if (frame().size.width < 768) return true;
  return QVDeviceIsPhoneIdiom();
}

void QVVideoView::setRelaycastRouteName(const QString &name) {
  QString routeName = name;
  if (m_player && m_player->relaycastVideoActive()) {
    if (m_headingLabel) m_headingLabel->setText(NSLocalizedString(QStringLiteral("Relaycast")));
  } else if (m_externalDisplay) {
    routeName = NSLocalizedString(QStringLiteral("TV"));
    if (m_headingLabel) m_headingLabel->setText(NSLocalizedString(QStringLiteral("TV Connected")));
  }
  // The very string already stored: the route text stays as it is.
  if (routeName.constData() == m_relaycastRouteName.constData() && routeName.size() == m_relaycastRouteName.size())
    return;
  m_relaycastRouteName = routeName;
  if (m_routeLabel)
    m_routeLabel->setText(
        NSStringWithFormat(NSLocalizedString(QStringLiteral("The video is playing on \"%@\".")), m_relaycastRouteName));
}

void QVVideoView::updateRelaycastNoContentView() {
  if (m_relaycastActive || m_externalDisplay) {
    if (!m_background) {
      m_background = std::make_shared<UIView>(CGRectZero);
      m_background->setBackgroundColor(UIColor::colorWithPatternImage(noContentBackgroundImage()));
      m_tvImageView = std::make_shared<UIImageView>(m_customRelaycastTVImage ? m_customRelaycastTVImage
                                                                              : noContentTVImage());
      m_tvImageView->setContentMode(UIViewContentModeScaleAspectFit);
      m_background->addSubview(m_tvImageView);
      m_headingLabel = std::make_shared<UILabel>(CGRectZero);
      m_headingLabel->setBackgroundColor(nullptr);
      m_headingLabel->setOpaque(false);
      m_headingLabel->setContentMode(UIViewContentModeCenter);
      m_headingLabel->setTextColor(UIColor::colorWithWhite(1, 0.25));
      m_headingLabel->setTextAlignment(NSTextAlignmentCenter);
      m_background->addSubview(m_headingLabel);
      m_routeLabel = std::make_shared<UILabel>(CGRectZero);
      // Written again below: a new label needs its text even for the name already stored.
      const QString stored = std::exchange(m_relaycastRouteName, QString());
      setRelaycastRouteName(stored);
      m_routeLabel->setNumberOfLines(0);
      m_routeLabel->setBackgroundColor(nullptr);
      m_routeLabel->setOpaque(false);
      m_routeLabel->setContentMode(UIViewContentModeCenter);
      m_routeLabel->setTextColor(UIColor::colorWithWhite(1, 0.45));
      m_routeLabel->setTextAlignment(NSTextAlignmentCenter);
      m_background->addSubview(m_routeLabel);
    }
    // Again on every call: it comes to the front.
    addSubview(m_background);
    setNeedsLayout();
    return;
  }
  for (const UIViewPtr &view : {UIViewPtr(m_tvImageView), UIViewPtr(m_headingLabel), UIViewPtr(m_routeLabel), m_background})
    if (view) view->removeFromSuperview();
  m_tvImageView.reset();
  m_headingLabel.reset();
  m_routeLabel.reset();
  m_background.reset();
}

void QVVideoView::layout(bool portrait) {
  if (!m_background) return;
  const CGRect b = bounds();
  const CGFloat w = b.size.width;
  const CGFloat h = b.size.height;
  const bool small = smallRelaycastBackground();
  m_background->setFrame(b);
  m_headingLabel->setFont(UIFont::systemFontOfSize(small ? 17 : 24));
  m_routeLabel->setFont(UIFont::systemFontOfSize(small ? 12 : 17));
  const CGFloat f = portrait ? 0.8 : (small ? 0.5 : 0.8);
  const CGFloat c = f * (h - 44) * 0.5 + 44;
  const UIImagePtr picture = m_tvImageView->image();
  const CGFloat p = (picture ? picture->size().height : 0) * (small ? 0.5 : 1.0);
  m_tvImageView->setFrame(CGRectMake(0, c - p / 2, w, p));
  const CGFloat gap = small ? 0 : 15;
  const CGRect heading =
      CGRectMake(0, CGRectGetMaxY(m_tvImageView->frame()) + gap, w, m_headingLabel->font()->lineHeight());
  m_headingLabel->setFrame(heading);
  const CGSize text =
      sizeWithFont(m_routeLabel->text(), m_routeLabel->font(), CGSizeMake(w, h), NSLineBreakByWordWrapping);
  m_routeLabel->setFrame(CGRectMake(0, CGRectGetMaxY(heading) + gap, w, text.height));
}

void QVVideoView::layoutSubviews() {
  UIView::layoutSubviews();
  layout(QVStatusBarIsPortrait());
}

void QVVideoView::layoutSublayersOfLayer(CALayer &layer) {
  UIView::layoutSublayersOfLayer(layer);
  QVVideoView_sizeVideoLayer(*this, layer, m_videoLayer);
}

void QVVideoView::willMoveToWindow(const std::shared_ptr<UIWindow> &window) {
  UIView::willMoveToWindow(window);
  if (window && m_player) m_player->updateVideoLayer();
}
