#pragma once
// The host window that stands for the device's screen: the profile's screen size in pixels.

#include <QImage>
#include <QRasterWindow>

namespace platform {

class HostWindow : public QRasterWindow {
public:
  HostWindow();

  // What the window shows, drawn into an image of the window's pixel size.
  QImage renderToImage();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void draw(QPainter &painter, const QSize &size);
};

} // namespace platform
