#pragma once
// Scalar types and constants shared by every layer.

#include <cstdint>

// long long rather than std::int64_t (long on Linux): QVariant(NSInteger) then holds a qlonglong,
// the kind that bindings and serializers treat as the platform's 64-bit integer.
using NSInteger = long long;
using NSUInteger = unsigned long long;
using NSTimeInterval = double;

// A search that finds nothing answers this.
inline constexpr NSInteger NSNotFound = 2147483647;

enum NSComparisonResult : NSInteger {
  NSOrderedAscending = -1,
  NSOrderedSame = 0,
  NSOrderedDescending = 1,
};

template <typename T> constexpr NSComparisonResult NSCompareScalars(const T &a, const T &b) {
  return a < b ? NSOrderedAscending : (b < a ? NSOrderedDescending : NSOrderedSame);
}

// Bit-set enums (the platform's NS_OPTIONS): `a | b` stays of the enum's type.
#define NS_OPTIONS_OPERATORS(E)                                                                                        \
  constexpr E operator|(E a, E b) {                                                                                    \
    return static_cast<E>(static_cast<unsigned long long>(a) | static_cast<unsigned long long>(b));                    \
  }                                                                                                                    \
  constexpr E operator&(E a, E b) {                                                                                    \
    return static_cast<E>(static_cast<unsigned long long>(a) & static_cast<unsigned long long>(b));                    \
  }
