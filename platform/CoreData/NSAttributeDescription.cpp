#include "CoreData/NSAttributeDescription.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QDateTime>

namespace {

// The kind of value an attribute of this type holds once converted; -1 where it varies.
int storedKind(NSAttributeType type) {
  switch (type) {
  case NSInteger16AttributeType:
  case NSInteger32AttributeType: return QMetaType::Int;
  case NSInteger64AttributeType: return QMetaType::LongLong;
  case NSBooleanAttributeType: return QMetaType::Bool;
  case NSDoubleAttributeType:
  case NSDecimalAttributeType: return QMetaType::Double;
  default: return -1;
  }
}

} // namespace

QVariant NSAttributeValueOfType(NSAttributeType type, const QVariant &value, bool *ok) {
  if (ok) *ok = true;
  const int id = value.metaType().id();
  // A value already of the attribute's kind, what nearly every setter passes, is kept as it is:
  // each conversion below gives such a value back unchanged. A null text stays a null text.
  if (id == QMetaType::QString && type == NSStringAttributeType) return value;
  if (id == storedKind(type) && !value.isNull()) return value;
  if (!value.isValid() || value.isNull() || NSNull::isNull(value)) return {};
  const bool numeric = id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong ||
                       id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Float ||
                       id == QMetaType::Bool || id == QMetaType::Short || id == QMetaType::UShort ||
                       id == QMetaType::Char || id == QMetaType::SChar || id == QMetaType::UChar ||
                       id == QMetaType::Long || id == QMetaType::ULong;
  auto fail = [&] {
    if (ok) *ok = false;
    return QVariant();
  };
  auto integral = [&]() -> std::optional<qlonglong> {
    if (numeric) {
      if (id == QMetaType::Double || id == QMetaType::Float) return qlonglong(value.toDouble());
      if (id == QMetaType::ULongLong) return qlonglong(value.toULongLong());
      return value.toLongLong();
    }
    if (id == QMetaType::QString) {
      bool good = false;
      const qlonglong v = value.toString().trimmed().toLongLong(&good);
      if (good) return v;
    }
    return std::nullopt;
  };
  switch (type) {
  case NSInteger16AttributeType:
  case NSInteger32AttributeType: {
    auto v = integral();
    return v ? QVariant(int(*v)) : fail();
  }
  case NSInteger64AttributeType: {
    auto v = integral();
    return v ? QVariant(qlonglong(*v)) : fail();
  }
  case NSUnsignedInteger64AttributeType: {
    if (id == QMetaType::ULongLong) return value;
    if (id == QMetaType::QString) {
      bool good = false;
      const qulonglong v = value.toString().trimmed().toULongLong(&good);
      return good ? QVariant(v) : fail();
    }
    auto v = integral();
    return v ? QVariant(qulonglong(*v)) : fail();
  }
  case NSDecimalAttributeType:
  case NSDoubleAttributeType:
    if (numeric || id == QMetaType::QString) {
      bool good = false;
      const double d = value.toDouble(&good);
      return good ? QVariant(d) : fail();
    }
    return fail();
  case NSFloatAttributeType:
    if (numeric || id == QMetaType::QString) {
      bool good = false;
      const float f = value.toFloat(&good);
      return good ? QVariant(f) : fail();
    }
    return fail();
  case NSBooleanAttributeType:
    if (numeric) return QVariant(value.toLongLong() != 0 || value.toDouble() != 0.0);
    if (id == QMetaType::QString) return QVariant(value.toBool());
    return fail();
  case NSStringAttributeType:
    if (id == QMetaType::QString) return value;
    if (numeric || id == QMetaType::QByteArray) return QVariant(value.toString());
    return fail();
  case NSDateAttributeType:
    if (value.metaType() == QMetaType::fromType<NSDate>()) return value;
    if (id == QMetaType::QDateTime) return QVariant::fromValue(NSDate::fromQDateTime(value.toDateTime()));
    if (numeric) return QVariant::fromValue(NSDate(value.toDouble()));
    return fail();
  case NSBinaryDataAttributeType:
    if (id == QMetaType::QByteArray) return value;
    if (id == QMetaType::QString) return QVariant(value.toString().toUtf8());
    return fail();
  case NSTransformableAttributeType:
    return NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListBinaryFormat_v1_0) ? value
                                                                                                             : fail();
  case NSObjectIDAttributeType:
  case NSUndefinedAttributeType: return value;
  }
  return value;
}

QVariant NSAttributeDescription::normalizedValue(const QVariant &value, bool *ok) const {
  return NSAttributeValueOfType(m_type, value, ok);
}
