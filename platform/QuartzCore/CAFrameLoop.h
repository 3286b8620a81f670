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
#include <optional>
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
  // The frame changed: show it. A screen that presents in place paints it now with renderInto;
  // any other shows frame(), painted just before.
  virtual void presentFrame() = 0;
  // Whether the screen paints each frame straight into pixels of its own (a window's backing
  // store): a finished frame is then never copied.
  virtual bool presentsInPlace() const { return false; }

  // Lays out the roots where something is marked, unless nothing changed since the last time.
  void layoutIfNeeded();
  // Lays out, then paints the picture again unless nothing changed or animates since it was
  // painted; answers whether it painted.
  bool renderIfChanged();
  // The picture last painted by renderIfChanged.
  const QImage &frame() const { return m_frame; }

  // Lays out; whether the pixels renderInto painted last no longer show the frame.
  bool isPresentedFrameStale();
  // Lays out; where the pixels renderInto painted last (and `pixels`, when given, are those) no
  // longer show the frame, when only the contents of some layers changed, as a few rectangles
  // (empty: nowhere); nullopt: anywhere.
  std::optional<QRegion> presentedDamage(const QImage *pixels = nullptr);
  // Lays out, then paints the frame into `pixels` unless they are the pixels painted last and
  // nothing changed or animates since (where only presentedDamage changed, only there); answers
  // whether it painted.
  bool renderInto(QImage &pixels);
  // The pixels renderInto painted were changed otherwise: the next one paints them whole.
  void forgetPresentedFrame();

private:
  QImage m_frame;
  CACompositor::FrameCache m_painted;
  CACompositor::FrameCache m_laidOut;
  CACompositor::FrameCache m_presented;
  // Which pixels m_presented describes (a store may hand out other pixels after a resize).
  const uchar *m_presentedPixels = nullptr;
  // Whether those pixels keep what was painted into them (a store with alpha clears them).
  bool m_presentedKept = false;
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
// Layers alive now with animations (kept by CALayer): none, and nothing anywhere animates.
std::size_t layersWithRunningAnimations();
// A removed animation's stop runs on the next turn, or at the next frame if that comes first;
// once either way, in the order of removal.
void queueStop(std::function<void()> stop);

} // namespace platform
