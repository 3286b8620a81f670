#include "PlatformWindow.h"

#include "PlatformInput.h"
#include "PlatformInputMethod.h"
#include "UIApplication.h"
#include "UIApplicationDelegate.h"
#include "UIDevice.h"
#include "UIKeyCommand.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include "QuartzCore/CAFrameLoop.h"
#include "UIKit/Accessibility/Desktop/DesktopAccessibilityBridge.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
// The mouse is one finger; touch points get numbers of their own above it.
constexpr NSInteger kMouseFinger = 0;
constexpr NSInteger kFirstTouchFinger = 1000;

NSInteger modifierFlags(Qt::KeyboardModifiers m) {
  NSInteger flags = 0;
  if (m & Qt::ShiftModifier) flags |= UIKeyModifierShift;
  // Ctrl is this desktop's shortcut key, as command is the device keyboard's.
  if (m & Qt::ControlModifier) flags |= UIKeyModifierCommand;
  if (m & Qt::MetaModifier) flags |= UIKeyModifierControl;
  if (m & Qt::AltModifier) flags |= UIKeyModifierAlternate;
  if (m & Qt::KeypadModifier) flags |= UIKeyModifierNumericPad;
  return flags;
}
} // namespace

class HostWindow::Screen : public CAFrameScreen {
public:
  explicit Screen(HostWindow &host) : m_host(host) {}
  std::vector<CALayerPtr> frameRoots() const override {
    std::vector<CALayerPtr> roots;
    for (const auto &w : m_host.shownWindows())
      roots.push_back(w->layer());
    return roots;
  }
  QSize framePixelSize() const override { return m_host.size(); }
  CGFloat frameScale() const override { return UIScreen::mainScreen()->scale(); }
  bool isPresenting() const override { return m_host.isExposed(); }
  void presentFrame() override { m_host.present(); }
  bool presentsInPlace() const override { return true; }

private:
  HostWindow &m_host; // owns the screen
};

namespace {
QSize screenPixelSize() {
  const CGRect b = UIScreen::mainScreen()->bounds();
  const CGFloat s = UIScreen::mainScreen()->scale();
  return {int(std::lround(b.size.width * s)), int(std::lround(b.size.height * s))};
}
} // namespace

HostWindow::HostWindow(bool makeWindow) {
  const CGRect b = UIScreen::mainScreen()->bounds();
  m_screenPixels = screenPixelSize();
  resize(m_screenPixels);
  setTitle(QStringLiteral("Lumora"));
  // A desktop input method's committed text reaches the first responder.
  installEventFilter(new InputMethodBridge(this));
  DesktopAccessibilityBridge::shared().setHost(this);
  if (makeWindow) {
    m_window = std::make_shared<UIWindow>(b);
    m_window->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 1));
    m_window->makeKeyAndVisible();
  }
  QObject::connect(this, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
    const bool minimised = state == Qt::WindowMinimized;
    if (minimised == m_minimised || !isApplicationLaunched()) return;
    m_minimised = minimised;
    if (minimised) {
      applicationWillResignActive();
      applicationDidEnterBackground();
    } else {
      applicationWillEnterForeground();
      applicationDidBecomeActive();
    }
  });
  m_screen = std::make_shared<Screen>(*this);
  addFrameScreen(m_screen);
}

HostWindow::~HostWindow() { removeFrameScreen(m_screen.get()); }

void HostWindow::closeEvent(QCloseEvent *event) {
  closeApplication();
  QRasterWindow::closeEvent(event);
}

QImage HostWindow::renderToImage() {
  (void)m_screen->renderIfChanged();
  return m_screen->frame();
}

QAccessibleInterface *HostWindow::accessibleRoot() const {
  return QAccessible::queryAccessibleInterface(const_cast<HostWindow *>(this));
}

void HostWindow::followScreenSize() {
  const QSize pixels = screenPixelSize();
  if (pixels == m_screenPixels) return;
  m_screenPixels = pixels;
  resize(pixels);
}

void HostWindow::turnDevice(bool left) {
  // Quarter turns to the left, in order; a device lying flat counts as upright.
  static constexpr UIDeviceOrientation kLeftTurns[] = {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
                                                       UIDeviceOrientationPortraitUpsideDown,
                                                       UIDeviceOrientationLandscapeRight};
  const UIDeviceOrientation now = UIDevice::currentDevice()->orientation();
  const auto at = std::find(std::begin(kLeftTurns), std::end(kLeftTurns), now);
  const std::ptrdiff_t index = at == std::end(kLeftTurns) ? 0 : at - std::begin(kLeftTurns);
  UIDevice::currentDevice()->setOrientation(kLeftTurns[(index + (left ? 1 : 3)) % 4]);
  followScreenSize();
}

void HostWindow::present() {
  DesktopAccessibilityBridge::shared().frameChanged();
  // A turn of the interface asked for elsewhere (a controller that now allows it).
  followScreenSize();
  // Marked where the frame changed, then painted now: the window's update request would wait for
  // a timer of its own after the frame it belongs to.
  if (const std::optional<QRegion> damage = m_screen->presentedDamage(); damage && !damage->isEmpty())
    update(*damage);
  else
    update();
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(this, &request);
}

namespace {

// The frame's pixels copied row by row into a backing store of the same layout. Qt blits a
// whole-window image on its thread pool, and waking the pool costs more than the copy itself.
bool HostWindow_copyRows(QPainter &painter, const QImage &frame, const QRegion &region) {
  QPaintEngine *engine = painter.paintEngine();
  QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return false;
  auto &target = *static_cast<QImage *>(device);
  const bool sameLayout = target.format() == frame.format() || (target.format() == QImage::Format_RGB32 &&
                                                                frame.format() == QImage::Format_ARGB32_Premultiplied);
  if (!sameLayout || target.size() != frame.size() || !painter.deviceTransform().isIdentity()) return false;
  const QRect bounds = frame.rect();
  uchar *to = target.bits();
  const uchar *from = frame.constBits();
  const qsizetype toStride = target.bytesPerLine(), fromStride = frame.bytesPerLine();
  for (const QRect &r : region) {
    const QRect c = r.intersected(bounds);
    if (c.isEmpty()) continue;
    const auto bytes = size_t(c.width()) * 4;
    for (int y = c.top(); y <= c.bottom(); ++y)
      std::memcpy(to + y * toStride + qsizetype(c.left()) * 4, from + y * fromStride + qsizetype(c.left()) * 4, bytes);
  }
  return true;
}

} // namespace

QImage *HostWindow::backingPixels(const QRegion &region) const {
  QPoint offset;
  QPaintDevice *device = redirected(&offset);
  if (!device || device->devType() != QInternal::Image || !offset.isNull()) return nullptr;
  auto *pixels = static_cast<QImage *>(device);
  const bool sameLayout =
      pixels->format() == QImage::Format_RGB32 || pixels->format() == QImage::Format_ARGB32_Premultiplied;
  if (!sameLayout || pixels->size() != size() || pixels->devicePixelRatio() != 1) return nullptr;
  // The frame is painted where it changed since these pixels were painted, else whole: only a paint
  // of all of that flushes all of it.
  const std::optional<QRegion> damage = m_screen->presentedDamage(pixels);
  const QRegion painted = damage ? *damage : QRegion(QRect(QPoint(0, 0), size()));
  return painted.subtracted(region).isEmpty() ? pixels : nullptr;
}

void HostWindow::paintEvent(QPaintEvent *event) {
  // Painted straight into the window's pixels, or left as they are when they hold the frame.
  if (QImage *pixels = backingPixels(event->region())) {
    (void)m_screen->renderInto(*pixels);
    return;
  }
  // Shown or uncovered in part between frames: the frame as it is now, copied where asked.
  m_screen->forgetPresentedFrame();
  (void)m_screen->renderIfChanged();
  QPainter painter(this);
  if (HostWindow_copyRows(painter, m_screen->frame(), event->region())) return;
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, m_screen->frame());
}

std::vector<std::shared_ptr<UIWindow>> HostWindow::shownWindows() const {
  std::vector<std::shared_ptr<UIWindow>> shown;
  for (const auto &w : UIWindow::allWindows())
    if (!w->isHidden() && w->screen() == UIScreen::mainScreen()) shown.push_back(w);
  return shown;
}

void HostWindow::route(const std::vector<TouchPoint> &points) {
  // A finger stays with the window it came down on: the topmost one with a view under it.
  std::vector<std::pair<std::shared_ptr<UIWindow>, std::vector<TouchPoint>>> groups;
  const auto shown = shownWindows();
  for (TouchPoint p : points) {
    std::shared_ptr<UIWindow> target;
    if (p.phase == UITouchPhaseBegan) {
      for (auto it = shown.rbegin(); it != shown.rend() && !target; ++it) {
        const CGPoint origin = (*it)->frame().origin;
        if ((*it)->hitTestWithEvent({p.location.x - origin.x, p.location.y - origin.y}, nullptr)) target = *it;
      }
      if (!target) target = m_window;
      m_fingerWindows[p.identifier] = target;
    } else {
      const auto it = m_fingerWindows.find(p.identifier);
      target = it != m_fingerWindows.end() ? it->second.lock() : nullptr;
      if (!target) target = m_window;
      if (p.phase == UITouchPhaseEnded || p.phase == UITouchPhaseCancelled) m_fingerWindows.erase(p.identifier);
    }
    const CGPoint origin = target->frame().origin;
    p.location = {p.location.x - origin.x, p.location.y - origin.y};
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto &e) { return e.first == target; });
    if (g == groups.end())
      groups.push_back({target, {p}});
    else
      g->second.push_back(p);
  }
  for (const auto &[window, group] : groups)
    sendTouches(window, group);
}

CGPoint HostWindow::toPoints(const QPointF &p) const {
  const CGFloat s = UIScreen::mainScreen()->scale();
  return {p.x() / s, p.y() / s};
}

void HostWindow::mouse(QMouseEvent *event, int phase) {
  // Touch screens also send mice made from their touches: those come through touchEvent.
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  if (phase == UITouchPhaseBegan) {
    if (event->button() != Qt::LeftButton || m_mouseDown) return;
    m_mouseDown = true;
  } else if (!m_mouseDown) {
    return;
  } else if (phase == UITouchPhaseEnded) {
    if (event->button() != Qt::LeftButton) return;
    m_mouseDown = false;
  }
  route({{kMouseFinger, UITouchPhase(phase), toPoints(event->position()), clockTimeOfWindowEvent(event->timestamp())}});
}

void HostWindow::mousePressEvent(QMouseEvent *event) { mouse(event, UITouchPhaseBegan); }
void HostWindow::mouseMoveEvent(QMouseEvent *event) { mouse(event, UITouchPhaseMoved); }
void HostWindow::mouseReleaseEvent(QMouseEvent *event) { mouse(event, UITouchPhaseEnded); }

void HostWindow::touchEvent(QTouchEvent *event) {
  std::vector<TouchPoint> points;
  const bool cancelled = event->type() == QEvent::TouchCancel;
  for (const QEventPoint &p : event->points()) {
    UITouchPhase phase = UITouchPhaseMoved;
    if (cancelled) {
      phase = UITouchPhaseCancelled;
    } else {
      switch (p.state()) {
      case QEventPoint::Pressed: phase = UITouchPhaseBegan; break;
      case QEventPoint::Released: phase = UITouchPhaseEnded; break;
      case QEventPoint::Stationary: continue;
      default: break;
      }
    }
    // A window is its own scene.
    points.push_back(
        {kFirstTouchFinger + p.id(), phase, toPoints(p.scenePosition()), clockTimeOfWindowEvent(event->timestamp())});
  }
  route(points);
  event->accept();
}

void HostWindow::keyPressEvent(QKeyEvent *event) {
  const NSInteger flags = modifierFlags(event->modifiers());
  // The simulator's habit: Ctrl and an arrow turn the device.
  if (flags == UIKeyModifierCommand && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    turnDevice(event->key() == Qt::Key_Left);
    return;
  }
  QString input, text;
  switch (event->key()) {
  case Qt::Key_Up: input = UIKeyInputUpArrow; break;
  case Qt::Key_Down: input = UIKeyInputDownArrow; break;
  case Qt::Key_Left: input = UIKeyInputLeftArrow; break;
  case Qt::Key_Right: input = UIKeyInputRightArrow; break;
  case Qt::Key_Escape: input = UIKeyInputEscape; break;
  case Qt::Key_Backspace: input = text = QStringLiteral("\b"); break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    input = QStringLiteral("\r");
    text = QStringLiteral("\n");
    break;
  default:
    input = event->text();
    // Shortcuts type nothing; the key is its unshifted character.
    if (flags & (UIKeyModifierCommand | UIKeyModifierControl)) {
      text.clear();
      if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) input = QChar(u'a' + (event->key() - Qt::Key_A));
    } else {
      text = input;
    }
    break;
  }
  if (input.isEmpty()) return;
  sendKey(input, flags, text);
}

void HostWindow::wheelEvent(QWheelEvent *event) {
  // Pixels where the device gives them, else 40 points a notch; rolling down scrolls the content
  // up (the offset grows).
  const QPoint pixels = event->pixelDelta();
  const CGFloat s = UIScreen::mainScreen()->scale();
  CGPoint delta;
  if (!pixels.isNull())
    delta = {-pixels.x() / s, -pixels.y() / s};
  else
    delta = {-event->angleDelta().x() / 120.0 * 40, -event->angleDelta().y() / 120.0 * 40};
  sendScrollWheel(m_window, toPoints(event->position()), delta);
}

} // namespace platform
