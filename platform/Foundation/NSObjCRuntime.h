#pragma once
// Scalar types and constants shared by every layer.

#include <cstdint>

using NSInteger = std::int64_t;
using NSUInteger = std::uint64_t;
using NSTimeInterval = double;

// A search that finds nothing answers this.
inline constexpr NSInteger NSNotFound = 2147483647;

enum NSComparisonResult : NSInteger {
  NSOrderedAscending = -1,
  NSOrderedSame = 0,
  NSOrderedDescending = 1,
};
