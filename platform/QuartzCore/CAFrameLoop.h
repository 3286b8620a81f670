#pragma once
// The frame loop: once a frame of the one clock (60 a second on the main run loop, in the common
// modes, so it runs while tracking too), in this order: the display links, the animations (what
// is due ends and delegates hear of it), layout of the screens' layer trees where a layer is
// marked, then each screen renders what changed and presents it. A frame in which nothing
// changed and nothing animates lays out and paints nothing. The timer runs while a link, an
// animation or a screen needs it.

#include "CACompositor.h"
#include "CALayer.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class CADisplayLink;

namespace platform {

// A surface the frame loop keeps up to date (the host window): root layers, lowest first,
// painted into one picture of its pixel size.
class CAFrameScreen {
public:
  virtual ~CAFrameScreen() = default;
  virtual std::vector<CALayerPtr> frameRoots() const = 0;
  virtual QSize framePixelSize() const = 0;
  virtual CGFloat frameScale() const = 0;
  // Whether a presented frame would be seen (a window not shown renders nothing, but still lays out).
  virtual bool isPresenting() const = 0;
  // The frame changed: show it.
  virtual void presentFrame(const QImage &frame) = 0;

  // Lays out the roots where something is marked, unless nothing changed since the last time.
  void layoutIfNeeded();
  // Lays out, then paints the picture again unless nothing changed or animates since it was
  // painted; answers whether it painted.
  bool renderIfChanged();
  // The picture last painted.
  const QImage &frame() const { return m_frame; }

private:
  QImage m_frame;
  CACompositor::FrameCache m_painted;
  CACompositor::FrameCache m_laidOut;
};

// Screens are held weakly: one that goes leaves the loop.
void addFrameScreen(const std::shared_ptr<CAFrameScreen> &screen);
void removeFrameScreen(const CAFrameScreen *screen);

// One frame, now (the loop's timer calls it).
void runFrame();

// The loop's parts for links and layers: they join when scheduled or animating and leave when
// the loop next finds them idle.
void watchDisplayLink(const std::shared_ptr<CADisplayLink> &link);
void watchAnimatedLayer(const CALayerPtr &layer);
void stopFrameLoopIfIdle();
// A removed animation's stop runs on the next turn, or at the next frame if that comes first;
// once either way, in the order of removal.
void queueStop(std::function<void()> stop);

} // namespace platform
