#pragma once
// The engine's times, shared by its parts: seconds as the engine counts them (a time that is not a
// number is 0) and back at one fine timescale.

#include "CoreMedia/CMTime.h"

#include <cmath>

inline constexpr CMTimeScale kQVAVPlayer_timescale = 1000000000;

inline double QVAVPlayer_seconds(const CMTime &time) {
  const double s = CMTimeGetSeconds(time);
  return std::isnan(s) ? 0 : s;
}

inline CMTime QVAVPlayer_time(double seconds) { return CMTimeMakeWithSeconds(seconds, kQVAVPlayer_timescale); }
