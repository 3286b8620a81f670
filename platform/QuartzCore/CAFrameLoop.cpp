#include "CAFrameLoop.h"

#include "CAAnimation.h"
#include "CADisplayLink.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct FrameLoop {
  std::vector<CADisplayLinkPtr> links; // held until they leave the main run loop
  std::vector<std::weak_ptr<CALayer>> layers;
  std::vector<std::weak_ptr<CAFrameScreen>> screens;
  NSTimerPtr timer;
  std::vector<std::function<void()>> stops; // of removed animations, in order
};

FrameLoop &frameLoop() {
  static FrameLoop loop;
  return loop;
}

void deliverPendingStops() {
  // Delegates may remove more animations meanwhile: take the list as it is now, then again.
  while (!frameLoop().stops.empty()) {
    std::vector<std::function<void()>> stops;
    stops.swap(frameLoop().stops);
    for (const auto &s : stops)
      s();
  }
}

void ensureFrameTimer() {
  FrameLoop &loop = frameLoop();
  // A timer left from another clock (tests switch clocks) no longer wakes on this one.
  if (loop.timer && (!loop.timer->isValid() || std::fabs(loop.timer->fireDate().timeIntervalSinceNow()) > 1)) {
    loop.timer->invalidate();
    loop.timer.reset();
  }
  if (!loop.timer) {
    loop.timer = NSTimer::timerWithTimeInterval(1.0 / 60, true, [](const NSTimerPtr &) { runFrame(); });
    NSRunLoop::mainRunLoop()->addTimer(loop.timer, NSRunLoopCommonModes);
  }
}

std::vector<CALayer *> rawRoots(const std::vector<CALayerPtr> &roots) {
  std::vector<CALayer *> raw;
  for (const CALayerPtr &r : roots)
    raw.push_back(r.get());
  return raw;
}

} // namespace

void CAFrameScreen::layoutIfNeeded() {
  const std::vector<CALayerPtr> roots = frameRoots();
  // Marking a layer for layout is a change: an unchanged tree has nothing to lay out.
  const std::vector<CALayer *> raw = rawRoots(roots);
  if (CACompositor::isFrameCurrent(raw, {}, 0, m_laidOut)) return;
  for (const CALayerPtr &root : roots)
    root->layoutIfNeeded();
  m_laidOut = CACompositor::frameOf(raw, {}, 0);
}

bool CAFrameScreen::renderIfChanged() {
  layoutIfNeeded();
  const QSize size = framePixelSize();
  if (size.isEmpty()) return false;
  if (m_frame.size() != size) m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
  return CACompositor::renderFrame(frameRoots(), m_frame, frameScale(), m_painted);
}

bool CAFrameScreen::isPresentedFrameStale() {
  layoutIfNeeded();
  const QSize size = framePixelSize();
  if (size.isEmpty()) return false;
  const std::vector<CALayer *> roots = rawRoots(frameRoots());
  if (!m_presentedPixels) return true;
  if (CACompositor::isFrameCurrent(roots, size, frameScale(), m_presented)) return false;
  // Pictures replaced where nothing shows them leave the pixels as they are.
  if (m_presentedKept) {
    const std::optional<QRect> area = CACompositor::changedArea(roots, size, frameScale(), m_presented);
    if (area && area->isEmpty()) {
      m_presented = CACompositor::frameOf(roots, size, frameScale());
      return false;
    }
  }
  return true;
}

std::optional<QRegion> CAFrameScreen::presentedDamage(const QImage *pixels) {
  layoutIfNeeded();
  if (!m_presentedPixels || !m_presentedKept || (pixels && pixels->constBits() != m_presentedPixels))
    return std::nullopt;
  const std::vector<CALayer *> roots = rawRoots(frameRoots());
  const QSize size = framePixelSize();
  if (CACompositor::isFrameCurrent(roots, size, frameScale(), m_presented)) return QRegion();
  return CACompositor::changedRegion(roots, size, frameScale(), m_presented);
}

bool CAFrameScreen::renderInto(QImage &pixels) {
  layoutIfNeeded();
  if (pixels.isNull()) return false;
  // A store that clears what it hands out (one with alpha) keeps nothing between frames.
  m_presentedKept = !pixels.hasAlphaChannel();
  if (pixels.constBits() != m_presentedPixels || !m_presentedKept) m_presented = {};
  m_presentedPixels = pixels.constBits();
  const bool painted = CACompositor::renderFrame(frameRoots(), pixels, frameScale(), m_presented);
  // Painting a shared picture detaches it into pixels of its own.
  m_presentedPixels = pixels.constBits();
  return painted;
}

void CAFrameScreen::forgetPresentedFrame() {
  m_presented = {};
  m_presentedPixels = nullptr;
  m_presentedKept = false;
}

void addFrameScreen(const std::shared_ptr<CAFrameScreen> &screen) {
  FrameLoop &loop = frameLoop();
  const bool known = std::any_of(loop.screens.begin(), loop.screens.end(),
                                 [&](const std::weak_ptr<CAFrameScreen> &w) { return w.lock() == screen; });
  if (!known) loop.screens.push_back(screen);
  ensureFrameTimer();
}

void removeFrameScreen(const CAFrameScreen *screen) {
  std::erase_if(frameLoop().screens, [screen](const std::weak_ptr<CAFrameScreen> &w) {
    const auto s = w.lock();
    return !s || s.get() == screen;
  });
  stopFrameLoopIfIdle();
}

void runFrame() {
  deliverPendingStops();
  FrameLoop &loop = frameLoop();
  // Over snapshots: a link's action may add or invalidate links, delegates may add and remove
  // animations, and layout or presenting may add or remove screens.
  const std::vector<CADisplayLinkPtr> links = loop.links;
  for (const CADisplayLinkPtr &link : links)
    link->frame();
  const double now = CACurrentMediaTime();
  const std::vector<std::weak_ptr<CALayer>> layers = loop.layers;
  for (const std::weak_ptr<CALayer> &w : layers)
    if (const CALayerPtr l = w.lock()) l->advanceAnimations(now);
  std::vector<std::shared_ptr<CAFrameScreen>> screens;
  for (const auto &w : loop.screens)
    if (auto s = w.lock()) screens.push_back(std::move(s));
  for (const auto &s : screens)
    s->layoutIfNeeded();
  for (const auto &s : screens) {
    if (!s->isPresenting()) continue;
    if (s->presentsInPlace() ? s->isPresentedFrameStale() : s->renderIfChanged()) s->presentFrame();
  }
  stopFrameLoopIfIdle();
}

void watchAnimatedLayer(const CALayerPtr &layer) {
  FrameLoop &loop = frameLoop();
  const bool known = std::any_of(loop.layers.begin(), loop.layers.end(),
                                 [&](const std::weak_ptr<CALayer> &w) { return w.lock() == layer; });
  if (!known) loop.layers.push_back(layer);
  ensureFrameTimer();
}

void watchDisplayLink(const CADisplayLinkPtr &link) {
  FrameLoop &loop = frameLoop();
  if (std::find(loop.links.begin(), loop.links.end(), link) == loop.links.end()) loop.links.push_back(link);
  ensureFrameTimer();
}

// Stops the timer once nothing needs it, so that no timer outlives its users (or the clock it
// was made on).
void stopFrameLoopIfIdle() {
  FrameLoop &loop = frameLoop();
  std::erase_if(loop.links, [](const CADisplayLinkPtr &l) { return !l->isOnFrameLoop(); });
  std::erase_if(loop.layers, [](const std::weak_ptr<CALayer> &w) {
    const CALayerPtr l = w.lock();
    return !l || !l->hasRunningAnimations();
  });
  std::erase_if(loop.screens, [](const std::weak_ptr<CAFrameScreen> &w) { return w.expired(); });
  if (loop.layers.empty() && loop.links.empty() && loop.screens.empty() && loop.timer) {
    loop.timer->invalidate();
    loop.timer.reset();
  }
}

void queueStop(std::function<void()> stop) {
  frameLoop().stops.push_back(std::move(stop));
  NSRunLoop::mainRunLoop()->post(deliverPendingStops);
}

} // namespace platform
