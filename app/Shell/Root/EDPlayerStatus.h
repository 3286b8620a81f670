#pragma once
// What the root reads of the shared audio/video player for its bookkeeping (state, position,
// duration) and the transport it commands. The media engine installs it with the player; until
// then the player is absent (said once in the log): nothing plays, so nothing is recorded.

#include "AV/QVAVPlayer.h"

#include <QString>

#include <functional>

struct EDPlayerStatus {
  // 0 none, 1 stopped, 2 playing, 3 paused.
  std::function<int()> state;
  std::function<double()> currentTime;
  std::function<double()> duration;
  std::function<void()> stop;
  std::function<void()> pause;

  static constexpr int kStateStopped = 1;

  // The installed player; members unset without one.
  static EDPlayerStatus current();
  // Empty members uninstall.
  static void install(EDPlayerStatus status);
};
