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

inline bool CMTIME_IS_VALID(const CMTime &time) { return (time.flags & kCMTimeFlags_Valid) != 0; }

inline constexpr CMTime kCMTimeInvalid{};
inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};

// Seconds at `timescale`, rounded to the nearest unit; not a number gives an invalid time and the
// infinities the infinite times.
inline CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale timescale) {
  if (std::isnan(seconds) || timescale <= 0) return kCMTimeInvalid;
  if (std::isinf(seconds)) {
    return {0, 0, kCMTimeFlags_Valid | (seconds > 0 ? kCMTimeFlags_PositiveInfinity : kCMTimeFlags_NegativeInfinity),
            0};
  }
  return CMTimeMake(static_cast<CMTimeValue>(std::llround(seconds * timescale)), timescale);
}

// -1, 0 or 1 as a is before, at or after b; invalid times sort before every valid one.
inline int CMTimeCompare(const CMTime &a, const CMTime &b) {
  const bool av = CMTIME_IS_VALID(a), bv = CMTIME_IS_VALID(b);
  if (!av || !bv) return av == bv ? 0 : (av ? 1 : -1);
  const double x = CMTimeGetSeconds(a), y = CMTimeGetSeconds(b);
  if (x == y || (std::isnan(x) && std::isnan(y))) return 0;
  return x < y ? -1 : 1;
}

inline bool operator==(const CMTime &a, const CMTime &b) { return CMTimeCompare(a, b) == 0; }

struct CMTimeRange {
  CMTime start;
  CMTime duration;
};

inline CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return {start, duration}; }
