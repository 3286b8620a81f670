#pragma once
// The host window that stands for the device's screen: the profile's screen size in pixels. It
// hosts the application's UIWindow, paints it through the compositor once a frame, and turns the
// window system's mouse, touch, key and wheel input into the platform's.

#include "CoreGraphics/CGGeometry.h"

#include <QImage>
#include <QRasterWindow>

#include <memory>

class UIWindow;
class CADisplayLink;

namespace platform {

class HostWindow : public QRasterWindow {
public:
  HostWindow();
  ~HostWindow() override;

  // The window shown, key and visible from the start (empty until given a root controller).
  const std::shared_ptr<UIWindow> &window() const { return m_window; }

  // What the window shows, drawn into an image of the window's pixel size.
  QImage renderToImage();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void touchEvent(QTouchEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  void draw(QPainter &painter, const QSize &size);
  CGPoint toPoints(const QPointF &position) const;
  void mouse(QMouseEvent *event, int phase);

  std::shared_ptr<UIWindow> m_window;
  std::shared_ptr<CADisplayLink> m_frames;
  bool m_mouseDown = false;
};

} // namespace platform
