#pragma once
// JSON text to values and back. Objects are QVariantMap, arrays QVariantList, null is NSNull,
// true/false are bool, integers long long (unsigned long long above the signed range, exact),
// other numbers double.

#include "NSError.h"

#include <QByteArray>
#include <QVariant>

enum NSJSONReadingOptions : NSUInteger {
  NSJSONReadingMutableContainers = 1,
  NSJSONReadingMutableLeaves = 2,
  NSJSONReadingFragmentsAllowed = 4, // a top-level value that is no object or array
  NSJSONReadingAllowFragments = 4,
};

enum NSJSONWritingOptions : NSUInteger {
  NSJSONWritingPrettyPrinted = 1,
  NSJSONWritingSortedKeys = 2,
  NSJSONWritingFragmentsAllowed = 4,
  NSJSONWritingWithoutEscapingSlashes = 8,
};

class NSJSONSerialization {
public:
  // An invalid QVariant with an error (NSCocoaErrorDomain 3840, the reason under
  // "NSDebugDescription" and the failure reason) when the text is not JSON.
  [[nodiscard]] static QVariant JSONObjectWithData(const QByteArray &data, NSUInteger options = 0,
                                                   NSErrorPtr *error = nullptr);
  // UTF-8 text; empty with an error for a value JSON cannot hold (NaN, data, dates, nil) or a
  // top-level value that is no object or array without NSJSONWritingFragmentsAllowed.
  [[nodiscard]] static QByteArray dataWithJSONObject(const QVariant &object, NSUInteger options = 0,
                                                     NSErrorPtr *error = nullptr);
  static bool isValidJSONObject(const QVariant &object);
};

inline const QString NSDebugDescriptionErrorKey = QStringLiteral("NSDebugDescription");
