#include "LMRObjectUnmarshaller.h"

#include "LMRObjectMappingUtils.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"

namespace {

enum : uint32_t { kTolerateExtraMembers = 1, kStrictCollections = 4, kCompareMembers = 8 };

struct MappingFailure {
  QString reason;
  QString detail;
  // What the log shows: never a body the server sent.
  QString logged;
};

[[noreturn]] void fail(const QString &reason, const QString &detail, const QString &logged = QString()) {
  throw MappingFailure{reason, detail, logged.isNull() ? reason + QLatin1Char(' ') + detail : logged};
}

// What a mapper reads into an object it made, kept apart until the object takes all of it at once.
class Values {
public:
  explicit Values(qsizetype count) { m_values.reserve(count); }
  void setValueForProperty(const LMRPropertyDescription &property, const QVariant &value) {
    if (!property.hasStorage()) return;
    if (value.isValid())
      m_values.insert(property.name, value);
    else
      m_values.remove(property.name);
  }
  void storeInto(LMRModelObject &object) { object.storeUnmarshalledValues(std::move(m_values)); }

private:
  LMRStoredValues m_values;
};

class Run {
public:
  explicit Run(uint32_t mask) : m_mask(mask) {}

  QVariant object(const QVariant &json, const LMRModelClass &cls) {
    if (json.typeId() == QMetaType::QVariantMap) return LMRModelObject::wrap(dictionary(json.toMap(), cls));
    if (json.typeId() == QMetaType::QVariantList) return array(json.toList(), cls);
    return {};
  }

  QVariantList array(const QVariantList &json, const LMRModelClass &cls) {
    QVariantList result;
    result.reserve(json.size());
    for (const auto &element : json)
      if (QVariant converted = object(element, cls); converted.isValid()) result.append(std::move(converted));
    return result;
  }

  LMRModelObjectPtr dictionary(const QVariantMap &json, const LMRModelClass &cls) {
    LMRModelObjectPtr result = cls.newObject();
    Values values(json.size());
    const LMRModelClass::UnmarshalPlan &plan = cls.unmarshalPlan();
    if (cls.mergedProperties().isEmpty())
      fail(QStringLiteral("Class has no properties, can't deserialize"),
           QStringLiteral("Class %1 missing properties").arg(cls.name()));
    // Extra members only matter where they fail the mapping: a tolerant mapper need not list them.
    if (!plan.working.isEmpty() && !(m_mask & kTolerateExtraMembers)) reportExtraData(json, plan, cls);

    // Walking the members rather than the properties reads the same values: a property reads its
    // own member, or the mapped one when its own is absent.
    for (auto it = json.cbegin(); it != json.cend(); ++it) {
      const auto *member = plan.findMember(it.key());
      if (!member) continue;
      if (member->property) read(values, *member->property, *it, cls, plan);
      for (const auto *property : member->mappedProperties)
        if (!json.contains(property->name)) read(values, *property, *it, cls, plan);
    }
    values.storeInto(*result);
    result->didUnmarshall(json);
    return result;
  }

private:
  void read(Values &owner, const LMRPropertyDescription &property, const QVariant &value,
            const LMRModelClass &cls, const LMRModelClass::UnmarshalPlan &plan) {
    if (!property.hasStorage()) return;
    if (property.hasClass()) {
      transcode(owner, property, value, cls, plan.collections);
    } else if (LMRObjectMappingUtils::isValueType(property) && value.isValid()) {
      if (!property.isScalar())
        owner.setValueForProperty(property, value);
      else if (LMRObjectMappingUtils::isNumber(value))
        owner.setValueForProperty(property, value.toBool());
    }
  }

  void transcode(Values &owner, const LMRPropertyDescription &property, const QVariant &value,
                 const LMRModelClass &ownerClass, const QHash<QString, LMRModelClassRef> &collections) {
    using Kind = LMRPropertyDescription::Kind;
    if (!value.isValid() || NSNull::isNull(value)) return;
    if (value.typeId() == QMetaType::QVariantList) {
      transcodeArray(owner, property, value.toList(), collections);
    } else if (value.typeId() == QMetaType::QVariantMap) {
      transcodeDictionary(owner, property, value.toMap(), collections);
    } else if (property.kind == Kind::Date) {
      if (value.typeId() != QMetaType::QString) return;
      const auto formatter = ownerClass.dateFormatterForPropertyNamed(property.name);
      if (const auto date = LMRObjectMappingUtils::dateFromString(formatter, value.toString()))
        owner.setValueForProperty(property, QVariant::fromValue(*date));
    } else if (LMRObjectMappingUtils::isBasicType(value)) {
      owner.setValueForProperty(property, value);
    }
  }

  void transcodeArray(Values &owner, const LMRPropertyDescription &property, const QVariantList &json,
                      const QHash<QString, LMRModelClassRef> &collections) {
    if (json.isEmpty()) return;
    QVariantList result;
    result.reserve(json.size());
    if (const auto elementClass = collections.value(property.name, nullptr)) {
      for (const auto &element : json) {
        if (element.typeId() != QMetaType::QVariantMap && element.typeId() != QMetaType::QVariantList) continue;
        if (QVariant converted = object(element, elementClass()); converted.isValid())
          result.append(std::move(converted));
      }
    } else if (m_mask & kStrictCollections) {
      fail(QStringLiteral("Ambiguous array of objects, missing propertyTypeMap for property"),
           QStringLiteral("Property name:%1").arg(property.name));
    } else {
      result = json;
    }
    owner.setValueForProperty(property, result);
  }

  void transcodeDictionary(Values &owner, const LMRPropertyDescription &property, const QVariantMap &json,
                           const QHash<QString, LMRModelClassRef> &collections) {
    using Kind = LMRPropertyDescription::Kind;
    if (property.kind != Kind::Dictionary) {
      // Plain values and arrays cannot take a JSON object; the property keeps its value.
      if (property.kind == Kind::Object && property.objectClass)
        owner.setValueForProperty(property, LMRModelObject::wrap(dictionary(json, property.objectClass())));
      return;
    }
    if (json.isEmpty()) return;
    QVariantMap result;
    if (const auto elementClass = collections.value(property.name, nullptr)) {
      for (auto it = json.cbegin(); it != json.cend(); ++it) {
        if (it->typeId() != QMetaType::QVariantMap && it->typeId() != QMetaType::QVariantList) continue;
        if (QVariant converted = object(*it, elementClass()); converted.isValid()) result.insert(it.key(), converted);
      }
    } else if (m_mask & kStrictCollections) {
      fail(QStringLiteral("Ambiguous dictionary of objects, missing propertyTypeMap for property"),
           QStringLiteral("Property name:%1").arg(property.name));
    } else {
      result = json;
    }
    owner.setValueForProperty(property, result);
  }

  void reportExtraData(const QVariantMap &json, const LMRModelClass::UnmarshalPlan &plan, const LMRModelClass &cls) {
    QStringList extra;
    for (auto it = json.cbegin(); it != json.cend(); ++it)
      if (!plan.working.contains(it.key()) && !plan.mappings.values().contains(it.key())) extra.append(it.key());
    if (!extra.isEmpty() && !(m_mask & kTolerateExtraMembers))
      fail(QStringLiteral("JSON to Object mismatch, JSON has extra fields"),
           QStringLiteral("Class %1 missing properties: (%2)").arg(cls.name(), extra.join(QStringLiteral(", "))));
  }

  uint32_t m_mask;
};

template <class Result, class Body> Result guarded(NSErrorPtr *error, const Body &body) {
  try {
    return body();
  } catch (const MappingFailure &failure) {
    NSLogString(QStringLiteral("LMRObjectUnmarshaller: ") + failure.logged);
    if (error)
      *error = NSError::errorWithDomain(
          kLMRObjectMapperErrorDomain, -1,
          {{NSLocalizedDescriptionKey, failure.reason}, {NSLocalizedFailureReasonErrorKey, failure.detail}});
    return Result();
  }
}

} // namespace

QVariant LMRObjectUnmarshaller::newObjectFromString(const QString &json, const LMRModelClass &targetClass,
                                                    NSErrorPtr *error) const {
  return newObjectFromData(json.isNull() ? QByteArray() : json.toUtf8(), targetClass, error);
}

QVariant LMRObjectUnmarshaller::newObjectFromData(const QByteArray &json, const LMRModelClass &targetClass,
                                                  NSErrorPtr *error) const {
  return guarded<QVariant>(error, [&] {
    NSErrorPtr readError;
    const QVariant parsed = json.isEmpty() ? QVariant() : NSJSONSerialization::JSONObjectWithData(json, 0, &readError);
    if (!parsed.isValid())
      fail(QStringLiteral("JSON string probably not properly formed, properly escaped, or nil:\n%1")
               .arg(QString::fromUtf8(json)),
           QStringLiteral("Error: %1").arg(readError ? readError->localizedDescription() : QStringLiteral("(null)")),
           QStringLiteral("JSON string probably not properly formed, properly escaped, or nil (%1 bytes)")
               .arg(json.size()));
    return Run(m_optionMask).object(parsed, targetClass);
  });
}

QVariant LMRObjectUnmarshaller::newObjectFromJSONObject(const QVariant &json, const LMRModelClass &targetClass,
                                                        NSErrorPtr *error) const {
  return guarded<QVariant>(error, [&] { return Run(m_optionMask).object(json, targetClass); });
}

LMRModelObjectPtr LMRObjectUnmarshaller::newObjectFromJSONDictionary(const QVariantMap &json,
                                                                     const LMRModelClass &targetClass,
                                                                     NSErrorPtr *error) const {
  return guarded<LMRModelObjectPtr>(error, [&] { return Run(m_optionMask).dictionary(json, targetClass); });
}

QVariantList LMRObjectUnmarshaller::newArrayObjectFromJSONArray(const QVariantList &json,
                                                                const LMRModelClass &targetClass,
                                                                NSErrorPtr *error) const {
  return guarded<QVariantList>(error, [&] { return Run(m_optionMask).array(json, targetClass); });
}
