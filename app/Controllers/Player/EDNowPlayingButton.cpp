#include "Controllers/Player/EDNowPlayingButton.h"

#include "Runtime/QVRegisteredHook.h"

#include <algorithm>

namespace {
QVRegisteredHook<std::shared_ptr<EDNowPlayingButton>(const CGRect &)> &EDNowPlayingButton_maker() {
  static QVRegisteredHook<std::shared_ptr<EDNowPlayingButton>(const CGRect &)> hook(
      QStringLiteral("Now-playing button: no player registered; no now-playing item"));
  return hook;
}
} // namespace

std::shared_ptr<EDNowPlayingButton> EDNowPlayingButton::make(const CGRect &frame) {
  const Maker maker = EDNowPlayingButton_maker().get();
  return maker ? maker(frame) : nullptr;
}

void EDNowPlayingButton::setMaker(Maker maker) { EDNowPlayingButton_maker().set(std::move(maker)); }

std::shared_ptr<EDNowPlayingButton> EDNowPlayingButton::create(const CGRect &frame) {
  // Of its own class, so that what is grafted on it by name applies.
  std::shared_ptr<EDNowPlayingButton> button(new EDNowPlayingButton(frame));
  button->sizeToFit();
  return button;
}

CGSize EDNowPlayingButton::sizeThatFits(const CGSize &size) const {
  CGSize fitted = QVNowPlayingButton::sizeThatFits(size);
  fitted.width = std::max<CGFloat>(fitted.width, 75);
  return fitted;
}

void EDNowPlayingButton::layoutSubviews() {
  setContentViewTopEdgeInset(0);
  setContentViewBottomEdgeInset(0);
  QVNowPlayingButton::layoutSubviews();
}
