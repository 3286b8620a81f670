#include "Media/QVAVPlayer.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<QVAVPlayerPtr()> &QVAVPlayer_creationHook() {
  static QVRegisteredHook<QVAVPlayerPtr()> hook(
      QStringLiteral("QVAVPlayer: no media engine is registered; players are not made"));
  return hook;
}
} // namespace

QVAVPlayerPtr QVAVPlayer::create() {
  const auto make = QVAVPlayer_creationHook().get();
  return make ? make() : nullptr;
}

void QVAVPlayer::setCreationHook(std::function<QVAVPlayerPtr()> make) { QVAVPlayer_creationHook().set(std::move(make)); }
