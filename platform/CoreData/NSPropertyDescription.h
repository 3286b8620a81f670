#pragma once
// What attributes and relationships of an entity share: a name, optionality and the entity that
// declares it.

#include <QString>

class NSEntityDescription;

class NSPropertyDescription {
public:
  virtual ~NSPropertyDescription() = default;

  const QString &name() const { return m_name; }
  bool isOptional() const { return m_optional; }
  bool isIndexed() const { return m_indexed; }
  // The entity that declares the property (sub-entities inherit it).
  const NSEntityDescription *entity() const { return m_entity; }
  virtual bool isAttribute() const { return false; }
  virtual bool isRelationship() const { return false; }

  // Position among the entity's properties of the same kind (attributes, to-one, to-many); the
  // same in every sub-entity, since inherited properties come first.
  int slot() const { return m_slot; }

protected:
  friend class NSManagedObjectModel;
  friend class NSManagedObjectModelBuilder;
  QString m_name;
  bool m_optional = true;
  bool m_indexed = false;
  const NSEntityDescription *m_entity = nullptr;
  int m_slot = -1;
};
