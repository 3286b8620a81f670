#include "Views/QVQuickScroller.h"

#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITouch.h"

#include <map>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

namespace {

struct QVQuickScroller_DotsCache {
  std::mutex mutex;
  // By width, height and scale: a test may change the screen; the system never does.
  std::map<std::tuple<CGFloat, CGFloat, CGFloat>, UIImagePtr> images;
};

QVQuickScroller_DotsCache &QVQuickScroller_dotsCache() {
  static QVQuickScroller_DotsCache cache;
  return cache;
}

} // namespace

QVQuickScrollerPtr QVQuickScroller::quickScrollerWithFrame(const CGRect &frame) {
  auto scroller = std::make_shared<QVQuickScroller>(frame);
  scroller->setBackgroundColor(UIColor::clearColor());
  scroller->setOpaque(false);
  scroller->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const CGRect bounds = scroller->bounds();
  auto &track = scroller->m_background;
  track = std::make_shared<UIImageView>(backgroundForSize(bounds.size));
  track->setHidden(true);
  track->setFrame(bounds);
  track->setContentMode(UIViewContentModeScaleToFill);
  track->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scroller->addSubview(track);
  auto &dots = scroller->m_foreground;
  dots = std::make_shared<UIImageView>(foregroundForSize(bounds.size));
  dots->setFrame(bounds);
  dots->setContentMode(UIViewContentModeCenter);
  dots->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scroller->addSubview(dots);
  return scroller;
}

UIImagePtr QVQuickScroller::backgroundForSize(const CGSize &) {
  const UIImagePtr track = UIImage::imageNamed(QStringLiteral("quickScroll-track.png"));
  return track ? track->stretchableImageWithLeftCapWidth(0, 13) : nullptr;
}

UIImagePtr QVQuickScroller::foregroundForSize(const CGSize &size) {
  if (CGSizeEqualToSize(size, CGSizeZero)) return nullptr;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  auto &cache = QVQuickScroller_dotsCache();
  const auto key = std::make_tuple(size.width, size.height, scale);
  {
    std::lock_guard lock(cache.mutex);
    if (const auto found = cache.images.find(key); found != cache.images.end()) return found->second;
  }
  const UIImagePtr large = UIImage::imageNamed(QStringLiteral("quickScroll-dot-large.png"));
  const UIImagePtr small = UIImage::imageNamed(QStringLiteral("quickScroll-dot-small.png"));
  const CGSize l = large ? large->size() : CGSizeZero, s = small ? small->size() : CGSizeZero;
  const CGFloat h = size.height;
  UIGraphicsBeginImageContextWithOptions(size, false, 0);
  if (large) {
    large->drawAtPoint(CGPointMake(14, 15));
    large->drawAtPoint(CGPointMake(14, h - 15 - l.height));
  }
  const CGFloat end = l.height + 15 + 12;
  const CGFloat room = h - 2 * end;
  const int count = int(std::ceil(room / (s.height + 12)));
  const CGFloat gap = std::round((room - s.height * count - (count - 1) * 12) / 2);
  for (int i = 0; i < count && small; ++i)
    small->drawAtPoint(CGPointMake(15, end + gap + (s.height + 12) * i));
  const UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  if (!image) return nullptr;
  std::lock_guard lock(cache.mutex);
  return cache.images.emplace(key, image).first->second;
}

void QVQuickScroller::layoutSubviews() {
  UIControl::layoutSubviews();
  if (!m_background || !m_foreground) return;
  const CGRect b = bounds();
  m_background->setFrame(CGRectMake(5, 6, 23, b.size.height - 12));
  m_foreground->setImage(foregroundForSize(b.size));
  m_foreground->setFrame(b);
}

bool QVQuickScroller::beginTrackingWithTouch(const std::shared_ptr<UITouch> &touch, const std::shared_ptr<UIEvent> &) {
  if (m_background) m_background->setHidden(false);
  m_userScrolling = true;
  updateValueForTouch(touch);
  return true;
}

bool QVQuickScroller::continueTrackingWithTouch(const std::shared_ptr<UITouch> &touch,
                                                const std::shared_ptr<UIEvent> &) {
  updateValueForTouch(touch);
  return true;
}

void QVQuickScroller::endTrackingWithTouch(const std::shared_ptr<UITouch> &, const std::shared_ptr<UIEvent> &) {
  endTracking();
}

void QVQuickScroller::cancelTrackingWithEvent(const std::shared_ptr<UIEvent> &) { endTracking(); }

void QVQuickScroller::endTracking() {
  m_value = -1;
  m_userScrolling = false;
  if (m_background) m_background->setHidden(true);
}

void QVQuickScroller::updateValueForTouch(const std::shared_ptr<UITouch> &touch) {
  if (!touch) return;
  updateValueForLocation(touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this())).y);
}

void QVQuickScroller::updateValueForLocation(CGFloat location) {
  const CGFloat room = frame().size.height - 40;
  const CGFloat v = room > 0 ? (location - 20) / room : 0;
  m_value = float(std::clamp<CGFloat>(v, 0, 1));
  // Above the strip the value rests at the top without moving the table.
  if (m_value == 0 && location < 0) return;
  sendActionsForControlEvents(UIControlEventValueChanged);
}
