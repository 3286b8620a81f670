#include "QVAVPlayer.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
std::mutex g_QVAVPlayer_mutex;
std::function<std::shared_ptr<QVAVPlayer>()> g_QVAVPlayer_factory;
std::shared_ptr<QVAVPlayer> g_QVAVPlayer_player;
std::once_flag g_QVAVPlayer_missing;
} // namespace

std::shared_ptr<QVAVPlayer> QVAVPlayer::sharedPlayer() {
  std::lock_guard lock(g_QVAVPlayer_mutex);
  if (!g_QVAVPlayer_player && g_QVAVPlayer_factory) g_QVAVPlayer_player = g_QVAVPlayer_factory();
  if (!g_QVAVPlayer_player)
    std::call_once(g_QVAVPlayer_missing, [] { NSLog(QStringLiteral("QVAVPlayer: no player is installed yet")); });
  return g_QVAVPlayer_player;
}

void QVAVPlayer::setSharedPlayerFactory(std::function<std::shared_ptr<QVAVPlayer>()> factory) {
  std::lock_guard lock(g_QVAVPlayer_mutex);
  g_QVAVPlayer_factory = std::move(factory);
  g_QVAVPlayer_player.reset();
}
