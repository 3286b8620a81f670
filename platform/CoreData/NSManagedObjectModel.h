#pragma once
// A model: the entities of one store. Declared in code with NSManagedObjectModelBuilder; one
// instance is shared by the coordinator, its contexts and every object ID.

#include "CoreData/NSEntityDescription.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class NSManagedObjectModel;
using NSManagedObjectModelPtr = std::shared_ptr<const NSManagedObjectModel>;

class NSManagedObjectModel : public std::enable_shared_from_this<NSManagedObjectModel> {
public:
  std::vector<NSEntityDescriptionPtr> entities() const;
  NSEntityDescriptionPtr entityNamed(const QString &name) const;
  const NSEntityDescription *entityForName(const QString &name) const;
  const NSEntityDescription *entityAtIndex(int index) const { return m_entities[index].get(); }
  int entityCount() const { return int(m_entities.size()); }
  const QSet<QString> &versionIdentifiers() const { return m_versionIdentifiers; }
  // Entity name → version hash (QByteArray), as stored in a store's metadata.
  QVariantMap entityVersionHashesByName() const;
  // One digest over all entities.
  const QByteArray &versionHash() const { return m_versionHash; }
  // Whether a store whose metadata holds these hashes fits this model unchanged.
  bool isConfigurationCompatibleWithStoreMetadata(const QVariantMap &metadata) const;

private:
  friend class NSManagedObjectModelBuilder;
  NSManagedObjectModel() = default;
  std::vector<std::unique_ptr<NSEntityDescription>> m_entities;
  QHash<QString, const NSEntityDescription *> m_byName;
  QSet<QString> m_versionIdentifiers;
  QByteArray m_versionHash;
};

// Options of a declared attribute: `.attribute("hidden", NSInteger16AttributeType, {.optional =
// false, .defaultValue = 0})`.
struct NSAttributeOptions {
  bool optional = true;
  QVariant defaultValue{};
  bool indexed = false;
};

struct NSRelationshipOptions {
  QString inverse;
  NSDeleteRule deleteRule = NSNullifyDeleteRule;
  bool optional = true;
  NSUInteger minCount = 0;
  NSUInteger maxCount = 0;
};

// Declares a model in code. Entities may be declared in any order; build() links parents,
// destinations and inverses and raises NSInvalidArgumentException naming what does not fit.
class NSManagedObjectModelBuilder {
public:
  class Entity {
  public:
    Entity &parent(const QString &superentityName);
    Entity &abstract(bool value = true);
    Entity &className(const QString &name);
    Entity &attribute(const QString &name, NSAttributeType type, const NSAttributeOptions &options = {});
    Entity &toOne(const QString &name, const QString &destination, const NSRelationshipOptions &options = {});
    Entity &toMany(const QString &name, const QString &destination, const NSRelationshipOptions &options = {});
    // Objects of this entity (and of sub-entities without a class of their own) are made by T.
    template <class T> Entity &objectClass() {
      m_entity->m_factory = [](std::size_t slotCount) { return coredata::makeObjectWithSlots<T>(slotCount); };
      return *this;
    }
    Entity &factory(NSManagedObjectFactory make);

  private:
    friend class NSManagedObjectModelBuilder;
    explicit Entity(NSEntityDescription *entity) : m_entity(entity) {}
    Entity &relationship(const QString &name, const QString &destination, bool toMany,
                         const NSRelationshipOptions &options);
    NSEntityDescription *m_entity;
  };

  NSManagedObjectModelBuilder();
  ~NSManagedObjectModelBuilder();
  // The entity with that name, declared on first use.
  Entity &entity(const QString &name);
  NSManagedObjectModelBuilder &versionIdentifier(const QString &identifier);
  NSManagedObjectModelPtr build();

private:
  std::shared_ptr<NSManagedObjectModel> m_model;
  std::vector<std::unique_ptr<Entity>> m_builders;
};

// Classes of the application's entities, by entity name; an entity without a class in its model
// declaration takes the one registered here (or its parent's).
class NSManagedObjectClassRegistry {
public:
  static void registerFactory(const QString &entityName, NSManagedObjectFactory make);
  template <class T> static void registerClass(const QString &entityName) {
    registerFactory(entityName, [](std::size_t slotCount) { return coredata::makeObjectWithSlots<T>(slotCount); });
  }
  static NSManagedObjectFactory factoryForEntityName(const QString &entityName);
};
