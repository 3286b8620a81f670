#pragma once
// Helpers of the object mapper on values and declared types.

#include "LMRModelClass.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"

#include <QString>
#include <QVariant>

#include <optional>

class LMRObjectMappingUtils {
public:
  LMRObjectMappingUtils() = delete;

  // A text, a number (booleans included) or a JSON null.
  static bool isBasicType(const QVariant &value);
  // A number, booleans included.
  static bool isNumber(const QVariant &value);
  // "yyyy-MM-dd'T'HH:mm:ss.SSS Z", en_US_POSIX, the device's time zone.
  static QString stringForDate(const NSDate &date);
  // The shared formatter of that form, made once.
  static NSDateFormatterPtr sharedDateFormatter();
  // What the formatter reads from the text. Texts of the shared form are read without the
  // formatter, which costs more than the rest of reading a course; others go to it.
  static std::optional<NSDate> dateFromString(const NSDateFormatterPtr &formatter, const QString &text);
  // NO only for an owning reference.
  static bool isValueType(const LMRPropertyDescription &property);
};
