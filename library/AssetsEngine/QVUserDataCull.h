#pragma once
// How long deletion records of user data travel, and which time stamps can be trusted. Stamps are
// whole seconds since 1970.

#include <cstdint>

class QVUserDataCull {
public:
  // 90 days.
  static std::uint64_t maxDeletedAge() { return 7776000; }
  // After 2008-12-22 and not all bits set.
  static bool isTimestampTrustworthy(std::uint64_t stamp);
  static bool isTimestampNewerThanMaxAgeFromRightNow(std::uint64_t stamp, std::uint64_t now);
  // A stamp or a clock that cannot be trusted counts as new.
  static bool isTimestampNewerThanMaxDeletedAge(std::uint64_t stamp);
};
