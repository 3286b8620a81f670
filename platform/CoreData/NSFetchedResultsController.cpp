#include "CoreData/NSFetchedResultsController.h"

#include "CoreData/CoreDataErrors.h"
#include "CoreData/MergedChanges.h"
#include "CoreData/NSRelationshipDescription.h"
#include "Foundation/NSNotificationCenter.h"

#include <QDebug>

#include <algorithm>

NSFetchedResultsController::NSFetchedResultsController(NSFetchRequestPtr request, NSManagedObjectContextPtr context,
                                                       QString sectionNameKeyPath, QString cacheName)
    : m_request(std::move(request)), m_context(std::move(context)), m_sectionKeyPath(std::move(sectionNameKeyPath)),
      m_cacheName(std::move(cacheName)) {}

NSFetchedResultsController::~NSFetchedResultsController() {
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

bool NSFetchedResultsController::performFetch(NSErrorPtr *error) {
  if (!m_request || !m_context) {
    NSSetError(error,
               coredata::makeError(NSCoreDataError,
                                   QStringLiteral("A fetched-results controller needs a request and a context")));
    return false;
  }
  NSErrorPtr fetchError;
  std::vector<QVariantList> keys;
  auto objects = fetchObjects(&keys, &fetchError);
  if (fetchError) {
    NSSetError(error, fetchError);
    return false;
  }
  place(objects, std::move(keys));
  if (!m_observing) {
    m_observing = true;
    std::weak_ptr<NSFetchedResultsController> weak = weak_from_this();
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [weak](const NSNotification &n) {
          if (auto self = weak.lock()) self->contextObjectsDidChange(n.userInfo());
        },
        NSManagedObjectContextObjectsDidChangeNotification, NSNotificationObject(m_context).unowned());
  }
  return true;
}

NSManagedObjectArray NSFetchedResultsController::fetchObjects(std::vector<QVariantList> *keys, NSErrorPtr *error) {
  // A batched fetch reads the sort values and section names with its rows, so placing the objects
  // leaves them faults.
  QStringList keyPaths;
  for (auto &d : m_request->sortDescriptors())
    keyPaths << d->key();
  if (!m_sectionKeyPath.isEmpty()) keyPaths << m_sectionKeyPath;
  auto objects = m_context->executeFetchRequest(m_request, error, keyPaths, keys);
  if (keys->size() != objects.size()) {
    keys->clear();
    return objects;
  }
  for (auto &known : *keys) {
    if (m_sectionKeyPath.isEmpty()) {
      known << QString();
    } else if (known.constLast().metaType() != QMetaType::fromType<QString>()) {
      const QVariant name = known.constLast();
      known.last() = name.isValid() ? name.toString() : QString();
    }
  }
  return objects;
}

void NSFetchedResultsController::place(const NSManagedObjectArray &objects, std::vector<QVariantList> keys) {
  const std::size_t width = m_request->sortDescriptors().size() + 1;
  if (objects.empty() || keys.size() != objects.size() ||
      std::any_of(keys.begin(), keys.end(), [&](const QVariantList &k) { return std::size_t(k.size()) != width; })) {
    rebuild(objects);
    return;
  }
  clearPlacement();
  m_placed.reserve(objects.size());
  m_keys.reserve(objects.size() * width);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto block = std::uint32_t(m_keys.size());
    for (QVariant &value : keys[i])
      m_keys.push_back(std::move(value));
    m_placed.assign(objects[i]->serial(), {{}, block});
  }
  rebuild(objects, true);
}

void NSFetchedResultsController::clearPlacement() {
  m_placed.clear();
  m_keys.clear();
  m_freeKeys.clear();
  m_keyedSort = m_request->sortDescriptors();
  m_keyWidth = m_keyedSort.size() + 1;
}

std::uint32_t NSFetchedResultsController::newKeys() {
  if (!m_freeKeys.empty()) {
    const std::uint32_t block = m_freeKeys.back();
    m_freeKeys.pop_back();
    return block;
  }
  const auto block = std::uint32_t(m_keys.size());
  m_keys.resize(m_keys.size() + m_keyWidth);
  return block;
}

void NSFetchedResultsController::releaseKeys(std::uint32_t block) {
  // Emptied, so a released block holds no values of objects that left.
  for (std::size_t i = 0; i < m_keyWidth; ++i)
    m_keys[block + i] = QVariant();
  m_freeKeys.push_back(block);
}

QString NSFetchedResultsController::sectionNameOf(const NSManagedObjectPtr &object) const {
  if (m_sectionKeyPath.isEmpty()) return {};
  const QVariant v = object->valueForKeyPath(m_sectionKeyPath);
  return v.isValid() ? v.toString() : QString();
}

std::uint32_t NSFetchedResultsController::keysOf(const NSManagedObjectPtr &object) {
  const auto &sort = m_keyedSort;
  const std::uint32_t block = newKeys();
  m_sortKeyReads.resize(sort.size());
  const NSEntityDescription *entity = object->entityDescription();
  for (std::size_t i = 0; i < sort.size(); ++i) {
    const NSSortDescriptor *d = sort[i].get();
    SortKeyRead &read = m_sortKeyReads[i];
    if (read.entity != entity || read.key != d->key()) {
      read.key = d->key();
      read.entity = entity;
      read.property = entity && !d->key().contains(QLatin1Char('.')) ? entity->propertyNamed(d->key()) : nullptr;
    }
    // Key paths and unknown keys go the general way (which also reports an unknown key).
    m_keys[block + i] = read.property ? object->valueForProperty(read.property) : object->valueForKeyPath(d->key());
  }
  m_keys[block + sort.size()] = sectionNameOf(object);
  return block;
}

namespace {
// A known section name, a text already but for odd stores: without a conversion.
QString textOf(const QVariant &name) {
  return name.metaType() == QMetaType::fromType<QString>() ? *static_cast<const QString *>(name.constData())
                                                           : name.toString();
}
} // namespace

std::pair<int, std::uint64_t> NSFetchedResultsController::tieOrder(const NSManagedObject &o) {
  // Read in place: a copy of the ID costs two reference counts per comparison.
  const NSManagedObjectIDPtr &id = o.m_objectID;
  return id->isTemporaryID() ? std::pair<int, std::uint64_t>(1, o.serial())
                             : std::pair<int, std::uint64_t>(0, std::uint64_t(id->primaryKey()));
}

bool NSFetchedResultsController::precedes(const QVariant *a, const NSManagedObject &objectA, const QVariant *b,
                                          const NSManagedObject &objectB) const {
  const auto &sort = m_keyedSort;
  for (size_t i = 0; i < sort.size(); ++i) {
    NSComparisonResult r = sort[i]->compareValues(a[i], b[i]);
    if (!sort[i]->ascending()) r = NSComparisonResult(-r);
    if (r != NSOrderedSame) return r == NSOrderedAscending;
  }
  return tieOrder(objectA) < tieOrder(objectB);
}

void NSFetchedResultsController::sortObjects(NSManagedObjectArray &objects) const {
  // Each object's sort values are read once.
  const auto &sort = m_request->sortDescriptors();
  struct Keyed {
    QVariantList keys;
    std::pair<int, std::uint64_t> order;
    NSManagedObjectPtr object;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(objects.size());
  for (auto &o : objects) {
    QVariantList keys;
    for (auto &d : sort)
      keys << o->valueForKeyPath(d->key());
    keyed.push_back({std::move(keys), tieOrder(*o), std::move(o)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
    for (size_t i = 0; i < sort.size(); ++i) {
      NSComparisonResult r = sort[i]->compareValues(a.keys[int(i)], b.keys[int(i)]);
      if (!sort[i]->ascending()) r = NSComparisonResult(-r);
      if (r != NSOrderedSame) return r == NSOrderedAscending;
    }
    return a.order < b.order;
  });
  for (size_t i = 0; i < keyed.size(); ++i)
    objects[i] = std::move(keyed[i].object);
}

void NSFetchedResultsController::rebuild(const NSManagedObjectArray &objects, bool keysKnown) {
  if (&objects != &m_objects) m_objects = objects;
  m_sections.clear();
  if (!keysKnown) {
    clearPlacement();
    m_placed.reserve(m_objects.size());
    m_keys.reserve(m_objects.size() * m_keyWidth);
  }
  auto delegate = m_delegate.lock();
  std::shared_ptr<NSFetchedResultsSectionInfo> current;
  for (auto &o : m_objects) {
    Placed *known = keysKnown ? m_placed.find(o->serial()) : nullptr;
    const std::uint32_t block = known ? known->keys : keysOf(o);
    const QString name = textOf(m_keys[block + m_keyWidth - 1]);
    if (!current || current->m_name != name) {
      if (current) m_sections.push_back(current);
      current = std::make_shared<NSFetchedResultsSectionInfo>();
      current->m_name = name;
      std::optional<QString> title = delegate ? delegate->sectionIndexTitleForSectionName(this, name) : std::nullopt;
      current->m_indexTitle = title ? *title : name.left(1).toUpper();
    }
    current->m_objects.push_back(o);
    const auto path =
        NSIndexPath::indexPathForRow(NSInteger(current->m_objects.size() - 1), NSInteger(m_sections.size()));
    if (known)
      known->path = path;
    else
      m_placed.assign(o->serial(), {path, block});
  }
  if (current) m_sections.push_back(current);
  // Without a section key path there is always one section.
  if (m_sections.empty() && m_sectionKeyPath.isEmpty())
    m_sections.push_back(std::make_shared<NSFetchedResultsSectionInfo>());
}

const NSFetchedResultsController::RequestShape &NSFetchedResultsController::requestShape() const {
  // Predicates and sort descriptors are not changed in place: the same ones say the same.
  if (m_shape.made && m_shape.predicate == m_request->predicate() &&
      m_shape.sortDescriptors == m_request->sortDescriptors() && m_shape.entityName == m_request->entityName())
    return m_shape;
  RequestShape shape;
  shape.entityName = m_request->entityName();
  shape.predicate = m_request->predicate();
  shape.sortDescriptors = m_request->sortDescriptors();
  shape.made = true;
  const QString format = shape.predicate ? shape.predicate->predicateFormat() : QString();
  shape.paths = format + QLatin1Char(' ') + m_sectionKeyPath;
  for (auto &d : shape.sortDescriptors)
    shape.paths += QLatin1Char(' ') + d->key();
  auto dotted = [](const QString &path) {
    QString p = path;
    if (p.startsWith(QLatin1String("SELF."), Qt::CaseInsensitive)) p = p.mid(5);
    return p.contains(QLatin1Char('.'));
  };
  shape.relational = [&] {
    if (dotted(m_sectionKeyPath)) return true;
    for (auto &d : shape.sortDescriptors)
      if (dotted(d->key())) return true;
    if (!shape.predicate) return false;
    // Any relationship or key path crossing one.
    auto *entity = m_context->model() ? m_context->model()->entityForName(shape.entityName) : nullptr;
    if (!entity) return true;
    for (auto *r : entity->relationships())
      if (format.contains(r->name())) return true;
    return format.contains(QLatin1Char('.'));
  }();
  m_shape = std::move(shape);
  return m_shape;
}

bool NSFetchedResultsController::isRelational() const { return requestShape().relational; }

namespace {

// The request's predicate over the changed objects of a merge, which may be many. A comparison of
// a key path through to-one relationships with a constant (`course.courseID == "c1"`) walks the
// path on the objects themselves, without a QVariant per step; whatever else it meets (to-many
// steps, list values, operators, variables) the predicate answers itself, so the answer is the
// predicate's in every case.
class ChangedObjectMatcher {
public:
  explicit ChangedObjectMatcher(const NSPredicatePtr &predicate) : m_predicate(predicate) {
    if (predicate) m_root = compile(*predicate);
  }
  bool matches(const NSManagedObjectPtr &object) {
    return !m_predicate || (m_root ? evaluate(*m_root, object) : m_predicate->evaluateWithObject(object));
  }

private:
  // One step of a key path, with the property the last entity seen there gave it.
  struct Step {
    QString key;
    const NSEntityDescription *entity = nullptr;
    const NSPropertyDescription *property = nullptr;
  };
  struct Node {
    const NSPredicate *predicate = nullptr;
    const NSComparisonPredicate *comparison = nullptr; // set when it walks its own key path
    std::vector<Step> steps;
    bool isCompound = false;
    NSCompoundPredicateType compound = NSAndPredicateType;
    std::vector<std::unique_ptr<Node>> children; // of a compound predicate
    // The last object met at the end of the path, and the comparison's answer for it.
    NSManagedObjectPtr lastOwner;
    bool lastAnswer = false;
  };

  static std::unique_ptr<Node> compile(const NSPredicate &predicate) {
    auto node = std::make_unique<Node>();
    node->predicate = &predicate;
    if (const auto *compound = dynamic_cast<const NSCompoundPredicate *>(&predicate)) {
      node->isCompound = true;
      node->compound = compound->compoundPredicateType();
      for (const NSPredicatePtr &sub : compound->subpredicates()) {
        if (!sub) return nullptr;
        node->children.push_back(compile(*sub));
        if (!node->children.back()) return nullptr;
      }
      return node;
    }
    const auto *comparison = dynamic_cast<const NSComparisonPredicate *>(&predicate);
    if (!comparison || comparison->comparisonPredicateModifier() != NSDirectPredicateModifier ||
        !comparison->leftExpression() || !comparison->rightExpression() ||
        comparison->leftExpression()->expressionType() != NSKeyPathExpressionType ||
        comparison->rightExpression()->expressionType() != NSConstantValueExpressionType)
      return node;
    const QStringList keys = coredata::keyPathKeys(comparison->leftExpression()->keyPath());
    if (keys.isEmpty()) return node;
    for (const QString &key : keys)
      if (key.startsWith(QLatin1Char('@')) || key.compare(QLatin1String("SELF"), Qt::CaseInsensitive) == 0) return node;
    node->comparison = comparison;
    for (const QString &key : keys)
      node->steps.push_back({key});
    return node;
  }

  bool evaluate(Node &node, const NSManagedObjectPtr &object) {
    if (node.isCompound) {
      switch (node.compound) {
      case NSNotPredicateType: return node.children.empty() ? false : !evaluate(*node.children.front(), object);
      case NSAndPredicateType:
        for (auto &child : node.children)
          if (!evaluate(*child, object)) return false;
        return true;
      case NSOrPredicateType:
        for (auto &child : node.children)
          if (evaluate(*child, object)) return true;
        return false;
      }
      return false;
    }
    if (!node.comparison) return node.predicate->evaluateWithObject(object);
    NSManagedObjectPtr held;
    const NSManagedObject *owner = nullptr;
    if (!ownerAlong(node.steps, *object, &held, &owner)) return node.predicate->evaluateWithObject(object);
    // The objects of a merge mostly share the object at the path's end (a course's posts): its
    // answer is asked once for a run of them.
    if (held && held == node.lastOwner) return node.lastAnswer;
    const QVariant left = owner ? owner->valueForProperty(node.steps.back().property) : QVariant();
    if (coredata::isCollection(left)) return node.predicate->evaluateWithObject(object);
    const NSComparisonPredicate &c = *node.comparison;
    const bool answer = NSComparisonPredicate::compare(c.predicateOperatorType(), c.options(), left,
                                                       c.rightExpression()->constantValue());
    if (held) {
      node.lastOwner = std::move(held);
      node.lastAnswer = answer;
    }
    return answer;
  }

  // The object holding the attribute at the end of the steps, through to-one relationships (null
  // when one along the way is nil, `held` keeping it when it is not `object`); false when the path
  // takes another turn (a to-many, an unknown key), which the general path then reads.
  static bool ownerAlong(std::vector<Step> &steps, const NSManagedObject &object, NSManagedObjectPtr *held,
                         const NSManagedObject **owner) {
    const NSManagedObject *at = &object;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      Step &step = steps[i];
      const NSEntityDescription *entity = at->entityDescription();
      if (!entity) return false;
      if (step.entity != entity) {
        step.entity = entity;
        step.property = entity->propertyNamed(step.key);
      }
      const NSPropertyDescription *property = step.property;
      if (!property) return false;
      if (i + 1 == steps.size()) {
        if (!property->isAttribute()) return false;
        *owner = at;
        return true;
      }
      if (!property->isRelationship() || static_cast<const NSRelationshipDescription *>(property)->isToMany())
        return false;
      *held = at->objectForRelationship(static_cast<const NSRelationshipDescription *>(property));
      if (!*held) {
        *owner = nullptr;
        return true;
      }
      at = held->get();
    }
    return false;
  }

  NSPredicatePtr m_predicate;
  std::unique_ptr<Node> m_root;
};

// The first eight UTF-16 units of a text sort value, packed so that comparing two packs orders
// texts as the store's comparison does wherever the packs differ (no surrogates in them: there
// the store compares UTF-8). Zero when unknown: the full comparison decides.
struct NSFetchedResultsController_TextPrefix {
  std::uint64_t high = 0, low = 0;
  bool known = false;
  static NSFetchedResultsController_TextPrefix of(const QVariant &value) {
    NSFetchedResultsController_TextPrefix p;
    if (value.metaType().id() != QMetaType::QString) return p;
    const QString &text = *static_cast<const QString *>(value.constData());
    const qsizetype n = std::min<qsizetype>(text.size(), 8);
    for (qsizetype i = 0; i < 8; ++i) {
      const char16_t unit = i < n ? text[i].unicode() : u'\0';
      if (QChar::isSurrogate(unit)) return {};
      (i < 4 ? p.high : p.low) |= std::uint64_t(unit) << (16 * (3 - (i % 4)));
    }
    p.known = true;
    return p;
  }
  // Ordered by the packs where both are known and differ; 0 for the full comparison to decide.
  int compare(const NSFetchedResultsController_TextPrefix &o) const {
    if (!known || !o.known) return 0;
    if (high != o.high) return high < o.high ? -1 : 1;
    if (low != o.low) return low < o.low ? -1 : 1;
    return 0;
  }
};

// Indices of `count` items in the order `before(i, j)` gives, ties keeping theirs: sorting the
// indices moves no objects or keys around.
template <class Before>
std::vector<std::uint32_t> NSFetchedResultsController_stableOrder(std::size_t count, Before before) {
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i)
    order[i] = std::uint32_t(i);
  std::stable_sort(order.begin(), order.end(), before);
  return order;
}

// An item's place in a sort as two numbers, beside the index it stands at now. Sorting these side
// by side, ties by index, gives the stable order without calling back per comparison.
struct NSFetchedResultsController_Packed {
  std::uint64_t high = 0, low = 0;
  std::uint32_t index = 0;
  friend bool operator<(const NSFetchedResultsController_Packed &a, const NSFetchedResultsController_Packed &b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.index < b.index;
  }
  bool levelWith(const NSFetchedResultsController_Packed &o) const { return high == o.high && low == o.low; }
};

std::vector<std::uint32_t> NSFetchedResultsController_indices(const std::vector<NSFetchedResultsController_Packed> &p) {
  std::vector<std::uint32_t> order;
  order.reserve(p.size());
  for (const auto &packed : p)
    order.push_back(packed.index);
  return order;
}

// The items in the order given by their indices.
template <class T>
void NSFetchedResultsController_reorder(std::vector<T> &items, const std::vector<std::uint32_t> &order) {
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const std::uint32_t i : order)
    sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

} // namespace

namespace {

// The objects a change notification lists under `key`, read where the notification holds them
// (a copy costs two reference counts per object); `other` holds a list given in another form.
const NSManagedObjectArray &NSFetchedResultsController_objectsIn(const QVariantMap &userInfo, const QString &key,
                                                                 NSManagedObjectArray &other) {
  const auto at = userInfo.constFind(key);
  if (at != userInfo.constEnd() && at->metaType() == QMetaType::fromType<NSManagedObjectArray>())
    return *static_cast<const NSManagedObjectArray *>(at->constData());
  other = NSManagedObjectContext::objectsInUserInfo(userInfo, key);
  return other;
}

// Objects by serial alone, for those the notification or the list holds while a change is taken.
class NSFetchedResultsController_Serials {
public:
  void reserve(std::size_t count) { m_table.reserve(count); }
  // False when it was there already.
  bool insert(const NSManagedObject &object) { return m_table.emplace(object.serial(), true); }
  bool contains(const NSManagedObject &object) const { return m_table.find(object.serial()) != nullptr; }
  bool empty() const { return m_table.empty(); }

private:
  coredata::OpenTable<std::uint64_t, bool, coredata::SerialHash> m_table;
};

} // namespace

void NSFetchedResultsController::contextObjectsDidChange(const QVariantMap &userInfo) {
  auto *model = m_context->model();
  auto *entity = model ? model->entityForName(m_request->entityName()) : nullptr;
  if (!entity) return;
  // The notification holds these lists, and so their objects, until every report is made.
  NSManagedObjectArray otherInserted, otherUpdated, otherDeleted;
  const auto &inserted = NSFetchedResultsController_objectsIn(userInfo, NSInsertedObjectsKey, otherInserted);
  const auto &updated = NSFetchedResultsController_objectsIn(userInfo, NSUpdatedObjectsKey, otherUpdated);
  const auto &deleted = NSFetchedResultsController_objectsIn(userInfo, NSDeletedObjectsKey, otherDeleted);
  auto ours = [&](const NSManagedObjectPtr &o) {
    auto *e = o->entityDescription();
    return e && (m_request->includesSubentities() ? e->isKindOfEntity(entity) : e == entity);
  };
  // A merged object of another entity whose columns stayed changed only its to-many sets: the
  // request reads those only when it names one of them.
  // Only asked of other entities' objects: gathered the first time one is.
  std::optional<NSFetchedResultsController_Serials> sameColumns;
  auto mergedWithSameColumns = [&](const NSManagedObjectPtr &o) {
    if (!sameColumns) {
      sameColumns.emplace();
      NSManagedObjectArray other;
      for (auto &same : NSFetchedResultsController_objectsIn(userInfo, coredata::kMergedWithSameColumnsKey, other))
        sameColumns->insert(*same);
    }
    return sameColumns->contains(*o);
  };
  auto readsToManyOf = [&](const NSManagedObjectPtr &o) {
    const NSEntityDescription *e = o->entityDescription();
    if (!e) return true;
    const QString &paths = requestShape().paths;
    for (auto *r : e->relationships())
      if (r->isToMany() && paths.contains(r->name())) return true;
    return false;
  };
  bool foreign = false, touched = false;
  for (auto *list : {&inserted, &updated, &deleted})
    for (auto &o : *list) {
      if (ours(o))
        touched = true;
      else if (!foreign && !(list == &updated && mergedWithSameColumns(o) && !readsToManyOf(o)))
        foreign = true;
    }
  const bool refetch = foreign && isRelational();
  if (!touched && !refetch) return;

  NSFetchedResultsController_Serials updatedSet, gone;
  updatedSet.reserve(updated.size());
  for (auto &o : updated)
    updatedSet.insert(*o);
  gone.reserve(deleted.size());
  for (auto &o : deleted)
    gone.insert(*o);
  ChangedObjectMatcher predicate(m_request->predicate());
  auto matches = [&](const NSManagedObjectPtr &o) {
    return ours(o) && !o->isDeleted() && o->context() == m_context.get() && predicate.matches(o);
  };
  // Whether an object's sort values and section name are those of its key block still, read one
  // by one without gathering them: most objects of a merge keep their place.
  auto holdsKeys = [&](const NSManagedObjectPtr &o, std::uint32_t block) {
    const auto &sort = m_keyedSort;
    for (size_t i = 0; i < sort.size(); ++i)
      if (!coredata::valuesEqual(m_keys[block + i], o->valueForKeyPath(sort[i]->key()))) return false;
    return coredata::valuesEqual(m_keys[block + sort.size()], QVariant(sectionNameOf(o)));
  };
  // Each change names its object where the notification or `held` keeps it.
  struct ObjectChange {
    const NSManagedObjectPtr *object;
    std::optional<NSIndexPath> from, to;
    NSFetchedResultsChangeType type;
  };
  std::vector<ObjectChange> changes;
  changes.reserve(inserted.size() + updated.size() + deleted.size());
  const auto oldSections = m_sections;
  // The list before and after a change taken in full.
  NSManagedObjectArray heldBefore, heldAfter;

  if (!refetch && !m_request->fetchLimit() && m_keyedSort == m_request->sortDescriptors()) {
    // Only the changed objects move: the others keep their order and their sort values, so the
    // changed ones leave the list and go back in at their sorted places.
    struct Changed {
      const NSManagedObjectPtr *object;
      std::optional<NSIndexPath> from;
      bool keysChanged = false;
    };
    std::vector<Changed> changed;
    changed.reserve(deleted.size() + inserted.size() + updated.size());
    NSFetchedResultsController_Serials seen, leaving;
    seen.reserve(deleted.size() + inserted.size() + updated.size());
    // The objects coming in, each with its new key block.
    struct Entering {
      const NSManagedObjectPtr *object;
      std::uint32_t keys;
    };
    std::vector<Entering> entering;
    entering.reserve(inserted.size() + updated.size());
    // Room for every object coming in at once, growing by half again at least, so that many
    // small changes stay cheap.
    if (const std::size_t needed = m_keys.size() + (inserted.size() + updated.size()) * m_keyWidth;
        needed > m_keys.capacity())
      m_keys.reserve(std::max(needed, m_keys.capacity() * 3 / 2));
    for (auto *list : {&deleted, &inserted, &updated})
      for (auto &o : *list) {
        if (!ours(o) || !seen.insert(*o)) continue;
        const Placed *was = m_placed.find(o->serial());
        const bool placed = was != nullptr;
        const bool match = !gone.contains(*o) && matches(o);
        const bool stays = placed && match && holdsKeys(o, was->keys);
        if (!placed && !match) continue;
        changed.push_back({&o, placed ? std::optional(was->path) : std::nullopt, placed && !stays});
        if (placed && !stays) leaving.insert(*o);
        if (match && !stays) entering.push_back({&o, keysOf(o)});
      }
    if (changed.empty()) return;
    // Nothing left or came in: every object keeps its place and the sections stand as they are.
    if (!leaving.empty() || !entering.empty()) {
      NSManagedObjectArray kept;
      if (leaving.empty()) {
        kept = std::move(m_objects);
      } else {
        kept.reserve(m_objects.size());
        for (auto &o : m_objects)
          if (!leaving.contains(*o)) kept.push_back(std::move(o));
        for (const Changed &c : changed)
          if (c.keysChanged) {
            const std::uint64_t serial = (*c.object)->serial();
            releaseKeys(m_placed.find(serial)->keys);
            m_placed.erase(serial);
          }
      }
      if (entering.size() > 1) {
        // The first sort value's leading characters, side by side, tell most pairs apart.
        const auto &sort = m_keyedSort;
        const bool ascending = sort.empty() || sort.front()->ascending();
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
          return precedes(keysAt(entering[a].keys), **entering[a].object, keysAt(entering[b].keys),
                          **entering[b].object);
        };
        std::vector<NSFetchedResultsController_Packed> packed;
        bool allKnown = !sort.empty() && sort.front()->comparison() == NSSortDescriptor::Comparison::Compare;
        if (allKnown) {
          packed.reserve(entering.size());
          for (const Entering &e : entering) {
            const auto p = NSFetchedResultsController_TextPrefix::of(m_keys[e.keys]);
            if (!p.known) {
              allKnown = false;
              break;
            }
            // Complemented, the packs sort the other way round.
            packed.push_back({ascending ? p.high : ~p.high, ascending ? p.low : ~p.low, std::uint32_t(packed.size())});
          }
        }
        std::vector<std::uint32_t> order;
        if (allKnown) {
          std::sort(packed.begin(), packed.end());
          order = NSFetchedResultsController_indices(packed);
          // Objects whose packs are level are ordered by the full comparison, in their old order.
          for (std::size_t from = 0; from < packed.size();) {
            std::size_t to = from + 1;
            while (to < packed.size() && packed[to].levelWith(packed[from]))
              ++to;
            if (to - from > 1) std::stable_sort(order.begin() + qsizetype(from), order.begin() + qsizetype(to), before);
            from = to;
          }
        } else {
          std::vector<NSFetchedResultsController_TextPrefix> prefixes;
          if (!sort.empty() && sort.front()->comparison() == NSSortDescriptor::Comparison::Compare) {
            prefixes.reserve(entering.size());
            for (const Entering &e : entering)
              prefixes.push_back(NSFetchedResultsController_TextPrefix::of(m_keys[e.keys]));
          }
          order = NSFetchedResultsController_stableOrder(entering.size(), [&](std::uint32_t a, std::uint32_t b) {
            if (!prefixes.empty()) {
              const int c = prefixes[a].compare(prefixes[b]);
              if (c != 0) return ascending ? c < 0 : c > 0;
            }
            return before(a, b);
          });
        }
        NSFetchedResultsController_reorder(entering, order);
      }
      NSManagedObjectArray next;
      next.reserve(kept.size() + entering.size());
      size_t k = 0;
      for (const Entering &e : entering) {
        const QVariant *keys = keysAt(e.keys);
        while (k < kept.size() && !precedes(keys, **e.object, keysAt(m_placed.find(kept[k]->serial())->keys), *kept[k]))
          next.push_back(std::move(kept[k++]));
        next.push_back(*e.object);
      }
      while (k < kept.size())
        next.push_back(std::move(kept[k++]));
      m_placed.reserve(m_placed.size() + entering.size());
      for (const Entering &e : entering)
        m_placed.assign((*e.object)->serial(), {{}, e.keys});
      // Laid out in place: the objects are not copied again.
      m_objects = std::move(next);
      rebuild(m_objects, true);
    }
    for (auto &c : changed) {
      // An object that was not in the list is in `entering`: its insert is reported below.
      if (!c.from) continue;
      const Placed *now = m_placed.find((*c.object)->serial());
      const std::optional<NSIndexPath> to = now ? std::optional(now->path) : std::nullopt;
      if (!to)
        changes.push_back({c.object, c.from, std::nullopt, NSFetchedResultsChangeDelete});
      else if (c.keysChanged && c.from != to)
        changes.push_back({c.object, c.from, to, NSFetchedResultsChangeMove});
      else if (updatedSet.contains(**c.object) || c.keysChanged)
        changes.push_back({c.object, c.from, to, NSFetchedResultsChangeUpdate});
    }
    // The new objects in their sorted order, so their new places ascend.
    for (const Entering &e : entering)
      if (!leaving.contains(**e.object))
        changes.push_back(
            {e.object, std::nullopt, m_placed.find((*e.object)->serial())->path, NSFetchedResultsChangeInsert});
    // In list order: deletions by their old place, the rest by their new one. The changes are
    // reported type by type, and no two of a type share a place: only the order within each
    // type counts, and it mostly holds already.
    auto placeOf = [](const ObjectChange &c) -> const std::optional<NSIndexPath> & {
      return c.type == NSFetchedResultsChangeDelete ? c.from : c.to;
    };
    const bool inOrderByType = [&] {
      std::optional<NSIndexPath> last[NSFetchedResultsChangeUpdate + 1];
      for (const ObjectChange &c : changes) {
        auto &before = last[c.type];
        if (before && placeOf(c) < before) return false;
        before = placeOf(c);
      }
      return true;
    }();
    if (!inOrderByType) {
      std::vector<NSFetchedResultsController_Packed> packed;
      packed.reserve(changes.size());
      for (const ObjectChange &c : changes) {
        const auto &at = placeOf(c);
        // No place sorts first, as an empty optional does.
        packed.push_back({at ? std::uint64_t(at->section()) + 1 : 0, at ? std::uint64_t(at->row()) : 0,
                          std::uint32_t(packed.size())});
      }
      std::sort(packed.begin(), packed.end());
      NSFetchedResultsController_reorder(changes, NSFetchedResultsController_indices(packed));
    }
  } else {
    NSManagedObjectArray &next = heldAfter;
    std::vector<QVariantList> nextKeys;
    if (refetch) {
      NSErrorPtr error;
      next = fetchObjects(&nextKeys, &error);
      if (error) return;
    } else {
      NSFetchedResultsController_Serials present;
      for (auto &o : m_objects) {
        if (gone.contains(*o)) continue;
        if (updatedSet.contains(*o) && !matches(o)) continue;
        if (present.insert(*o)) next.push_back(o);
      }
      for (auto *list : {&inserted, &updated})
        for (auto &o : *list)
          if (!present.contains(*o) && matches(o) && present.insert(*o)) next.push_back(o);
      sortObjects(next);
      if (m_request->fetchLimit() && next.size() > m_request->fetchLimit()) next.resize(m_request->fetchLimit());
    }

    // Compare the old placement with the new one.
    const auto oldPlaced = m_placed;
    const std::vector<QVariant> oldKeys = std::move(m_keys);
    const std::size_t oldWidth = m_keyWidth;
    heldBefore = std::move(m_objects);
    place(next, std::move(nextKeys));
    const auto sameKeys = [&](std::uint32_t was, std::uint32_t now) {
      if (oldWidth != m_keyWidth) return false;
      for (std::size_t i = 0; i < oldWidth; ++i)
        if (!coredata::valuesEqual(oldKeys[was + i], m_keys[now + i])) return false;
      return true;
    };
    for (auto &o : heldBefore)
      if (!m_placed.find(o->serial()))
        changes.push_back({&o, oldPlaced.find(o->serial())->path, std::nullopt, NSFetchedResultsChangeDelete});
    // `next` is the list now, in its order.
    for (auto &o : next) {
      const Placed *was = oldPlaced.find(o->serial());
      const Placed &now = *m_placed.find(o->serial());
      if (!was) {
        changes.push_back({&o, std::nullopt, now.path, NSFetchedResultsChangeInsert});
        continue;
      }
      const bool keysChanged = !sameKeys(was->keys, now.keys);
      if (keysChanged && was->path != now.path)
        changes.push_back({&o, was->path, now.path, NSFetchedResultsChangeMove});
      else if (updatedSet.contains(*o) || keysChanged)
        changes.push_back({&o, was->path, now.path, NSFetchedResultsChangeUpdate});
    }
  }
  std::vector<std::pair<NSUInteger, NSFetchedResultsSectionInfoPtr>> sectionDeletes, sectionInserts;
  if (!m_sectionKeyPath.isEmpty()) {
    auto names = [](const std::vector<NSFetchedResultsSectionInfoPtr> &list) {
      QStringList n;
      for (auto &s : list)
        n << s->name();
      return n;
    };
    const QStringList before = names(oldSections), after = names(m_sections);
    for (int i = 0; i < before.size(); ++i)
      if (!after.contains(before[i])) sectionDeletes.emplace_back(NSUInteger(i), oldSections[i]);
    for (int i = 0; i < after.size(); ++i)
      if (!before.contains(after[i])) sectionInserts.emplace_back(NSUInteger(i), m_sections[i]);
  }
  if (changes.empty() && sectionDeletes.empty() && sectionInserts.empty()) return;
  auto delegate = m_delegate.lock();
  if (!delegate) return;
  auto keep = shared_from_this();
  delegate->controllerWillChangeContent(this);
  for (auto &[index, section] : sectionDeletes)
    delegate->didChangeSection(this, section, index, NSFetchedResultsChangeDelete);
  for (auto &[index, section] : sectionInserts)
    delegate->didChangeSection(this, section, index, NSFetchedResultsChangeInsert);
  for (auto type : {NSFetchedResultsChangeDelete, NSFetchedResultsChangeInsert, NSFetchedResultsChangeMove,
                    NSFetchedResultsChangeUpdate})
    for (auto &c : changes)
      if (c.type == type)
        delegate->didChangeObject(
            this, *c.object, c.from, c.type,
            type == NSFetchedResultsChangeInsert ? c.to : (type == NSFetchedResultsChangeDelete ? std::nullopt : c.to));
  delegate->controllerDidChangeContent(this);
}

NSManagedObjectPtr NSFetchedResultsController::objectAtIndexPath(const NSIndexPath &indexPath) const {
  if (indexPath.section() < 0 || indexPath.section() >= NSInteger(m_sections.size()) || indexPath.row() < 0 ||
      indexPath.row() >= NSInteger(m_sections[indexPath.section()]->numberOfObjects())) {
    qWarning().noquote() << "CoreData: no fetched object at" << indexPath.description();
    return nullptr;
  }
  return m_sections[indexPath.section()]->objects()[indexPath.row()];
}

std::optional<NSIndexPath> NSFetchedResultsController::indexPathForObject(const NSManagedObjectPtr &object) const {
  if (!object) return std::nullopt;
  const Placed *placed = m_placed.find(object->serial());
  if (!placed) return std::nullopt;
  return placed->path;
}

QStringList NSFetchedResultsController::sectionIndexTitles() const {
  QStringList titles;
  for (auto &s : m_sections)
    if (!s->indexTitle().isEmpty() && !titles.contains(s->indexTitle())) titles << s->indexTitle();
  return titles;
}

NSInteger NSFetchedResultsController::sectionForSectionIndexTitle(const QString &title, NSInteger atIndex) const {
  for (size_t i = 0; i < m_sections.size(); ++i)
    if (m_sections[i]->indexTitle() == title) return NSInteger(i);
  return std::min<NSInteger>(atIndex, NSInteger(m_sections.size()) - 1);
}
