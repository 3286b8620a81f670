#pragma once
// Model objects to JSON: parsed values (dictionaries, arrays, texts, numbers, nulls) or text.
// Option bit 1 makes `JSONStringFromObject` use the standard writer instead of the compact
// hand-built one, which writes texts unescaped and serves diagnostics only.

#include "LMRModelObject.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

class LMRObjectMarshaller {
public:
  LMRObjectMarshaller() : LMRObjectMarshaller(0) {}
  explicit LMRObjectMarshaller(uint32_t optionMask) : m_optionMask(optionMask) {}

  uint32_t optionMask() const { return m_optionMask; }

  // `object` is a wrapped model object, a collection or a basic value; the object's own
  // willMarshall/didMarshall run around it (nested objects get none).
  QVariant JSONObjectFromObject(const QVariant &object) const;
  QVariant JSONObjectFromObject(const LMRModelObjectPtr &object) const {
    return JSONObjectFromObject(LMRModelObject::wrap(object));
  }
  // Invalid for no object or a class without properties.
  QVariant newDictionaryFromObject(const LMRModelObjectPtr &object) const;
  // The names written for the class: its chain's names less each level's exclusions.
  static QStringList collectPropertyNamesOfClass(const LMRModelClass &cls);

  QString JSONStringFromObject(const QVariant &object) const;
  QString JSONStringFromObject(const LMRModelObjectPtr &object) const {
    return JSONStringFromObject(LMRModelObject::wrap(object));
  }
  // The standard writer: compact, strings escaped. Null text when the value has no JSON form.
  QString JSONEscapedStringFromObject(const QVariant &object) const;
  QString JSONEscapedStringFromObject(const LMRModelObjectPtr &object) const {
    return JSONEscapedStringFromObject(LMRModelObject::wrap(object));
  }
  // The hand-built writer over parsed values; null text for a value it cannot write.
  static QString JSONStringFromJSONObject(const QVariant &json);
  static QString stringForBasicType(const QVariant &value);

private:
  uint32_t m_optionMask;
};
