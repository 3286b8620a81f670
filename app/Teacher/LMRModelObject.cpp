#include "LMRModelObject.h"

#include "LMRObjectMappingUtils.h"

#include "Foundation/NSNull.h"

LMRModelObject::~LMRModelObject() = default;

QVariant LMRModelObject::valueForKey(const QString &key) const {
  if (const auto *property = objectClass().propertyNamed(key); property && !property->hasStorage())
    return property->computed(*this);
  return storedValue(key);
}

void LMRModelObject::setValueForKey(const QString &key, const QVariant &value) {
  if (const auto *property = objectClass().propertyNamed(key); property && !property->hasStorage()) return;
  setStoredValue(key, value);
}

QVariant LMRModelObject::storedValue(const QString &key) const {
  std::lock_guard lock(m_lock);
  return m_values.value(key);
}

void LMRModelObject::setStoredValue(const QString &key, const QVariant &value) {
  std::lock_guard lock(m_lock);
  if (value.isValid())
    m_values.insert(key, value);
  else
    m_values.remove(key);
}

QVariant LMRModelObject::wrap(const LMRModelObjectPtr &object) {
  return object ? QVariant::fromValue(object) : QVariant();
}

LMRModelObjectPtr LMRModelObject::unwrap(const QVariant &value) {
  return holdsObject(value) ? value.value<LMRModelObjectPtr>() : nullptr;
}

bool LMRModelObject::holdsObject(const QVariant &value) {
  return value.metaType() == QMetaType::fromType<LMRModelObjectPtr>();
}

QString LMRModelObject::stringValue(const QString &key) const {
  const QVariant value = valueForKey(key);
  if (!value.isValid() || NSNull::isNull(value)) return {};
  if (value.typeId() == QMetaType::QString) return value.toString();
  // A number the server sent where a text was declared still reads as its text.
  return value.canConvert<QString>() && !holdsObject(value) ? value.toString() : QString();
}

QVariant LMRModelObject::numberValue(const QString &key) const {
  QVariant value = valueForKey(key);
  return LMRObjectMappingUtils::isNumber(value) ? value : QVariant();
}

bool LMRModelObject::boolValue(const QString &key) const { return numberValue(key).toBool(); }

std::optional<NSDate> LMRModelObject::dateValue(const QString &key) const {
  const QVariant value = valueForKey(key);
  if (value.metaType() == QMetaType::fromType<NSDate>()) return value.value<NSDate>();
  return std::nullopt;
}

void LMRModelObject::setDateValue(const QString &key, const std::optional<NSDate> &date) {
  setValueForKey(key, date ? QVariant::fromValue(*date) : QVariant());
}
