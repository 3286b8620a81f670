#pragma once
// A range of UTF-16 indices (or of any sequence). A search that finds nothing answers
// {NSNotFound, 0}.

#include "NSObjCRuntime.h"

#include <QMetaType>
#include <QString>

#include <algorithm>

struct NSRange {
  NSUInteger location = 0;
  NSUInteger length = 0;

  friend bool operator==(const NSRange &, const NSRange &) = default;
};

inline constexpr NSRange NSMakeRange(NSUInteger location, NSUInteger length) { return NSRange{location, length}; }
inline constexpr NSUInteger NSMaxRange(NSRange range) { return range.location + range.length; }
inline constexpr bool NSLocationInRange(NSUInteger location, NSRange range) {
  return location >= range.location && location - range.location < range.length;
}
inline constexpr bool NSEqualRanges(NSRange a, NSRange b) { return a == b; }

// The overlap of the two ranges; {0, 0} when they do not overlap.
inline constexpr NSRange NSIntersectionRange(NSRange a, NSRange b) {
  const NSUInteger start = std::max(a.location, b.location);
  const NSUInteger end = std::min(NSMaxRange(a), NSMaxRange(b));
  return end > start ? NSRange{start, end - start} : NSRange{0, 0};
}

// The smallest range holding both (and whatever lies between them).
inline constexpr NSRange NSUnionRange(NSRange a, NSRange b) {
  const NSUInteger start = std::min(a.location, b.location);
  return NSRange{start, std::max(NSMaxRange(a), NSMaxRange(b)) - start};
}

inline constexpr NSRange NSNotFoundRange() { return NSRange{static_cast<NSUInteger>(NSNotFound), 0}; }

// "{location, length}"
inline QString NSStringFromRange(NSRange range) {
  return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

Q_DECLARE_METATYPE(NSRange)
