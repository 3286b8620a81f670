#include "LMRObjectMappingUtils.h"

#include "Foundation/NSNull.h"
#include "Foundation/dispatch.h"

bool LMRObjectMappingUtils::isBasicType(const QVariant &value) {
  if (NSNull::isNull(value)) return true;
  switch (value.typeId()) {
  case QMetaType::QString:
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar: return true;
  default: return false;
  }
}

NSDateFormatterPtr LMRObjectMappingUtils::sharedDateFormatter() {
  static dispatch_once_t once;
  static NSDateFormatterPtr formatter;
  dispatch_once(&once, [] {
    formatter = std::make_shared<NSDateFormatter>();
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US_POSIX")));
    formatter->setDateFormat(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSS Z"));
  });
  return formatter;
}

QString LMRObjectMappingUtils::stringForDate(const NSDate &date) { return sharedDateFormatter()->stringFromDate(date); }

bool LMRObjectMappingUtils::isValueType(const LMRPropertyDescription &property) {
  return property.isScalar() || property.storage != LMRPropertyDescription::Storage::Strong;
}
