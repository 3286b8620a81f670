#pragma once
// JSON (parsed values or text) to model objects, by the target class's property tables. Option
// bits: 1 tolerate members that match no property, 4 a non-empty collection without an element
// class fails, 8 compare members with the properties even under 1 (no outcome then); 16 and 32
// change nothing. A failure gives no object, a logged reason and detail, and the error if asked.

#include "LMRModelObject.h"

#include "Foundation/NSError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

inline const QString kLMRObjectMapperErrorDomain = QStringLiteral("LMRObjectMapper");
// The detail text of a mapping failure sits under NSLocalizedFailureReasonErrorKey; the reason
// is the description.

class LMRObjectUnmarshaller {
public:
  LMRObjectUnmarshaller() : LMRObjectUnmarshaller(57) {}
  explicit LMRObjectUnmarshaller(uint32_t optionMask) : m_optionMask(optionMask) {}

  uint32_t optionMask() const { return m_optionMask; }
  void setOptionMask(uint32_t mask) { m_optionMask = mask; }

  // A model object for a JSON object, a list of them for a JSON array (elements that give no object
  // left out); invalid for anything else or on failure.
  QVariant newObjectFromString(const QString &json, const LMRModelClass &targetClass,
                               NSErrorPtr *error = nullptr) const;
  QVariant newObjectFromData(const QByteArray &json, const LMRModelClass &targetClass,
                             NSErrorPtr *error = nullptr) const;
  QVariant newObjectFromJSONObject(const QVariant &json, const LMRModelClass &targetClass,
                                   NSErrorPtr *error = nullptr) const;
  LMRModelObjectPtr newObjectFromJSONDictionary(const QVariantMap &json, const LMRModelClass &targetClass,
                                                NSErrorPtr *error = nullptr) const;
  QVariantList newArrayObjectFromJSONArray(const QVariantList &json, const LMRModelClass &targetClass,
                                           NSErrorPtr *error = nullptr) const;

private:
  uint32_t m_optionMask;
};
