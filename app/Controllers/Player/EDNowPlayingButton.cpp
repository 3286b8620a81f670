#include "Controllers/Player/EDNowPlayingButton.h"

#include "Runtime/QVRegisteredHook.h"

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
