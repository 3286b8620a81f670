#pragma once
// The facade of JSON ↔ model object mapping used by the teacher web API: an unmarshaller and a
// marshaller with their option masks (see LMRObjectUnmarshaller.h and LMRObjectMarshaller.h).
// Safe to share between threads.

#include "LMRObjectMarshaller.h"
#include "LMRObjectUnmarshaller.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class LMRObjectMapper;
using LMRObjectMapperPtr = std::shared_ptr<LMRObjectMapper>;

class LMRObjectMapper {
public:
  LMRObjectMapper() : LMRObjectMapper(57, 0) {}
  explicit LMRObjectMapper(uint32_t unmarshallerOptionMask) : LMRObjectMapper(unmarshallerOptionMask, 0) {}
  LMRObjectMapper(uint32_t unmarshallerOptionMask, uint32_t marshallOptionMask)
      : m_marshaller(marshallOptionMask), m_unmarshaller(unmarshallerOptionMask) {}

  // A wrapped object for a JSON object, a list of wrapped objects for an array; invalid otherwise.
  QVariant newObjectFromJSONObject(const QVariant &json, const LMRModelClass &targetClass,
                                   NSErrorPtr *error = nullptr) const {
    return m_unmarshaller.newObjectFromJSONObject(json, targetClass, error);
  }
  QVariant newObjectFromJSONString(const QString &json, const LMRModelClass &targetClass,
                                   NSErrorPtr *error = nullptr) const {
    return m_unmarshaller.newObjectFromString(json, targetClass, error);
  }
  QVariant newObjectFromJSONData(const QByteArray &json, const LMRModelClass &targetClass,
                                 NSErrorPtr *error = nullptr) const {
    return m_unmarshaller.newObjectFromData(json, targetClass, error);
  }
  QVariant arrayFromJSONObjectArray(const QVariant &json, const LMRModelClass &classType,
                                    NSErrorPtr *error = nullptr) const {
    return newObjectFromJSONObject(json, classType, error);
  }

  // Typed forms: one object from a JSON object (null for an array or on failure), or the objects
  // of a JSON array (empty for an object or on failure).
  template <class T>
  std::shared_ptr<T> newObjectFromJSONObject(const QVariant &json, NSErrorPtr *error = nullptr) const {
    return std::dynamic_pointer_cast<T>(LMRModelObject::unwrap(newObjectFromJSONObject(json, T::modelClass(), error)));
  }
  template <class T>
  std::shared_ptr<T> newObjectFromJSONString(const QString &json, NSErrorPtr *error = nullptr) const {
    return std::dynamic_pointer_cast<T>(LMRModelObject::unwrap(newObjectFromJSONString(json, T::modelClass(), error)));
  }
  template <class T>
  std::shared_ptr<T> newObjectFromJSONData(const QByteArray &json, NSErrorPtr *error = nullptr) const {
    return std::dynamic_pointer_cast<T>(LMRModelObject::unwrap(newObjectFromJSONData(json, T::modelClass(), error)));
  }
  template <class T>
  QList<std::shared_ptr<T>> arrayFromJSONObjectArray(const QVariant &json, NSErrorPtr *error = nullptr) const {
    const QVariant result = newObjectFromJSONObject(json, T::modelClass(), error);
    return result.typeId() == QMetaType::QVariantList ? LMRModelObject::unwrapList<T>(result)
                                                      : QList<std::shared_ptr<T>>();
  }

  QVariant JSONObjectFromObject(const QVariant &object) const { return m_marshaller.JSONObjectFromObject(object); }
  QVariant JSONObjectFromObject(const LMRModelObjectPtr &object) const {
    return m_marshaller.JSONObjectFromObject(object);
  }
  QVariant newDictionaryFromObject(const LMRModelObjectPtr &object) const {
    return m_marshaller.newDictionaryFromObject(object);
  }
  QString JSONStringFromObject(const QVariant &object) const { return m_marshaller.JSONStringFromObject(object); }
  QString JSONStringFromObject(const LMRModelObjectPtr &object) const {
    return m_marshaller.JSONStringFromObject(object);
  }
  // What request bodies use.
  QString JSONEscapedStringFromObject(const QVariant &object) const {
    return m_marshaller.JSONEscapedStringFromObject(object);
  }
  QString JSONEscapedStringFromObject(const LMRModelObjectPtr &object) const {
    return m_marshaller.JSONEscapedStringFromObject(object);
  }

  const LMRObjectMarshaller &marshaller() const { return m_marshaller; }
  void setMarshaller(const LMRObjectMarshaller &marshaller) { m_marshaller = marshaller; }
  const LMRObjectUnmarshaller &unmarshaller() const { return m_unmarshaller; }
  void setUnmarshaller(const LMRObjectUnmarshaller &unmarshaller) { m_unmarshaller = unmarshaller; }

private:
  LMRObjectMarshaller m_marshaller;
  LMRObjectUnmarshaller m_unmarshaller;
};
