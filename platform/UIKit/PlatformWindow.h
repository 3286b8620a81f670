#pragma once
// The host window that stands for the device's screen: the profile's screen size in pixels. It
// hosts the application's UIWindow and any other window made visible (alerts above it by level),
// is a screen of the frame loop (which lays them out and, once a frame that has a change, paints
// them straight into the window's pixels), and turns the window system's mouse, touch, key and
// wheel input into the platform's: a finger goes to the topmost window that takes it.

#include "PlatformInput.h"

#include <QImage>
#include <QRasterWindow>

#include <map>
#include <memory>
#include <vector>

class UIWindow;

namespace platform {

class HostWindow : public QRasterWindow {
public:
  // With `makeWindow` NO the host shows only the windows the application makes (window() null).
  explicit HostWindow(bool makeWindow = true);
  ~HostWindow() override;

  // The window shown, key and visible from the start (empty until given a root controller).
  const std::shared_ptr<UIWindow> &window() const { return m_window; }

  // What the window shows: the frame, brought up to date, of the window's pixel size.
  QImage renderToImage();
  // What a desktop reader reads of the window (the accessibility bridge's interface).
  QAccessibleInterface *accessibleRoot() const override;

  // Turns the device a quarter to the left (Ctrl+Left) or the right (Ctrl+Right); the interface
  // turns when the controllers on screen allow it, and the window takes the turned size.
  void turnDevice(bool left);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void touchEvent(QTouchEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  // Closing the window ends the application (resign, background, terminate); minimising sends it
  // to the background and restoring brings it back.
  void closeEvent(QCloseEvent *event) override;

private:
  class Screen;
  // The frame changed: the window's pixels take it now.
  void present();
  // The backing store's pixels during a paint of `region`, when the frame can be painted
  // straight into them (the window's pixel size and layout, and the whole window asked for).
  QImage *backingPixels(const QRegion &region) const;
  // The window takes the screen's pixel size when the interface turned since it last did.
  void followScreenSize();
  // The windows shown, lowest level first.
  std::vector<std::shared_ptr<UIWindow>> shownWindows() const;
  void route(const std::vector<TouchPoint> &points);
  CGPoint toPoints(const QPointF &position) const;
  void mouse(QMouseEvent *event, int phase);

  std::shared_ptr<UIWindow> m_window;
  std::shared_ptr<Screen> m_screen;
  std::map<NSInteger, std::weak_ptr<UIWindow>> m_fingerWindows;
  bool m_mouseDown = false;
  bool m_minimised = false;
  QSize m_screenPixels;
};

} // namespace platform
