#include "PlatformWindow.h"

#include "UIScreen.h"

#include <QPainter>

namespace platform {

HostWindow::HostWindow() {
  const CGRect b = UIScreen::mainScreen()->bounds();
  const CGFloat s = UIScreen::mainScreen()->scale();
  resize(int(std::lround(b.size.width * s)), int(std::lround(b.size.height * s)));
  setTitle(QStringLiteral("Lumora"));
}

QImage HostWindow::renderToImage() {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  draw(painter, image.size());
  return image;
}

void HostWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  draw(painter, size());
}

void HostWindow::draw(QPainter &painter, const QSize &size) { painter.fillRect(QRect(QPoint(0, 0), size), Qt::white); }

} // namespace platform
