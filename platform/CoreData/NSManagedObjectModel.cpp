#include "CoreData/NSManagedObjectModel.h"

#include "CoreData/NSManagedObject.h"
#include "Foundation/NSException.h"

#include <QCryptographicHash>
#include <QMutex>

#include <algorithm>
#include <atomic>

// ---- descriptions

const NSRelationshipDescription *NSRelationshipDescription::joinTableOwner() const {
  if (!usesJoinTable() || !m_inverse) return this;
  const QString mine = m_entity->name() + QLatin1Char('.') + m_name;
  const QString theirs = m_inverse->entity()->name() + QLatin1Char('.') + m_inverse->name();
  return mine <= theirs ? this : m_inverse;
}

const NSEntityDescription *NSEntityDescription::rootEntity() const {
  const NSEntityDescription *e = this;
  while (e->m_superentity)
    e = e->m_superentity;
  return e;
}

bool NSEntityDescription::isKindOfEntity(const NSEntityDescription *entity) const {
  for (const NSEntityDescription *e = this; e; e = e->m_superentity)
    if (e == entity) return true;
  return false;
}

NSEntityDescriptionPtr NSEntityDescription::shared() const {
  return NSEntityDescriptionPtr(m_model->shared_from_this(), this);
}

std::vector<const NSRelationshipDescription *> NSEntityDescription::relationships() const {
  std::vector<const NSRelationshipDescription *> all;
  for (auto *p : m_properties)
    if (p->isRelationship()) all.push_back(static_cast<const NSRelationshipDescription *>(p));
  return all;
}

const NSAttributeDescription *NSEntityDescription::attributeNamed(const QString &name) const {
  auto *p = m_byName.value(name);
  return p && p->isAttribute() ? static_cast<const NSAttributeDescription *>(p) : nullptr;
}

const NSRelationshipDescription *NSEntityDescription::relationshipNamed(const QString &name) const {
  auto *p = m_byName.value(name);
  return p && p->isRelationship() ? static_cast<const NSRelationshipDescription *>(p) : nullptr;
}

QStringList NSEntityDescription::attributeNames() const {
  QStringList names;
  for (auto *a : m_attributes)
    names << a->name();
  return names;
}

QHash<QString, const NSAttributeDescription *> NSEntityDescription::attributesByName() const {
  QHash<QString, const NSAttributeDescription *> map;
  for (auto *a : m_attributes)
    map.insert(a->name(), a);
  return map;
}

QHash<QString, const NSRelationshipDescription *> NSEntityDescription::relationshipsByName() const {
  QHash<QString, const NSRelationshipDescription *> map;
  for (auto *r : relationships())
    map.insert(r->name(), r);
  return map;
}

namespace {
// Bumped by every registration, so a factory resolved earlier is known to be stale.
std::atomic<std::uint64_t> registryGeneration{0};
} // namespace

std::shared_ptr<NSManagedObject> NSEntityDescription::makeObject() const {
  // Objects are made by the thousand per entity: the class found for the last entity is kept
  // (per thread) while the registry and the model stay as they are.
  struct Resolved {
    const NSEntityDescription *entity = nullptr;
    std::weak_ptr<const void> model;
    std::uint64_t generation = 0;
    NSManagedObjectFactory factory;
  };
  thread_local Resolved last;
  const std::uint64_t generation = registryGeneration.load(std::memory_order_acquire);
  if (last.entity != this || last.generation != generation || last.model.expired()) {
    NSManagedObjectFactory factory;
    for (const NSEntityDescription *e = this; e && !factory; e = e->m_superentity)
      factory = e->m_factory ? e->m_factory : NSManagedObjectClassRegistry::factoryForEntityName(e->m_name);
    last = {this, m_model->weak_from_this(), generation, std::move(factory)};
  }
  const std::size_t slotCount = m_toOne.size() + m_toMany.size();
  return last.factory ? last.factory(slotCount) : coredata::makeObjectWithSlots<NSManagedObject>(slotCount);
}

// ---- model

const NSEntityDescription *NSManagedObjectModel::entityForName(const QString &name) const {
  thread_local coredata::NameLookupCache<NSManagedObjectModel, const NSEntityDescription *> lookups;
  return lookups.find(
      this, name, [&] { return m_byName.value(name); }, [&] { return std::weak_ptr<const void>(weak_from_this()); });
}

std::vector<NSEntityDescriptionPtr> NSManagedObjectModel::entities() const {
  std::vector<NSEntityDescriptionPtr> all;
  for (auto &e : m_entities)
    all.push_back(e->shared());
  return all;
}

NSEntityDescriptionPtr NSManagedObjectModel::entityNamed(const QString &name) const {
  auto *e = m_byName.value(name);
  return e ? e->shared() : nullptr;
}

QVariantMap NSManagedObjectModel::entityVersionHashesByName() const {
  QVariantMap hashes;
  for (auto &e : m_entities)
    hashes.insert(e->name(), e->versionHash());
  return hashes;
}

bool NSManagedObjectModel::isConfigurationCompatibleWithStoreMetadata(const QVariantMap &metadata) const {
  return metadata.value(QStringLiteral("NSStoreModelVersionHashes")).toMap() == entityVersionHashesByName();
}

// ---- builder

namespace {
[[noreturn]] void modelError(const QString &reason) {
  NSException::raise(NSInvalidArgumentException, QStringLiteral("Invalid model: ") + reason);
}
} // namespace

NSManagedObjectModelBuilder::NSManagedObjectModelBuilder()
    : m_model(std::shared_ptr<NSManagedObjectModel>(new NSManagedObjectModel)) {}
NSManagedObjectModelBuilder::~NSManagedObjectModelBuilder() = default;

NSManagedObjectModelBuilder::Entity &NSManagedObjectModelBuilder::entity(const QString &name) {
  for (auto &b : m_builders)
    if (b->m_entity->m_name == name) return *b;
  auto e = std::make_unique<NSEntityDescription>();
  e->m_name = name;
  e->m_className = name;
  e->m_model = m_model.get();
  m_builders.push_back(std::unique_ptr<Entity>(new Entity(e.get())));
  m_model->m_entities.push_back(std::move(e));
  return *m_builders.back();
}

NSManagedObjectModelBuilder &NSManagedObjectModelBuilder::versionIdentifier(const QString &identifier) {
  m_model->m_versionIdentifiers.insert(identifier);
  return *this;
}

using Builder = NSManagedObjectModelBuilder::Entity;

Builder &Builder::parent(const QString &superentityName) {
  m_entity->m_superName = superentityName;
  return *this;
}
Builder &Builder::abstract(bool value) {
  m_entity->m_abstract = value;
  return *this;
}
Builder &Builder::className(const QString &name) {
  m_entity->m_className = name;
  return *this;
}
Builder &Builder::factory(NSManagedObjectFactory make) {
  m_entity->m_factory = std::move(make);
  return *this;
}

Builder &Builder::attribute(const QString &name, NSAttributeType type, const NSAttributeOptions &options) {
  auto a = std::make_unique<NSAttributeDescription>();
  a->m_name = name;
  a->m_type = type;
  a->m_optional = options.optional;
  a->m_indexed = options.indexed;
  bool ok = true;
  a->m_defaultValue = a->normalizedValue(options.defaultValue, &ok);
  if (!ok) modelError(QStringLiteral("default of %1.%2 does not fit its type").arg(m_entity->m_name, name));
  a->m_entity = m_entity;
  m_entity->m_ownProperties.push_back(std::move(a));
  return *this;
}

Builder &Builder::relationship(const QString &name, const QString &destination, bool toMany,
                               const NSRelationshipOptions &options) {
  auto r = std::make_unique<NSRelationshipDescription>();
  r->m_name = name;
  r->m_destinationName = destination;
  r->m_inverseName = options.inverse;
  r->m_toMany = toMany;
  r->m_deleteRule = options.deleteRule;
  r->m_optional = options.optional;
  r->m_minCount = options.minCount;
  r->m_maxCount = options.maxCount;
  r->m_entity = m_entity;
  m_entity->m_ownProperties.push_back(std::move(r));
  return *this;
}
Builder &Builder::toOne(const QString &name, const QString &destination, const NSRelationshipOptions &options) {
  return relationship(name, destination, false, options);
}
Builder &Builder::toMany(const QString &name, const QString &destination, const NSRelationshipOptions &options) {
  return relationship(name, destination, true, options);
}

NSManagedObjectModelPtr NSManagedObjectModelBuilder::build() {
  auto &model = *m_model;
  if (model.m_entities.empty()) modelError(QStringLiteral("no entities"));
  for (size_t i = 0; i < model.m_entities.size(); ++i) {
    auto *e = model.m_entities[i].get();
    e->m_index = int(i);
    model.m_byName.insert(e->m_name, e);
  }
  // Inheritance.
  for (auto &e : model.m_entities) {
    if (e->m_superName.isEmpty()) continue;
    auto *super = model.m_byName.value(e->m_superName);
    if (!super) modelError(QStringLiteral("%1 inherits from unknown %2").arg(e->m_name, e->m_superName));
    e->m_superentity = super;
    const_cast<NSEntityDescription *>(super)->m_subentities.push_back(e.get());
  }
  for (auto &e : model.m_entities) {
    int depth = 0;
    for (auto *s = e->m_superentity; s; s = s->m_superentity)
      if (++depth > int(model.m_entities.size())) modelError(QStringLiteral("%1 inherits from itself").arg(e->m_name));
  }
  // Properties: inherited first, so slots agree down the tree. Parents before children.
  std::vector<NSEntityDescription *> ordered;
  std::function<void(NSEntityDescription *)> visit = [&](NSEntityDescription *e) {
    ordered.push_back(e);
    for (auto *s : e->m_subentities)
      visit(const_cast<NSEntityDescription *>(s));
  };
  for (auto &e : model.m_entities)
    if (!e->m_superentity) visit(e.get());
  for (auto *e : ordered) {
    if (auto *s = e->m_superentity) {
      e->m_properties = s->m_properties;
      e->m_attributes = s->m_attributes;
      e->m_toOne = s->m_toOne;
      e->m_toMany = s->m_toMany;
      e->m_byName = s->m_byName;
    }
    for (auto &p : e->m_ownProperties) {
      if (e->m_byName.contains(p->m_name)) modelError(QStringLiteral("%1 declares %2 twice").arg(e->m_name, p->m_name));
      if (p->isAttribute()) {
        p->m_slot = int(e->m_attributes.size());
        e->m_attributes.push_back(static_cast<NSAttributeDescription *>(p.get()));
      } else {
        auto *r = static_cast<NSRelationshipDescription *>(p.get());
        auto &list = r->m_toMany ? e->m_toMany : e->m_toOne;
        p->m_slot = int(list.size());
        list.push_back(r);
      }
      e->m_properties.push_back(p.get());
      e->m_byName.insert(p->m_name, p.get());
    }
  }
  for (auto *e : ordered) {
    e->m_nilValues.assign(e->m_attributes.size(), QVariant());
    e->m_defaultValues = e->m_nilValues;
    for (auto *a : e->m_attributes)
      e->m_defaultValues.set(a->slot(), a->defaultValue());
  }
  // Kinds: each entity with every descendant.
  for (auto *e : ordered)
    for (const NSEntityDescription *a = e; a; a = a->m_superentity)
      const_cast<NSEntityDescription *>(a)->m_kindIndices.push_back(e->m_index);
  // Destinations and inverses.
  for (auto &e : model.m_entities) {
    for (auto &p : e->m_ownProperties) {
      if (!p->isRelationship()) continue;
      auto *r = static_cast<NSRelationshipDescription *>(p.get());
      r->m_destination = model.m_byName.value(r->m_destinationName);
      if (!r->m_destination)
        modelError(QStringLiteral("%1.%2 points to unknown %3").arg(e->m_name, r->m_name, r->m_destinationName));
      if (r->m_inverseName.isEmpty()) continue;
      auto *inverse = r->m_destination->relationshipNamed(r->m_inverseName);
      if (!inverse)
        modelError(QStringLiteral("%1.%2 has unknown inverse %3").arg(e->m_name, r->m_name, r->m_inverseName));
      r->m_inverse = inverse;
    }
  }
  for (auto &e : model.m_entities)
    for (auto &p : e->m_ownProperties)
      if (p->isRelationship()) {
        auto *r = static_cast<NSRelationshipDescription *>(p.get());
        if (r->m_inverse && r->m_inverse->m_inverse != r)
          modelError(QStringLiteral("%1.%2 and its inverse disagree").arg(e->m_name, r->m_name));
      }
  // Version hashes.
  QCryptographicHash all(QCryptographicHash::Sha256);
  for (auto &e : model.m_entities) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    QString text = e->m_name + QLatin1Char('|') + e->m_superName + (e->m_abstract ? QStringLiteral("|a") : QString());
    for (auto *p : e->m_properties) {
      text += QLatin1Char('|') + p->name() + QLatin1Char(':') + (p->isOptional() ? QLatin1Char('o') : QLatin1Char('r'));
      if (p->isAttribute()) {
        text += QString::number(static_cast<const NSAttributeDescription *>(p)->attributeType());
      } else {
        auto *r = static_cast<const NSRelationshipDescription *>(p);
        text += (r->isToMany() ? QStringLiteral("*") : QStringLiteral("1")) + r->m_destinationName + QLatin1Char('/') +
                r->m_inverseName;
      }
    }
    h.addData(text.toUtf8());
    e->m_versionHash = h.result();
    all.addData(e->m_versionHash);
  }
  model.m_versionHash = all.result();
  NSManagedObjectModelPtr done = m_model;
  m_model = std::shared_ptr<NSManagedObjectModel>(new NSManagedObjectModel);
  m_builders.clear();
  return done;
}

// ---- class registry

namespace {
QMutex registryMutex;
QHash<QString, NSManagedObjectFactory> &registry() {
  static QHash<QString, NSManagedObjectFactory> factories;
  return factories;
}
} // namespace

void NSManagedObjectClassRegistry::registerFactory(const QString &entityName, NSManagedObjectFactory make) {
  QMutexLocker lock(&registryMutex);
  registry().insert(entityName, std::move(make));
  registryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

NSManagedObjectFactory NSManagedObjectClassRegistry::factoryForEntityName(const QString &entityName) {
  QMutexLocker lock(&registryMutex);
  return registry().value(entityName);
}
