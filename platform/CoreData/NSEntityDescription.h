#pragma once
// An entity of a model: its attributes and relationships (inherited ones first), its place in an
// inheritance tree and the class its objects are made of.

#include "CoreData/CoreDataInternal.h"
#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSRelationshipDescription.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class NSManagedObject;
class NSManagedObjectContext;
class NSManagedObjectModel;
class NSEntityDescription;
using NSEntityDescriptionPtr = std::shared_ptr<const NSEntityDescription>;
// Makes an object; given the entity's relation slot count, so the object can be made with room for
// them (coredata::makeObjectWithSlots). A factory may ignore it.
using NSManagedObjectFactory = std::function<std::shared_ptr<NSManagedObject>(std::size_t relationSlots)>;

class NSEntityDescription {
public:
  // A new object of the named entity inserted into the context; nil (with a logged error) when the
  // context's model has no such entity or it is abstract.
  static std::shared_ptr<NSManagedObject>
  insertNewObjectForEntityForName(const QString &entityName, const std::shared_ptr<NSManagedObjectContext> &context);
  template <class T>
  static std::shared_ptr<T> insertNewObjectForEntityForName(const QString &entityName,
                                                            const std::shared_ptr<NSManagedObjectContext> &context) {
    return std::dynamic_pointer_cast<T>(insertNewObjectForEntityForName(entityName, context));
  }
  static NSEntityDescriptionPtr entityForName(const QString &entityName,
                                              const std::shared_ptr<NSManagedObjectContext> &context);

  const QString &name() const { return m_name; }
  const QString &managedObjectClassName() const { return m_className; }
  bool isAbstract() const { return m_abstract; }
  const NSEntityDescription *superentity() const { return m_superentity; }
  const std::vector<const NSEntityDescription *> &subentities() const { return m_subentities; }
  const NSEntityDescription *rootEntity() const;
  // This entity or one of its sub-entities, at any depth.
  bool isKindOfEntity(const NSEntityDescription *entity) const;
  // Model positions of this entity and all its sub-entities.
  const std::vector<int> &kindIndices() const { return m_kindIndices; }
  // Position in the model's entity list.
  int index() const { return m_index; }
  const NSManagedObjectModel *managedObjectModel() const { return m_model; }
  NSEntityDescriptionPtr shared() const;

  const std::vector<const NSPropertyDescription *> &properties() const { return m_properties; }
  const std::vector<const NSAttributeDescription *> &attributes() const { return m_attributes; }
  const std::vector<const NSRelationshipDescription *> &toOneRelationships() const { return m_toOne; }
  const std::vector<const NSRelationshipDescription *> &toManyRelationships() const { return m_toMany; }
  std::vector<const NSRelationshipDescription *> relationships() const;
  const NSPropertyDescription *propertyNamed(const QString &name) const { return m_byName.value(name); }
  const NSAttributeDescription *attributeNamed(const QString &name) const;
  const NSRelationshipDescription *relationshipNamed(const QString &name) const;
  QStringList attributeNames() const;
  // Entity name → attribute descriptions, as the platform's dictionary answers it.
  QHash<QString, const NSAttributeDescription *> attributesByName() const;
  QHash<QString, const NSRelationshipDescription *> relationshipsByName() const;

  // A digest of what the store's layout depends on: name, inheritance and each property's name,
  // kind, type and optionality. Equal hashes mean the stored rows fit this entity.
  const QByteArray &versionHash() const { return m_versionHash; }

  // Makes a new, unattached object of this entity's class (the nearest registered class up the
  // tree, else NSManagedObject).
  std::shared_ptr<NSManagedObject> makeObject() const;
  // Values by attribute slot, all nil and all defaults, made once: objects share them until a
  // value changes.
  const coredata::Values &nilValues() const { return m_nilValues; }
  const coredata::Values &defaultValues() const { return m_defaultValues; }

private:
  friend class NSManagedObjectModel;
  friend class NSManagedObjectModelBuilder;
  QString m_name;
  QString m_className;
  QString m_superName;
  bool m_abstract = false;
  int m_index = -1;
  const NSManagedObjectModel *m_model = nullptr;
  const NSEntityDescription *m_superentity = nullptr;
  std::vector<const NSEntityDescription *> m_subentities;
  std::vector<int> m_kindIndices;
  std::vector<std::unique_ptr<NSPropertyDescription>> m_ownProperties;
  std::vector<const NSPropertyDescription *> m_properties;
  std::vector<const NSAttributeDescription *> m_attributes;
  std::vector<const NSRelationshipDescription *> m_toOne;
  std::vector<const NSRelationshipDescription *> m_toMany;
  QHash<QString, const NSPropertyDescription *> m_byName;
  QByteArray m_versionHash;
  NSManagedObjectFactory m_factory;
  coredata::Values m_nilValues;
  coredata::Values m_defaultValues;
};
