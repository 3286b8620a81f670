#pragma once
// A media time: a rational number of seconds, value / timescale, with flags that mark it valid,
// infinite or indefinite.

#include <cmath>
#include <cstdint>
#include <limits>

using CMTimeValue = std::int64_t;
using CMTimeScale = std::int32_t;
using CMTimeEpoch = std::int64_t;
using CMTimeFlags = std::uint32_t;

inline constexpr CMTimeFlags kCMTimeFlags_Valid = 1u << 0;
inline constexpr CMTimeFlags kCMTimeFlags_PositiveInfinity = 1u << 2;
inline constexpr CMTimeFlags kCMTimeFlags_NegativeInfinity = 1u << 3;
inline constexpr CMTimeFlags kCMTimeFlags_Indefinite = 1u << 4;

struct CMTime {
  CMTimeValue value = 0;
  CMTimeScale timescale = 0;
  CMTimeFlags flags = 0; // 0: an invalid time
  CMTimeEpoch epoch = 0;
};

// A valid time of value / timescale seconds; a timescale of 0 or less makes it invalid.
inline CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale) {
  return {value, timescale, timescale > 0 ? kCMTimeFlags_Valid : 0u, 0};
}

// The time in seconds: infinite for the infinities, not a number for an invalid or indefinite time.
inline double CMTimeGetSeconds(const CMTime &time) {
  if (!(time.flags & kCMTimeFlags_Valid) || (time.flags & kCMTimeFlags_Indefinite) || time.timescale <= 0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (time.flags & kCMTimeFlags_PositiveInfinity) return std::numeric_limits<double>::infinity();
  if (time.flags & kCMTimeFlags_NegativeInfinity) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}
