#pragma once
// What to fetch: an entity (with its sub-entities), a predicate, an order, limits, and the kind
// of result.

#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSPredicate.h"
#include "CoreData/NSSortDescriptor.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

class NSFetchRequest;
using NSFetchRequestPtr = std::shared_ptr<NSFetchRequest>;

enum NSFetchRequestResultType : NSUInteger {
  NSManagedObjectResultType = 0x00,
  NSManagedObjectIDResultType = 0x01,
  NSDictionaryResultType = 0x02,
  NSCountResultType = 0x04,
};

// A property to fetch or group by: an attribute or relationship name, or an expression.
using NSFetchProperty = std::variant<QString, NSExpressionDescriptionPtr>;

class NSFetchRequest {
public:
  NSFetchRequest() = default;
  explicit NSFetchRequest(QString entityName) : m_entityName(std::move(entityName)) {}
  static NSFetchRequestPtr fetchRequestWithEntityName(const QString &entityName) {
    return std::make_shared<NSFetchRequest>(entityName);
  }

  const QString &entityName() const { return m_entityName; }
  void setEntityName(const QString &name) { m_entityName = name; }
  // Sub-entities' objects are fetched too unless this is NO.
  bool includesSubentities() const { return m_includesSubentities; }
  void setIncludesSubentities(bool value) { m_includesSubentities = value; }
  const NSPredicatePtr &predicate() const { return m_predicate; }
  void setPredicate(const NSPredicatePtr &predicate) { m_predicate = predicate; }
  const std::vector<NSSortDescriptorPtr> &sortDescriptors() const { return m_sortDescriptors; }
  void setSortDescriptors(const std::vector<NSSortDescriptorPtr> &descriptors) { m_sortDescriptors = descriptors; }
  NSUInteger fetchLimit() const { return m_fetchLimit; }
  void setFetchLimit(NSUInteger limit) { m_fetchLimit = limit; }
  NSUInteger fetchOffset() const { return m_fetchOffset; }
  void setFetchOffset(NSUInteger offset) { m_fetchOffset = offset; }
  // Above 0: the objects come as faults filled this many at a time, in fetch order, when one is
  // first read (objects of a fetch with unsaved changes in play, prefetching or asking for whole
  // objects come whole).
  NSUInteger fetchBatchSize() const { return m_fetchBatchSize; }
  void setFetchBatchSize(NSUInteger size) { m_fetchBatchSize = size; }
  bool includesPendingChanges() const { return m_includesPendingChanges; }
  void setIncludesPendingChanges(bool value) { m_includesPendingChanges = value; }
  bool returnsObjectsAsFaults() const { return m_returnsObjectsAsFaults; }
  void setReturnsObjectsAsFaults(bool value) { m_returnsObjectsAsFaults = value; }
  bool includesPropertyValues() const { return m_includesPropertyValues; }
  void setIncludesPropertyValues(bool value) { m_includesPropertyValues = value; }
  const QStringList &relationshipKeyPathsForPrefetching() const { return m_prefetch; }
  void setRelationshipKeyPathsForPrefetching(const QStringList &keyPaths) { m_prefetch = keyPaths; }
  NSFetchRequestResultType resultType() const { return m_resultType; }
  void setResultType(NSFetchRequestResultType type) { m_resultType = type; }
  const std::vector<NSFetchProperty> &propertiesToFetch() const { return m_propertiesToFetch; }
  void setPropertiesToFetch(const std::vector<NSFetchProperty> &properties) { m_propertiesToFetch = properties; }
  void setPropertiesToFetch(const QStringList &names) { m_propertiesToFetch.assign(names.begin(), names.end()); }
  const std::vector<NSFetchProperty> &propertiesToGroupBy() const { return m_propertiesToGroupBy; }
  void setPropertiesToGroupBy(const std::vector<NSFetchProperty> &properties) { m_propertiesToGroupBy = properties; }
  void setPropertiesToGroupBy(const QStringList &names) { m_propertiesToGroupBy.assign(names.begin(), names.end()); }
  bool returnsDistinctResults() const { return m_returnsDistinctResults; }
  void setReturnsDistinctResults(bool value) { m_returnsDistinctResults = value; }

private:
  QString m_entityName;
  bool m_includesSubentities = true;
  NSPredicatePtr m_predicate;
  std::vector<NSSortDescriptorPtr> m_sortDescriptors;
  NSUInteger m_fetchLimit = 0;
  NSUInteger m_fetchOffset = 0;
  NSUInteger m_fetchBatchSize = 0;
  bool m_includesPendingChanges = true;
  bool m_returnsObjectsAsFaults = true;
  bool m_includesPropertyValues = true;
  QStringList m_prefetch;
  NSFetchRequestResultType m_resultType = NSManagedObjectResultType;
  std::vector<NSFetchProperty> m_propertiesToFetch;
  std::vector<NSFetchProperty> m_propertiesToGroupBy;
  bool m_returnsDistinctResults = false;
};
