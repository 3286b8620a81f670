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

LMRModelObjectPtr LMRModelObject::deepCopy() const {
  CopyMemo memo;
  return deepCopy(memo);
}

LMRModelObjectPtr LMRModelObject::deepCopy(CopyMemo &memo) const {
  if (const auto done = memo.constFind(this); done != memo.cend()) return *done;
  LMRModelObjectPtr copy = objectClass().newObject();
  memo.insert(this, copy);
  QHash<QString, QVariant> values;
  {
    std::lock_guard lock(m_lock);
    values = m_values;
  }
  // The table stays shared with the original (Qt copies it on the first write of either side)
  // unless a value holds objects, which the copy must have its own of.
  QHash<QString, QVariant> copied = values;
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    if (QVariant value = deepCopyValue(it.value(), memo); value.isValid()) copied.insert(it.key(), std::move(value));
  std::lock_guard lock(copy->m_lock);
  copy->m_values = std::move(copied);
  return copy;
}

// Invalid when the value holds no object, so that the copy can share it (stored values are never
// invalid).
QVariant LMRModelObject::deepCopyValue(const QVariant &value, CopyMemo &memo) {
  if (holdsObject(value)) {
    const LMRModelObjectPtr object = unwrap(value);
    return object ? wrap(object->deepCopy(memo)) : QVariant();
  }
  // Lists and dictionaries are copied only when something in them is an object.
  if (value.typeId() == QMetaType::QVariantList) {
    const QVariantList list = value.toList();
    std::optional<QVariantList> copied;
    for (qsizetype i = 0; i < list.size(); ++i)
      if (QVariant element = deepCopyValue(list[i], memo); element.isValid()) {
        if (!copied) copied = list;
        (*copied)[i] = std::move(element);
      }
    return copied ? QVariant(*copied) : QVariant();
  }
  if (value.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    std::optional<QVariantMap> copied;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      if (QVariant element = deepCopyValue(it.value(), memo); element.isValid()) {
        if (!copied) copied = map;
        copied->insert(it.key(), std::move(element));
      }
    return copied ? QVariant(*copied) : QVariant();
  }
  // Texts, numbers and dates are values: shared data is copied on its first write.
  return {};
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
