#pragma once
// The search's text index: per entity and string attribute, each row's text folded once (case
// and diacritics, the store's own fold) with postings of its three-character windows. A query of
// three or more folded characters takes the shortest posting list of its windows (hashed once)
// and confirms each candidate on its folded copy; shorter queries are left to the store's scan.
// Any save to a store drops what was built, so the next search sees it. The rows a search
// narrows (a setup's base predicate) are kept the same way, so a search fetches only what changed.

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EDSearchTextIndex {
public:
  using IDSet = std::unordered_set<NSManagedObjectIDPtr, NSManagedObjectIDHash, NSManagedObjectIDEqualTo>;

  static const std::shared_ptr<EDSearchTextIndex> &sharedInstance();
  EDSearchTextIndex();
  ~EDSearchTextIndex();
  EDSearchTextIndex(const EDSearchTextIndex &) = delete;
  EDSearchTextIndex &operator=(const EDSearchTextIndex &) = delete;

  // The rows of the entity (sub-entities included) whose attribute holds the text, ignoring case
  // and diacritics; with an owner key, the objects those rows name under it instead (the posts of
  // matching assignments). None when the folded text is under three characters (scan instead).
  // Built from the context on first use after a save.
  std::optional<IDSet> objectIDsMatching(const NSManagedObjectContextPtr &moc, const QString &entity,
                                         const QString &attribute, const QString &text,
                                         const QString &ownerKey = {});
  // Dictionary rows of a fetch, each found by its "objectID" value.
  struct Rows {
    std::vector<QVariantMap> rows;
    std::unordered_map<NSManagedObjectIDPtr, quint32, NSManagedObjectIDHash, NSManagedObjectIDEqualTo> byID;
  };
  // The rows of the entity the predicate keeps, with the properties ("objectID" among them),
  // fetched once until a save. Null when the fetch fails.
  std::shared_ptr<const Rows> rowsMatching(const NSManagedObjectContextPtr &moc, const QString &entity,
                                           const NSPredicatePtr &predicate,
                                           const std::vector<NSFetchProperty> &properties);
  // Rows of a fetch made elsewhere, indexed by their "objectID".
  static std::shared_ptr<const Rows> indexRows(std::vector<QVariantMap> rows);

  // Drops everything built (a store saved).
  void invalidate();
  // Bytes held by the folded texts and postings (for the benchmarks).
  qsizetype byteSize() const;

private:
  struct Field {
    std::uint64_t generation = 0;
    std::vector<NSManagedObjectIDPtr> ids;
    std::vector<QString> folded;
    QHash<quint64, std::vector<quint32>> postings;
  };
  std::shared_ptr<const Field> field(const NSManagedObjectContextPtr &moc, const QString &entity,
                                     const QString &attribute, const QString &ownerKey);

  mutable std::mutex m_lock;
  std::uint64_t m_generation = 1;
  QHash<QString, std::shared_ptr<const Field>> m_fields;
  QHash<QString, std::shared_ptr<const Rows>> m_rows;
};
