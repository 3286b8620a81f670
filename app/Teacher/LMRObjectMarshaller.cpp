#include "LMRObjectMarshaller.h"

#include "LMRObjectMappingUtils.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"

namespace {

QVariant serialize(const QVariant &value);

QVariantList serializeArray(const QVariantList &array) {
  QVariantList result;
  result.reserve(array.size());
  for (const auto &element : array)
    if (QVariant converted = serialize(element); converted.isValid()) result.append(std::move(converted));
  return result;
}

QVariantMap serializeDictionary(const QVariantMap &dictionary) {
  QVariantMap result;
  for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
    if (QVariant converted = serialize(*it); converted.isValid()) result.insert(it.key(), std::move(converted));
  return result;
}

QVariant dictionaryFromObject(const LMRModelObject &object) {
  const LMRModelClass &cls = object.objectClass();
  const QStringList names = LMRObjectMarshaller::collectPropertyNamesOfClass(cls);
  if (names.isEmpty()) return {};
  QVariantMap result;
  for (const auto &name : names) {
    const QVariant value = object.valueForKey(name);
    if (!value.isValid()) continue;
    const auto *property = cls.propertyNamed(name);
    QVariant converted;
    if (property && property->isScalar())
      converted = int(NSNumber::boolValue(value));
    else
      converted = serialize(value);
    if (converted.isValid()) result.insert(name, std::move(converted));
  }
  return result;
}

// Values inside an object: collections element by element, dates and URLs as text, model objects
// as dictionaries (without their marshal hooks), basic values as they are.
QVariant serialize(const QVariant &value) {
  if (LMRObjectMappingUtils::isBasicType(value)) return value;
  if (const auto object = LMRModelObject::unwrap(value)) return dictionaryFromObject(*object);
  switch (value.typeId()) {
  case QMetaType::QVariantList: return serializeArray(value.toList());
  case QMetaType::QStringList: return serializeArray(QVariant(value.toStringList()).toList());
  case QMetaType::QVariantMap: return serializeDictionary(value.toMap());
  default: break;
  }
  if (value.metaType() == QMetaType::fromType<NSDate>())
    return LMRObjectMappingUtils::stringForDate(value.value<NSDate>());
  if (value.metaType() == QMetaType::fromType<NSURL>()) return value.value<NSURL>().absoluteString();
  return {};
}

QVariant marshal(const QVariant &value) {
  if (const auto object = LMRModelObject::unwrap(value)) {
    object->willMarshall();
    QVariant result = dictionaryFromObject(*object);
    object->didMarshall();
    return result;
  }
  if (value.typeId() == QMetaType::QVariantMap) {
    QVariantMap result;
    const QVariantMap dictionary = value.toMap();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
      if (QVariant converted = marshal(*it); converted.isValid()) result.insert(it.key(), std::move(converted));
    return result;
  }
  if (value.typeId() == QMetaType::QVariantList) {
    QVariantList result;
    for (const auto &element : value.toList())
      if (QVariant converted = marshal(element); converted.isValid()) result.append(std::move(converted));
    return result;
  }
  if (value.metaType() == QMetaType::fromType<NSDate>())
    return LMRObjectMappingUtils::sharedDateFormatter()->stringFromDate(value.value<NSDate>());
  if (LMRObjectMappingUtils::isBasicType(value)) return value;
  return {};
}

} // namespace

QVariant LMRObjectMarshaller::JSONObjectFromObject(const QVariant &object) const { return marshal(object); }

QVariant LMRObjectMarshaller::newDictionaryFromObject(const LMRModelObjectPtr &object) const {
  return object ? dictionaryFromObject(*object) : QVariant();
}

QStringList LMRObjectMarshaller::collectPropertyNamesOfClass(const LMRModelClass &cls) {
  QStringList names = cls.superclass() ? collectPropertyNamesOfClass(*cls.superclass()) : QStringList();
  for (const auto &property : cls.declaredProperties())
    if (!names.contains(property.name)) names.append(property.name);
  for (const auto &excluded : cls.excludedProperties())
    names.removeAll(excluded);
  return names;
}

QString LMRObjectMarshaller::JSONStringFromObject(const QVariant &object) const {
  if (m_optionMask & 1) return JSONEscapedStringFromObject(object);
  return JSONStringFromJSONObject(marshal(object));
}

QString LMRObjectMarshaller::JSONEscapedStringFromObject(const QVariant &object) const {
  const QVariant json = marshal(object);
  if (!json.isValid()) return {};
  NSErrorPtr error;
  const QByteArray data = NSJSONSerialization::dataWithJSONObject(json, NSJSONWritingFragmentsAllowed, &error);
  return data.isEmpty() ? QString() : QString::fromUtf8(data);
}

QString LMRObjectMarshaller::stringForBasicType(const QVariant &value) {
  if (NSNull::isNull(value)) return QStringLiteral("null");
  if (value.typeId() == QMetaType::QString) return QLatin1Char('"') + value.toString() + QLatin1Char('"');
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  return NSNumber::stringValue(value);
}

QString LMRObjectMarshaller::JSONStringFromJSONObject(const QVariant &json) {
  if (LMRObjectMappingUtils::isBasicType(json)) return stringForBasicType(json);
  QString text;
  if (json.typeId() == QMetaType::QVariantMap) {
    const QVariantMap dictionary = json.toMap();
    text = QStringLiteral("{");
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
      const QString value = JSONStringFromJSONObject(*it);
      if (value.isNull()) return {};
      text += QLatin1Char('"') + it.key() + QStringLiteral("\":") + value + QLatin1Char(',');
    }
    if (!dictionary.isEmpty()) text.chop(1);
    return text + QLatin1Char('}');
  }
  if (json.typeId() == QMetaType::QVariantList) {
    const QVariantList array = json.toList();
    text = QStringLiteral("[");
    for (const auto &element : array) {
      const QString value = JSONStringFromJSONObject(element);
      if (value.isNull()) return {};
      text += value + QLatin1Char(',');
    }
    if (!array.isEmpty()) text.chop(1);
    return text + QLatin1Char(']');
  }
  return {};
}
