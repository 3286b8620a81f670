#pragma once
// The table of declared properties of a web-API model class, and the class-level mapping hooks
// (key mappings, exclusions, element classes, date formatter) that the object mapper reads. A
// class's table lists only what the class itself declares; the chain up to the root is walked
// through `superclass()`. A hook left unset is inherited from the nearest base class that sets it.

#include "Foundation/NSDateFormatter.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LMRModelClass;
class LMRModelObject;
using LMRModelObjectPtr = std::shared_ptr<LMRModelObject>;
// A class named by a property or a mapping; a function so that tables can name each other.
using LMRModelClassRef = const LMRModelClass &(*)();

struct LMRPropertyDescription {
  enum class Kind {
    Text,       // text
    Number,     // number object (booleans travel as numbers too)
    Date,       // date
    URL,        // URL
    Array,      // array
    Dictionary, // dictionary
    Object,     // a model class (`objectClass`)
    Bool,       // boolean scalar
    Untyped,    // untyped object reference
  };
  enum class Storage { Strong, Copy, Weak, ReadOnly };

  QString name;
  Kind kind = Kind::Text;
  Storage storage = Storage::Copy;
  LMRModelClassRef objectClass = nullptr;
  // Read-only properties computed from others have no storage of their own.
  std::function<QVariant(const LMRModelObject &)> computed;

  bool hasStorage() const { return !computed; }
  bool isReadOnly() const { return storage == Storage::ReadOnly; }
  bool isScalar() const { return kind == Kind::Bool; }
  // A class backs the property (text, number, date, URL, collection or model class).
  bool hasClass() const { return kind != Kind::Bool && kind != Kind::Untyped; }
};

// Builders of table entries.
namespace LMRProperty {
using Kind = LMRPropertyDescription::Kind;
using Storage = LMRPropertyDescription::Storage;
inline LMRPropertyDescription described(const QString &name, Kind kind, Storage storage,
                                        LMRModelClassRef objectClass = nullptr,
                                        std::function<QVariant(const LMRModelObject &)> getter = {}) {
  LMRPropertyDescription description;
  description.name = name;
  description.kind = kind;
  description.storage = storage;
  description.objectClass = objectClass;
  description.computed = std::move(getter);
  return description;
}
inline LMRPropertyDescription text(const QString &name) { return described(name, Kind::Text, Storage::Copy); }
inline LMRPropertyDescription number(const QString &name) { return described(name, Kind::Number, Storage::Strong); }
inline LMRPropertyDescription date(const QString &name) { return described(name, Kind::Date, Storage::Strong); }
inline LMRPropertyDescription url(const QString &name) { return described(name, Kind::URL, Storage::Strong); }
inline LMRPropertyDescription array(const QString &name) { return described(name, Kind::Array, Storage::Strong); }
inline LMRPropertyDescription dictionary(const QString &name) {
  return described(name, Kind::Dictionary, Storage::Strong);
}
inline LMRPropertyDescription object(const QString &name, LMRModelClassRef objectClass) {
  return described(name, Kind::Object, Storage::Strong, objectClass);
}
inline LMRPropertyDescription boolean(const QString &name) { return described(name, Kind::Bool, Storage::Strong); }
inline LMRPropertyDescription untyped(const QString &name, bool owning) {
  return described(name, Kind::Untyped, owning ? Storage::Strong : Storage::Weak);
}
inline LMRPropertyDescription computed(const QString &name, Kind kind,
                                       std::function<QVariant(const LMRModelObject &)> getter) {
  return described(name, kind, Storage::ReadOnly, nullptr, std::move(getter));
}
} // namespace LMRProperty

// Each member has its own empty default, so a class names only the hooks it has. (Outside the
// class: a nested one with member defaults cannot be the default argument of its enclosing class's
// functions.)
struct LMRModelClassHooks {
  // property name → JSON member read instead (unmarshalling only)
  std::optional<QHash<QString, QString>> extraPropertyMappings{};
  // property names never written when marshalling
  std::optional<QStringList> excludedProperties{};
  // array or dictionary property → class of its elements
  std::optional<QHash<QString, LMRModelClassRef>> collectionTypeMappings{};
  // formatter reading the named date property
  std::function<NSDateFormatterPtr(const QString &propertyName)> dateFormatterForPropertyNamed{};
};

class LMRModelClass {
public:
  using Factory = std::function<LMRModelObjectPtr()>;
  using Hooks = LMRModelClassHooks;

  // `superclass` null: the class derives directly from the root object class.
  LMRModelClass(QString name, const LMRModelClass *superclass, Factory factory,
                std::vector<LMRPropertyDescription> properties, Hooks hooks = {});
  template <class T>
  static LMRModelClass make(QString name, const LMRModelClass *superclass,
                            std::vector<LMRPropertyDescription> properties, Hooks hooks = {}) {
    return LMRModelClass(
        std::move(name), superclass, [] { return LMRModelObjectPtr(std::make_shared<T>()); }, std::move(properties),
        std::move(hooks));
  }
  LMRModelClass(const LMRModelClass &) = delete;
  LMRModelClass &operator=(const LMRModelClass &) = delete;

  const QString &name() const { return m_name; }
  const LMRModelClass *superclass() const { return m_superclass; }
  bool isSubclassOfClass(const LMRModelClass &other) const;
  // A new object of the class, made with its default constructor.
  LMRModelObjectPtr newObject() const { return m_factory(); }

  // What this class itself declares, in declaration order.
  const std::vector<LMRPropertyDescription> &declaredProperties() const { return m_properties; }
  // The property of that name over the class chain (a redeclaration wins), or null.
  const LMRPropertyDescription *propertyNamed(const QString &name) const;
  // Name → property over the class chain, built once per class.
  const QHash<QString, const LMRPropertyDescription *> &mergedProperties() const;
  // Whether any of them is computed: the values of a class without are all stored.
  bool hasComputedProperties() const { return m_mayHaveComputed && anyMergedPropertyComputed(); }

  // What unmarshalling reads, built once: the merged properties less those named like a JSON member
  // of a key mapping, and for each such member the properties mapped to it.
  struct UnmarshalPlan {
    QHash<QString, const LMRPropertyDescription *> working;
    QHash<QString, QString> mappings;
    QHash<QString, QList<const LMRPropertyDescription *>> mappedFrom; // member → properties
    QHash<QString, LMRModelClassRef> collections;
    // Both of the above by member, found with one look-up.
    struct Member {
      const LMRPropertyDescription *property = nullptr;
      QList<const LMRPropertyDescription *> mappedProperties;
    };
    QHash<QString, Member> members;
    // The member named by a JSON key, or null. Every member of every object is looked up: a table
    // placed by the key's length and three of its characters, each candidate then compared whole,
    // costs a fraction of hashing every character of the key.
    const Member *findMember(const QString &key) const {
      if (memberSlots.empty()) return nullptr;
      const size_t mask = memberSlots.size() - 1;
      for (size_t i = memberSlot(key) & mask;; i = (i + 1) & mask) {
        const MemberSlot &slot = memberSlots[i];
        if (!slot.member) return nullptr;
        if (slot.key.size() == key.size() && slot.key == key) return slot.member;
      }
    }
    struct MemberSlot {
      QString key;
      const Member *member = nullptr;
    };
    std::vector<MemberSlot> memberSlots; // a power of two, at most half full (after `members` is complete)
    static size_t memberSlot(QStringView key) {
      if (key.isEmpty()) return 0;
      const size_t n = size_t(key.size());
      return (n * 0x9E3779B1u) ^ (size_t(key.front().unicode()) * 0x85EBCA77u) ^
             (size_t(key[n / 2].unicode()) * 0xC2B2AE3Du) ^ (size_t(key.back().unicode()) * 0x27D4EB2Fu);
    }
  };
  const UnmarshalPlan &unmarshalPlan() const;

  QHash<QString, QString> extraPropertyMappings() const;
  QStringList excludedProperties() const;
  QHash<QString, LMRModelClassRef> collectionTypeMappings() const;
  // The shared formatter of the mapper's date form unless the class chooses another.
  NSDateFormatterPtr dateFormatterForPropertyNamed(const QString &propertyName) const;

private:
  QString m_name;
  const LMRModelClass *m_superclass;
  Factory m_factory;
  std::vector<LMRPropertyDescription> m_properties;
  Hooks m_hooks;
  mutable std::once_flag m_mergedOnce;
  mutable QHash<QString, const LMRPropertyDescription *> m_merged;
  mutable bool m_hasComputed = false;
  // Whether this class or one above it declares a computed property, known as the table is made:
  // without one, no value needs its property looked up (a class read on every value read).
  bool m_mayHaveComputed = false;
  bool anyMergedPropertyComputed() const;
  mutable std::once_flag m_planOnce;
  mutable UnmarshalPlan m_plan;
};

// Declares the class table accessor of a model class.
#define LMR_MODEL_OBJECT(Class)                                                                                        \
public:                                                                                                                \
  static const LMRModelClass &modelClass();                                                                            \
  const LMRModelClass &objectClass() const override { return Class::modelClass(); }                                    \
                                                                                                                       \
private:
