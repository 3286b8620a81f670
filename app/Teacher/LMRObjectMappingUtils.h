#pragma once
// Helpers of the object mapper on values and declared types.

#include "LMRModelClass.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"

#include <QString>
#include <QVariant>

class LMRObjectMappingUtils {
public:
  LMRObjectMappingUtils() = delete;

  // A text, a number (booleans included) or a JSON null.
  static bool isBasicType(const QVariant &value);
  // "yyyy-MM-dd'T'HH:mm:ss.SSS Z", en_US_POSIX, the device's time zone.
  static QString stringForDate(const NSDate &date);
  // The shared formatter of that form, made once.
  static NSDateFormatterPtr sharedDateFormatter();
  // NO only for an owning reference.
  static bool isValueType(const LMRPropertyDescription &property);
};
